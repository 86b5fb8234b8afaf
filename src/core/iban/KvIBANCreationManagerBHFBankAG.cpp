/*
 * Runs the common path with rule test, adding a fixed bank code to the bank's own.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

// Unlike in rules that pass the same code twice, the first and third arguments can differ here:
// the first is the caller's bank code, the third is 50020200 for every account.
QString KvIBANCreationManager::IBANforBHFBankAGBLZAndKTOAndCountryWithError(const QString& blz,
                                                                            const QString& kto,
                                                                            unsigned,
                                                                            KvErrorPtr* error) {
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, kto, QStringLiteral("50020200"), error);
}
