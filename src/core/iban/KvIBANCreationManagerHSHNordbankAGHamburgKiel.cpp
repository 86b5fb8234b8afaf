/*
 * Accepts an account only if its value lies in one of the listed ranges and the method check
 * returns kValid. The check and the IBAN both use a fixed bank code; the caller's is ignored.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"
#include "KvIBANAccountNumberChecker.h"

QString KvIBANCreationManager::IBANforHSHNordbankAGHamburgKielBLZAndKTOAndCountryWithError(
    const QString&, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString bankCode = QStringLiteral("21050000");
  const qint64 v = KvIBANCreationSteps::valueOfKTO(kto);
  // Values between the ranges are account errors: 899999 is accepted, 900000 is not.
  const bool accepted =
      (v >= 100000 && v <= 899999) || (v >= 30000000 && v <= 59999999) ||
      (v >= 100000000 && v <= 899999999) || (v >= 1000000000 && v <= 1999999999) ||
      (v >= 3000000000LL && v <= 7099999999LL) || (v >= 8500000000LL && v <= 8599999999LL) ||
      (v >= 9000000000LL && v <= 9999999999LL);
  if (!accepted) return KvIBANCreationSteps::accountError(error);
  int returnValue = KvIBANAccountNumberChecker::kInvalid;
  // The check sees the account as entered, before any shift: 123456 is checked in that form and
  // only then becomes 0123456000.
  QString number = KvIBANCreationSteps::checkedNumber(KvIBANCreationSteps::methodForBLZ(bankCode),
                                                      kto, &returnValue);
  if (returnValue != KvIBANAccountNumberChecker::kValid || number.isEmpty())
    return KvIBANCreationSteps::accountError(error);
  // A six-digit account is shifted three places left.
  if (v <= 999999) number = QStringLiteral("0") + QString::number(v) + QStringLiteral("000");
  return KvIBANCreationSteps::standardIBAN(bankCode, number);
}
