/*
 * Serves two bank codes and refuses the rest. A listed account goes into the IBAN as its
 * replacement without the method path; an unlisted one is checked in its padded form. The caller's
 * bank code is kept throughout.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit form → replacement account number.
constexpr KvIBANCreationSteps::TextReplacement kPaxBankReplacements[] = {
    {"0000000094", "3008888018"}, {"0000000556", "0000101010"}, {"0000000888", "0031870011"},
    {"0000004040", "4003600101"}, {"0000005826", "1015826017"}, {"0000025000", "0025000110"},
    {"0000393393", "0033013019"}, {"0000444555", "0032230016"}, {"0000603060", "6002919018"},
    {"0002120041", "0002130041"}, {"0080868086", "4007375013"}, {"0400569017", "4000569017"},
};

}  // namespace

QString KvIBANCreationManager::IBANforPaxBankEGBLZAndKTOAndCountryWithError(const QString& blz,
                                                                            const QString& kto,
                                                                            unsigned,
                                                                            KvErrorPtr* error) {
  // Comes before the lookup, so even a listed account is refused under a foreign bank code.
  if (blz != QLatin1StringView("37060193") && blz != QLatin1StringView("37060120"))
    return KvIBANCreationSteps::refusal(error);
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  // Matches on the ten-digit text: 94 is looked up as 0000000094 and becomes 3008888018.
  const QString replacement = KvIBANCreationSteps::replacementForText(kPaxBankReplacements, ten);
  if (!replacement.isNull()) return KvIBANCreationSteps::standardIBAN(blz, replacement);
  return KvIBANCreationSteps::methodPath(blz, ten, blz, error);
}
