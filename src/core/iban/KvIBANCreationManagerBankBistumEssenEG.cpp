/*
 * Maps four short account numbers to real ones and sends every number, mapped or not, through the
 * common method path.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit form → account number that is then checked.
constexpr KvIBANCreationSteps::TextReplacement kBistumEssenReplacements[] = {
    {"0000000094", "1694"},
    {"0000000248", "17248"},
    {"0000000345", "17345"},
    {"0000000400", "14400"},
};

}  // namespace

// A replacement is not final here: "94" is padded to "0000000094", becomes "1694" and still has to
// go through methodPath.
QString KvIBANCreationManager::IBANforBankBistumEssenEGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  const QString replacement =
      KvIBANCreationSteps::replacementForText(kBistumEssenReplacements, ten);
  // A number without a replacement is handed on in its ten-digit form, not as entered.
  return KvIBANCreationSteps::methodPath(blz, replacement.isNull() ? ten : replacement, blz, error);
}
