/*
 * Folds three bank codes into one and keeps others as they are.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforVONESSENGmbHCOKGBankgesellschaftBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString bankCode = blz == QLatin1StringView("10120800") ||
                                   blz == QLatin1StringView("27010200") ||
                                   blz == QLatin1StringView("60020300")
                               ? QStringLiteral("36010200")
                               : blz;
  // The folded code serves the check and the IBAN, so 10120800 is treated as 36010200 throughout.
  return KvIBANCreationSteps::methodPath(bankCode, kto, bankCode, error);
}
