#pragma once

#include "KvSectionGuiControllerProtocol.h"

class QObject;

namespace kvp {
class ManagedObject;
}

// What the open-database window asks of its analyses section beyond the section contract:
// print and duplicate, and showing one analyses object or the objects shown last. The defaults
// are those of a section that shows nothing. Main thread only.
class KvAnalysesSectionGuiCtrlProtocol : public KvSectionGuiControllerProtocol {
 public:
  virtual void selectAnalysesObject(kvp::ManagedObject* /*object*/) {}
  virtual void restoreCachedObjects() {}
  virtual bool isPrintAvailable() { return false; }
  virtual void print(QObject* /*sender*/) {}
  virtual bool isDuplicateAvailable() { return false; }
  virtual void kavaroDuplicate(QObject* /*sender*/) {}
};
