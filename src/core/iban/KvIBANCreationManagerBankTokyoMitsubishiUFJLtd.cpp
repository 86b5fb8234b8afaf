/*
 * Ignores the bank code passed in and uses one fixed code for both the check and the IBAN.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforBankTokyoMitsubishiUFJLtdBLZAndKTOAndCountryWithError(
    const QString&, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString bankCode = QStringLiteral("30010700");
  return KvIBANCreationSteps::methodPath(bankCode, kto, bankCode, error);
}
