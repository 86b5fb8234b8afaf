// File imports end to end: the application's services, the real database window on a database
// opened with a password, files queued as the window's import commands and drops queue them, and
// the sheets answered by clicks. What is stored is what the sheet showed, the importer ends and
// the queue takes the next file. One database and one window serve every case.
#include "../gui/import/OFXImportSheetSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QTableWidget>

#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCUserDialogManager.h"
#include "KvCImportMT940Manager.h"
#include "KvCheckbox.h"
#include "KvImportAccountSelectionGuiCtrl.h"
#include "KvImportMT940GuiCtrl.h"
#include "KvImportOFXAccountDataView.h"
#include "KvImportOFXAccountsView.h"
#include "KvImportOFXCancelAcceptView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvImportSelectionCellView.h"
#include "KvImportSelectionView.h"
#include "KvLabel.h"
#include "KvPopUpButton.h"
#include "KvTableView.h"

using namespace importsheettest;

namespace {

// The database is created with this password, so the imports run against an encrypted store rather
// than a plain one.
const QString kPassword = QStringLiteral("Kontoauszug 2026?");

// Runs the event loop, deferred deletions included, until `done` holds.
bool settle(const std::function<bool()>& done, int ms = 60000) {
  // The condition is tested repeatedly while events run, up to a default of 60 seconds, and the
  // result is false if it never held. Callers wrap it in ASSERT_TRUE because the following lines
  // dereference what was waited for.
  return waitFor(
      [&] {
        // Objects released with deleteLater() are not destroyed by plain event processing outside
        // a running event loop. Without this line, conditions that wait for a controller to
        // vanish, such as ctrl.isNull() or a childOf() that finds nothing, could stay false until
        // the timeout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done();
      },
      ms);
}

// Fixture whose state is static, so entries stored by one case are still in Giro when the next one
// starts. A new case should compare against counts taken at its own start, as the MT940 case does.
class AppImportTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir();
    KvAppServices::installServices();
    // Fixed frames for a 1920x1080 screen, with 25 pixels taken off at the top, keep the window's
    // geometry independent of the display the test runs on.
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
    db = new std::unique_ptr<KvCOpenDatabaseManager>(std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir->path()).filePath(QStringLiteral("Imports.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>()));
    // An early return here leaves controller null. SetUp then fails its assertion in each case, so
    // no test body runs on a half-built fixture.
    bool wrong = true;
    if (!(*db)->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong)) return;
    (*db)->setLastRunningSetupVersion(2);
    auto* accounts = dynamic_cast<KvCAccountsManager*>((*db)->accountsManager());
    giro = accounts->addNewAccountToAccountList(nullptr);
    giro->setTitle(QStringLiteral("Giro"));
    giro->setCurrency(QStringLiteral("EUR"));
    // The same number stands in the OFX bank statement and in the :25: line of the MT940 file. The
    // OFX case relies on it to get Giro proposed as the target account.
    giro->setAccount_id(QStringLiteral("1234567"));
    (*db)->managedObjectContext()->processPendingChanges();
    (*db)->saveChanges(nullptr);
    // The fixture keeps its own shared reference, so the controller outlives the database manager
    // during teardown whatever the manager itself does with the pointer it is given.
    controller =
        new std::shared_ptr<KvOpenDatabaseGuiCtrl>(std::make_shared<KvOpenDatabaseGuiCtrl>());
    (*db)->setOpenDatabaseGuiCtrl(*controller);
    (*controller)->showOpenDatabaseMainGUI(db->get());
  }
  // Teardown runs in order: open dialogs are dropped, the background crypt and sync work is
  // awaited, and only then is the database closed. The null checks let it run after a setup that
  // stopped early.
  static void TearDownTestSuite() {
    if (db && *db) {
      (*db)->dialogManager()->abortAllDialogsAndClearingQueue();
      (*db)->waitForCryptAndSyncThread();
      (*db)->closeDatabaseWithSaveingWithCloudSync(false, false);
    }
    // The manager goes first, while the controller is still held by the fixture. Both pointers are
    // reset to null so that nothing can use them afterwards.
    delete db;
    db = nullptr;
    delete controller;
    controller = nullptr;
    // Events queued by the two deletions get a chance to run while the folder still exists.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    // Destroying the QTemporaryDir removes the folder with the database and the statement files in
    // it, so it has to come after the close.
    delete dir;
    dir = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(db && *db && controller && *controller); }

  KvCOpenDatabaseManager& database() const { return **db; }
  KvOpenDatabaseGuiCtrl* window() const { return controller->get(); }
  // Writes the bytes unchanged, replacing an earlier file of the same name. The QFile is closed on
  // return, so the content is flushed before the caller hands the URL to an importer.
  QUrl writeFile(const QString& name, const QByteArray& bytes) const {
    const QString path = QDir(dir->path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
  }
  // Gives an empty list when there is no user or no main account list. The cases compare the
  // returned pointers before and after an import, which shows an added account as well as a
  // replaced one.
  QList<KvCDAccount*> accountRows() const {
    const auto* user = dynamic_cast<const KvCDUser*>(database().currentUser());
    return user && user->mainAccountList() ? user->mainAccountList()->allIncludesAccounts()
                                           : QList<KvCDAccount*>();
  }
  // Fetches every Entry object and filters in memory by account, leaving out those marked as
  // deleted. A failed fetch counts as no entries, so a settle() on the size simply keeps waiting.
  QList<KvCDEntry*> entriesOf(KvCDAccount* target) const {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    QList<KvCDEntry*> result;
    for (kvp::ManagedObject* object :
         database().managedObjectContext()->executeFetchRequest(request).value_or(
             QList<kvp::ManagedObject*>()))
      if (auto* e = dynamic_cast<KvCDEntry*>(object))
        if (KvCTransactionsManager::accountOf(e) == target && !e->isDeleted()) result << e;
    return result;
  }

  static QTemporaryDir* dir;
  static std::unique_ptr<KvCOpenDatabaseManager>* db;
  static std::shared_ptr<KvOpenDatabaseGuiCtrl>* controller;
  static KvCDAccount* giro;
};

QTemporaryDir* AppImportTest::dir = nullptr;
std::unique_ptr<KvCOpenDatabaseManager>* AppImportTest::db = nullptr;
std::shared_ptr<KvOpenDatabaseGuiCtrl>* AppImportTest::controller = nullptr;
KvCDAccount* AppImportTest::giro = nullptr;

// Looks at direct children only and returns the first of the wanted type, or null. The pointer is
// not guarded: once the sheet has ended it must be looked up again.
template <class T>
T* childOf(QObject* window) {
  for (QObject* child : window->children())
    if (auto* typed = dynamic_cast<T*>(child)) return typed;
  return nullptr;
}

// What aqbanking-cli (aqbanking-tools) reads of an MT940 file: per transaction its day
// (dd.mm.yyyy), amount and the transfer partner's name; empty when the tool fails.
QList<QStringList> aqbankingTransactions(const QString& folder, const QString& file) {
  // Settings and import context live in the test's own folder, so the tool leaves the user's
  // configuration alone. The first run writes the context file and the second lists the
  // transactions from it.
  const QString config = folder + QStringLiteral("/aqconfig");
  const QString context = folder + QStringLiteral("/aqcontext");
  QProcess import;
  import.start(QStringLiteral("aqbanking-cli"),
               {QStringLiteral("-D"), config, QStringLiteral("import"), QStringLiteral("-c"),
                context, QStringLiteral("--importer=swift"),
                QStringLiteral("--profile=SWIFT-MT940"), QStringLiteral("-f"), file});
  // waitForFinished() is also false when the program could not be started or needs more than two
  // minutes, so those cases end in an empty list too.
  if (!import.waitForFinished(120000) || import.exitCode() != 0) return {};
  QProcess list;
  list.start(QStringLiteral("aqbanking-cli"),
             {QStringLiteral("-D"), config, QStringLiteral("listtrans"), QStringLiteral("-c"),
              context, QStringLiteral("-tt"), QStringLiteral("statement"), QStringLiteral("-T"),
              QStringLiteral("$(dateAsString)|~|$(valueAsString)|~|$(remoteName)")});
  if (!list.waitForFinished(120000) || list.exitCode() != 0) return {};
  // A line such as "03.02.2026|~|-12.5:EUR|~|Landlord" becomes three fields. The long separator
  // keeps spaces and punctuation within names from splitting them.
  QList<QStringList> rows;
  for (const QString& line :
       QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
    rows.append(line.split(QStringLiteral("|~|")));
  return rows;
}

}  // namespace

// An OFX file with a bank account (its number is Giro's, so Giro is proposed) and a credit card:
// the card unticked, OK clicked. Giro gets the entries the sheet showed (day, amount, title,
// payee), no account is made for the card, the
// importer ends and the queue opens the next file, whose Cancel frees it.
TEST_F(AppImportTest, OFXFileWithOneAccountUntickedImportsThroughTheWindow) {
  const QList<KvCDAccount*> before = accountRows();
  database().addImportFileToQueue(KvCImportQueue::OFX,
                                  QVariant(writeFile("statement.ofx", bankAndCardOFX())));
  // Queued before processing starts, and with another account number, so that the sheet opened
  // later can be told apart from the first.
  database().addImportFileToQueue(KvCImportQueue::OFX,
                                  QVariant(writeFile("next.ofx", bankAndCardOFX("7654321"))));
  database().processImportQueue(KvCImportQueue::OFX);
  ASSERT_TRUE(settle([&] { return ofxCtrlOf(window()) && ofxCtrlOf(window())->window(); }));
  // A QPointer turns null when the controller is destroyed. The wait for the next file uses that
  // to tell the old controller from a new one.
  QPointer<KvImportOFXGuiCtrl> ctrl = ofxCtrlOf(window());
  EXPECT_EQ(ctrl->window()->parentWidget(), window()->mainWindow());
  KvImportOFXAccountsView* accounts = ctrl->accountsView();
  ASSERT_EQ(accounts->numberOfRows(), 2);
  EXPECT_EQ(accounts->targetPopUp(0)->titleOfSelectedItem(), QStringLiteral("Giro"));
  EXPECT_FALSE(accounts->currencyPopUp(0)->isEnabled());
  EXPECT_EQ(accounts->accountTypeAt(1), QStringLiteral("Credit card"));
  // The card unticked by a click on its box.
  QTableWidget* table = accounts->accountsTableView();
  // The click lands 10 pixels from the cell's left edge, on the box itself. The middle of the cell
  // could miss it.
  const QRect box = table->visualItemRect(table->item(1, KvImportOFXAccountsView::ImportColumn));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(box.x() + 10, box.center().y()));
  EXPECT_FALSE(accounts->isRowChecked(1));
  EXPECT_TRUE(accounts->isRowChecked(0));
  // The bank account's rows as shown.
  const QRect numberCell =
      table->visualItemRect(table->item(0, KvImportOFXAccountsView::AccountNumberColumn));
  // Clicking the number cell selects the bank account's row, which fills the data view below,
  // without touching the box in the import column.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, numberCell.center());
  KvImportOFXAccountDataView* data = ctrl->accountDataView();
  ASSERT_EQ(data->numberOfRows(), 2);
  // Keyed by title, so the order of rows does not matter, but titles must be distinct. An entry
  // looks like "Landlord|-1,234.56".
  QMap<QString, QString> shown;
  for (int row = 0; row < data->numberOfRows(); ++row)
    shown.insert(data->displayTextAt(row, KvImportOFXAccountDataView::TitleColumn),
                 data->displayTextAt(row, KvImportOFXAccountDataView::PayeeColumn) + "|" +
                     data->displayTextAt(row, KvImportOFXAccountDataView::AmountColumn));
  EXPECT_EQ(shown, (QMap<QString, QString>{{"Rent January", "Landlord|-1,234.56"},
                                           {"Salary", "Employer|2,500.00"}}));
  QMap<QString, QString> shownDay;
  for (int row = 0; row < data->numberOfRows(); ++row)
    shownDay.insert(data->displayTextAt(row, KvImportOFXAccountDataView::TitleColumn),
                    data->displayTextAt(row, KvImportOFXAccountDataView::DateColumn));

  QTest::mouseClick(ctrl->cancelAcceptView()->acceptButton(), Qt::LeftButton);
  // The absolute count of 2 needs a Giro without entries, so this case has to run before others
  // that import into it.
  ASSERT_TRUE(settle([&] { return entriesOf(giro).size() == 2; }));
  QMap<QString, QString> stored;
  for (KvCDEntry* e : entriesOf(giro)) {
    QString amount = KvCNumberFormatter::standard_US_Formatter()->stringFromNumber(e->amount());
    // The US formatter writes "2,500.00" just as the sheet does, which allows the stored entries
    // to be compared with the shown rows as text.
    stored.insert(e->title(), e->transfer_text() + "|" + amount);
    EXPECT_EQ(KvCDateFormatter::standardDateFormatter()->stringFromDate(e->date()),
              shownDay.value(e->title()))
        << e->title().toStdString();
  }
  EXPECT_EQ(stored, shown);
  EXPECT_EQ(accountRows(), before);

  // The next file of the queue.
  ASSERT_TRUE(settle(
      [&] { return ctrl.isNull() && ofxCtrlOf(window()) && ofxCtrlOf(window())->window(); }));
  KvImportOFXGuiCtrl* next = ofxCtrlOf(window());
  EXPECT_EQ(next->accountsView()->accountNumberAt(0), QStringLiteral("7654321"));
  QTest::keyClick(next->window(), Qt::Key_Escape);
  ASSERT_TRUE(settle([&] { return !database().isAnyImportRunning() && !ofxCtrlOf(window()); }));
  EXPECT_TRUE(shownSheets(window()->mainWindow()).isEmpty());
  // Still two entries: the file left with Escape stored nothing.
  EXPECT_EQ(entriesOf(giro).size(), 2);
  EXPECT_EQ(accountRows(), before);
}

// An MT940 file whose account the user chooses in the account selection, read in split mode
// with ?20 to the title and ?32 to the transfer partner (?21 set to ignored): the stored entries
// are the lines the sheet showed, and aqbanking-cli reads the same days, amounts and partners.
TEST_F(AppImportTest, MT940FileInSplitModeThroughTheAccountSelection) {
  // The balances agree with the lines: 0 - 12.50 + 100.00 - 3.20 = 84.30, the amount in :62F:.
  // Anyone changing a :61: amount should adjust the closing balance as well.
  const QByteArray statement =
      ":20:STARTUMS\r\n:25:10020030/1234567\r\n:28C:1/1\r\n:60F:C260101EUR0,\r\n"
      ":61:2602030203D12,50NMSCNONREF\r\n:86:166?20Rent?21February?32Landlord\r\n"
      ":61:2602040204C100,00NMSCNONREF\r\n:86:166?20Refund?32Insurance AG\r\n"
      ":61:2602050205D3,20NMSCNONREF\r\n:86:166?20Kiosk?21News?32Kiosk Ltd\r\n"
      ":62F:C260228EUR84,30\r\n-\r\n";
  const QUrl file = writeFile("february.sta", statement);
  // Giro may already hold entries from the OFX case, so the import is measured as an increase of
  // three.
  const qsizetype before = entriesOf(giro).size();
  window()->showAccountSelectionForMT940File(file);
  ASSERT_TRUE(settle([&] {
    auto* selection = childOf<KvImportAccountSelectionGuiCtrl>(window());
    return selection && selection->sheetWindow();
  }));
  auto* selection = childOf<KvImportAccountSelectionGuiCtrl>(window());
  KvTableView* list = selection->selectionView()->tableView();
  int giroRow = -1;
  for (int row = 0; row < list->numberOfRows(); ++row) {
    // The data source hands over a new cell widget for each call, and the unique_ptr deletes it at
    // the end of the round.
    std::unique_ptr<QWidget> cell(list->dataSource()->viewForRow(*list, row));
    if (auto* named = dynamic_cast<KvImportSelectionCellView*>(cell.get()))
      if (named->name() == QStringLiteral("Giro")) giroRow = row;
  }
  ASSERT_GE(giroRow, 0);
  selection->selectRow(giroRow);
  QTest::mouseClick(selection->selectionView()->okButton(), Qt::LeftButton);
  // An open window is not enough: the sheet's fields can be checked only once the manager has
  // parsed the file into data objects.
  ASSERT_TRUE(settle([&] {
    auto* sheet = childOf<KvImportMT940GuiCtrl>(window());
    return sheet && sheet->window() && sheet->mt940ImportManager() &&
           !sheet->mt940ImportManager()->dataObjects().isEmpty();
  }));
  KvImportMT940GuiCtrl* ctrl = childOf<KvImportMT940GuiCtrl>(window());
  // Structured details without stored settings: the sheet opens split, ?20 and ?21 to the
  // title and ?32 to the transfer partner.
  ASSERT_TRUE(settle([&] { return ctrl->tableView() != nullptr; }));
  EXPECT_TRUE(ctrl->splitFieldsCheckbox()->isON());
  const auto rowOf = [&](const QString& key) {
    for (int row = 0; row < ctrl->tableView()->rowCount(); ++row)
      if (ctrl->fieldKeyAt(row) == key) return row;
    return -1;
  };
  const int title = rowOf(QStringLiteral("?20")), partner = rowOf(QStringLiteral("?32"));
  const int details = rowOf(QStringLiteral("?21"));
  ASSERT_GE(title, 0);
  ASSERT_GE(partner, 0);
  ASSERT_GE(details, 0);
  // The tags name the target of a field: 2 is the title, 3 the transfer partner and 0 ignored.
  EXPECT_EQ(ctrl->fieldPopUpAt(title)->selectedItem()->tag(), 2);
  EXPECT_EQ(ctrl->fieldPopUpAt(details)->selectedItem()->tag(), 2);
  EXPECT_EQ(ctrl->fieldPopUpAt(partner)->selectedItem()->tag(), 3);
  // Triggering the menu item stands for the user's choice. With ?21 ignored, the first entry is
  // titled "Rent" without "February", which the lookup by title below depends on.
  ctrl->fieldPopUpAt(details)->menu()->itemWithTag(0)->trigger();
  // The three lines as the sheet shows them, browsed with its arrow.
  QMap<QString, QString> shown;
  for (int line = 0; line < 3; ++line) {
    shown.insert(ctrl->fieldTextAt(title), ctrl->fieldTextAt(partner));
    QTest::mouseClick(ctrl->nextButton(), Qt::LeftButton);
  }
  EXPECT_EQ(shown, (QMap<QString, QString>{
                       {"Rent", "Landlord"}, {"Refund", "Insurance AG"}, {"Kiosk", "Kiosk Ltd"}}));
  QTest::mouseClick(ctrl->okButton(), Qt::LeftButton);
  ASSERT_TRUE(settle([&] {
    return entriesOf(giro).size() == before + 3 && !database().isAnyImportRunning() &&
           !childOf<KvImportMT940GuiCtrl>(window());
  }));
  QMap<QString, QStringList> stored;
  // Entries of the OFX case, such as "Rent January", do not match a shown title and are skipped.
  for (KvCDEntry* e : entriesOf(giro))
    if (shown.contains(e->title()))
      stored.insert(e->title(),
                    {e->transfer_text(), e->date().toString(QStringLiteral("dd.MM.yyyy")),
                     e->amount().toString()});
  ASSERT_EQ(stored.size(), 3);
  for (auto it = shown.cbegin(); it != shown.cend(); ++it)
    EXPECT_EQ(stored.value(it.key()).value(0), it.value()) << it.key().toStdString();

  // The tool is optional. Without it the case ends here, after the stored entries have been
  // compared with the sheet.
  if (QStandardPaths::findExecutable(QStringLiteral("aqbanking-cli")).isEmpty()) return;
  const QList<QStringList> reference = aqbankingTransactions(dir->path(), file.toLocalFile());
  ASSERT_EQ(reference.size(), 3) << "aqbanking-cli read nothing";
  for (const QStringList& theirs : reference) {
    ASSERT_EQ(theirs.size(), 3);
    // Partner names are unique in the statement, so they pair the tool's lines with the stored
    // entries. Days are compared as text in the same dd.MM.yyyy form, amounts as decimals so that
    // their notation does not matter.
    bool found = false;
    for (const QStringList& ours : stored)
      if (ours.value(0) == theirs[2]) {
        found = true;
        EXPECT_EQ(ours.value(1), theirs[0]) << theirs[2].toStdString();
        // "-12.5:EUR": the amount before the currency.
        EXPECT_EQ(kvp::Decimal::fromString(ours.value(2)),
                  kvp::Decimal::fromString(theirs[1].section(u':', 0, 0)))
            << theirs[1].toStdString();
      }
    EXPECT_TRUE(found) << theirs[2].toStdString();
  }
}
