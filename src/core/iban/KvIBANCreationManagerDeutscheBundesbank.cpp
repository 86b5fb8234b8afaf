/*
 * Screens the padded account by digit position and value, and lets only what passes reach the
 * method path.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforDeutscheBundesbankBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  // Refuses only if both leading digits are nonzero: 1000000000 gets past this test, 1100000000
  // does not.
  if (ten.at(0) != u'0' && ten.at(1) != u'0') return KvIBANCreationSteps::refusal(error);
  if (ten.at(5) == u'0') {
    if (ten.at(6) == u'0') return KvIBANCreationSteps::refusal(error);
  } else {
    const qint64 v = KvIBANCreationSteps::valueOfKTO(ten);
    // With a nonzero sixth digit only these two blocks count: 50462500 passes, 50464000 is
    // refused.
    if (!((v >= 50462000 && v <= 50463999) || (v >= 50469000 && v <= 50469999)))
      return KvIBANCreationSteps::refusal(error);
  }
  return KvIBANCreationSteps::methodPath(blz, kto, blz, error);
}
