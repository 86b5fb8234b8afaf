/*
 * Swaps five fixed account numbers for others and sends the rest through the common method path.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit form → replacement account number.
constexpr KvIBANCreationSteps::TextReplacement kAachenReplacements[] = {
    {"0000000556", "0120440110"}, {"5435435430", "0543543543"}, {"0000002157", "0121787016"},
    {"0000009800", "0120800019"}, {"0000202050", "1221864014"},
};

}  // namespace

// A replacement goes straight into the standard IBAN without a check-digit test here; only numbers
// not in the table take methodPath, and they do so as entered.
QString KvIBANCreationManager::IBANforAachenerBankEGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  // Padding first lets short entries match the ten-digit keys: "556" is found as "0000000556" and
  // yields "0120440110".
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  const QString replacement = KvIBANCreationSteps::replacementForText(kAachenReplacements, ten);
  if (!replacement.isNull()) return KvIBANCreationSteps::standardIBAN(blz, replacement);
  return KvIBANCreationSteps::methodPath(blz, kto, blz, error);
}
