/*
 * Replaces one bank code by another for the check and the IBAN alike; other codes stay unchanged.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforSparkassePforzheimCalwBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString bankCode = blz == QLatin1StringView("60651070") ? QStringLiteral("66650085") : blz;
  return KvIBANCreationSteps::methodPath(bankCode, kto, bankCode, error);
}
