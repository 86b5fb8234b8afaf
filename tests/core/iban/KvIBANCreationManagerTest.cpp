// IBAN creation by the bank rules, over an in-memory bank directory. Expected IBANs of the rule
// table come from make_iban_rule_cases.py, which computes the check digits on its own; every IBAN
// produced anywhere here must also pass libktoblzcheck's IBAN check.
#include "KvIBANCreationManager.h"

#include "KvError.h"
#include "KvIBANAccountNumberChecker.h"
#include "KvIBANBankDirectory.h"
#include "Localization.h"
#include "TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTextStream>
#include <gtest/gtest.h>
#include <iban.h>
#include <ktoblzcheck.h>

#include <random>

namespace {

// What the directory knows of one bank. Rule and method are optional because 0 is a real value for
// both: rule 0 is the standard rule, while an absent rule means that none is known. Bank{0, 9} is
// therefore a bank with the standard rule, method 9, no follow-up code and no deletion mark.
struct Bank {
  Bank() = default;
  Bank(std::optional<int> r, std::optional<int> m, int mark = 0, QString next = QString(),
       bool gone = false)
      : rule(r), method(m), changeMark(mark), followUp(std::move(next)), deleted(gone) {}
  std::optional<int> rule;
  std::optional<int> method;
  int changeMark = 0;
  QString followUp;
  bool deleted = false;
};

// Stands in for the bank directory and answers from a hash that the tests fill themselves. It
// knows banks for country 280 only; any other country, like an unknown bank code, gives no value.
// Each method tests contains() first, so an unknown bank is never reported with the defaults of
// Bank.
class InMemoryBankDirectory final : public KvIBANBankDirectory {
 public:
  QHash<QString, Bank> banks;

  std::optional<int> ibanRuleForBankIDCountry(const QString& id, int country) const override {
    return country == 280 && banks.contains(id) ? banks[id].rule : std::nullopt;
  }
  std::optional<int> pruefzifferMethodeForBankIDCountry(const QString& id,
                                                        int country) const override {
    return country == 280 && banks.contains(id) ? banks[id].method : std::nullopt;
  }
  bool isBankMarkedForDeletionForBankIDCountry(const QString& id, int country) const override {
    // An unknown bank is not reported as deleted; the missing rule is what shows that it is
    // unknown.
    return country == 280 && banks.contains(id) && banks[id].deleted;
  }
  std::optional<MainBank> mainBankForBankIDCountry(const QString& id, int country) const override {
    if (country != 280 || !banks.contains(id)) return std::nullopt;
    return MainBank{banks[id].changeMark, banks[id].followUp};
  }
};

struct RuleCase {
  QString label, blz, kto, expected, iban;
};

// Looks up titles by the keys the creation code is expected to use, so the comparison works in any
// language.
QString text(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(key),
                                                   QStringLiteral("KvCoreLocalizable"));
}

// "ACCOUNT", "REFUSAL" or "" for the error in the slot.
QString errorKind(const KvErrorPtr& error) {
  // The kind is read from the title alone, so the two localized texts have to differ. An empty
  // slot gives an empty kind, which the tests read as "no IBAN, but no complaint either". A title
  // that fits neither text gives "OTHER", which no expectation here uses, so an unexpected error
  // fails the test.
  if (!error) return QString();
  if (error->title() == text("_KTO_INCORRECT_SHORTDESC")) return QStringLiteral("ACCOUNT");
  if (error->title() == text("_NO_IBAN_CALCULATION_FOR_BLZ_KTO_SHORTDESC"))
    return QStringLiteral("REFUSAL");
  return QStringLiteral("OTHER");
}

bool passesIbanCheck(const QString& iban) {
  // Built on the first call and then kept, since the tests check thousands of IBANs with it.
  static const IbanCheck oracle;
  return oracle.check(iban.toStdString()) == IbanCheck::OK;
}

// Installs a new, empty directory for each test. The fixture and the registration share one
// object, so banks a test adds after SetUp are seen by the code under test at once. TearDown
// removes the registration, so no test sees the banks of another.
class KvIBANCreationManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = std::make_shared<InMemoryBankDirectory>();
    KvIBANBankDirectory::install(directory);
  }
  void TearDown() override { KvIBANBankDirectory::install(nullptr); }

  std::shared_ptr<InMemoryBankDirectory> directory;
};

// A dash means that the value is absent and "0" stays a real 0. Text that is no number also
// becomes 0, because the result of toInt is not checked.
std::optional<int> optionalInt(const QString& field) {
  return field == QLatin1StringView("-") ? std::nullopt : std::optional<int>(field.toInt());
}

// Reads two kinds of lines. "D" lines describe a bank (code, rule, method, change mark, follow-up
// code, deletion flag) and go straight into the directory; "C" lines are the cases and are
// returned. Lines with another letter or a wrong number of fields are skipped. As the whole file
// is read before a case runs, a bank may stand below the cases that use it.
QList<RuleCase> loadRuleTable(InMemoryBankDirectory& directory) {
  QFile file(kvtest::fixturePath(QStringLiteral("iban_rule_cases.tsv")));
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
  // void. If the file is missing the list stays empty, and the caller's check of its size ends the
  // test.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  QList<RuleCase> cases;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(QLatin1Char('\t'));
    if (f.value(0) == QLatin1StringView("D") && f.size() == 7) {
      directory.banks.insert(f[1],
                             Bank{optionalInt(f[2]), optionalInt(f[3]), f[4].toInt(),
                                  f[5] == QLatin1StringView("-") ? QString() : f[5], f[6] == u'1'});
    } else if (f.value(0) == QLatin1StringView("C") && f.size() == 6) {
      cases.append({f[1], f[2], f[3], f[4], f[5]});
    }
  }
  return cases;
}

// The expected column holds "IBAN:" with some text after it, "NIL", "ACCOUNT" or "REFUSAL". NIL
// asks for a null result with an empty slot; the last two ask for a null result and an error of
// that kind.
TEST_F(KvIBANCreationManagerTest, EachRuleGivesItsIBANOrError) {
  const QList<RuleCase> cases = loadRuleTable(*directory);
  ASSERT_GT(cases.size(), 100);
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.label.toStdString() + " " + c.blz.toStdString() + "/" + c.kto.toStdString());
    KvErrorPtr error;
    const QString iban =
        KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(c.blz, c.kto, 280, &error);
    // The prefix only selects the branch; the IBAN to compare comes from its own column. Passing
    // the outside check as well guards against a mistake shared by the table and the code.
    if (c.expected.startsWith(QLatin1StringView("IBAN:"))) {
      EXPECT_EQ(iban.toStdString(), c.iban.toStdString());
      EXPECT_FALSE(error);
      EXPECT_TRUE(passesIbanCheck(iban)) << iban.toStdString();
    } else {
      EXPECT_TRUE(iban.isNull()) << iban.toStdString();
      EXPECT_EQ(errorKind(error).toStdString(),
                (c.expected == QLatin1StringView("NIL") ? QString() : c.expected).toStdString());
    }
  }
}

// Three outcomes are kept apart. A country other than 280 or an empty field gives null without an
// error, as there is nothing to report. A malformed bank code is a REFUSAL, a malformed account
// number an ACCOUNT error. Country 276 is refused silently too, although it is also a numeric code
// for Germany, so callers must pass 280.
TEST_F(KvIBANCreationManagerTest, InputsThatGiveNoIBAN) {
  // The bank is known and has a rule and a method, so the account rows fail because of the number
  // and not because of the bank.
  directory->banks.insert(QStringLiteral("12030000"), Bank{0, 9});
  struct Row {
    QString blz, kto;
    unsigned country;
    const char* kind;
  };
  // The last row uses full-width digits, which Unicode also classes as digits. They must be
  // refused, since only 0 to 9 may get into an IBAN.
  const Row rows[] = {
      {"12030000", "1", 276, ""},
      {"12030000", "1", 0, ""},
      {"", "1", 280, ""},
      {"12030000", "", 280, ""},
      {"1203000", "1", 280, "REFUSAL"},
      {"120300001", "1", 280, "REFUSAL"},
      {"1203000a", "1", 280, "REFUSAL"},
      {"12030000", "12345678901", 280, "ACCOUNT"},
      {"12030000", "12a", 280, "ACCOUNT"},
      {"12030000", " 12", 280, "ACCOUNT"},
      {"12030000", "１２", 280, "ACCOUNT"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.blz.toStdString() + "/" + r.kto.toStdString());
    KvErrorPtr error;
    EXPECT_TRUE(KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(r.blz, r.kto,
                                                                                 r.country, &error)
                    .isNull());
    EXPECT_EQ(errorKind(error).toStdString(), std::string(r.kind));
    // The standard IBAN refuses the same malformed inputs.
    if (r.country == 280 && !r.blz.isEmpty() && !r.kto.isEmpty() && r.blz.size() >= 8) {
      // Of the eleven rows, six get here: the codes with nine characters or a letter, and the four
      // bad account numbers. The seven-digit code is left out by the size condition, so this test
      // says nothing about how the standard rule treats it.
      EXPECT_TRUE(KvIBANCreationManager::createIBANWithStandardRuleForBLZAndKTOAndCountryWithError(
                      r.blz, r.kto, 280, nullptr)
                      .isNull());
    }
  }
}

// The bank 99999999 is not in the directory, which is enough for a refusal. An error already in
// the slot must stay on top and take the new one as its sub-error, and a null slot must change
// nothing but the reporting.
TEST_F(KvIBANCreationManagerTest, ErrorsChainIntoAnOccupiedSlotAndNeedNoSlot) {
  KvErrorPtr error = KvError::errorWithTitleDescription(QStringLiteral("earlier"), QString());
  EXPECT_TRUE(KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(
                  QStringLiteral("99999999"), QStringLiteral("1"), 280, &error)
                  .isNull());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), QStringLiteral("earlier"));
  ASSERT_EQ(error->subErrors().size(), 1);
  EXPECT_EQ(errorKind(error->subErrors().first()), QStringLiteral("REFUSAL"));
  EXPECT_TRUE(KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(
                  QStringLiteral("99999999"), QStringLiteral("1"), 280, nullptr)
                  .isNull());
}

// The same bank and account give an IBAN in PublicExampleIBANs, so the refusal here comes from the
// missing directory alone.
TEST_F(KvIBANCreationManagerTest, WithoutDirectoryEveryBankIsRefused) {
  KvIBANBankDirectory::install(nullptr);
  KvErrorPtr error;
  EXPECT_TRUE(KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(
                  QStringLiteral("12030000"), QStringLiteral("202051"), 280, &error)
                  .isNull());
  EXPECT_EQ(errorKind(error), QStringLiteral("REFUSAL"));
  EXPECT_FALSE(KvIBANCreationManager::isIBANCreationSupportedForBankIDAndCountry(
      QStringLiteral("12030000"), 280));
}

// The check-digit method of a bank code in the Bundesbank file that ktoblzcheck ships.
std::optional<int> bundesbankMethod(const QString& blz) {
  QFile file(QStringLiteral("/usr/share/ktoblzcheck/blz_20200420.txt"));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  while (!file.atEnd()) {
    // Records have fixed columns: the bank code in the first eight characters, a mark in the ninth
    // and the two-character method code from offset 150. A line needs 152 characters for that code
    // to be complete. The same bank code can occur in several records, and the first one marked 1
    // is used.
    const QByteArray line = file.readLine();
    if (line.size() >= 152 && line.left(8) == blz.toLatin1() && line.at(8) == '1')
      return KvIBANAccountNumberChecker::methodNumberForCode(QString::fromLatin1(line.mid(150, 2)));
  }
  return std::nullopt;
}

// Takes the check-digit method from the installed bank file but sets the rule by hand. A bank that
// the file does not contain, or a file that is not there, ends the test at the assertion on the
// method.
TEST_F(KvIBANCreationManagerTest, PublicExampleIBANs) {
  struct Row {
    const char* blz;
    const char* kto;
    int rule;
    const char* iban;
  };
  const Row rows[] = {
      {"37040044", "532013000", 503, "DE89370400440532013000"},
      {"10050000", "54540402", 400, "DE02100500000054540402"},
      {"12030000", "202051", 0, "DE02120300000000202051"},
      {"50010517", "648489890", 0, nullptr},
  };
  for (const Row& r : rows) {
    const QString blz = QString::fromLatin1(r.blz);
    const std::optional<int> method = bundesbankMethod(blz);
    ASSERT_TRUE(method) << r.blz;
    directory->banks.insert(blz, Bank{r.rule, method});
    const QString iban = KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(
        blz, QString::fromLatin1(r.kto), 280, nullptr);
    // The replacement by "" is needed because a std::string must not be built from a null pointer.
    // A null QString also converts to an empty string, so both sides match.
    EXPECT_EQ(iban.toStdString(), std::string(r.iban ? r.iban : "")) << r.blz;
    EXPECT_EQ(KvIBANCreationManager::isIBANCreationSupportedForBankIDAndCountry(blz, 280),
              r.iban != nullptr)
        << r.blz;
  }
  // The dereference relies on the loop above, which has already asserted that this bank has a
  // method.
  EXPECT_EQ(*bundesbankMethod(QStringLiteral("50010517")), 121);  // C1, not implemented
}

// Every check value 02–98 written with two digits, against 128-bit arithmetic on the whole string.
TEST(KvIBANCreationManagerStandard, CheckDigitsAgreeWithWholeNumberArithmetic) {
  QSet<QString> seen;
  // A fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // Stops as soon as all 97 possible check values have been seen; the limit of 20000 keeps the
  // loop finite if one never turns up.
  for (int i = 0; i < 20000 && seen.size() < 97; ++i) {
    const QString blz = QString::number(10000000 + random() % 90000000);
    const QString kto =
        QString::number(random() % 10000000000ULL).rightJustified(10, QLatin1Char('0'));
    // Bank code, ten-digit account number, then 1314 for DE and 00 in place of the check digits:
    // 24 digits in all. That is more than 64 bits can hold, hence the 128-bit integer.
    const QString digits = blz + kto + QStringLiteral("131400");
    unsigned __int128 value = 0;
    for (QChar c : digits) value = value * 10 + (c.unicode() - u'0');
    // The remainder lies between 0 and 96, so the check value lies between 98 and 2. For 37040044
    // and 0532013000 the remainder is 9, which gives 98 - 9 = 89, as in DE89370400440532013000.
    const int expected = 98 - int(value % 97);
    const QString check = KvIBANCreationManager::calculateCheckValueFromString(digits);
    ASSERT_EQ(check, QString::number(expected).rightJustified(2, QLatin1Char('0')))
        << digits.toStdString();
    seen.insert(check);
    // This test installs no directory: the standard rule needs only the bank code and the number,
    // and does not look up the bank's method.
    const QString iban =
        KvIBANCreationManager::createIBANWithStandardRuleForBLZAndKTOAndCountryWithError(
            blz, kto, 280, nullptr);
    ASSERT_TRUE(passesIbanCheck(iban)) << iban.toStdString();
  }
  // Only these values need the leading zero, so the run must have met each of them for the padding
  // to count as tested.
  for (int low = 2; low <= 9; ++low)
    EXPECT_TRUE(seen.contains(QStringLiteral("0%1").arg(low))) << low;
  // A number too long for ten digits is not cut off but becomes ten zeros.
  EXPECT_EQ(KvIBANCreationManager::standardKTOWith10DigitsFromKTO(QStringLiteral("12345678901")),
            QStringLiteral("0000000000"));
  EXPECT_EQ(KvIBANCreationManager::followingBLZForBLZ(QStringLiteral("68051310")),
            QStringLiteral("68052328"));
  EXPECT_EQ(KvIBANCreationManager::valueForCountryString(QStringLiteral("DE")),
            QStringLiteral("1314"));
}

// Standard-rule banks, one per implemented method: an IBAN exactly when the method accepts the
// number, checked against libktoblzcheck where it and our checker agree (their known differences
// are the checker's own tests).
TEST_F(KvIBANCreationManagerTest, StandardRuleFollowsTheMethodOracle) {
  const AccountNumberCheck oracle;
  static const char* const kMethods[] = {
      "00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "13", "14",
      "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "27", "28", "29", "32",
      "33", "34", "38", "41", "44", "51", "60", "61", "63", "65", "68", "75", "76", "88",
      "93", "95", "96", "99", "A2", "A3", "A4", "B0", "B3", "B8", "C5", "C7", "C8", "D9"};
  std::mt19937 random(4116);
  int compared = 0, produced = 0;
  for (const char* code : kMethods) {
    const int method = KvIBANAccountNumberChecker::methodNumberForCode(QString::fromLatin1(code));
    // Gives each method its own eight-digit bank code, so that entries do not overwrite each
    // other: method 9 becomes 20000009.
    const QString blz = QStringLiteral("200%1").arg(method, 5, 10, QLatin1Char('0'));
    directory->banks.insert(blz, Bank{0, method});
    for (int i = 0; i < 2000; ++i) {
      // One to ten digits, with leading zeros allowed, so short and padded spellings are both
      // covered.
      const int length = 1 + int(random() % 10);
      QString kto;
      for (int k = 0; k < length; ++k) kto += QChar(u'0' + int(random() % 10));
      int returnValue = 0;
      // Returns the account number to use in the IBAN, or null if the method rejects the input. It
      // may differ from what was passed in, so the comparison below uses this value and not kto.
      const QString accepted =
          KvIBANAccountNumberChecker::isCorrectAccountNumberForCheckValueCalculationReturnValue(
              kto, method, &returnValue);
      KvErrorPtr error;
      const QString iban =
          KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(blz, kto, 280, &error);
      // A number that fails its check digits gives no IBAN but also no error, unlike the malformed
      // numbers in InputsThatGiveNoIBAN.
      EXPECT_FALSE(error);
      ASSERT_EQ(iban.isNull(), accepted.isNull()) << code << " " << kto.toStdString();
      if (!iban.isNull()) {
        ++produced;
        // DE, two check digits and eight digits of bank code make 12 characters; what follows must
        // be the accepted number with all its ten digits.
        ASSERT_EQ(iban.mid(12), accepted) << code;
        ASSERT_TRUE(passesIbanCheck(iban)) << iban.toStdString();
      }
      // The method code is passed along, so the library does not have to look it up and the bank
      // code can be the same for each call. The number is padded to ten digits for the library,
      // while our checker gets it as generated.
      const bool theirs =
          oracle.check("12345678", kto.rightJustified(10, QLatin1Char('0')).toStdString(), code) ==
          AccountNumberCheck::OK;
      if (theirs == !accepted.isNull()) {
        ++compared;
        EXPECT_EQ(!iban.isNull(), theirs) << code << " " << kto.toStdString();
      }
    }
  }
  // The 56 methods with 2000 numbers each make 112000 tries, so the two checkers may differ in
  // fewer than 12000 of them. The second limit makes sure that enough numbers were accepted and
  // the test did not mostly compare rejections.
  EXPECT_GT(compared, 100000);
  EXPECT_GT(produced, 5000);
}

// The rule tables hold the entries the bank rules name, each key once and well-formed.
TEST(KvIBANCreationTables, EntryCountsAndKeys) {
  struct Table {
    const char* file;
    const char* name;
    int entries;
    QRegularExpression row;
  };
  // The raw string needs its own delimiter, as the pattern contains a closing parenthesis followed
  // by a quote, which would end a plain raw string too early.
  const QString text10 = QStringLiteral(R"re(\{"(\d{10})", "(\d{10})"\})re");
  // The patterns are strict about digit counts and spacing. A row with a digit missing, or laid
  // out differently, does not match and is not counted, so it shows up as a wrong number of
  // entries. Whoever adds or removes a row has to change the count here too.
  const Table tables[] = {
      {"LandesbankBerlinBerlinerSparkasse", "kBerlinReplacements", 10, QRegularExpression(text10)},
      {"CommerzbankAG", "kCommerzbankRefusingBankCodes", 110,
       QRegularExpression(QStringLiteral(R"re("(\d{8})",)re"))},
      {"CommerzbankAG", "kCommerzbankReplacements", 96,
       QRegularExpression(QStringLiteral(R"re(\{"(\d{18})", "(\d{10})"\})re"))},
      {"SparkasseKoelnBonn", "kKoelnBonnReplacements", 33, QRegularExpression(text10)},
      {"PommerscheVolksbankEG", "kPommerscheUnchecked", 113,
       QRegularExpression(QStringLiteral(R"re("(\d{10})",)re"))},
      {"UniCreditBankAG", "kUniCreditBranches", 458,
       QRegularExpression(QStringLiteral(R"re(\{(\d{3}), "(\d{8})"\})re"))},
      {"LandesbankBWBWBank", "kLBBWRule52", 10,
       QRegularExpression(QStringLiteral(R"re(\{"(\d{8})", (\d+), "(\d{10})"\})re"))},
      {"LandesbankBWBWBank", "kLBBWRule53", 46,
       QRegularExpression(QStringLiteral(R"re(\{"(\d{8})", (\d+), "(\d{10})"\})re"))},
      {"EvangelischeDarlehnsgenossenschaftEG", "kEDGReplacements", 55,
       QRegularExpression(QStringLiteral(R"re(\{(\d+), "(\d{9,10})"\})re"))},
      {"SEBAG", "kSEBRule56", 35,
       QRegularExpression(QStringLiteral(R"re(\{"(\d{8})", (\d+), "(\d{10})"\})re"))},
  };
  for (const Table& t : tables) {
    QFile file(
        QStringLiteral("src/core/iban/KvIBANCreationManager%1.cpp").arg(QLatin1StringView(t.file)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << t.file;
    const QString source = QString::fromUtf8(file.readAll());
    // Searching for the name together with "[] = {" finds the definition and not a place where the
    // table is used. The body then runs to the first "};" after it.
    const qsizetype start = source.indexOf(QLatin1StringView(t.name) + QStringLiteral("[] = {"));
    ASSERT_GE(start, 0) << t.name;
    const QString body = source.mid(start, source.indexOf(QStringLiteral("};"), start) - start);
    QSet<QString> keys;
    int count = 0;
    // The count rises for each match, duplicates included, so a repeated key fails the check on
    // keys without also changing the count.
    for (auto it = t.row.globalMatch(body); it.hasNext(); ++count) {
      const auto m = it.next();
      // Value-keyed tables compare integers: the key is the bank code (if any) and the value.
      const QString key = m.lastCapturedIndex() == 3
                              ? m.captured(1) + u'/' + QString::number(m.captured(2).toLongLong())
                              : m.captured(1);
      // With three captures the value goes through an integer, so 0012 and 12 under the same bank
      // code are one key and clash here, as they would when the table is searched. In the other
      // tables the first capture is the key, compared as text.
      EXPECT_FALSE(keys.contains(key)) << t.name << " " << key.toStdString();
      keys.insert(key);
    }
    EXPECT_EQ(count, t.entries) << t.name;
  }
}

}  // namespace
