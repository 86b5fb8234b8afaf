// Importing a file of 10,000 transactions into an empty account, each side from the start of
// the import to its saved end:
//  OFXFile/Ours  an OFX file through the path of the import sheet: the file importer, then the
//                online manager's import queue with its production tick;
//  OFXFile/Base  a CSV file of the same entries through the CSV import.
// The goal is Ours at most 1.5 times Base. KV_BENCH_OFX_ROWS lowers the count for quick runs.
// Run from the source root, optimised; on a shared machine with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true, so that other work hits both sides alike (the
// last line gives the ratio of the medians and of the minima).
#include "BenchImportLedger.h"
#include "BenchCSVImportWindow.h"
#include "BenchImportRun.h"

#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCImportCSVManager.h"
#include "KvCImportOFXGuiCtrlProtocol.h"
#include "KvCImportOFXManager.h"
#include "KvCImportOFXServices.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"
#include "KvOFXFileImportServices.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <random>

namespace {

// A variable that is set but holds no number reads as 0, and both files then have no transactions.
int rowCount() {
  return qEnvironmentVariableIsSet("KV_BENCH_OFX_ROWS")
             ? qEnvironmentVariableIntValue("KV_BENCH_OFX_ROWS")
             : 10000;
}

// One transaction, the common source of the OFX and the CSV text. Amounts stay in whole cents, so
// neither text can differ from the other by rounding.
struct Row {
  QDate date;
  qint64 cents;
  QString name;
  QString memo;
};

// The seed is fixed and the engine's raw output is reduced with a plain modulo, because the
// standard fixes the sequence of std::mt19937 but not the results of its distributions. Each run
// therefore imports the same rows, and timings of different runs can be compared.
std::vector<Row> makeRows(int count) {
  std::mt19937 rng(29);
  const QStringList words{"Bakery", "Rent", "Salary", "Fuel", "Insurance", "Grocer", "Cinema"};
  std::vector<Row> rows;
  rows.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    Row row;
    // Offsets run from 0 to 699 days, so the last possible date is 30 November 2025, inside the
    // DTSTART and DTEND that ofxOf writes. A wider range needs a later DTEND.
    row.date = QDate(2024, 1, 1).addDays(int(rng() % 700));
    // Gives -200000 to 199999 cents, which is -2000.00 to 1999.99. A zero becomes one cent, so
    // every row is clearly a debit or a credit.
    row.cents = qint64(rng() % 400000) - 200000;
    if (row.cents == 0) row.cents = 1;
    // The running index makes each name unique, so two rows that share a date and an amount still
    // differ.
    row.name = words[int(rng() % words.size())] + QStringLiteral(" %1").arg(i);
    row.memo = words[int(rng() % words.size())] + QStringLiteral(" memo");
    rows.push_back(row);
  }
  return rows;
}

// The sign is written separately because dividing drops it for small amounts: -5 / 100 is 0, yet
// the text must be -0.05. The cents are padded to two digits, so -205 becomes -2.05 and not -2.5.
QString amountText(qint64 cents) {
  const qint64 a = cents < 0 ? -cents : cents;
  return QStringLiteral("%1%2.%3")
      .arg(cents < 0 ? QStringLiteral("-") : QString())
      .arg(a / 100)
      .arg(a % 100, 2, 10, QChar(u'0'));
}

// Builds one bank statement in the SGML form of OFX, where simple elements have no end tag. The
// texts are plain ASCII without markup characters, so they need no escaping and toLatin1 loses
// nothing.
QByteArray ofxOf(const std::vector<Row>& rows) {
  QString text = QStringLiteral(
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
      "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
      "<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
      "<DTSERVER>20260101120000\n<LANGUAGE>ENG\n</SONRS>\n</SIGNONMSGSRSV1>\n"
      "<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
      "<STMTRS>\n<CURDEF>USD\n<BANKACCTFROM>\n<BANKID>121000248\n<ACCTID>4400123\n"
      "<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240101\n"
      "<DTEND>20251231\n");
  // Counts up to give each transaction its own FITID: F-1, F-2 and so on.
  int id = 0;
  for (const Row& row : rows)
    text += QStringLiteral(
                "<STMTTRN>\n<TRNTYPE>%1\n<DTPOSTED>%2\n<TRNAMT>%3\n<FITID>F-%4\n"
                "<NAME>%5\n<MEMO>%6\n</STMTTRN>\n")
                .arg(row.cents < 0 ? QStringLiteral("DEBIT") : QStringLiteral("CREDIT"),
                     row.date.toString(QStringLiteral("yyyyMMdd")), amountText(row.cents))
                .arg(++id)
                .arg(row.name, row.memo);
  // The balance is a constant and not the sum of the rows.
  text += QStringLiteral(
      "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>0.00\n<DTASOF>20251231\n</LEDGERBAL>\n"
      "</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n");
  return text.toLatin1();
}

// Writes date, amount, name and memo without a header line. The decimal point becomes a comma, so
// -205 cents reads -2,05. Fields are not quoted, which holds as long as makeRows puts no
// semicolon, quote or line break into a text.
QByteArray csvOf(const std::vector<Row>& rows) {
  QString text;
  for (const Row& row : rows)
    text += row.date.toString(QStringLiteral("dd.MM.yyyy")) + u';' +
            amountText(row.cents).replace(u'.', u',') + u';' + row.name + u';' + row.memo + u'\n';
  return text.toUtf8();
}

// The file import's managers and the online manager, whose queue imports the OFX entries.
class Factory : public kvbench::ImportFactory {
 public:
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    // BM_OFXFile casts the database's online manager to this concrete class to watch its import
    // queue. With another class the cast gives null and the waiting loop is skipped.
    return std::make_unique<KvCOnlineManager>(manager);
  }
};

// Takes the place of the import sheet: it shows nothing and answers with fixed settings, so the
// import runs without a user.
class OFXWindow : public KvCImportOFXGuiCtrlProtocol {
 public:
  void showOFXImportGuiSettings() override {}
  void dismissOFXImportGuiSettings() override {}
  void updateGUIWithData(const QVariantMap&) override {}
  QVariantMap importSettings() override {
    return {{"AutoAssingCategory", false},
            {"FormateWords", false},
            {"RemoveSpaces", false},
            {"AutoContact", false}};
  }
};

// The folder is deleted together with this object, so the two paths are valid only while it lives.
struct Files {
  QTemporaryDir dir;
  QString ofx;
  QString csv;
  qsizetype rows = 0;
};

// Writes both files on the first call and keeps them until the program ends, so repetitions and
// both sides read the same data. The QFile objects are destroyed when the lambda returns, which
// flushes and closes them before an importer opens the paths.
Files& files() {
  static Files f = [] {
    Files made;
    const std::vector<Row> rows = makeRows(rowCount());
    made.rows = qsizetype(rows.size());
    made.ofx = made.dir.filePath(QStringLiteral("rows.ofx"));
    made.csv = made.dir.filePath(QStringLiteral("rows.csv"));
    QFile ofx(made.ofx);
    ofx.open(QIODevice::WriteOnly);
    ofx.write(ofxOf(rows));
    QFile csv(made.csv);
    csv.open(QIODevice::WriteOnly);
    csv.write(csvOf(rows));
    return made;
  }();
  return f;
}

// A new database with one account, made for a single iteration. The folder is declared first and
// so destroyed last, after the database manager that has its file there.
struct Database {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCAccountsManager* accounts = nullptr;
  KvCDAccount* account = nullptr;
  Database() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath("C5 - Import.kvdb")),
        std::make_shared<Factory>());
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
    // Without this the context would record undo steps for the imported entries, and that work
    // would count in the timings.
    db->managedObjectContext()->undoManager()->disableUndoRegistration();
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    account = accounts->addNewAccountToAccountList(nullptr);
    // Currency, bank and account number repeat what ofxOf writes into the statement, so change
    // them in both places.
    account->setCurrency(QStringLiteral("USD"));
    account->setBank_id(QStringLiteral("121000248"));
    account->setAccount_id(QStringLiteral("4400123"));
    // Saves and waits for the background thread, so that no work from the set-up runs on into the
    // timed import.
    db->saveChanges(nullptr);
    db->waitForCryptAndSyncThread();
  }
  ~Database() { db->closeDatabase(); }
  // The entries of the database (the OFX file's statement may go to an account of its own).
  qsizetype entries() const {
    // A failed fetch counts as 0 entries, which the caller reports as an incomplete import when
    // rows were expected.
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    qsizetype count = 0;
    for (kvp::ManagedObject* object :
         db->managedObjectContext()->executeFetchRequest(request).value_or(
             QList<kvp::ManagedObject*>()))
      if (!object->isDeleted()) ++count;
    return count;
  }
};

void BM_OFXFile(benchmark::State& state, bool ours) {
  Files& f = files();
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration gets its own database, so no import meets the entries of an earlier one.
    // Building it is not timed.
    auto database = std::make_unique<Database>();
    state.ResumeTiming();
    if (ours) {
      // The window is declared before the importer that gets its address, so it is destroyed after
      // it.
      OFXWindow window;
      KvCImportOFXManager importer(QUrl::fromLocalFile(f.ofx));
      importer.setOpenDatabaseManager(database->db.get());
      importer.setGuiCtrlProvider([&window](KvCImportOFXManager*) { return &window; });
      importer.startImport();
      importer.acceptImportSettings();
      auto* online = dynamic_cast<KvCOnlineManager*>(database->db->onlineManager());
      // One hour is the upper limit for the queue. If it gets stuck, the loop ends and the entry
      // count below reports the failure.
      QDeadlineTimer deadline(3600 * 1000);
      // The queue needs the event loop to advance, so events are processed here, for up to about
      // 20 ms per call, until it is empty.
      while (online && online->onlineAccountSyncManager()->importQueueCount() > 0 &&
             !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } else {
      // The column choices and formats belong to the layout of csvOf. If its columns, decimal
      // comma or date form change, these must follow.
      kvbench::CSVImportWindow window(QList<qint64>{0, 1, 5, 2},
                                      {{"NumberFormat", 1}, {"DateFormat", 1}});
      KvCImportCSVManager manager(QUrl::fromLocalFile(f.csv), database->account);
      manager.setOpenDatabaseManager(database->db.get());
      manager.setGuiCtrlProvider([&window](KvCImportCSVManager*) { return &window; });
      manager.importCSVFile();
      manager.columnDidChangeSelection();
      manager.acceptImportSettings();
      while (!window.done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Saving and the wait for the background thread are part of the timing on both sides, since
    // the measured span ends with the saved data.
    database->db->saveChanges(nullptr);
    database->db->waitForCryptAndSyncThread();
    state.PauseTiming();
    // The count is checked with the clock stopped and before the database goes. An import that
    // dropped or doubled rows would otherwise pass as a valid timing.
    if (database->entries() != f.rows) state.SkipWithError("not every transaction imported");
    // Closing the database and deleting its folder happen while the clock is still stopped.
    database.reset();
    state.ResumeTiming();
  }
}

// Both sides get the same settings from wholeImport, so the ratio compares equal runs.
BENCHMARK_CAPTURE(BM_OFXFile, Ours, true)->Apply(kvbench::wholeImport);
BENCHMARK_CAPTURE(BM_OFXFile, Base, false)->Apply(kvbench::wholeImport);

}  // namespace

// The OFX services are installed for the whole process and not handed to each importer, which is
// why BM_OFXFile does not mention them.
int main(int argc, char** argv) {
  return kvbench::runImportBenchmarks(argc, argv, [] {
    KvCImportOFXServices::install(std::make_shared<KvOFXFileImportServices>());
  });
}
