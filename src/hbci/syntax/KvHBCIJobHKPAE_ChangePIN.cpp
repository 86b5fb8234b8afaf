#include "KvHBCIJobHKPAE_ChangePIN.h"

#include "KvHBCIError.h"

bool KvHBCIJobHKPAE_ChangePIN::validValues(KvHBCIErrorPtr* errorSlot) const {
  const KvHBCIErrorPtr collector = makeCollector();
  // The field is named, never the value: sub-error texts are shown and logged.
  isNullOrEmpty(newPIN_, QStringLiteral("PIN"), *collector);
  return handOn(collector, errorSlot);
}
