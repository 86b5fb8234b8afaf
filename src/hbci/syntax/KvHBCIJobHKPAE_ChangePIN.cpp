#include "KvHBCIJobHKPAE_ChangePIN.h"

#include "KvHBCIError.h"

bool KvHBCIJobHKPAE_ChangePIN::validValues(KvHBCIErrorPtr* errorSlot) const {
  const KvHBCIErrorPtr collector = makeCollector();
  // The field is named, never the value: sub-error texts are shown and logged.
  // Only whether there is one is looked at: no text copy of it is made.
  isNullOrEmpty(
      newPIN_ && !newPIN_->isEmpty() ? std::optional<QString>(QStringLiteral("*")) : std::nullopt,
      QStringLiteral("PIN"), *collector);
  return handOn(collector, errorSlot);
}
