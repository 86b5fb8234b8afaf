// The OFX bank directory, built by the importer from a small list in the test's HOME.
#include "KavaroOFXController.h"
#include "KvOFXBankInfoBank.h"
#include "KvOFXBankInfoImporter.h"
#include "KvOFXBankInfoManager.h"
#include "KvOFXCacheController.h"
#include "LogCapture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The file is closed when the function returns, so the text is on disk before the importer reads
// it. A failed ASSERT here ends just this helper; the caller carries on.
void writeBankInfoFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// An absent result and an empty one both come out as an empty list, so a test that cares about the
// difference has to check has_value() itself. Sorting removes any dependence on the order of the
// search result, which means expected lists must be written in sorted order.
QStringList bankNames(const std::optional<KvOFXBankInfoManager::Banks>& banks) {
  QStringList out;
  if (banks)
    for (const auto& bank : *banks) out.append(bank->name());
  out.sort();
  return out;
}

// The lists are imported once for the suite, and each test then opens its own manager on the
// resulting store. The tests only search, so they can run in any order.
class OFXBankInfoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QString desktop = KvOFXBankInfoImporter::applicationFilesDirectory();
    // Checked before anything is written: unless the application folder lies under the temporary
    // home, the set-up stops here and no file in a real home is touched.
    ASSERT_TRUE(desktop.startsWith(kvtest::temporaryHome()));
    // The fields are name, FID, ORG and address. The numbers at the right count the accepted rows,
    // and the tests rely on them: rows 0 and 6 share FID 3120, while 3 and 7 share FID, ORG and
    // address and differ only in name. Row 4 also ends in CRLF, unlike its neighbours.
    writeBankInfoFile(desktop + "/ParsedBankInfos/BankInfosOFXHome.csv",
                      "ofxhome export\n"
                      "First Bank;3120;FB;https://fb.test/ofx\n"             // 0
                      "BANKWEST;4455;BW;https://bw.test/ofx\n"               // 1
                      "Crédit Mutuel;9000;CM;https://cm.test/ofx\n"          // 2
                      "Low Number;5000;SHARED;https://shared.test/ofx\n"     // 3
                      "Null Bank;(null);X;https://null.test\n"               // skipped
                      "Three;fields;only\n"                                  // skipped
                      "Quote \"%@\" O'Neil;6000;Q%@;https://q.test/ofx\r\n"  // 4
                      "USAA Federal;24591;USAA;https://usaa.test/ofx\n"      // 5
                      "Other Name;3120;FB;https://fb.test/ofx\n"             // 6
                      "High Number;5000;SHARED;https://shared.test/ofx\n");  // 7
    // Corrections have no country, and the second one has an empty address. The tests expect the
    // first to become a bank and the second to be left out.
    writeBankInfoFile(desktop + "/corrections.txt",
                      "3000;WF;https://wf.test/ofx\n1601;Chase Bank;\n");
    KvOFXBankInfoImporter importer(QString(), QString(), desktop + "/corrections.txt");
    ASSERT_TRUE(importer.import());
  }

  static QString store() {
    return QDir(KvOFXBankInfoImporter::applicationFilesDirectory())
        .filePath("ImportedOFXBankInfo.data");
  }

  KvOFXBankInfoManager directory{store()};
};

TEST_F(OFXBankInfoTest, Searches) {
  // Here `present` separates two kinds of finding nothing. FID 3120 with country 276 gives a list
  // that exists but is empty, because the FID is known; an unknown FID, or a name search in
  // country 276, gives no list at all.
  struct Case {
    const char* name;
    std::optional<KvOFXBankInfoManager::Banks> banks;
    QStringList expected;
    bool present;
  };
  // The searches all run while this list is built, before the first check. For example, "12" is
  // found inside 3120 and so returns rows 0 and 6, and "bank" matches First Bank and BANKWEST but
  // not the skipped Null Bank.
  const QList<Case> cases{
      {"name, any case",
       directory.findBanksForBankNameCountry("bank", std::nullopt),
       {"BANKWEST", "First Bank"},
       true},
      {"name, no diacritics",
       directory.findBanksForBankNameCountry("credit", 840),
       {"Crédit Mutuel"},
       true},
      {"name in another country", directory.findBanksForBankNameCountry("bank", 276), {}, false},
      {"text in an FID", directory.findBanksForString("12"), {"First Bank", "Other Name"}, true},
      {"text in an ORG",
       directory.findBanksForString("shared"),
       {"High Number", "Low Number"},
       true},
      {"quotes and a format in the text",
       directory.findBanksForString("\"%@\""),
       {"Quote \"%@\" O'Neil"},
       true},
      {"a format as ORG",
       directory.findBanksWithORGCountry("q%@", std::nullopt),
       {"Quote \"%@\" O'Neil"},
       true},
      {"nothing", directory.findBanksForString("zzz"), {}, false},
      {"FID", directory.findBanksWithFIDCountry("3120", 840), {"First Bank", "Other Name"}, true},
      {"FID in another country", directory.findBanksWithFIDCountry("3120", 276), {}, true},
      {"unknown FID", directory.findBanksWithFIDCountry("1", std::nullopt), {}, false},
      {"correction with an address",
       directory.findBanksWithFIDCountry("3000", std::nullopt),
       {"Wells Fargo"},
       true},
      {"correction without an address",
       directory.findBanksWithFIDCountry("1601", std::nullopt),
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.banks.has_value(), c.present);
    EXPECT_EQ(bankNames(c.banks), c.expected);
  }
  EXPECT_EQ(directory.allBanks()->size(), 9);  // eight from the list, one correction
  // This search takes no country, and "number" in lower case still finds both names.
  EXPECT_EQ(bankNames(directory.banksForBankName("number")),
            (QStringList{"High Number", "Low Number"}));
}

TEST_F(OFXBankInfoTest, BankNamesAndServiceValues) {
  struct Case {
    QString fid, org, url;
    std::optional<qint64> country;
    std::optional<QString> name;
  };
  // FID, ORG and address must all match, with ORG and host compared regardless of case. Rows 3 and
  // 7 both fit the first case, and row 3 wins. A different address gives no name even though FID
  // and ORG fit.
  const QList<Case> cases{
      {"5000", "shared", "HTTPS://SHARED.TEST/ofx", std::nullopt, "Low Number"},  // lowest number
      {"5000", "SHARED", "https://shared.test/ofx", 840, "Low Number"},
      {"5000", "SHARED", "https://shared.test/ofx", 276, std::nullopt},
      {"5000", "SHARED", "https://other.test/ofx", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(directory.bankNameWithFIDORGServerURLCountry(c.fid, c.org, c.url, c.country), c.name)
        << c.fid.toStdString() << " " << c.url.toStdString();

  const auto usaa = directory.findBanksWithORGCountry("usaa", 840);
  ASSERT_TRUE(usaa && usaa->size() == 1);
  // The list has no version column, so the 200 here and the 102 for the correction below are
  // supplied by the code under test.
  EXPECT_EQ(usaa->first()->onlineServices().first().protocolVersion, 200);
  EXPECT_EQ(usaa->first()->onlineServices().first().serverAddress, "https://usaa.test/ofx");
  // The bank from the corrections carries country 0, as checked below, and this search passes no
  // country.
  const auto wells = directory.findBanksWithFIDCountry("3000", std::nullopt);
  EXPECT_EQ(wells->first()->onlineServices().first().protocolVersion, 102);
  EXPECT_EQ(wells->first()->country(), 0);
}

TEST_F(OFXBankInfoTest, TheFacadePassesSearchesThroughAndAsksNothingForEmptyTexts) {
  // The facade gets its own manager on the same imported store, so its answers can be compared
  // with the rows above.
  KavaroOFXController facade(std::make_shared<KvOFXCacheController>(20ms), KvCTransportSettings(),
                             std::make_shared<KvOFXBankInfoManager>(store()));
  EXPECT_FALSE(facade.findBanksWithString(""));
  EXPECT_FALSE(facade.findBanksWithNameCountry("", 840));
  EXPECT_FALSE(facade.findBanksWithFIDCountry("", 840));
  EXPECT_FALSE(facade.findBanksWithORGCountry("", 840));
  EXPECT_FALSE(facade.getBanksForBankName(""));
  EXPECT_FALSE(facade.bankNameWithFIDORGServerURLCountry("5000", "", "https://x", 840));
  EXPECT_EQ(facade.bankNameWithFIDORGServerURLCountry("5000", "SHARED", "https://shared.test/ofx",
                                                      std::nullopt),
            "Low Number");
  // Non-empty texts reach the directory with its matching rules intact: lower case still finds the
  // upper-case name.
  EXPECT_EQ(bankNames(facade.findBanksWithString("bankwest")), QStringList{"BANKWEST"});
  EXPECT_EQ(bankNames(facade.getBanksForBankName("first")), QStringList{"First Bank"});
}

// A plain TEST, so it needs nothing from the fixture's import. The manager can be built on a path
// that does not exist; the absence shows at the look-ups.
TEST(OFXBankInfoMissing, EveryLookUpGivesNoneAndLogsEachAttempt) {
  KvOFXBankInfoManager directory(kvtest::temporaryHome() + "/nowhere/OFXBankInfo.data");
  LogCapture log;
  EXPECT_FALSE(directory.findBanksForString("bank"));
  EXPECT_FALSE(directory.allBanks());
  // Two look-ups must give two messages, so the missing file is reported again on the second
  // attempt. Other log lines do not disturb the count.
  EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                          [](const QString& line) {
                            return line.contains("Error: OFXBankInfo.data file is missing!");
                          }),
            2);
}

}  // namespace
