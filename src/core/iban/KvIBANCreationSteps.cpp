/*
 * Turns a bank code and an account number into a German IBAN by table look-ups, a check-digit test
 * and the IBAN's own arithmetic. In methodPath the bank directory names the method, checkedNumber
 * has the checker run it, and only an accepted number reaches standardIBAN. Failure shows as a
 * null string; refusal and accountError also chain a reason into the caller's error slot. Nothing
 * is remembered between calls.
 */
#include "KvIBANCreationSteps.h"

#include "KvError.h"
#include "KvIBANAccountNumberChecker.h"
#include "KvIBANBankDirectory.h"
#include "KvIBANCreationManager.h"
#include "Localization.h"

namespace {

const QString kTable = QStringLiteral("KvCoreLocalizable");

KvErrorPtr makeError(const char* titleKey, const char* descriptionKey) {
  return KvError::errorWithTitleDescription(
      kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(titleKey), kTable),
      kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(descriptionKey), kTable));
}

}  // namespace

// The text must match in full, so 111 does not find 0000000111; callers pad first. The first
// matching row wins.
QString KvIBANCreationSteps::replacementForText(std::span<const TextReplacement> table,
                                                const QString& key) {
  for (const TextReplacement& row : table)
    if (key == QLatin1StringView(row.key)) return QString::fromLatin1(row.replacement);
  return QString();
}

QString KvIBANCreationSteps::replacementForValue(std::span<const ValueReplacement> table,
                                                 qint64 value) {
  for (const ValueReplacement& row : table)
    if (row.value == value) return QString::fromLatin1(row.replacement);
  return QString();
}

// Bank code and value must both match, so one table can serve several banks.
QString KvIBANCreationSteps::replacementForBankValue(std::span<const BankValueReplacement> table,
                                                     const QString& blz, qint64 value) {
  for (const BankValueReplacement& row : table)
    if (row.value == value && blz == QLatin1StringView(row.bankCode))
      return QString::fromLatin1(row.replacement);
  return QString();
}

// Empty also when no bank directory is installed, so callers can't tell that from a bank without a
// rule.
std::optional<int> KvIBANCreationSteps::ruleForBLZ(const QString& blz) {
  const auto directory = KvIBANBankDirectory::installed();
  if (!directory) return std::nullopt;
  return directory->ibanRuleForBankIDCountry(blz, KvIBANCreationManager::kCountryGermany);
}

std::optional<int> KvIBANCreationSteps::methodForBLZ(const QString& blz) {
  const auto directory = KvIBANBankDirectory::installed();
  if (!directory) return std::nullopt;
  return directory->pruefzifferMethodeForBankIDCountry(blz, KvIBANCreationManager::kCountryGermany);
}

bool KvIBANCreationSteps::isDigits(const QString& text, int minimum, int maximum) {
  if (text.size() < minimum || text.size() > maximum) return false;
  for (QChar c : text)
    if (c.unicode() < u'0' || c.unicode() > u'9') return false;
  return true;
}

// Both 36 and 0000000036 give 36, and an empty text gives 0. Characters are not tested, so the
// caller must pass digits only.
qint64 KvIBANCreationSteps::valueOfKTO(const QString& kto) {
  qint64 value = 0;
  for (QChar c : kto) value = value * 10 + (c.unicode() - u'0');
  return value;
}

// The null result lets a caller return this call directly; a null `error` just skips the message.
QString KvIBANCreationSteps::refusal(KvErrorPtr* error) {
  if (error)
    KvError::chainError(error, makeError("_NO_IBAN_CALCULATION_FOR_BLZ_KTO_SHORTDESC",
                                         "_NO_IBAN_CALCULATION_FOR_BLZ_KTO_DESC"));
  return QString();
}

QString KvIBANCreationSteps::accountError(KvErrorPtr* error) {
  if (error)
    KvError::chainError(error, makeError("_KTO_INCORRECT_SHORTDESC", "_KTO_INCORRECT_DESC"));
  return QString();
}

QString KvIBANCreationSteps::standardIBAN(const QString& blz, const QString& kto) {
  // Too short a bank code or an empty account gives null, and no error is chained here.
  if (blz.size() < 8 || kto.isEmpty()) return QString();
  const QString kto10 = KvIBANCreationManager::standardKTOWith10DigitsFromKTO(kto);
  // "DE" is 1314 in the check-digit string; the check digits' place holds "00".
  int remainder = 0;
  // Bank code, account and the six closing digits make a number too long for a 64-bit integer, so
  // the remainder is carried along digit by digit.
  for (const QString* part : {&blz, &kto10})
    for (QChar c : *part) remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
  for (char c : {'1', '3', '1', '4', '0', '0'}) remainder = (remainder * 10 + (c - '0')) % 97;
  // The remainder is 0 to 96, so the check value is 98 down to 2. A remainder of 96 gives 2,
  // written as "02" by the two digit steps below.
  const int check = 98 - remainder;
  QString iban;
  iban.reserve(22);
  iban += QLatin1StringView("DE");
  iban += QChar(u'0' + check / 10);
  iban += QChar(u'0' + check % 10);
  iban += blz;
  iban += kto10;
  return iban;
}

QString KvIBANCreationSteps::checkedNumber(std::optional<int> method, const QString& kto,
                                           int* returnValue) {
  // A bank without a method in the directory cannot have its numbers checked: treated as a
  // method the checker does not implement, never as method 00.
  return KvIBANAccountNumberChecker::isCorrectAccountNumberForCheckValueCalculationReturnValue(
      kto, method.value_or(-1), returnValue);
}

QString KvIBANCreationSteps::methodPath(const QString& methodBLZ, const QString& kto,
                                        const QString& ibanBLZ, KvErrorPtr* error) {
  // Starts as invalid, so a number counts as accepted only if the checker says so.
  int returnValue = KvIBANAccountNumberChecker::kInvalid;
  const QString number = checkedNumber(methodForBLZ(methodBLZ), kto, &returnValue);
  if (returnValue != KvIBANAccountNumberChecker::kValid || number.isEmpty())
    return accountError(error);
  return standardIBAN(ibanBLZ, number);
}

QString KvIBANCreationSteps::methodPathWithRuleTest(const QString& blz, const QString& kto,
                                                    const QString& ibanBLZ, KvErrorPtr* error) {
  // Tests whether a rule exists, not its value: rule 0 passes.
  if (!ruleForBLZ(blz)) return refusal(error);
  return methodPath(blz, kto, ibanBLZ, error);
}
