#pragma once

#include <memory>

class KvPrintControllerProtocol;

// Ends the shared print controller's running job when its printing object is `printer`: the job
// is cancelled (print state 2) and the object hears kavaroPrintDidFinish before this returns, so
// a pane that goes leaves no job drawing from it. Nothing for another object or no job. Main
// thread only.
void cancelPrintJobOfPrintingObject(const std::shared_ptr<KvPrintControllerProtocol>& printer);
