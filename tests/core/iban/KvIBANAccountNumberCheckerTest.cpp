#include "KvIBANAccountNumberChecker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Checker = KvIBANAccountNumberChecker;

QString check(const char* account, int method, int* returnValue = nullptr) {
  return Checker::isCorrectAccountNumberForCheckValueCalculationReturnValue(
      QString::fromLatin1(account), method, returnValue);
}

int method(const char* code) { return Checker::methodNumberForCode(QString::fromLatin1(code)); }

// The Deutsche Bundesbank's published test account numbers ("Testkontonummern") and worked
// examples. `valid` is our verdict; a note marks where it differs from the published one because
// our rule for the method differs.
struct PublishedExample {
  const char* code;
  const char* account;
  bool valid;
  const char* note;
};

const PublishedExample kPublishedExamples[] = {
    {"00", "9290701", true, ""},
    {"00", "539290858", true, ""},
    {"00", "1501824", true, ""},
    {"00", "1501832", true, ""},
    {"06", "94012341", true, ""},
    {"06", "5073321010", true, ""},
    {"24", "138301", true, ""},
    {"24", "1306118605", true, ""},
    {"24", "3307118608", true, ""},
    {"24", "9307118603", true, ""},
    {"51", "0001156071", true, ""},
    {"51", "0001156136", true, ""},
    {"51", "0001156078", true, ""},
    {"51", "0001234567", true, ""},
    {"51", "340968", true, ""},
    {"51", "201178", true, ""},
    {"51", "1009588", true, ""},
    {"51", "0000156071", true, ""},
    {"51", "101356073", true, ""},
    {"51", "0199100002", true, ""},
    {"51", "0099100010", true, ""},
    {"51", "2599100002", true, ""},
    {"51", "3199204090", true, ""},
    {"51", "0199100004", false,
     "published valid by the second ledger-account variant, which we do not have"},
    {"51", "2599100003", false,
     "published valid by the second ledger-account variant, which we do not have"},
    {"51", "0123412345", false, ""},
    {"51", "67493647", false, ""},
    {"51", "0099345678", false, ""},
    {"61", "2063099200", true, ""},
    {"61", "0260760481", true, ""},
    {"63", "0123456600", true, ""},
    {"63", "0001234566", true, ""},
    {"68", "8889654328", true, ""},
    {"68", "987654324", true, ""},
    {"68", "987654328", true, ""},
    {"75", "0000301168", true, ""},
    {"75", "0000302554", true, ""},
    {"75", "0300020050", true, ""},
    {"75", "0300566000", true, ""},
    {"75", "0000302589", false, ""},
    {"75", "0000507336", false, ""},
    {"76", "0006543200", true, ""},
    {"76", "9012345600", true, ""},
    {"76", "7876543100", true, ""},
    {"76", "0012345600", true, ""},
    {"76", "0000123456", true, ""},
    {"93", "6714790000", true, ""},
    {"93", "0000671479", true, ""},
    {"93", "1277830000", true, ""},
    {"93", "0000127783", true, ""},
    {"93", "1277910000", true, ""},
    {"93", "0000127791", true, ""},
    {"93", "3067540000", true, ""},
    {"93", "0000306754", true, ""},
    {"95", "0068007003", true, ""},
    {"95", "0847321750", true, ""},
    {"95", "6450060494", true, ""},
    {"95", "6454000003", true, ""},
    {"96", "0000254100", true, ""},
    {"96", "9421000009", true, ""},
    {"96", "0000000208", true, ""},
    {"96", "0101115152", true, ""},
    {"96", "0301204301", true, ""},
    {"A4", "0004711173", true, ""},
    {"A4", "0007093330", true, ""},
    {"A4", "0004711172", true, ""},
    {"A4", "0007093335", true, ""},
    {"A4", "1199503010", true, ""},
    {"A4", "8499421235", true, ""},
    {"A4", "0000862342", true, ""},
    {"A4", "8997710000", true, ""},
    {"A4", "0664040000", true, ""},
    {"A4", "0000905844", true, ""},
    {"A4", "5030101099", true, ""},
    {"A4", "0001123458", true, ""},
    {"A4", "1299503117", true, ""},
    {"A4", "0000399443", false, ""},
    {"A4", "0000553313", false, ""},
    {"B0", "1197423162", true, ""},
    {"B0", "1000000606", true, ""},
    {"B0", "1000000406", true, ""},
    {"B0", "1035791538", true, ""},
    {"B0", "1126939724", true, ""},
    {"B0", "1197423460", true, ""},
    {"B0", "8137423260", false, ""},
    {"B0", "600000606", false, ""},
    {"B0", "51234309", false, ""},
    {"B0", "1000000405", false, ""},
    {"B0", "1035791539", false, ""},
    {"B0", "8035791532", false, ""},
    {"B0", "535791830", false, ""},
    {"B0", "51234901", false, ""},
    {"B3", "1000000060", true, ""},
    {"B3", "0000000140", true, ""},
    {"B3", "0000000019", true, ""},
    {"B3", "1002798417", true, ""},
    {"B3", "8409915001", true, ""},
    {"B3", "9635000101", true, ""},
    {"B3", "9730200100", true, ""},
    {"B3", "0002799899", false, ""},
    {"B3", "1000000111", false, ""},
    {"B3", "9635100101", false, ""},
    {"B3", "9730300100", false, ""},
    {"B8", "0734192657", true, ""},
    {"B8", "6932875274", true, ""},
    {"B8", "3145863029", true, ""},
    {"B8", "2938692523", true, ""},
    {"B8", "0132572975", false, ""},
    {"B8", "9310305011", false, ""},
    {"B8", "9000412340", false, ""},
    {"C5", "0000301168", true, ""},
    {"C5", "0000302554", true, ""},
    {"C5", "0300020050", true, ""},
    {"C5", "0300566000", true, ""},
    {"C5", "0000302589", false, ""},
    {"C5", "0000507336", false, ""},
    {"C7", "3500022", true, ""},
    {"C7", "38150900", true, ""},
    {"C7", "600103660", true, ""},
    {"C7", "39101181", true, ""},
    {"C7", "94012341", true, ""},
    {"C7", "5073321010", true, ""},
    {"C7", "1234517892", false, ""},
    {"C7", "987614325", false, ""},
    {"C8", "3456789019", true, ""},
    {"C8", "5678901231", true, ""},
    {"C8", "3456789012", true, ""},
    {"C8", "0022007130", true, ""},
    {"C8", "0123456789", true, ""},
    {"C8", "0552071285", true, ""},
    {"C8", "1234567890", false, ""},
    {"C8", "9012345678", false, ""},
    {"D9", "1234567897", true, ""},
    {"D9", "0123456782", true, ""},
    {"D9", "9876543210", true, ""},
    {"D9", "1234567890", true, ""},
    {"D9", "0123456789", true, ""},
    {"D9", "1100132044", true, ""},
    {"D9", "1100669030", true, ""},
    {"D9", "6543217890", false, ""},
    {"D9", "0543216789", false, ""},
    {"D9", "1100789043", false, ""},
    {"D9", "1100914032", false, ""},
};

TEST(KvIBANAccountNumberChecker, PublishedExamples) {
  for (const PublishedExample& example : kPublishedExamples) {
    int returnValue = -1;
    const QString accepted = check(example.account, method(example.code), &returnValue);
    EXPECT_EQ(!accepted.isNull(), example.valid)
        << example.code << " " << example.account << " " << example.note;
    EXPECT_EQ(returnValue, example.valid ? Checker::kValid : Checker::kInvalid)
        << example.code << " " << example.account;
    if (example.valid) {
      EXPECT_EQ(accepted.size(), 10);
      EXPECT_TRUE(accepted.endsWith(QLatin1StringView(example.account)) ||
                  example.code == QLatin1StringView("13"));
    }
  }
}

TEST(KvIBANAccountNumberChecker, MethodCodes) {
  EXPECT_EQ(method("00"), 0);
  EXPECT_EQ(method("99"), 99);
  EXPECT_EQ(method("A2"), 102);
  EXPECT_EQ(method("B8"), 118);
  EXPECT_EQ(method("C5"), 125);
  EXPECT_EQ(method("C7"), 127);
  EXPECT_EQ(method("C8"), 128);
  EXPECT_EQ(method("D9"), 139);
  EXPECT_EQ(method("a2"), 102);
  EXPECT_EQ(method("K0"), -1);
  EXPECT_EQ(method("0"), -1);
  EXPECT_EQ(method("0A"), -1);
}

TEST(KvIBANAccountNumberChecker, DispatchReturnValues) {
  int rv = -1;
  EXPECT_EQ(check("7", 9, &rv), "0000000007");
  EXPECT_EQ(rv, Checker::kValid);
  EXPECT_TRUE(check("1234567890", 12, &rv).isNull());
  EXPECT_EQ(rv, Checker::kMethodNotInUse);
  EXPECT_TRUE(check("1234567890", 9999, &rv).isNull());
  EXPECT_EQ(rv, Checker::kMethodNotImplemented);
  EXPECT_TRUE(check("1234567890", 25, &rv).isNull());
  EXPECT_EQ(rv, Checker::kMethodNotImplemented);
  EXPECT_TRUE(check("", 0, &rv).isNull());
  EXPECT_EQ(rv, Checker::kNoAccountNumber);
  rv = -1;
  EXPECT_TRUE(Checker::isCorrectAccountNumberForCheckValueCalculationReturnValue(QString(), 0, &rv)
                  .isNull());
  EXPECT_EQ(rv, Checker::kNoAccountNumber);
  // Without an out-parameter the answer alone.
  EXPECT_EQ(check("0000000000", 0), "0000000000");
}

TEST(KvIBANAccountNumberChecker, RefusesWhatCannotBeAnAccountNumber) {
  // Ten zeros would pass method 00 (and anything passes 09) if such input were padded or cut.
  for (const char* input : {"12345678901", "12a4", "12 34", "-1234", "١٢٣"}) {
    for (int m : {0, 9}) {
      int rv = -1;
      EXPECT_TRUE(Checker::isCorrectAccountNumberForCheckValueCalculationReturnValue(
                      QString::fromUtf8(input), m, &rv)
                      .isNull())
          << input;
      EXPECT_EQ(rv, Checker::kInvalid) << input;
    }
  }
  // The per-method functions refuse anything but a ten-digit form.
  int rv = -1;
  EXPECT_TRUE(
      Checker::isCorrectAccountForCheckValueCalculation00ReturnValue("9290701", &rv).isNull());
  EXPECT_EQ(rv, Checker::kInvalid);
  EXPECT_EQ(Checker::isCorrectAccountForCheckValueCalculation00ReturnValue("0009290701", &rv),
            "0009290701");
}

TEST(KvIBANAccountNumberChecker, TenZerosPassMethod00) {
  EXPECT_EQ(check("0", 0), "0000000000");
  EXPECT_EQ(check("0000000000", 0), "0000000000");
}

TEST(KvIBANAccountNumberChecker, SumDivisibleByTenWantsCheckDigitZeroIn61And65) {
  // Digits 1-7 sum to 0 (and digit 9 leaves 9-10 out): only check digit 0 in place 8 is accepted.
  for (char c = '0'; c <= '9'; ++c) {
    const QByteArray account = QByteArray("0000000") + c + "00";
    EXPECT_EQ(check(account.constData(), 61).isNull(), c != '0') << account.constData();
    EXPECT_EQ(check(account.constData(), 65).isNull(), c != '0') << account.constData();
  }
  // 1 x 2 + 9 x 1 + 9 x 2 (cross sum 9) = 20 with digits 9-10 joining under 65.
  EXPECT_FALSE(check("0000001099", 65).isNull());
  EXPECT_TRUE(check("0000001199", 65).isNull());
  // 2063099200 is valid under 61; with digit 9 = 8 the last two digits join the sum.
  EXPECT_FALSE(check("2063099200", 61).isNull());
  EXPECT_FALSE(check("0260760481", 61).isNull());
  EXPECT_TRUE(check("0260760482", 61).isNull());
}

TEST(KvIBANAccountNumberChecker, RemainderOneOfModulus11) {
  // Digit 9 = 6 with the first weight 2 gives the sum 12, remainder 1.
  struct Case {
    int method;
    const char* account;
    bool valid;
  } const cases[] = {
      {11, "0000000069", true}, {11, "0000000060", false}, {10, "0000000060", true},
      {6, "0000000060", true},  {2, "0000000060", false},  {4, "0000000060", false},
      {7, "0000000060", false}, {14, "0000000060", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!check(c.account, c.method).isNull(), c.valid) << c.method << " " << c.account;
  for (char last = '0'; last <= '9'; ++last) {
    const QByteArray account = QByteArray("000000006") + last;
    for (int m : {2, 4, 7, 14})
      EXPECT_TRUE(check(account.constData(), m).isNull()) << m << " " << account.constData();
  }
}

TEST(KvIBANAccountNumberChecker, Method13ReturnsShiftedNumber) {
  int rv = -1;
  EXPECT_EQ(check("100008", 13, &rv), "0010000800");
  EXPECT_EQ(rv, Checker::kValid);
  // Valid as given: returned unshifted.
  EXPECT_EQ(check("0010000800", 13), "0010000800");
  // Below 100000 there is no second test.
  EXPECT_TRUE(check("10008", 13).isNull());
}

TEST(KvIBANAccountNumberChecker, Method63DeutscheBankForm) {
  int rv = -1;
  // Seven digits valid unshifted and shifted: 2 and the shifted number.
  EXPECT_EQ(check("1000900", Checker::kMethod63DeutscheBank, &rv), "0100090000");
  EXPECT_EQ(rv, Checker::kValidInBothVariants);
  // Valid only unshifted: 1 and the number as given.
  EXPECT_EQ(check("1000901", Checker::kMethod63DeutscheBank, &rv), "0001000901");
  EXPECT_EQ(rv, Checker::kValid);
  // Six digits: shifted and tested by method 63 (base number 012345, check digit 5).
  EXPECT_EQ(check("123455", Checker::kMethod63DeutscheBank, &rv), "0012345500");
  EXPECT_EQ(rv, Checker::kValid);
  EXPECT_TRUE(check("123456", Checker::kMethod63DeutscheBank, &rv).isNull());
  // Up to 9999 and a first digit other than 0 are invalid.
  EXPECT_TRUE(check("9999", Checker::kMethod63DeutscheBank, &rv).isNull());
  EXPECT_EQ(rv, Checker::kInvalid);
  EXPECT_TRUE(check("1123456600", Checker::kMethod63DeutscheBank).isNull());
  // Larger values: method 63 unshifted.
  EXPECT_EQ(check("0123456600", Checker::kMethod63DeutscheBank, &rv), "0123456600");
  EXPECT_EQ(rv, Checker::kValid);
}

TEST(KvIBANAccountNumberChecker, Method24FirstDigitRules) {
  // A leading 9 ignores digits 2-3 as well, a leading 3-6 only itself.
  for (const char* account :
       {"9307118603", "9007118603", "9997118603", "3307118608", "6307118608", "0307118608"})
    EXPECT_FALSE(check(account, 24).isNull()) << account;
  EXPECT_TRUE(check("1307118608", 24).isNull());
  EXPECT_TRUE(check("9990000000", 24).isNull());  // nothing left to sum
}

TEST(KvIBANAccountNumberChecker, WeightedSums) {
  const int w[] = {2, 1, 2};
  EXPECT_EQ(Checker::productSumOfStringWithWeights(u"123", w), 3 * 2 + 2 * 1 + 1 * 2);
  EXPECT_EQ(Checker::productSumWithDigitSumOfStringWithWeights(u"189", w), 9 + 8 + 2);  // 18 -> 9
  EXPECT_EQ(Checker::productSumWithDigitSumOfStringReverseWithWeights(u"981", w), 9 + 8 + 2);
  EXPECT_EQ(Checker::productUnitDigitsSumOfStringWithWeights(u"987", w), 4 + 8 + 8);
  EXPECT_EQ(Checker::productSumOfStringReverseWithWeightAdditionWithWeights(u"955", w),
            20 % 11 + 6 + 12 % 11);
  EXPECT_EQ(Checker::digitSumForValue(16), 7);
  // Fewer weights than digits, or a character that is not a digit: no sum.
  EXPECT_EQ(Checker::productSumOfStringWithWeights(u"1234", w), -1);
  EXPECT_EQ(Checker::productSumOfStringWithWeights(u"1a3", w), -1);
  const int rows[] = {1, 4, 3, 2};
  EXPECT_EQ(Checker::sumWithTransformationForKtoAndLength(rows, u"2222", 4), 5 + 2 + 8 + 7);
  EXPECT_EQ(Checker::sumWithTransformationForKtoAndLength(rows, u"2222", 5), -1);
}

TEST(KvIBANAccountNumberChecker, Method76VariantsAndAccountType) {
  EXPECT_FALSE(
      Checker::checkValueCalculation76BWithStringReturnValue("0000123456", nullptr).isNull());
  EXPECT_FALSE(
      Checker::checkValueCalculation76AWithStringReturnValue("0012345600", nullptr).isNull());
  // A first digit of 1, 2, 3 or 5 is never valid.
  for (const char* account : {"1012345600", "2012345600", "3012345600", "5012345600"})
    EXPECT_TRUE(check(account, 76).isNull()) << account;
  // A sub-account in digits 9-10 does not keep variant A from accepting the number.
  EXPECT_EQ(check("0123456012", 76), "0123456012");
  EXPECT_EQ(check("4123456099", 76), "4123456099");
  EXPECT_TRUE(check("0123456112", 76).isNull());
  // Without its sub-account the number moves two places right: digit 3 is then the account type.
  EXPECT_EQ(check("0000123456", 76), "0000123456");
  for (const char* account : {"0010123456", "0020123456", "0030123456", "0050123456"})
    EXPECT_TRUE(check(account, 76).isNull()) << account;
  EXPECT_EQ(check("0040123456", 76), "0040123456");
}

TEST(KvIBANAccountNumberChecker, LedgerAccountsOf88SumFromDigit3) {
  // 9 x 8 = 72, 72 mod 11 = 6, check digit 11 - 6 = 5; without digit 3 the sum 0 wants 0.
  EXPECT_FALSE(check("0090000005", 88).isNull());
  EXPECT_TRUE(check("0090000000", 88).isNull());
  EXPECT_FALSE(check("0080000000", 88).isNull());
}

TEST(KvIBANAccountNumberChecker, RangesWithoutTestOfB8) {
  // 9009999999 and 9110000001 fail methods 20 and 29; only 9010000000-9109999999 pass untested.
  EXPECT_TRUE(check("9009999999", 118).isNull());
  EXPECT_FALSE(check("9010000000", 118).isNull());
  EXPECT_FALSE(check("9109999999", 118).isNull());
  EXPECT_TRUE(check("9110000001", 118).isNull());
  EXPECT_TRUE(check("5000000000", 118).isNull());
  EXPECT_FALSE(check("5100000000", 118).isNull());
}

// Rules where our methods knowingly differ from the oracle of the comparison test, checked by hand.
TEST(KvIBANAccountNumberChecker, RulesTheOracleCannotConfirm) {
  struct Case {
    const char* code;
    const char* account;
    bool valid;
  } const cases[] = {
      {"05", "0000000013", true},  // 1 x 7 = 7, check digit 10 - 7 = 3
      {"05", "0000000018", false},
      {"22", "0000000017", true},  // unit digit of 1 x 3 is 3, check digit 10 - 3
      {"22", "0000000013", false},
      {"22", "0000000000", true},  // sum 0 leaves check digit 0
      {"21", "0000000000", true},  // sum 0: check digit 0
      {"17", "0000000000", true},  // (0 - 1) mod 11 = 10: check digit 0
      {"17", "0000000100", false},
      {"93", "0000888850", true},   // 154 = 22 x 7 = 14 x 11: both variants want check digit 0
      {"93", "0000888857", false},  // no remainder modulo 7 gives 0, never 7
      {"93", "0000888851", false},
      {"08", "0000059990", false},  // below 60000
      {"68", "0000012340", false},  // begins with 00000
      {"68", "0412345678", true},   // begins with 04: no test
      {"75", "0012345678", false},  // eight digits
      {"B8", "9000000000", false},  // 9000000000 lies below the range passed without a test
  };
  for (const Case& c : cases)
    EXPECT_EQ(!check(c.account, method(c.code)).isNull(), c.valid) << c.code << " " << c.account;
}

}  // namespace
