/*
 * Lets accounts 3333 and 4444 into an IBAN without a check-digit test and sends every other number
 * through the method path.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit forms taken without a method (key and value alike).
constexpr KvIBANCreationSteps::TextReplacement kVolksbankKrefeldUnchecked[] = {
    {"0000003333", "0000003333"},
    {"0000004444", "0000004444"},
};

}  // namespace

QString KvIBANCreationManager::IBANforVolksbankKrefeldEGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  // Only the hit counts here; the IBAN is built from `ten`, not from the value found.
  if (!KvIBANCreationSteps::replacementForText(kVolksbankKrefeldUnchecked, ten).isNull())
    return KvIBANCreationSteps::standardIBAN(blz, ten);
  return KvIBANCreationSteps::methodPath(blz, kto, blz, error);
}
