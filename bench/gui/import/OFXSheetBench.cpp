// A generated OFX file of 5 bank accounts × 20,000 statement lines (seeded), its sheet shown at
// 1000 × 700 with the accounts table:
//  OFXSwitch/…  another account selected in the sheet (entries table filled and painted)
//               beside writing that account's amounts in the chosen number format alone, the
//               same run; goal ≤ 2.
// KV_BENCH_OFX_LINES lowers the count of lines per account for quick runs.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <memory>
#include <random>

#include "KvAppEntityManagerFactory.h"
#include "KvCImportOFXManager.h"
#include "KvCImportOFXServices.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvImportOFXAccountDataView.h"
#include "KvImportOFXAccountsView.h"
#include "KvImportOFXGuiCtrl.h"
#include "KvImportSheetWindow.h"
#include "KvOFXFileImportServices.h"
#include "KvOFXStatementTransaction.h"

namespace {

// Times the selection of another account in the OFX sheet against formatting that account's
// amounts alone. ofxFile() writes the statement file, and ofxFixture() imports it once and keeps
// database, importer and sheet for both variants. BM_OFXSwitch checks that the sheet lists
// kAccounts rows, then steps through the accounts, either selecting and rendering or formatting
// the entries found in the importer's data dictionary. The fixture needs a running application,
// whose destruction also triggers its teardown.
constexpr int kAccounts = 5;

// Read again at each call, by the file writer and by the row check at the end of BM_OFXSwitch, so
// the variable must not change during a run.
int linesPerAccount() {
  return qEnvironmentVariableIsSet("KV_BENCH_OFX_LINES")
             ? qEnvironmentVariableIntValue("KV_BENCH_OFX_LINES")
             : 20000;
}

QByteArray ofxFile() {
  // Each line draws amount, day and payee in this order, so the same line count gives the same
  // file byte for byte. One more draw would shift all values after it.
  std::mt19937 rng(91);
  // An OFX 1.x file starts with key:value lines closed by an empty line. The body is SGML: value
  // elements such as CODE need no end tag, while groups such as STATUS are closed.
  QByteArray text =
      "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
      "CHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\n"
      "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20260131"
      "<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n";
  for (int account = 0; account < kAccounts; ++account) {
    // The account numbers run from 5000000 to 5000004, so the five statements stay apart as five
    // accounts, which the row check in BM_OFXSwitch relies on.
    text += "<STMTTRNRS><TRNUID>" + QByteArray::number(account + 1) +
            "<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n<STMTRS><CURDEF>EUR\n<BANKACCTFROM>"
            "<BANKID>10020030<ACCTID>" +
            QByteArray::number(5000000 + account) +
            "<ACCTTYPE>CHECKING</BANKACCTFROM>\n<BANKTRANLIST><DTSTART>20200101<DTEND>20260131\n";
    for (int line = 0; line < linesPerAccount(); ++line) {
      const qint64 cents = qint64(rng() % 2000000) - 1000000;
      // At most 2199 days are added, which ends on 8 January 2026 and so stays inside the
      // statement period declared above.
      const QDate day = QDate(2020, 1, 1).addDays(int(rng() % 2200));
      // The minus sign is written apart from the digits, so amounts below one euro keep it: -5
      // cents become "-0.05". FITID joins account and line, such as "3-17", and is unique in the
      // file, so no line passes for a repeat of another.
      text += "<STMTTRN><TRNTYPE>" + QByteArray(cents < 0 ? "DEBIT" : "CREDIT") + "<DTPOSTED>" +
              day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "<TRNAMT>" +
              (cents < 0 ? "-" : "") + QByteArray::number(qAbs(cents) / 100) + '.' +
              QByteArray::number(qAbs(cents) % 100).rightJustified(2, '0') + "<FITID>" +
              QByteArray::number(account) + '-' + QByteArray::number(line) + "<NAME>Payee " +
              QByteArray::number(rng() % 700) + "<MEMO>Statement line " + QByteArray::number(line) +
              "</STMTTRN>\n";
    }
    text +=
        "</BANKTRANLIST><LEDGERBAL><BALAMT>0.00<DTASOF>20260131</LEDGERBAL></STMTRS>"
        "</STMTTRNRS>\n";
  }
  return text + "</BANKMSGSRSV1></OFX>\n";
}

struct OFXFixture {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::unique_ptr<KvCImportOFXManager> manager;
  // The control is created with plain new, and the QPointer turns null if something else deletes
  // it first.
  QPointer<KvImportOFXGuiCtrl> sheet;
};

OFXFixture& ofxFixture() {
  static OFXFixture f;
  // The manager marks the fixture as built; later calls return here without importing again.
  if (f.manager) return f;
  KvCImportOFXServices::install(std::make_shared<KvOFXFileImportServices>());
  const QString path = QDir(f.dir.path()).filePath(QStringLiteral("five.ofx"));
  QFile out(path);
  out.open(QIODevice::WriteOnly);
  out.write(ofxFile());
  out.close();
  f.db = std::make_unique<KvCOpenDatabaseManager>(
      QUrl::fromLocalFile(QDir(f.dir.path()).filePath(QStringLiteral("0A1B - OFX.kvdb"))),
      std::make_shared<KvAppEntityManagerFactory>());
  bool wrong = true;
  f.db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
  f.manager = std::make_unique<KvCImportOFXManager>(QUrl::fromLocalFile(path));
  f.manager->setOpenDatabaseManager(f.db.get());
  // The provider may be called after this function has returned. It can be, because it touches
  // only the static fixture and no other local.
  f.manager->setGuiCtrlProvider([&](KvCImportOFXManager* importer) {
    f.sheet = new KvImportOFXGuiCtrl(importer);
    return f.sheet.data();
  });
  f.manager->importOFXFile();
  if (f.sheet && f.sheet->window()) f.sheet->window()->resize(1000, 700);
  QApplication::processEvents();
  // Taken down while the application still stands.
  qAddPostRoutine([] {
    // Fetched once, while the manager is still set: a call after the reset below would build the
    // whole fixture again.
    OFXFixture& made = ofxFixture();
    // The order matters: the import is cancelled while its importer exists, the importer goes
    // before its control and its database, and the database is closed last. Deleting through the
    // QPointer does nothing if the control is already gone.
    if (made.sheet) made.sheet->cancelImportSettings();
    made.manager.reset();
    delete made.sheet.data();
    if (made.db) made.db->closeDatabase();
    made.db.reset();
  });
  return f;
}

void BM_OFXSwitch(benchmark::State& state, bool ours) {
  OFXFixture& f = ofxFixture();
  if (!f.sheet || !f.sheet->window() || f.sheet->accountsView()->numberOfRows() != kAccounts) {
    state.SkipWithError("the OFX sheet did not open");
    return;
  }
  KvImportOFXAccountsView* accounts = f.sheet->accountsView();
  KvImportOFXAccountDataView* data = f.sheet->accountDataView();
  // Looked up once before the loop, so the Base time holds only the conversion, rounding and
  // formatting of one account's entries.
  const QVariantList entries =
      f.manager->dataDictionary().value(QStringLiteral("AccountsEntriesArray")).toList();
  const std::unique_ptr<KvCNumberFormatter> formatter = KvCNumberFormatter::standard_US_Formatter();
  QImage image(f.sheet->window()->size(), QImage::Format_ARGB32_Premultiplied);
  int account = 0;
  for (auto _ : state) {
    // Starts with row 1 and runs 1, 2, 3, 4, 0, so two neighbouring iterations of a run never
    // select the same row.
    account = (account + 1) % kAccounts;
    if (ours) {
      accounts->selectRow(account);
      f.sheet->window()->render(&image);
    } else {
      // The amounts of that account written as the sheet writes them: rounded to cents.
      for (const auto& entry : entries[account].value<KvCImportOFXStatement::Transactions>()) {
        const kvp::Decimal stored = entry->amount()->roundingAccordingToBehavior(
            KvCNumberFormatter::standardKavaroNumberHandler());
        // Marks the text as used, so the compiler cannot drop the formatting being timed.
        benchmark::DoNotOptimize(formatter->stringFromNumber(stored));
      }
    }
  }
  // A table that filled only in part would look fast, so the account selected last must show its
  // full count of rows.
  if (ours && data->numberOfRows() != linesPerAccount()) state.SkipWithError("rows missing");
}

BENCHMARK_CAPTURE(BM_OFXSwitch, Ours, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OFXSwitch, Base, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
