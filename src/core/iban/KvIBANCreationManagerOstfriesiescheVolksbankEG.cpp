/*
 * Maps three bank codes to a single successor code and leaves others as they are.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforOstfriesiescheVolksbankEGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString bankCode = blz == QLatin1StringView("25090300") ||
                                   blz == QLatin1StringView("26691213") ||
                                   blz == QLatin1StringView("28591579")
                               ? QStringLiteral("28590075")
                               : blz;
  // The mapped code is used for the check as well as the IBAN, so 25090300 is handled entirely as
  // 28590075.
  return KvIBANCreationSteps::methodPath(bankCode, kto, bankCode, error);
}
