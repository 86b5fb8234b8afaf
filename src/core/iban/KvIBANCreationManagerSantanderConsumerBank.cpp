/*
 * Adjusts the bank code under rule 46 or the account number under rule 47, then runs the method
 * path.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforSantanderConsumerBankBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const std::optional<int> rule = KvIBANCreationSteps::ruleForBLZ(blz);
  // Gives a null string without setting error.
  if (!rule) return QString();
  QString bankCode = blz;
  QString number = standardKTOWith10DigitsFromKTO(kto);
  if (*rule / 100 == 46) {
    bankCode = QStringLiteral("31010833");
  } else if (*rule / 100 == 47 && number.startsWith(QLatin1StringView("00")) &&
             number.at(2) != u'0') {
    // Moves an eight-digit account two places left: 0012345678 becomes 1234567800.
    number = number.mid(2) + QStringLiteral("00");
  }
  return KvIBANCreationSteps::methodPath(bankCode, number, bankCode, error);
}
