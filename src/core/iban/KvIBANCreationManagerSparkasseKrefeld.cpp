/*
 * Swaps listed accounts for their replacements and runs either form through the path with rule
 * test.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit form → account number that is then checked.
constexpr KvIBANCreationSteps::TextReplacement kKrefeldReplacements[] = {
    {"0000001000", "0008010001"},
    {"0000047800", "0000047803"},
};

}  // namespace

QString KvIBANCreationManager::IBANforSparkasseKrefeldBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  const QString replacement = KvIBANCreationSteps::replacementForText(kKrefeldReplacements, ten);
  // A replacement gets no shortcut: 47800 becomes 0000047803 and is checked like an unlisted
  // account.
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, replacement.isNull() ? ten : replacement,
                                                     blz, error);
}
