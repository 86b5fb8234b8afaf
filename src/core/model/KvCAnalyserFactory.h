#pragma once

#include "Decimal.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class KvAnalyserUserObjectProtocol;
class KvCAnalyserProtocol;
class KvCDAnalyserObject;

namespace kvp {
class ManagedObjectContext;
}

// Makes the analysers of analyser objects. The analyses subsystem installs the full one; the
// budgets bring a least one until then. An analyser reads only `context` (on its thread),
// converts with `currentExchangeRateFromTo` (it may hop to the main thread; 0 means no rate) and
// stops early, answering what it has, once `isCancelled` says so. Safe to use from any thread
// when each call gets its own context.
class KvCAnalyserFactory {
 public:
  enum class Kind { Expenses, Income, ProfitLoss };
  struct Environment {
    kvp::ManagedObjectContext* context = nullptr;
    std::function<kvp::Decimal(const QString& from, const QString& to)> currentExchangeRateFromTo;
    std::function<bool()> isCancelled;
  };

  virtual ~KvCAnalyserFactory() = default;
  // A new analyser of `kind` for `object`, registered for `user` and computed at once; null
  // without object or user.
  virtual std::unique_ptr<KvCAnalyserProtocol> newAnalyserForAnalyserObjectUserObject(
      Kind kind, KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user,
      const Environment& environment) = 0;
};
