/*
 * Ignores the bank code passed in; one fixed code serves both the check and the IBAN.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforOldenburgischeLandesbankAGBLZAndKTOAndCountryWithError(
    const QString&, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString bankCode = QStringLiteral("28020050");
  return KvIBANCreationSteps::methodPath(bankCode, kto, bankCode, error);
}
