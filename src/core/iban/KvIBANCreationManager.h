#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>

class KvError;
using KvErrorPtr = std::shared_ptr<KvError>;

// Turns a German bank code (8 digits) and account number (1 to 10 digits) into an IBAN by the
// Bundesbank's IBAN rules. Each bank code carries, in the bank directory (KvIBANBankDirectory),
// a rule number and a check-digit method: rule 0000 tests the account number with the method and
// builds the IBAN with ISO 7064 MOD 97-10 check digits; rules 0002–0057 are bank-specific
// variants, one function per bank (one source file each, with their tables beside them).
//
// Results are new strings; a null string means no IBAN. Errors go into the optional `error` slot
// by KvError::chainError (a sub-error when the slot is occupied): the refusal error when no IBAN
// may be calculated for the bank or account, the account error when the number fails its check.
// Some paths give no IBAN and no error (as the rules say).
//
// Class functions only, no state of its own: safe from any thread while the installed directory
// is.
class KvIBANCreationManager {
 public:
  static constexpr unsigned kCountryGermany = 280;

  // The IBAN, or null. Country other than 280, or an empty bank code or account number: null
  // without an error. A bank code that is not 8 ASCII digits gets the refusal error, an account
  // number that is not 1 to 10 ASCII digits the account error.
  static QString createIBANForBLZAndKTOAndCountryWithError(const QString& blz, const QString& kto,
                                                           unsigned country, KvErrorPtr* error);
  // Yes when the country is 280 and the directory names a check-digit method for the bank code
  // that the checker implements. Does not look at the bank's rule.
  static bool isIBANCreationSupportedForBankIDAndCountry(const QString& blz, unsigned country);
  // The IBAN from bank code and account number without any test of the number: null for a bank
  // code shorter than 8 characters or a missing account number; inputs that are no digits of the
  // lengths above are refused as by createIBANForBLZAndKTOAndCountryWithError.
  static QString createIBANWithStandardRuleForBLZAndKTOAndCountryWithError(const QString& blz,
                                                                           const QString& kto,
                                                                           unsigned country,
                                                                           KvErrorPtr* error);

  // The ten-digit form: left-padded with zeros; ten characters unchanged; longer ones become ten
  // zeros.
  static QString standardKTOWith10DigitsFromKTO(const QString& kto);
  static QString paddKTOWithZeroCount(const QString& kto, int count);
  // "68052328" for "68051310", otherwise the code itself.
  static QString followingBLZForBLZ(const QString& blz);

  // The steps of the standard IBAN.
  static QString countryStringForCountryCodeWithError(unsigned country, KvErrorPtr* error);
  static QString valueForCountryString(const QString& countryString);
  static QString checkValueForIBANWithCorrectBLZAndCorrectKTOAndCountryValue(
      const QString& blz, const QString& kto10, const QString& countryValue);
  // Two check digits (02–98) for a digit string whose last two digits are the "00" placeholder.
  static QString calculateCheckValueFromString(const QString& digits);

  // The bank rules: bank code after the follow-up replacement, account number as entered.
  static QString IBANforAugsburgerAktienbankBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0002
  static QString IBANforAarealBankZWLWiesbadenBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0003
  static QString IBANforLandesbankBerlinBerlinerSparkasseBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0004
  static QString IBANforCommerzbankAGBLZAndKTOAndCountryWithError(const QString& blz,
                                                                  const QString& kto,
                                                                  unsigned country,
                                                                  KvErrorPtr* error);  // rule 0005
  static QString IBANforStadtsparkasseMuenchenBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0006
  static QString IBANforSparkasseKoelnBonnBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0007
  static QString IBANforBHFBankAGBLZAndKTOAndCountryWithError(const QString& blz,
                                                              const QString& kto, unsigned country,
                                                              KvErrorPtr* error);  // rule 0008
  static QString IBANforSparkasseSchopfheimZellBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0009
  static QString IBANforFrankfurterSparkasseBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0010
  static QString IBANforSparkasseKrefeldBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0011
  static QString IBANforLandesbankHessenThueringenGirozentraleBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0012
  static QString
  IBANforLandesbankHessenThueringenGirozentraleNLDuesseldorfBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0013
  static QString IBANforDeutscheApothekerAerztebankEGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0014
  static QString IBANforPaxBankEGBLZAndKTOAndCountryWithError(const QString& blz,
                                                              const QString& kto, unsigned country,
                                                              KvErrorPtr* error);  // rule 0015
  static QString IBANforKoelnerBankEGBLZAndKTOAndCountryWithError(const QString& blz,
                                                                  const QString& kto,
                                                                  unsigned country,
                                                                  KvErrorPtr* error);  // rule 0016
  static QString IBANforVolksbankBonnRheinSiegBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0017
  static QString IBANforAachenerBankEGBLZAndKTOAndCountryWithError(const QString& blz,
                                                                   const QString& kto,
                                                                   unsigned country,
                                                                   KvErrorPtr* error);  // rule 0018
  static QString IBANforBethmannBankBLZAndKTOAndCountryWithError(const QString& blz,
                                                                 const QString& kto,
                                                                 unsigned country,
                                                                 KvErrorPtr* error);  // rule 0019
  static QString IBANforDeutscheBankAGBLZAndKTOAndCountryWithError(const QString& blz,
                                                                   const QString& kto,
                                                                   unsigned country,
                                                                   KvErrorPtr* error);  // rule 0020
  static QString IBANforNationalBankAGBLZAndKTOAndCountryWithError(const QString& blz,
                                                                   const QString& kto,
                                                                   unsigned country,
                                                                   KvErrorPtr* error);  // rule 0021
  static QString IBANforGLSGemeinschaftsbankEGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0022
  static QString IBANforVolksbankOsnabrueckEGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0023
  static QString IBANforBankBistumEssenEGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0024
  static QString IBANforLandesbankBWBWBankBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country,
      KvErrorPtr* error);  // rule 0025, 0051, 0052, 0053
  static QString IBANforBankKircheDiakonieEGKDBankBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0026
  static QString IBANforVolksbankKrefeldEGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0027
  static QString IBANforSparkasseHannoverBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0028
  static QString IBANforSocieteGeneraleBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0029
  static QString IBANforPommerscheVolksbankEGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0030
  static QString IBANforUniCreditBankAGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country,
      KvErrorPtr* error);  // rule 0031–0035
  static QString IBANforHSHNordbankAGHamburgKielBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0036
  static QString IBANforBankTokyoMitsubishiUFJLtdBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0037
  static QString IBANforOstfriesiescheVolksbankEGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0038
  static QString IBANforOldenburgischeLandesbankAGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0039
  static QString IBANforSparkasseStaufenBreisachBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0040
  static QString IBANforBausparkasseSchwaebischHallAGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0041
  static QString IBANforDeutscheBundesbankBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0042
  static QString IBANforSparkassePforzheimCalwBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0043
  static QString IBANforSparkasseFreiburgBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0044
  static QString IBANforSEBAGBLZAndKTOAndCountryWithError(const QString& blz, const QString& kto,
                                                          unsigned country,
                                                          KvErrorPtr* error);  // rule 0045, 0056
  static QString IBANforSantanderConsumerBankBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country,
      KvErrorPtr* error);  // rule 0046, 0047
  static QString IBANforVONESSENGmbHCOKGBankgesellschaftBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0048
  static QString IBANforWGZBankBLZAndKTOAndCountryWithError(const QString& blz, const QString& kto,
                                                            unsigned country,
                                                            KvErrorPtr* error);  // rule 0049
  static QString IBANforSparkasseLeerWittmundBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0050
  static QString IBANforEvangelischeDarlehnsgenossenschaftEGBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0054
  static QString IBANforBHWKreditserviceGmbHBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0055
  static QString IBANforBadeniaBausparkasseBLZAndKTOAndCountryWithError(
      const QString& blz, const QString& kto, unsigned country, KvErrorPtr* error);  // rule 0057

 private:
  friend struct KvIBANCreationSteps;
};
