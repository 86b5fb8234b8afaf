/*
 * Replaces one bank code and then takes the common method path.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforBadeniaBausparkasseBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  // The replacement comes before the path, so both arguments carry the new code; other codes pass
  // unchanged.
  const QString bankCode = blz == QLatin1StringView("50810900") ? QStringLiteral("66010200") : blz;
  return KvIBANCreationSteps::methodPath(bankCode, kto, bankCode, error);
}
