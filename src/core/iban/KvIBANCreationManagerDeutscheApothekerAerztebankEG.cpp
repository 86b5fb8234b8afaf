/*
 * Checks the account under the caller's bank code, with rule test, but builds the IBAN with a
 * fixed one.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforDeutscheApothekerAerztebankEGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, kto, QStringLiteral("30060601"), error);
}
