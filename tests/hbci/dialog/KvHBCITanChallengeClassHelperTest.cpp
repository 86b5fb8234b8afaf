/*
 * Checks how a TAN procedure's parameters become an HHD version number, how that version and a job
 * code select a challenge class, and which parameters accompany the class. The three steps are
 * tested separately, so the version numbers in the later tests are literals and not results of the
 * first one. The parameter cases read amount, currency and creditor IBAN from a SEPA document
 * attached to the segment.
 */
#include "KvHBCITanChallengeClassHelper.h"

#include "DEG_ParameterChallengeKlasse.h"
#include "KvHBCISegment.h"
#include "QtPrinting.h"
#include "SepaPainMessageDocument.h"

#include <gtest/gtest.h>

namespace {

using Helper = KvHBCITanChallengeClassHelper;

// Builds a document with a single transfer. Only amount and currency vary; the creditor IBAN must
// stay equal to the one expected in the class 22 test.
std::shared_ptr<SepaPainMessage> painDocument(const QString& amount, const QString& currency) {
  std::shared_ptr<SepaPainMessage> pain =
      SepaPainMessageDocument::createWithTransactionTypeSepaDataFormats(
          0, QStringList{QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.003.03")});
  pain->setDebtorInformationWithNameIBANBIC(QStringLiteral("Anna"),
                                            QStringLiteral("DE02120300000000202051"),
                                            QStringLiteral("BYLADEM1001"));
  pain->addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(
      QStringLiteral("Bert"), QStringLiteral("DE89370400440532013000"),
      QStringLiteral("COBADEFFXXX"), amount, currency, QStringLiteral("Miete"));
  return pain;
}

}  // namespace

// The digits of the version text are joined without padding, so "HHD1.3.2" gives 132 and "HHD1.4"
// gives 14, not 140. An identification of "HHD" without a version text gives 0, while an empty
// dictionary gives 140.
TEST(KvHBCITanChallengeClassHelper, HHDVersionOfAProcedure) {
  EXPECT_EQ(Helper::detectHHDVersionFromTanVerfahrensParameterDict(
                {{"TAN_VersionZKATANVerfahren", "HHD1.3.2"}}),
            132);
  EXPECT_EQ(Helper::detectHHDVersionFromTanVerfahrensParameterDict(
                {{"TAN_VersionZKATANVerfahren", "HHD1.4"},
                 {"TAN_TechnischeIdentifikationTANVerfahren", "X"}}),
            14);
  EXPECT_EQ(Helper::detectHHDVersionFromTanVerfahrensParameterDict(
                {{"TAN_TechnischeIdentifikationTANVerfahren", "HHD"}}),
            0);
  EXPECT_EQ(Helper::detectHHDVersionFromTanVerfahrensParameterDict({}), 140);
}

// The class depends on which side of 140 the version lies. The lookup is case-sensitive: "hkccs"
// gets 90 and 39 like the empty code, not the 22 and 09 of "HKCCS".
TEST(KvHBCITanChallengeClassHelper, ClassesOfBothTables) {
  struct Case {
    const char* code;
    const char* below140;
    const char* from140;
  };
  const Case cases[] = {
      {"HKCCS", "22", "09"}, {"HKUEB", "10", "04"}, {"HKSTP", "20", "09"}, {"HKTAB", "90", "64"},
      {"HKSAL", "90", "39"}, {"HKCSE", "22", "22"}, {"HKCDE", "22", "35"}, {"HKCDL", "22", "40"},
      {"HKPPD", "41", "65"}, {"HKCCM", "61", "13"}, {"HKPAE", "90", "63"}, {"DKTSY", "90", "64"},
      {"HKLGX", "40", "66"}, {"HKWPS", "30", "40"}, {"HKFPW", "10", "40"}, {"HKFPO", "10", "56"},
      {"hkccs", "90", "39"}, {"", "90", "39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // 139 is the last version that still uses the lower table; 140 below is the first of the upper
    // one.
    for (const qint64 version : {0, 132, 139})
      EXPECT_EQ(Helper::challengeClassForJobCodeInHHDVersion(QString::fromLatin1(c.code), version),
                QString::fromLatin1(c.below140));
    for (const qint64 version : {140, 141, 1400})
      EXPECT_EQ(Helper::challengeClassForJobCodeInHHDVersion(QString::fromLatin1(c.code), version),
                QString::fromLatin1(c.from140));
  }
}

TEST(KvHBCITanChallengeClassHelper, ParametersOfClass22) {
  KvHBCISegment transfer(QStringLiteral("HKCCS"));
  transfer.setSepaPainMessage(painDocument(QStringLiteral("12.50"), QStringLiteral("EUR")));
  struct Case {
    const char* name;
    qint64 challengeClass;
    qint64 version;
    bool amount;
    // Without a value, the case expects no parameter group at all, which differs from a group with
    // an empty list.
    std::optional<QStringList> parameters;
  };
  const QString iban = QStringLiteral("DE89370400440532013000");
  // The amount loses its trailing zero and takes a decimal comma, so "12.50" becomes "12,5". When
  // no amount is required, the currency is dropped along with it.
  const Case cases[] = {
      {"amount required", 22, 132, true, QStringList{"HKCCS", iban, "12,5", "EUR"}},
      {"amount not required", 22, 132, false, QStringList{"HKCCS", iban}},
      {"version 140", 22, 140, true, std::nullopt},
      {"version 0", 22, 0, false, QStringList{"HKCCS", iban}},
      {"class 10", 10, 132, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto group =
        Helper::parameterForChallengeClass(c.challengeClass, c.version, transfer, c.amount);
    // Stops the test on a mismatch, because the comparison below dereferences the expected list
    // whenever a group exists.
    ASSERT_EQ(group != nullptr, c.parameters.has_value());
    if (group) {
      EXPECT_EQ(group->parameter(), *c.parameters);
    }
  }
  KvHBCISegment withoutPain(QStringLiteral("HKCCS"));
  EXPECT_FALSE(Helper::parameterForChallengeClass(22, 132, withoutPain, true));
  // Without a currency the last entry is "000".
  KvHBCISegment noCurrency(QStringLiteral("HKCSE"));
  // A whole amount keeps its comma: "1000.00" becomes "1000,".
  noCurrency.setSepaPainMessage(painDocument(QStringLiteral("1000.00"), QString()));
  const auto group = Helper::parameterForChallengeClass(22, 132, noCurrency, true);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->parameter(), (QStringList{"HKCSE", iban, "1000,", "000"}));
}
