#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <span>

// Tests a German account number against the check-digit method (Prüfziffermethode) that the
// bank directory assigns to its bank code. Methods are numbered 0–99 for the codes 00–99 and
// 100 + 10 × letter index + digit for A0–J9 (A2 = 102, D9 = 139); 666 is the Deutsche-Bank form
// of method 63 used by IBAN creation.
//
// Every method works on the ten-digit form of the account number (10 ASCII digits, left-padded
// with zeros). A method that accepts the number returns it (or, for methods 13 and 63, the shifted
// form it accepted) and sets the return value; otherwise it returns a null string.
//
// Class functions only, no state: safe to call from any thread.
class KvIBANAccountNumberChecker {
 public:
  // Values of the `returnValue` out-parameter.
  static constexpr int kInvalid = 0;
  static constexpr int kValid = 1;
  static constexpr int kValidInBothVariants = 2;  // Deutsche-Bank form of method 63 only
  static constexpr int kNoAccountNumber = 5;
  static constexpr int kMethodNotInUse = 6;  // method 12
  static constexpr int kMethodNotImplemented = 7;

  // Method number of the Deutsche-Bank form of method 63.
  static constexpr int kMethod63DeutscheBank = 666;

  // The number of a two-character method code ("00" → 0, "A2" → 102, "D9" → 139); -1 for a
  // code that is not of that form.
  static int methodNumberForCode(QStringView code);

  // The only entry used from outside: puts the account number into its ten-digit form and runs
  // the method. Returns the accepted ten-digit number (or shifted form) or a null string;
  // `returnValue` (optional) tells why.
  static QString isCorrectAccountNumberForCheckValueCalculationReturnValue(
      const QString& accountNumber, int method, int* returnValue);

  // One function per method, each taking the ten-digit form.
  static QString isCorrectAccountForCheckValueCalculation00ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation01ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation02ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation03ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation04ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation05ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation06ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation07ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation08ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation10ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation11ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation13ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation14ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation15ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation16ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation17ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation18ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation19ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation20ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation21ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation22ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation23ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation24ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation27ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation28ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation29ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation32ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation33ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation34ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation38ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation41ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation44ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation51ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation60ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation61ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation63ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation63DeutscheBankReturnValue(
      const QString& kto, int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation65ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation68ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation75ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation76ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation88ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation93ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation95ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation96ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculation99ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculationA2ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculationA3ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculationA4ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculationB0ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculationB3ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculationB8ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculationC5ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculationC7ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculationC8ReturnValue(const QString& kto,
                                                                       int* returnValue);
  static QString isCorrectAccountForCheckValueCalculationD9ReturnValue(const QString& kto,
                                                                       int* returnValue);

  // Shared steps on a digit string: the digit-sum form with modulus 10 (00), the plain sum with
  // modulus 11 where remainder 1 is invalid (02) or gives 0 (06). True when the computed check
  // digit equals `checkValue`.
  static bool checkValueCalculation00ForStringReturnValueWeightsCheckValue(
      QStringView digits, int* returnValue, std::span<const int> weights, int checkValue);
  static bool checkValueCalculation02ForStringReturnValueWeightsCheckValue(
      QStringView digits, int* returnValue, std::span<const int> weights, int checkValue);
  static bool checkValueCalculation06ForStringReturnValueWeightsCheckValue(
      QStringView digits, int* returnValue, std::span<const int> weights, int checkValue);
  // Variants of methods 63 and 76 on the ten-digit form; IBAN creation calls 76B directly.
  static QString checkValueCalculation63AWithStringReturnValue(const QString& kto,
                                                               int* returnValue);
  static QString checkValueCalculation63BWithStringReturnValue(const QString& kto,
                                                               int* returnValue);
  static QString checkValueCalculation76AWithStringReturnValue(const QString& kto,
                                                               int* returnValue);
  static QString checkValueCalculation76BWithStringReturnValue(const QString& kto,
                                                               int* returnValue);

  // Weighted sums over a string of ASCII digits. Each answers -1 when the string holds a
  // character that is not a digit or there are fewer weights than digits.
  // Σ d × w, w1 on the rightmost digit.
  static int productSumOfStringWithWeights(QStringView digits, std::span<const int> weights);
  // As above, each product replaced by its digit sum.
  static int productSumWithDigitSumOfStringWithWeights(QStringView digits,
                                                       std::span<const int> weights);
  // As above, but w1 on the leftmost digit.
  static int productSumWithDigitSumOfStringReverseWithWeights(QStringView digits,
                                                              std::span<const int> weights);
  // Σ (d × w) mod 10, w1 on the rightmost digit.
  static int productUnitDigitsSumOfStringWithWeights(QStringView digits,
                                                     std::span<const int> weights);
  // Σ (w × (d + 1)) mod 11, w1 on the leftmost digit.
  static int productSumOfStringReverseWithWeightAdditionWithWeights(QStringView digits,
                                                                    std::span<const int> weights);
  // Σ T[rows[k]][d(k)] over the first `length` digits, rows numbered 1–4 (methods 27 and 29).
  static int sumWithTransformationForKtoAndLength(std::span<const int> rows, QStringView kto,
                                                  int length);
  // v div 10 + v mod 10.
  static int digitSumForValue(int value);
};
