/*
 * Ignores the bank code passed in and both checks and builds with one fixed code.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforSparkasseHannoverBLZAndKTOAndCountryWithError(
    const QString&, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString bankCode = QStringLiteral("25050180");
  return KvIBANCreationSteps::methodPath(bankCode, kto, bankCode, error);
}
