#include "OFXImportSheetSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QTableView>

#include "KvCDateFormatter.h"
#include "KvCImportOFXAccount.h"
#include "KvCImportOFXManager.h"
#include "KvImportOFXAccountDataView.h"
#include "KvImportOFXAccountsView.h"
#include "KvOFXStatementTransaction.h"

using namespace importsheettest;

namespace {

// The fixtures ofxdump reads (all but the UTF-16 ones).
const char* const kFixtures[] = {"stmt_102_ascii.ofx", "stmt_102_one.ofx",  "stmt_102_zero.ofx",
                                 "stmt_102_1252.ofx",  "stmt_151_utf8.ofx", "stmt_211.ofx",
                                 "stmt_211_utf8.ofx",  "stmt_bare.ofx"};

QString fixturePath(const char* name) {
  return QFileInfo(QStringLiteral("tests/ofx/fixtures/") + QLatin1String(name)).absoluteFilePath();
}

QString oneLine(QString text) { return text.replace(u'\r', u' ').replace(u'\n', u' '); }

// An OFX importer of `file` for the fixture's database, its sheet made by the import GUI and
// shown on no window; `inspect` sees the sheet when there is one, then the user cancels.
void runSheet(KvCOpenDatabaseManager& db, const QUrl& file,
              const std::function<void(KvImportOFXGuiCtrl&, KvCImportOFXManager&)>& inspect) {
  auto manager = std::make_unique<KvCImportOFXManager>(file);
  manager->setOpenDatabaseManager(&db);
  QPointer<KvImportOFXGuiCtrl> ctrl;
  manager->setGuiCtrlProvider([&ctrl](KvCImportOFXManager* importer) {
    ctrl = new KvImportOFXGuiCtrl(importer);
    return ctrl.data();
  });
  manager->importOFXFile();
  if (ctrl && ctrl->window()) {
    inspect(*ctrl, *manager);
    ctrl->cancelImportSettings();
  }
  manager.reset();
  // The controller goes once its importer is gone and its sheet has ended.
  // (Its deferred deletion runs here: a test drives no event loop of its own.)
  EXPECT_TRUE(waitFor(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ctrl.isNull();
      },
      5000));
}

}  // namespace

// Per account, the rows the sheet shows (posting date, amount, beneficiary and title), read back
// from its views, are what ofxdump reads of the same fixture; amounts compared by python3's
// decimal module.
TEST_F(ImportSheetFixture, OFXSheetRowsAgreeWithOfxdump) {
  if (!QFile::exists(QStringLiteral("/usr/bin/ofxdump"))) GTEST_SKIP() << "ofxdump missing";
  ScopedOFXReader reader;
  int compared = 0;
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    ASSERT_TRUE(QFile::exists(fixturePath(fixture)));
    QJsonArray rows;
    runSheet(*db, QUrl::fromLocalFile(fixturePath(fixture)),
             [&](KvImportOFXGuiCtrl& ctrl, KvCImportOFXManager&) {
               KvImportOFXAccountsView* accounts = ctrl.accountsView();
               KvImportOFXAccountDataView* data = ctrl.accountDataView();
               for (qsizetype account = 0; account < accounts->numberOfRows(); ++account) {
                 accounts->selectRow(account);
                 ASSERT_EQ(data->currentAccountIndex(), account);
                 for (int row = 0; row < data->numberOfRows(); ++row) {
                   // The shown day read back by the formatter that wrote it.
                   const QDateTime day = KvCDateFormatter::standardDateFormatter()->dateFromString(
                       data->displayTextAt(row, KvImportOFXAccountDataView::DateColumn));
                   QJsonObject shown;
                   shown.insert("account", accounts->accountNumberAt(account));
                   shown.insert("day", day.date().toString(Qt::ISODate));
                   shown.insert("amount",
                                data->displayTextAt(row, KvImportOFXAccountDataView::AmountColumn));
                   shown.insert("name",
                                data->displayTextAt(row, KvImportOFXAccountDataView::PayeeColumn));
                   shown.insert("memo",
                                data->displayTextAt(row, KvImportOFXAccountDataView::TitleColumn));
                   rows.append(shown);
                 }
               }
             });
    QProcess oracle;
    oracle.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("tests/gui/import/ofx/ofx_sheet_oracle.py"), fixturePath(fixture)});
    ASSERT_TRUE(oracle.waitForStarted());
    oracle.write(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    oracle.closeWriteChannel();
    ASSERT_TRUE(oracle.waitForFinished(60000));
    if (oracle.exitCode() == 77) GTEST_SKIP() << "ofxdump missing";
    EXPECT_EQ(oracle.exitCode(), 0) << oracle.readAllStandardOutput().toStdString()
                                    << oracle.readAllStandardError().toStdString();
    compared += int(rows.size());
  }
  EXPECT_GT(compared, 40);
}

// Damaged files (seeded byte flips, cuts, doubled and dropped pieces of the fixtures, odd amount
// texts): no crash, no sanitizer report, and every sheet shows what the importer found: one row
// per account with its number, per account its entries, each amount the importer's value.
TEST_F(ImportSheetFixture, OFXSheetShowsWhatTheImporterReadsOfDamagedFiles) {
  ScopedOFXReader reader;
  QRandomGenerator random(9104);
  int sheets = 0;
  for (int round = 0; round < 48; ++round) {
    const char* fixture = kFixtures[random.bounded(int(std::size(kFixtures)))];
    QFile source(fixturePath(fixture));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // Besides, an amount text the number formats read differently or not at all, or a tag's
    // bracket gone.
    damageBytes(bytes, random, 3, [&random](QByteArray& b, int at) {
      if (random.bounded(3) == 0) {
        if (const qsizetype tag = b.indexOf('<', at); tag >= 0) b.remove(tag, 1);
      } else {
        b.insert(at, random.bounded(2) ? QByteArray("<TRNAMT>1.234,5<<")
                                       : QByteArray("<TRNAMT>") + QByteArray(300, '9'));
      }
    });
    SCOPED_TRACE(QStringLiteral("round %1 of %2").arg(round).arg(fixture).toStdString());
    const QUrl file = writeFile(QStringLiteral("damaged%1.ofx").arg(round), bytes);
    runSheet(*db, file, [&](KvImportOFXGuiCtrl& ctrl, KvCImportOFXManager& manager) {
      ++sheets;
      const QVariantList entries =
          manager.dataDictionary().value(QStringLiteral("AccountsEntriesArray")).toList();
      KvImportOFXAccountsView* accounts = ctrl.accountsView();
      KvImportOFXAccountDataView* data = ctrl.accountDataView();
      ASSERT_EQ(accounts->numberOfRows(), manager.currentOFXAccounts().size());
      ASSERT_EQ(entries.size(), accounts->numberOfRows());
      for (qsizetype account = 0; account < accounts->numberOfRows(); ++account) {
        EXPECT_EQ(accounts->accountNumberAt(account),
                  oneLine(manager.currentOFXAccounts()[account]->accountID()));
        accounts->selectRow(account);
        const auto transactions = entries[account].value<KvCImportOFXStatement::Transactions>();
        ASSERT_EQ(data->numberOfRows(), transactions.size());
        for (int row = 0; row < data->numberOfRows(); ++row) {
          EXPECT_EQ(data->displayTextAt(row, KvImportOFXAccountDataView::AmountColumn),
                    data->amountTextForValue(transactions[row]->amount()));
          (void)data->amountWarningAt(row);
        }
        // Drawn as the user sees it.
        (void)data->dataToImportTableView()->grab();
      }
    });
  }
  EXPECT_GT(sheets, 5);
}
