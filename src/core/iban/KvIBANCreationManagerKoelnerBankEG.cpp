/*
 * Gives one listed account a fixed replacement and sends the others through the method path, both
 * under the caller's bank code.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit form → account number taken without a method.
constexpr KvIBANCreationSteps::TextReplacement kKoelnerBankReplacements[] = {
    {"0000300000", "0018128012"},
};

}  // namespace

QString KvIBANCreationManager::IBANforKoelnerBankEGBLZAndKTOAndCountryWithError(const QString& blz,
                                                                                const QString& kto,
                                                                                unsigned,
                                                                                KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  // The key has ten digits, so 300000 matches only once padded to 0000300000; the IBAN then
  // carries 0018128012.
  const QString replacement =
      KvIBANCreationSteps::replacementForText(kKoelnerBankReplacements, ten);
  if (!replacement.isNull()) return KvIBANCreationSteps::standardIBAN(blz, replacement);
  // Passes kto as entered; the padded form serves only the lookup.
  return KvIBANCreationSteps::methodPath(blz, kto, blz, error);
}
