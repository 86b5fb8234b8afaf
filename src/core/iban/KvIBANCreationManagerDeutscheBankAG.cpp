/*
 * Answers one account of one bank code from a constant; otherwise checks the number and turns the
 * result code into an IBAN, an error or a null string.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"
#include "KvIBANAccountNumberChecker.h"

QString KvIBANCreationManager::IBANforDeutscheBankAGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  if (blz == QLatin1StringView("50070010") && KvIBANCreationSteps::valueOfKTO(kto) == 9999)
    return KvIBANCreationSteps::standardIBAN(blz, QStringLiteral("0092777202"));
  std::optional<int> method = KvIBANCreationSteps::methodForBLZ(blz);
  // Has to precede checkedNumber, which receives the method. An empty optional never equals 63 and
  // passes through unchanged.
  if (method == 63) method = KvIBANAccountNumberChecker::kMethod63DeutscheBank;
  int returnValue = KvIBANAccountNumberChecker::kInvalid;
  const QString number = KvIBANCreationSteps::checkedNumber(method, kto, &returnValue);
  switch (returnValue) {
    case 1:
    case 2:
      // The IBAN takes the number handed back by the check, not kto.
      return number.isEmpty() ? QString() : KvIBANCreationSteps::standardIBAN(blz, number);
    case 0:
    case 4:
      return KvIBANCreationSteps::accountError(error);
    case 3:
      return KvIBANCreationSteps::refusal(error);
    default:
      // Any other code leaves error untouched.
      return QString();
  }
}
