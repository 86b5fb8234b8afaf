/*
 * Maps one bank code to its successor, which then serves both the check and the IBAN.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforSparkasseLeerWittmundBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString bankCode = blz == QLatin1StringView("28252760") ? QStringLiteral("28550000") : blz;
  return KvIBANCreationSteps::methodPath(bankCode, kto, bankCode, error);
}
