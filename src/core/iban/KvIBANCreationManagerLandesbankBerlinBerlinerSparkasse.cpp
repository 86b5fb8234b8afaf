/*
 * Looks the padded account up in a replacement table and builds the IBAN directly on a match;
 * otherwise the account takes the path with rule test.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit form → replacement account number.
constexpr KvIBANCreationSteps::TextReplacement kBerlinReplacements[] = {
    {"0000000135", "0990021440"}, {"0000001111", "6600012020"}, {"0000001900", "0920019005"},
    {"0000007878", "0780008006"}, {"0000008888", "0250030942"}, {"0000009595", "1653524703"},
    {"0000097097", "0013044150"}, {"0000112233", "0630025819"}, {"0000336666", "6604058903"},
    {"0000484848", "0920018963"},
};

}  // namespace

QString KvIBANCreationManager::IBANforLandesbankBerlinBerlinerSparkasseBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  // Keys are ten digits long, so 135 has to become 0000000135 before it can match and yield
  // 0990021440.
  const QString replacement = KvIBANCreationSteps::replacementForText(kBerlinReplacements, ten);
  if (!replacement.isNull()) return KvIBANCreationSteps::standardIBAN(blz, replacement);
  // Passes kto as entered, not the padded form.
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, kto, blz, error);
}
