/*
 * Refuses one blocked account number and leaves the others to the common path with rule test.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

// The blocked number already has ten digits, so comparing the entered text needs no padding.
QString KvIBANCreationManager::IBANforAarealBankZWLWiesbadenBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  if (kto == QLatin1StringView("6161604670")) return KvIBANCreationSteps::refusal(error);
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, kto, blz, error);
}
