/*
 * Replaces the listed accounts outright and sends the others through the path with rule test; the
 * IBAN carries the same fixed bank code either way.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit form → account number taken without a method.
constexpr KvIBANCreationSteps::TextReplacement kFrankfurtReplacements[] = {
    {"0000002000", "0000222000"},
    {"0000800000", "0000180802"},
};

}  // namespace

QString KvIBANCreationManager::IBANforFrankfurterSparkasseBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ibanBankCode = QStringLiteral("50050201");
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  const QString replacement = KvIBANCreationSteps::replacementForText(kFrankfurtReplacements, ten);
  if (!replacement.isNull()) return KvIBANCreationSteps::standardIBAN(ibanBankCode, replacement);
  // The caller's bank code still goes in for the check; only the IBAN uses the fixed one.
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, ten, ibanBankCode, error);
}
