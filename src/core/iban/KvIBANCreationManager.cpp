/*
 * Produces German IBANs from a bank code and an account number. The main entry method tests the
 * input, asks the installed bank directory for the bank's rule and a possible successor code, and
 * then either checks the number and builds the IBAN on the spot (rule 0) or calls the bank's own
 * function through a table indexed by rule number. A second entry method skips the directory and
 * the number check. The helpers at the end supply the parts: zero padding, the country as digits
 * and the modulo-97 check digits. Nothing is stored between calls; the table is constant.
 */
#include "KvIBANCreationManager.h"

#include "KvError.h"
#include "KvIBANAccountNumberChecker.h"
#include "KvIBANBankDirectory.h"
#include "KvIBANCreationSteps.h"

#include <array>

namespace {

using BankRule = QString (*)(const QString&, const QString&, unsigned, KvErrorPtr*);

// Rules 0002 to 0057, in order.
constexpr std::array<BankRule, 56> kBankRules = {
    &KvIBANCreationManager::IBANforAugsburgerAktienbankBLZAndKTOAndCountryWithError,    // 0002
    &KvIBANCreationManager::IBANforAarealBankZWLWiesbadenBLZAndKTOAndCountryWithError,  // 0003
    &KvIBANCreationManager::
        IBANforLandesbankBerlinBerlinerSparkasseBLZAndKTOAndCountryWithError,            // 0004
    &KvIBANCreationManager::IBANforCommerzbankAGBLZAndKTOAndCountryWithError,            // 0005
    &KvIBANCreationManager::IBANforStadtsparkasseMuenchenBLZAndKTOAndCountryWithError,   // 0006
    &KvIBANCreationManager::IBANforSparkasseKoelnBonnBLZAndKTOAndCountryWithError,       // 0007
    &KvIBANCreationManager::IBANforBHFBankAGBLZAndKTOAndCountryWithError,                // 0008
    &KvIBANCreationManager::IBANforSparkasseSchopfheimZellBLZAndKTOAndCountryWithError,  // 0009
    &KvIBANCreationManager::IBANforFrankfurterSparkasseBLZAndKTOAndCountryWithError,     // 0010
    &KvIBANCreationManager::IBANforSparkasseKrefeldBLZAndKTOAndCountryWithError,         // 0011
    &KvIBANCreationManager::
        IBANforLandesbankHessenThueringenGirozentraleBLZAndKTOAndCountryWithError,  // 0012
    &KvIBANCreationManager::
        IBANforLandesbankHessenThueringenGirozentraleNLDuesseldorfBLZAndKTOAndCountryWithError,  // 0013
    &KvIBANCreationManager::
        IBANforDeutscheApothekerAerztebankEGBLZAndKTOAndCountryWithError,                   // 0014
    &KvIBANCreationManager::IBANforPaxBankEGBLZAndKTOAndCountryWithError,                   // 0015
    &KvIBANCreationManager::IBANforKoelnerBankEGBLZAndKTOAndCountryWithError,               // 0016
    &KvIBANCreationManager::IBANforVolksbankBonnRheinSiegBLZAndKTOAndCountryWithError,      // 0017
    &KvIBANCreationManager::IBANforAachenerBankEGBLZAndKTOAndCountryWithError,              // 0018
    &KvIBANCreationManager::IBANforBethmannBankBLZAndKTOAndCountryWithError,                // 0019
    &KvIBANCreationManager::IBANforDeutscheBankAGBLZAndKTOAndCountryWithError,              // 0020
    &KvIBANCreationManager::IBANforNationalBankAGBLZAndKTOAndCountryWithError,              // 0021
    &KvIBANCreationManager::IBANforGLSGemeinschaftsbankEGBLZAndKTOAndCountryWithError,      // 0022
    &KvIBANCreationManager::IBANforVolksbankOsnabrueckEGBLZAndKTOAndCountryWithError,       // 0023
    &KvIBANCreationManager::IBANforBankBistumEssenEGBLZAndKTOAndCountryWithError,           // 0024
    &KvIBANCreationManager::IBANforLandesbankBWBWBankBLZAndKTOAndCountryWithError,          // 0025
    &KvIBANCreationManager::IBANforBankKircheDiakonieEGKDBankBLZAndKTOAndCountryWithError,  // 0026
    &KvIBANCreationManager::IBANforVolksbankKrefeldEGBLZAndKTOAndCountryWithError,          // 0027
    &KvIBANCreationManager::IBANforSparkasseHannoverBLZAndKTOAndCountryWithError,           // 0028
    &KvIBANCreationManager::IBANforSocieteGeneraleBLZAndKTOAndCountryWithError,             // 0029
    &KvIBANCreationManager::IBANforPommerscheVolksbankEGBLZAndKTOAndCountryWithError,       // 0030
    &KvIBANCreationManager::IBANforUniCreditBankAGBLZAndKTOAndCountryWithError,             // 0031
    &KvIBANCreationManager::IBANforUniCreditBankAGBLZAndKTOAndCountryWithError,             // 0032
    &KvIBANCreationManager::IBANforUniCreditBankAGBLZAndKTOAndCountryWithError,             // 0033
    &KvIBANCreationManager::IBANforUniCreditBankAGBLZAndKTOAndCountryWithError,             // 0034
    &KvIBANCreationManager::IBANforUniCreditBankAGBLZAndKTOAndCountryWithError,             // 0035
    &KvIBANCreationManager::IBANforHSHNordbankAGHamburgKielBLZAndKTOAndCountryWithError,    // 0036
    &KvIBANCreationManager::IBANforBankTokyoMitsubishiUFJLtdBLZAndKTOAndCountryWithError,   // 0037
    &KvIBANCreationManager::IBANforOstfriesiescheVolksbankEGBLZAndKTOAndCountryWithError,   // 0038
    &KvIBANCreationManager::IBANforOldenburgischeLandesbankAGBLZAndKTOAndCountryWithError,  // 0039
    &KvIBANCreationManager::IBANforSparkasseStaufenBreisachBLZAndKTOAndCountryWithError,    // 0040
    &KvIBANCreationManager::
        IBANforBausparkasseSchwaebischHallAGBLZAndKTOAndCountryWithError,               // 0041
    &KvIBANCreationManager::IBANforDeutscheBundesbankBLZAndKTOAndCountryWithError,      // 0042
    &KvIBANCreationManager::IBANforSparkassePforzheimCalwBLZAndKTOAndCountryWithError,  // 0043
    &KvIBANCreationManager::IBANforSparkasseFreiburgBLZAndKTOAndCountryWithError,       // 0044
    &KvIBANCreationManager::IBANforSEBAGBLZAndKTOAndCountryWithError,                   // 0045
    &KvIBANCreationManager::IBANforSantanderConsumerBankBLZAndKTOAndCountryWithError,   // 0046
    &KvIBANCreationManager::IBANforSantanderConsumerBankBLZAndKTOAndCountryWithError,   // 0047
    &KvIBANCreationManager::
        IBANforVONESSENGmbHCOKGBankgesellschaftBLZAndKTOAndCountryWithError,           // 0048
    &KvIBANCreationManager::IBANforWGZBankBLZAndKTOAndCountryWithError,                // 0049
    &KvIBANCreationManager::IBANforSparkasseLeerWittmundBLZAndKTOAndCountryWithError,  // 0050
    &KvIBANCreationManager::IBANforLandesbankBWBWBankBLZAndKTOAndCountryWithError,     // 0051
    &KvIBANCreationManager::IBANforLandesbankBWBWBankBLZAndKTOAndCountryWithError,     // 0052
    &KvIBANCreationManager::IBANforLandesbankBWBWBankBLZAndKTOAndCountryWithError,     // 0053
    &KvIBANCreationManager::
        IBANforEvangelischeDarlehnsgenossenschaftEGBLZAndKTOAndCountryWithError,      // 0054
    &KvIBANCreationManager::IBANforBHWKreditserviceGmbHBLZAndKTOAndCountryWithError,  // 0055
    &KvIBANCreationManager::IBANforSEBAGBLZAndKTOAndCountryWithError,                 // 0056
    &KvIBANCreationManager::IBANforBadeniaBausparkasseBLZAndKTOAndCountryWithError,   // 0057
};

// Must stay the table size plus one, because entry 0 belongs to rule 2: 56 entries end at rule 57.
// A larger value would let the range test in createIBANForBLZAndKTOAndCountryWithError pass an
// index beyond the end of kBankRules.
constexpr int kLastBankRule = 57;

}  // namespace

// Input tests come first, so that the directory is asked only for well-formed codes. The bank code
// can then change twice, by the fixed replacement and by the directory's successor, before the
// rule decides how the IBAN is made. The account number is passed on as entered, without padding,
// so a bank function that compares ten-digit forms has to pad it itself.
QString KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(const QString& blz,
                                                                         const QString& kto,
                                                                         unsigned country,
                                                                         KvErrorPtr* error) {
  // These cases count as nothing to do rather than as errors, so the error slot stays untouched.
  // The test has to precede the digit tests, which would report an empty text as an error.
  if (country != kCountryGermany || blz.isEmpty() || kto.isEmpty()) return QString();
  // Anything but 8 digits cannot be a bank code, and anything but 1 to 10 digits no account
  // number: longer numbers would be cut to ten zeros and letters would reach the IBAN.
  if (!KvIBANCreationSteps::isDigits(blz, 8, 8)) return KvIBANCreationSteps::refusal(error);
  if (!KvIBANCreationSteps::isDigits(kto, 1, 10)) return KvIBANCreationSteps::accountError(error);

  // Fetched once and used for all the lookups made directly in this method, so rule, successor and
  // check method come from the same directory. Without a directory no rule can be known, hence the
  // refusal.
  const auto directory = KvIBANBankDirectory::installed();
  if (!directory) return KvIBANCreationSteps::refusal(error);
  QString bankCode = followingBLZForBLZ(blz);
  // Rule and main bank are both read under the code held before the successor is put in place. A
  // bank with a successor therefore keeps its own rule, while the successor's code is what the
  // rule then works on. Moving this lookup below the replacement would select the successor's rule
  // instead.
  const std::optional<int> rule = directory->ibanRuleForBankIDCountry(bankCode, kCountryGermany);
  const auto mainBank = directory->mainBankForBankIDCountry(bankCode, kCountryGermany);
  // Both conditions are needed: the mark alone could let an empty or malformed successor code into
  // the IBAN. Only one step is followed; a successor of the successor is not looked up.
  if (mainBank && mainBank->change_mark == 2 &&
      KvIBANCreationSteps::isDigits(mainBank->follow_up_bank_id, 8, 8))
    bankCode = mainBank->follow_up_bank_id;
  // A missing rule differs from rule 0, which is a real value with its own path below. That is why
  // the optional itself is tested and not the number in it.
  if (!rule) return KvIBANCreationSteps::refusal(error);

  // The last two digits of the directory's value are dropped, as they play no part in choosing the
  // function: 503 gives rule 5, and 0 gives rule 0.
  const int ruleNumber = *rule / 100;
  if (ruleNumber == 0) {
    // checkedNumber needs this slot, but its value is not read here; the returned text alone
    // decides. The check method is looked up with the code after replacement, so a successor
    // bank's method applies. As the error slot is not handed over, an empty result ends as a null
    // string without an error.
    int returnValue = KvIBANAccountNumberChecker::kInvalid;
    const QString number = KvIBANCreationSteps::checkedNumber(
        directory->pruefzifferMethodeForBankIDCountry(bankCode, kCountryGermany), kto,
        &returnValue);
    if (number.isEmpty()) return QString();
    return KvIBANCreationSteps::standardIBAN(bankCode, number);
  }
  // Rule 1 and numbers above the table give null without an error. The test also keeps the index
  // below within bounds.
  if (ruleNumber < 2 || ruleNumber > kLastBankRule) return QString();
  // The table starts at rule 2, so rule 31 reads entry 29.
  return kBankRules[std::size_t(ruleNumber - 2)](bankCode, kto, kCountryGermany, error);
}

// Probes the checker with a dummy number of ten zeros. Whether that number passes is irrelevant
// and the call's result is ignored; only the return value saying that the method is not
// implemented counts. The bank code is used as given, without followingBLZForBLZ.
bool KvIBANCreationManager::isIBANCreationSupportedForBankIDAndCountry(const QString& blz,
                                                                       unsigned country) {
  if (country != kCountryGermany || blz.isEmpty()) return false;
  const std::optional<int> method = KvIBANCreationSteps::methodForBLZ(blz);
  if (!method) return false;
  int returnValue = KvIBANAccountNumberChecker::kInvalid;
  KvIBANAccountNumberChecker::isCorrectAccountNumberForCheckValueCalculationReturnValue(
      QStringLiteral("0000000000"), *method, &returnValue);
  return returnValue != KvIBANAccountNumberChecker::kMethodNotImplemented;
}

// Neither directory nor bank rule is consulted, so replaced or blocked codes are not noticed. A
// bank code that is too short gives null silently, whereas one of nine or more characters, or
// eight that are not all digits, reaches the refusal.
QString KvIBANCreationManager::createIBANWithStandardRuleForBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error) {
  const QString countryString = countryStringForCountryCodeWithError(country, error);
  if (countryString.isEmpty()) return QString();
  if (blz.size() < 8 || kto.isEmpty()) return QString();
  if (!KvIBANCreationSteps::isDigits(blz, 8, 8)) return KvIBANCreationSteps::refusal(error);
  if (!KvIBANCreationSteps::isDigits(kto, 1, 10)) return KvIBANCreationSteps::accountError(error);
  return KvIBANCreationSteps::standardIBAN(blz, kto);
}

// Nine digits get one zero in front: "123456789" becomes "0123456789". An overlong number is not
// cut, since its last ten digits could be another account's number.
QString KvIBANCreationManager::standardKTOWith10DigitsFromKTO(const QString& kto) {
  if (kto.size() >= 10) return kto.size() == 10 ? kto : QString(10, QLatin1Char('0'));
  return paddKTOWithZeroCount(kto, 10 - int(kto.size()));
}

// The count is the number of zeros to add, not the final width: "123" with 7 gives ten characters.
// A negative count adds nothing, and the number is never shortened.
QString KvIBANCreationManager::paddKTOWithZeroCount(const QString& kto, int count) {
  return QString(qMax(count, 0), QLatin1Char('0')) + kto;
}

// Applied before any directory lookup, so for the replaced code the rule and the main bank are
// those of "68052328".
QString KvIBANCreationManager::followingBLZForBLZ(const QString& blz) {
  return blz == QLatin1StringView("68051310") ? QStringLiteral("68052328") : blz;
}

// The error slot is ignored: an unsupported country yields a null string, which the caller must
// test.
QString KvIBANCreationManager::countryStringForCountryCodeWithError(unsigned country, KvErrorPtr*) {
  return country == kCountryGermany ? QStringLiteral("DE") : QString();
}

// Letters map to 10 for A up to 35 for Z, in either case, as the IBAN check sum demands: "DE"
// gives 13 and 14, joined to "1314". Meant for letters only; a digit would produce a negative
// number.
QString KvIBANCreationManager::valueForCountryString(const QString& countryString) {
  QString value;
  for (QChar c : countryString) value += QString::number(int(c.toUpper().unicode()) - 55);
  return value;
}

// The country value and the check-digit placeholder go behind bank code and account number,
// because the IBAN check sum is taken with the first four characters moved to the end. With 8, 10,
// 4 and 2 digits the string has 24; an unpadded account number would shift the places and give
// other check digits.
QString KvIBANCreationManager::checkValueForIBANWithCorrectBLZAndCorrectKTOAndCountryValue(
    const QString& blz, const QString& kto10, const QString& countryValue) {
  return calculateCheckValueFromString(blz + kto10 + countryValue + QStringLiteral("00"));
}

// Expects ASCII digits only. Adding 98 minus the remainder makes the whole number leave 1 modulo
// 97: "131400" leaves 62, so the result is "36", and 131436 leaves 1.
QString KvIBANCreationManager::calculateCheckValueFromString(const QString& digits) {
  // Digit by digit: the same remainder as reducing pieces of nine digits, without building them.
  int remainder = 0;
  // The remainder stays below 97, so the intermediate value is at most 969 and an int cannot
  // overflow, however long the string is.
  for (QChar c : digits) remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
  const int check = 98 - remainder;
  // Written as two characters so that a value below 10 keeps its leading zero: 5 becomes "05".
  const QChar pair[2] = {QChar(u'0' + check / 10), QChar(u'0' + check % 10)};
  return QString(pair, 2);
}
