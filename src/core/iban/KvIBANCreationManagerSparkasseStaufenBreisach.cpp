/*
 * Ignores the bank code passed in; check and IBAN both use one fixed code.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforSparkasseStaufenBreisachBLZAndKTOAndCountryWithError(
    const QString&, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString bankCode = QStringLiteral("68052328");
  return KvIBANCreationSteps::methodPath(bankCode, kto, bankCode, error);
}
