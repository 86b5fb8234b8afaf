#pragma once

#include "KvCAnalyserFactory.h"

// The least analysers the budgets need until the analyses subsystem installs its own: the active
// entries of the object's accounts (hand-picked, and all active, inactive or old ones as its
// flags say) dated within its period, converted into its currency at the current rate (then
// approximate; an entry without a rate counts for nothing, makes the result approximate and is
// handed apart as not converted), with the
// kind's sign rule (expenses: negative amounts, income: positive, profit and loss: all) and the
// category and contact filters. Splits, tags and the transfer option are not looked at.
// Stateless; any thread, each call with its own context.
class KvCLeastAnalyserFactory : public KvCAnalyserFactory {
 public:
  std::unique_ptr<KvCAnalyserProtocol> newAnalyserForAnalyserObjectUserObject(
      Kind kind, KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user,
      const Environment& environment) override;
};
