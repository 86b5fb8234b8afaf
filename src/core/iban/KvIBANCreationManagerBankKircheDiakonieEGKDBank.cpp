/*
 * Builds the IBAN through the method path, except for the listed accounts, which go straight into
 * it.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit forms taken without a method (key and value alike).
constexpr KvIBANCreationSteps::TextReplacement kKDBankUnchecked[] = {
    {"0000055111", "0000055111"},
    {"0008090100", "0008090100"},
};

}  // namespace

QString KvIBANCreationManager::IBANforBankKircheDiakonieEGKDBankBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  // The lookup serves only as a yes or no: each entry maps to itself, so the padded input is used.
  if (!KvIBANCreationSteps::replacementForText(kKDBankUnchecked, ten).isNull())
    return KvIBANCreationSteps::standardIBAN(blz, ten);
  return KvIBANCreationSteps::methodPath(blz, kto, blz, error);
}
