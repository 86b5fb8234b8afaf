/*
 * Checks the account under the caller's bank code, with rule test, and puts a fixed code into the
 * IBAN.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString
KvIBANCreationManager::IBANforLandesbankHessenThueringenGirozentraleBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, kto, QStringLiteral("50050000"), error);
}
