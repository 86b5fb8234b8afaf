// The OFX file import end to end: a file with a bank and a credit-card statement read by the
// installed file reader, its accounts made by the file import and its transactions handed to
// the shipped online manager, which makes the entries in its import queue, in a database opened
// with a password. What the entries hold is compared with ofxparse's reading of the same file.

#include "../database/DatabaseTestSupport.h"
#include "../transactions/LedgerTestSupport.h"
#include "OnlineTestDatabase.h"

#include "KvCAccountsManager.h"
#include "KvCImportOFXGuiCtrlProtocol.h"
#include "KvCImportOFXManager.h"
#include "KvCImportOFXServices.h"
#include "KvCImportOFXStatement.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineManager.h"
#include "KvOFXFileImportServices.h"
#include "Localization.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

using namespace ledgertest;

namespace {

// A bank statement of three transactions and a credit-card statement of two, one posting time
// with a zone offset, texts with an escaped "&".
const QByteArray kStatementFile =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
    "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
    "<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
    "<DTSERVER>20250201120000\n<LANGUAGE>ENG\n</SONRS>\n</SIGNONMSGSRSV1>\n"
    "<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
    "<STMTRS>\n<CURDEF>USD\n<BANKACCTFROM>\n<BANKID>121000248\n<ACCTID>4400123\n"
    "<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20250101\n<DTEND>20250131\n"
    "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20250103120000.000[-5:EST]\n<TRNAMT>-42.17\n"
    "<FITID>B-1001\n<NAME>Corner Bakery\n<MEMO>Bread &amp; rolls\n</STMTTRN>\n"
    "<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>20250110\n<TRNAMT>2500.00\n<FITID>B-1002\n"
    "<NAME>Payroll Inc\n<MEMO>Salary January\n</STMTTRN>\n"
    "<STMTTRN>\n<TRNTYPE>CHECK\n<DTPOSTED>20250115083000\n<TRNAMT>-980.5\n<FITID>B-1003\n"
    "<CHECKNUM>1207\n<NAME>Landlord Ltd\n<MEMO>Rent\n</STMTTRN>\n"
    "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>1477.33\n<DTASOF>20250131\n</LEDGERBAL>\n"
    "</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n"
    "<CREDITCARDMSGSRSV1>\n<CCSTMTTRNRS>\n<TRNUID>2\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n"
    "</STATUS>\n<CCSTMTRS>\n<CURDEF>USD\n<CCACCTFROM>\n<ACCTID>5500998877\n</CCACCTFROM>\n"
    "<BANKTRANLIST>\n<DTSTART>20250101\n<DTEND>20250131\n"
    "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20250105\n<TRNAMT>-19.99\n<FITID>C-77\n"
    "<NAME>Stream Service\n<MEMO>Monthly plan\n</STMTTRN>\n"
    "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20250120\n<TRNAMT>-61.53\n<FITID>C-78\n"
    "<NAME>Fuel Station 12\n<MEMO>Pump 4\n</STMTTRN>\n"
    "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>-81.52\n<DTASOF>20250131\n</LEDGERBAL>\n"
    "</CCSTMTRS>\n</CCSTMTTRNRS>\n</CREDITCARDMSGSRSV1>\n</OFX>\n";

class Window : public KvCImportOFXGuiCtrlProtocol {
 public:
  void showOFXImportGuiSettings() override {}
  void dismissOFXImportGuiSettings() override {}
  void updateGUIWithData(const QVariantMap&) override {}
  // Texts as written: no spaces removed, no words formatted.
  QVariantMap importSettings() override {
    return {{"AutoAssingCategory", false},
            {"FormateWords", false},
            {"RemoveSpaces", false},
            {"AutoContact", false}};
  }
};

// One entry as the comparison sees it.
QJsonObject entryValues(KvCDEntry* entry) {
  const auto data = entry->importDataDictionaryForDataSource(QStringLiteral("ofx_transaction"));
  return QJsonObject{
      {"account", entry->account() ? entry->account()->account_id() : QString()},
      {"fitid", data ? data->value(QStringLiteral("fiTransactionID")).toString() : QString()},
      {"amount", entry->amount().toString()},
      {"day", entry->date().toUTC().date().toString(Qt::ISODate)},
      {"payee", entry->transfer_text()},
      {"memo", entry->title()}};
}

class OnlineImportOFXFileTest : public onlinetest::OnlineTestDatabase {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OnlineTestDatabase::SetUp());
    window = std::make_shared<dbtest::RecordingWindow>();
    db->setOpenDatabaseGuiCtrl(window);
    previous = KvCImportOFXServices::installed();
    KvCImportOFXServices::install(std::make_shared<KvOFXFileImportServices>());
  }
  void TearDown() override {
    KvCImportOFXServices::install(previous);
    OnlineTestDatabase::TearDown();
  }
  QString writeFile(const QByteArray& bytes) {
    const QString path = files.filePath(QStringLiteral("statement%1.ofx").arg(++written));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // The whole file import: window accepted, the online manager's queue run empty.
  void importFile(const QString& path) {
    KvCImportOFXManager importer(QUrl::fromLocalFile(path));
    importer.setOpenDatabaseManager(db.get());
    importer.setGuiCtrlProvider([this](KvCImportOFXManager*) { return &gui; });
    importer.startImport();
    ASSERT_FALSE(importer.hasEnded());
    importer.acceptImportSettings();
    ASSERT_TRUE(importer.hasEnded());
    QDeadlineTimer deadline(60000);
    while (online->onlineAccountSyncManager()->importQueueCount() > 0 && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(online->onlineAccountSyncManager()->importQueueCount(), 0);
  }
  // ofxparse's reading of the file, sorted like ours.
  QJsonArray oracle(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("tests/core/online/ofx_file_entries_oracle.py"), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    if (python.exitCode() == 77) return {};
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (qsizetype i = 0; i < rows.size(); ++i) {
      QJsonObject row = rows[i].toObject();
      row["amount"] = kvp::Decimal::fromString(row["amount"].toString()).toString();
      rows[i] = row;
    }
    return sorted(rows);
  }
  static QJsonArray sorted(QJsonArray rows) {
    QList<QJsonObject> list;
    for (const QJsonValue& row : rows) list << row.toObject();
    std::sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
      return a["fitid"].toString() < b["fitid"].toString();
    });
    QJsonArray out;
    for (const QJsonObject& row : list) out.append(row);
    return out;
  }
  QJsonArray entries() const {
    QJsonArray rows;
    for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry")))
      if (entry->importDataDictionaryForDataSource(QStringLiteral("ofx_transaction")))
        rows.append(entryValues(entry));
    return sorted(rows);
  }

  std::shared_ptr<dbtest::RecordingWindow> window;
  std::shared_ptr<const KvCImportOFXServices> previous;
  QTemporaryDir files;
  int written = 0;
  Window gui;
};

// Every transaction of both statements becomes one entry with the amount, the posting day, the
// payee and memo and the FITID ofxparse reads; a second import of the file adds none. The store
// on disk holds none of the texts.
TEST_F(OnlineImportOFXFileTest, StatementsBecomeEntriesOnce) {
  const QString path = writeFile(kStatementFile);
  const QJsonArray expected = oracle(path);
  if (expected.isEmpty()) GTEST_SKIP() << "ofxparse is missing";
  ASSERT_EQ(expected.size(), 5);
  ASSERT_NO_FATAL_FAILURE(importFile(path));
  EXPECT_EQ(QJsonDocument(entries()).toJson(), QJsonDocument(expected).toJson());
  EXPECT_TRUE(window->errors.isEmpty());
  KvCDAccount* card = nullptr;
  for (KvCDAccount* account : all<KvCDAccount>(QStringLiteral("Account")))
    if (account->account_id() == QStringLiteral("5500998877")) card = account;
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->computedBalance(), dec("-81.52"));

  ASSERT_NO_FATAL_FAILURE(importFile(path));
  EXPECT_EQ(QJsonDocument(entries()).toJson(), QJsonDocument(expected).toJson());
  EXPECT_EQ(all<KvCDAccount>(QStringLiteral("Account")).size(), accountsAtStart + 2);
  ASSERT_NO_FATAL_FAILURE(save());
  expectNoReadableText({"Corner Bakery", "Salary January", "Fuel Station 12"});
}

// A statement of 700 transactions, more than the chunks their import data is made in ahead:
// every entry keeps exactly its own transaction's import data and nothing else, and a second
// import adds none.
TEST_F(OnlineImportOFXFileTest, EveryEntryKeepsItsOwnImportData) {
  constexpr int kCount = 700;
  const QByteArray whole = kStatementFile;
  const qsizetype start = whole.indexOf("<STMTTRN>");
  QByteArray file = whole.left(start);
  for (int i = 1; i <= kCount; ++i)
    file += QStringLiteral(
                "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>2025%1\n<TRNAMT>-%2.%3\n"
                "<FITID>N-%4\n<NAME>Payee %4\n<MEMO>Memo %4\n</STMTTRN>\n")
                .arg(QDate(2025, 1, 1).addDays(i % 300).toString(QStringLiteral("MMdd")))
                .arg(i % 97)
                .arg(i % 90 + 10)
                .arg(i)
                .toLatin1();
  file += whole.mid(whole.indexOf("</BANKTRANLIST>"));
  const QString path = writeFile(file);
  const QString source = QStringLiteral("ofx_transaction");
  for (int round = 0; round < 2; ++round) {
    ASSERT_NO_FATAL_FAILURE(importFile(path));
    QSet<QString> seen;
    for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry"))) {
      const auto data = entry->importDataDictionaryForDataSource(source);
      if (!data) continue;
      const QString id = data->value(QStringLiteral("fiTransactionID")).toString();
      if (!id.startsWith(QStringLiteral("N-"))) continue;
      SCOPED_TRACE(id.toStdString());
      const int i = id.mid(2).toInt();
      EXPECT_FALSE(seen.contains(id));
      seen.insert(id);
      EXPECT_EQ(data->value(QStringLiteral("payeeName")).toString(),
                QStringLiteral("Payee %1").arg(i));
      EXPECT_EQ(data->value(QStringLiteral("memo")).toString(), QStringLiteral("Memo %1").arg(i));
      EXPECT_TRUE(data->value(QStringLiteral("originalDataString"))
                      .toString()
                      .contains(QStringLiteral("<FITID>N-%1\n").arg(i)));
      EXPECT_EQ(entry->amount(),
                kvp::Decimal::fromString(QStringLiteral("-%1.%2").arg(i % 97).arg(i % 90 + 10)));
      EXPECT_EQ(entry->info_dict(), KvCDBasisEntry::importDataArchiveForDataSource(*data, source));
      // Made ahead on a helper thread, written as the main thread writes it.
      EXPECT_EQ(entry->import_data_identifier(),
                online->onlineAccountSyncManager()->importDataIdentifierForDateAmount(
                    entry->date(), entry->amount()));
    }
    EXPECT_EQ(seen.size(), kCount);
  }
}

// The user waits for the file's entries once the sheet is accepted: a file import's first tick
// does not wait the queue's pause (here a minute long) that statements fetched online wait.
TEST_F(OnlineImportOFXFileTest, FileImportDoesNotWaitThePause) {
  const QString path = writeFile(kStatementFile);
  KvCImportOFXManager reader(QUrl::fromLocalFile(path));
  reader.setOpenDatabaseManager(db.get());
  reader.setGuiCtrlProvider([this](KvCImportOFXManager*) { return &gui; });
  reader.startImport();
  const QVariantList statements =
      reader.dataDictionary().value(QStringLiteral("AccountsEntriesArray")).toList();
  ASSERT_FALSE(statements.isEmpty());
  const auto transactions = statements.first().value<KvCImportOFXStatement::Transactions>();
  ASSERT_EQ(transactions.size(), 3);
  KvCDAccount* account = newAccount("Checking", "USD");
  auto sync =
      std::make_shared<KvCOnlineAccountSyncManager>(db.get(), nullptr, nullptr, nullptr, 60000);
  sync->importOFXTransactionsFromFileImportToAccountWithImportSettings(transactions, account,
                                                                       std::nullopt);
  QDeadlineTimer deadline(20000);
  while (sync->importQueueCount() > 0 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(sync->importQueueCount(), 0);
  EXPECT_EQ(entries().size(), 3);
  sync.reset();
  reader.cancelImportSettings();
}

// A file cut short inside its last statement refuses that statement whole: the complete bank
// statement before it is imported, nothing of the cut credit-card statement is (not even the
// transaction before the cut), and the user is told which statement it is. Cut inside the last
// transaction's amount ("<TRNAMT>-6" of -61.53), or with the first card transaction lacking its
// closing tag so that it swallows the second.
class OnlineImportOFXCutFileTest : public OnlineImportOFXFileTest,
                                   public testing::WithParamInterface<int> {};

TEST_P(OnlineImportOFXCutFileTest, RefusesTheCutStatementWholeAndNamesIt) {
  const QByteArray whole = kStatementFile;
  QByteArray file;
  if (GetParam() == 0) {
    file = whole.left(whole.indexOf("<TRNAMT>-61.53") + 10);
  } else {
    file = whole.left(whole.indexOf("</BANKTRANLIST>", whole.indexOf("C-78")));
    const qsizetype first = whole.indexOf("C-77");
    file.remove(file.indexOf("</STMTTRN>", first), 10);
  }
  const QString path = writeFile(file);
  ASSERT_NO_FATAL_FAILURE(importFile(path));
  QStringList ids;
  for (const QJsonValue& row : entries()) ids << row.toObject()["fitid"].toString();
  EXPECT_EQ(ids, (QStringList{"B-1001", "B-1002", "B-1003"}));
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_EQ(window->errors[0]->title(), kvp::tr("_IMPORT_OFX_INCOMPLETE_STATEMENT_TITLE"));
  EXPECT_EQ(window->errors[0]->error_description(),
            kvp::tr("_IMPORT_OFX_INCOMPLETE_STATEMENT_DESC").arg(QStringLiteral("5500998877")));
  EXPECT_TRUE(window->errors[0]->subErrors().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(CutInsideAnAmountOrSwallowed, OnlineImportOFXCutFileTest,
                         testing::Values(0, 1));

}  // namespace
