/*
 * Substitutes one account number, checks the result and builds the IBAN from the number the check
 * hands back.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"
#include "KvIBANAccountNumberChecker.h"

QString KvIBANCreationManager::IBANforGLSGemeinschaftsbankEGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  // The match is on text, so 1111111 is found with seven or ten digits, but not as 01111111. The
  // substitute is checked like any other account.
  const QString account =
      kto == QLatin1StringView("1111111") || kto == QLatin1StringView("0001111111")
          ? QStringLiteral("2222200000")
          : kto;
  int returnValue = KvIBANAccountNumberChecker::kInvalid;
  const QString number = KvIBANCreationSteps::checkedNumber(KvIBANCreationSteps::methodForBLZ(blz),
                                                            account, &returnValue);
  if (returnValue == KvIBANAccountNumberChecker::kInvalid)
    return KvIBANCreationSteps::accountError(error);
  // An empty number gives a null string and leaves error untouched.
  return number.isEmpty() ? QString() : KvIBANCreationSteps::standardIBAN(blz, number);
}
