/*
 * Rewrites two kinds of account number before the IBAN is built: some are swapped by value, others
 * are rotated and used without a check-digit test. For example 0000912345 has a 9 in its fifth
 * place and becomes 9123450000.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

constexpr KvIBANCreationSteps::ValueReplacement kWGZReplacements[] = {
    {36, "0002310113"},
    {936, "0002310113"},
    {999, "0001310113"},
    {6060, "0000160602"},
};

}  // namespace

QString KvIBANCreationManager::IBANforWGZBankBLZAndKTOAndCountryWithError(const QString& blz,
                                                                          const QString& kto,
                                                                          unsigned,
                                                                          KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  // The listed values have at most four digits, so a replaced number is never rotated as well.
  const QString replacement = KvIBANCreationSteps::replacementForValue(
      kWGZReplacements, KvIBANCreationSteps::valueOfKTO(kto));
  // A 9 in the fifth place marks a number written with its last six digits first.
  if (ten.at(4) == u'9') return KvIBANCreationSteps::standardIBAN(blz, ten.mid(4) + ten.left(4));
  // A replacement still has to pass the method.
  return KvIBANCreationSteps::methodPath(blz, replacement.isNull() ? ten : replacement, blz, error);
}
