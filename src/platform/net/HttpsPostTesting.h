#pragma once

namespace kvp {

// For tests, which fire time-outs themselves instead of waiting for them: ends every running
// request of an HttpsPost on this thread as its time-out would (Failure::TimedOut, delivered from
// the event loop). Answers how many it ended.
int timeOutRunningHttpsPosts();

}  // namespace kvp
