// File imports end to end: the application's services, the real database window on a database
// opened with a password, files queued as the window's import commands and drops queue them, and
// the sheets answered by clicks. What is stored is what the sheet showed, the importer ends and
// the queue takes the next file. One database and one window serve every case.
#include "../gui/import/OFXImportSheetSupport.h"

#include <QtWidgets/QTableWidget>

#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCUserDialogManager.h"
#include "KvImportOFXAccountDataView.h"
#include "KvImportOFXAccountsView.h"
#include "KvImportOFXCancelAcceptView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"

using namespace importsheettest;

namespace {

const QString kPassword = QStringLiteral("Kontoauszug 2026?");

// Runs the event loop, deferred deletions included, until `done` holds.
bool settle(const std::function<bool()>& done, int ms = 15000) {
  return waitFor(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done();
      },
      ms);
}

class AppImportTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir();
    KvAppServices::installServices();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
    db = new std::unique_ptr<KvCOpenDatabaseManager>(std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir->path()).filePath(QStringLiteral("Imports.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>()));
    bool wrong = true;
    if (!(*db)->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong)) return;
    (*db)->setLastRunningSetupVersion(2);
    auto* accounts = dynamic_cast<KvCAccountsManager*>((*db)->accountsManager());
    giro = accounts->addNewAccountToAccountList(nullptr);
    giro->setTitle(QStringLiteral("Giro"));
    giro->setCurrency(QStringLiteral("EUR"));
    giro->setAccount_id(QStringLiteral("1234567"));
    (*db)->managedObjectContext()->processPendingChanges();
    (*db)->saveChanges(nullptr);
    controller =
        new std::shared_ptr<KvOpenDatabaseGuiCtrl>(std::make_shared<KvOpenDatabaseGuiCtrl>());
    (*db)->setOpenDatabaseGuiCtrl(*controller);
    (*controller)->showOpenDatabaseMainGUI(db->get());
  }
  static void TearDownTestSuite() {
    if (db && *db) {
      (*db)->dialogManager()->abortAllDialogsAndClearingQueue();
      (*db)->waitForCryptAndSyncThread();
      (*db)->closeDatabaseWithSaveingWithCloudSync(false, false);
    }
    delete db;
    db = nullptr;
    delete controller;
    controller = nullptr;
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    delete dir;
    dir = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(db && *db && controller && *controller); }

  KvCOpenDatabaseManager& database() const { return **db; }
  KvOpenDatabaseGuiCtrl* window() const { return controller->get(); }
  QUrl writeFile(const QString& name, const QByteArray& bytes) const {
    const QString path = QDir(dir->path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
  }
  QList<KvCDAccount*> accountRows() const {
    const auto* user = dynamic_cast<const KvCDUser*>(database().currentUser());
    return user && user->mainAccountList() ? user->mainAccountList()->allIncludesAccounts()
                                           : QList<KvCDAccount*>();
  }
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

}  // namespace

// An OFX file with a bank account (its number is Giro's, so Giro is proposed) and a credit card:
// the card unticked, OK clicked. Giro gets the entries the sheet showed (amount, title, payee;
// the day posted, which the sheet shows for credits), no account is made for the card, the
// importer ends and the queue opens the next file, whose Cancel frees it.
TEST_F(AppImportTest, OFXFileWithOneAccountUntickedImportsThroughTheWindow) {
  const QList<KvCDAccount*> before = accountRows();
  database().addImportFileToQueue(KvCImportQueue::OFX,
                                  QVariant(writeFile("statement.ofx", bankAndCardOFX())));
  database().addImportFileToQueue(KvCImportQueue::OFX,
                                  QVariant(writeFile("next.ofx", bankAndCardOFX("7654321"))));
  database().processImportQueue(KvCImportQueue::OFX);
  ASSERT_TRUE(settle([&] { return ofxCtrlOf(window()) && ofxCtrlOf(window())->window(); }));
  QPointer<KvImportOFXGuiCtrl> ctrl = ofxCtrlOf(window());
  EXPECT_EQ(ctrl->window()->parentWidget(), window()->mainWindow());
  KvImportOFXAccountsView* accounts = ctrl->accountsView();
  ASSERT_EQ(accounts->numberOfRows(), 2);
  EXPECT_EQ(accounts->targetPopUp(0)->titleOfSelectedItem(), QStringLiteral("Giro"));
  EXPECT_FALSE(accounts->currencyPopUp(0)->isEnabled());
  EXPECT_EQ(accounts->accountTypeAt(1), QStringLiteral("Credit card"));
  // The card unticked by a click on its box.
  QTableWidget* table = accounts->accountsTableView();
  const QRect box = table->visualItemRect(table->item(1, KvImportOFXAccountsView::ImportColumn));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(box.x() + 10, box.center().y()));
  EXPECT_FALSE(accounts->isRowChecked(1));
  EXPECT_TRUE(accounts->isRowChecked(0));
  // The bank account's rows as shown.
  const QRect numberCell =
      table->visualItemRect(table->item(0, KvImportOFXAccountsView::AccountNumberColumn));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, numberCell.center());
  KvImportOFXAccountDataView* data = ctrl->accountDataView();
  ASSERT_EQ(data->numberOfRows(), 2);
  QMap<QString, QString> shown;
  for (int row = 0; row < data->numberOfRows(); ++row)
    shown.insert(data->displayTextAt(row, KvImportOFXAccountDataView::TitleColumn),
                 data->displayTextAt(row, KvImportOFXAccountDataView::PayeeColumn) + "|" +
                     data->displayTextAt(row, KvImportOFXAccountDataView::AmountColumn));
  EXPECT_EQ(shown, (QMap<QString, QString>{{"Rent January", "Landlord|-1,234.56"},
                                           {"Salary", "Employer|2,500.00"}}));
  const QString creditDay = data->displayTextAt(1, KvImportOFXAccountDataView::DateColumn);

  QTest::mouseClick(ctrl->cancelAcceptView()->acceptButton(), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return entriesOf(giro).size() == 2; }));
  QMap<QString, QString> stored;
  for (KvCDEntry* e : entriesOf(giro)) {
    QString amount = KvCNumberFormatter::standard_US_Formatter()->stringFromNumber(e->amount());
    stored.insert(e->title(), e->transfer_text() + "|" + amount);
    if (e->title() == QStringLiteral("Salary"))
      EXPECT_EQ(KvCDateFormatter::standardDateFormatter()->stringFromDate(e->date()), creditDay);
    else
      EXPECT_EQ(e->date().toUTC().date(), QDate(2026, 1, 5));  // the day posted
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
  EXPECT_EQ(entriesOf(giro).size(), 2);
  EXPECT_EQ(accountRows(), before);
}
