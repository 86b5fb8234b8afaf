/*
 * Swaps a few fixed account numbers for full ones before the IBAN is built. A listed number skips
 * the check-digit method, every other one must pass it: 111 in its ten-digit form 0000000111 is
 * found and becomes 2111111017.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit form → replacement account number.
constexpr KvIBANCreationSteps::TextReplacement kBonnRheinSiegReplacements[] = {
    {"0000000100", "2009090013"}, {"0000000111", "2111111017"}, {"0000000240", "2100240010"},
    {"0000004004", "2204004016"}, {"0000004444", "2044444014"}, {"0000006060", "2016060014"},
    {"0000102030", "1102030016"}, {"0000333333", "2033333016"}, {"0000909090", "2009090013"},
    {"0050005000", "5000500013"},
};

}  // namespace

QString KvIBANCreationManager::IBANforVolksbankBonnRheinSiegBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  const QString replacement =
      KvIBANCreationSteps::replacementForText(kBonnRheinSiegReplacements, ten);
  if (!replacement.isNull()) return KvIBANCreationSteps::standardIBAN(blz, replacement);
  // The number goes on as given, not in its ten-digit form.
  return KvIBANCreationSteps::methodPath(blz, kto, blz, error);
}
