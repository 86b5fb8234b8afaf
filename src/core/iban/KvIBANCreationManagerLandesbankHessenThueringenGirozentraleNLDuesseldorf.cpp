/*
 * Checks the account with rule test under the caller's bank code; the IBAN gets a fixed bank code
 * instead.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::
    IBANforLandesbankHessenThueringenGirozentraleNLDuesseldorfBLZAndKTOAndCountryWithError(
        const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, kto, QStringLiteral("30050000"), error);
}
