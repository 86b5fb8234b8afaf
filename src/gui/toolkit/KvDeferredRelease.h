#pragma once

#include <memory>

// Keeps an object alive until the current call stack has unwound (a window whose own button is
// being handled, an alert still finishing its answer): released on the next turn of the event
// loop or, when none comes, as the application ends. Main thread only.
namespace KvDeferredRelease {
void afterThisTurn(std::shared_ptr<void> object);
}
