/*
 * Filters accounts by value, checks them with the method of the caller's bank code, and builds the
 * IBAN with a fixed one.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"
#include "KvIBANAccountNumberChecker.h"

QString KvIBANCreationManager::IBANforNationalBankAGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const qint64 value = KvIBANCreationSteps::valueOfKTO(kto);
  // Admits values of six, seven, nine or ten digits; 12345678, with eight, is an account error.
  const bool tested =
      (value >= 100000 && value <= 9999999) || (value >= 100000000 && value <= 9999999999LL);
  if (!tested) return KvIBANCreationSteps::accountError(error);
  int returnValue = KvIBANAccountNumberChecker::kInvalid;
  const QString number =
      KvIBANCreationSteps::checkedNumber(KvIBANCreationSteps::methodForBLZ(blz), kto, &returnValue);
  switch (returnValue) {
    case 1:
      return number.isEmpty()
                 ? QString()
                 : KvIBANCreationSteps::standardIBAN(QStringLiteral("36020030"), number);
    case 0:
    case 3:
    case 4:
      return KvIBANCreationSteps::accountError(error);
    // Other codes, such as 2, give a null string and leave error untouched.
    default:
      return QString();
  }
}
