/*
 * Puts the replacement of a listed account straight into the IBAN and sends the others through the
 * path with rule test.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit form → replacement account number.
constexpr KvIBANCreationSteps::TextReplacement kMuenchenReplacements[] = {
    {"0001111111", "0020228888"},
    {"0007777777", "0903286003"},
    {"0034343434", "1000506517"},
    {"0000070000", "0018180018"},
};

}  // namespace

QString KvIBANCreationManager::IBANforStadtsparkasseMuenchenBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  // The padded form is needed to match: 70000 is found as 0000070000 and becomes 0018180018.
  const QString replacement = KvIBANCreationSteps::replacementForText(kMuenchenReplacements, ten);
  if (!replacement.isNull()) return KvIBANCreationSteps::standardIBAN(blz, replacement);
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, kto, blz, error);
}
