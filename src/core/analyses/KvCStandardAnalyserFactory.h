#pragma once

#include "KvCAnalyserFactory.h"

// The analysers of the budgets: for each request a private analyser manager on the caller's
// context (any thread) with the caller's rates and cancellation, and one expenses, income or
// profit-and-loss analyser of the object, registered for the user and computed at once.
class KvCStandardAnalyserFactory : public KvCAnalyserFactory {
 public:
  std::unique_ptr<KvCAnalyserProtocol> newAnalyserForAnalyserObjectUserObject(
      Kind kind, KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user,
      const Environment& environment) override;
};
