// The program's windows and sheets on a screen of 1280 x 800 pixels at ratio 2 (640 x 400
// points), end to end: the application's services, the real database window on a database opened
// with its password, each window or sheet opened as a user opens it (the order windows on an
// account of the loopback test bank). Each lies inside the screen's available area, and the parts
// a user works with show whole where they stand or once the window scrolls to them, where a click
// reaches them. A CSV file is imported there through the sheet. The cases need a screen lower
// than the sheets: the ctest entry kv_app_small_screen_sheets_scale2 runs them on such a screen;
// elsewhere they are skipped.
#include "../gui/import/ImportSheetTestSupport.h"
#include "../gui/import/OFXImportSheetSupport.h"

#include <QtGui/QScreen>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppBankTestSupport.h"
#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "BRPreferencePane.h"
#include "BRPreferenceWindowController.h"
#include "BankingTestSupport.h"
#include "Decimal.h"
#include "JobsTestBank.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvButton.h"
#include "KvCHBCICommunicator.h"
#include "KvFunctionBarButton.h"
#include "KvAmountEditorView.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvHbciTransferView.h"
#include "KvImportCSVInfoCancelAcceptView.h"
#include "KvImportMT940GuiCtrl.h"
#include "KvImportOFXCancelAcceptView.h"
#include "KvImportQIFGuiCtrl.h"
#include "KvImportSelectionView.h"
#include "KvLicenceCtrl.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvMultiPartTextField.h"
#include "KvOsxLicenseTextView.h"
#include "KvOsxAboutWindowCtrl.h"
#include "KvOsxTableView.h"
#include "KvPopUpButton.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "KvTableView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvTransferPrintingControlsView.h"
#include "Localization.h"

using namespace importsheettest;

namespace {

const QString kPassword = QStringLiteral("Kleiner Schirm 2026");

// The screen the cases need: lower than the import sheets' content. With KV_SCREENSHOT_DIR set
// they run on any screen and keep a picture of each window there.
bool onASmallScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen && (screen->availableGeometry().height() <= 400 ||
                    qEnvironmentVariableIsSet("KV_SCREENSHOT_DIR"));
}

// A part of a window a user works with, by its name in failure messages.
struct Part {
  std::string name;
  QPointer<QWidget> widget;
};

// A window or sheet as a row opened it, and the parts of it a user needs.
struct Opened {
  QPointer<QWidget> window;
  std::vector<Part> parts;
};

// Scrolls every scroll area holding `w` to it, as a user scrolls a part into sight.
void scrollIntoSight(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p))
      area->ensureWidgetVisible(w, 0, 0);
    else if (auto* view = dynamic_cast<KvScrollView*>(p))
      view->scrollWidgetToVisible(w);
  QCoreApplication::processEvents();
}

// Whether `part` shows whole inside its window and the screen's available area once scrolled
// into sight, and a click at its middle reaches it.
testing::AssertionResult usable(const Part& part) {
  QWidget* w = part.widget;
  if (!w) return testing::AssertionFailure() << part.name << " is missing";
  if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
    return testing::AssertionFailure()
           << part.name << " does not show (" << w->width() << "x" << w->height() << ")";
  scrollIntoSight(w);
  QWidget* window = w->window();
  const QRect whole = kvtest::frameInWindow(w);
  const QRect seen = kvtest::seenRect(w);
  if (seen != whole || !window->rect().contains(whole))
    return testing::AssertionFailure()
           << part.name << " at " << whole.x() << "," << whole.y() << " " << whole.width() << "x"
           << whole.height() << " shows only " << seen.width() << "x" << seen.height()
           << " in a window of " << window->width() << "x" << window->height();
  const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
  const QRect area = window->screen()->availableGeometry();
  if (!area.contains(onScreen))
    return testing::AssertionFailure()
           << part.name << " at " << onScreen.x() << "," << onScreen.y()
           << " lies outside the screen's " << area.width() << "x" << area.height();
  const QWidget* hit = window->childAt(whole.center());
  if (!hit || (hit != w && !w->isAncestorOf(hit)))
    return testing::AssertionFailure() << "a click at the middle of " << part.name << " hits "
                                       << (hit ? hit->metaObject()->className() : "nothing");
  return testing::AssertionSuccess();
}

// Whether the window's frame lies inside the available area of its screen.
testing::AssertionResult insideTheScreen(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect area = window->screen()->availableGeometry();
  if (area.contains(frame)) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
         << " on a screen of " << area.width() << "x" << area.height();
}

// How many rows of the preview show below its header.
int previewRowsShown(QTableView& table) {
  const int row = table.verticalHeader()->defaultSectionSize();
  return row > 0 ? table.viewport()->height() / row : 0;
}

template <class T>
T* childCtrlOf(QObject* window) {
  for (QObject* child : window->children())
    if (auto* typed = dynamic_cast<T*>(child)) return typed;
  return nullptr;
}

const QByteArray kCSVFile =
    "Buchungstag;Betrag;Verwendungszweck;Notiz\n"
    "01.06.2026;-12,50;Bakery;one\n"
    "02.06.2026;1.250,00;Salary;two\n"
    "03.06.2026;-3,20;Kiosk;three\n"
    "04.06.2026;-45,99;Fuel;four\n"
    "05.06.2026;-8,00;Cinema;five\n"
    "06.06.2026;19,95;Refund;six\n"
    "07.06.2026;-1,00;Coffee;seven\n"
    "08.06.2026;-2,00;Paper;eight\n";

const QByteArray kQIFFile =
    "!Account\nNGiro\nTBank\n^\n!Type:Bank\n"
    "D1/5/2026\nT-50.00\nPShop\nMGroceries\n^\n"
    "D1/6/2026\nT1,250.00\nPEmployer\nMSalary\n^\n";

const QByteArray kMT940File =
    ":20:STARTUMS\r\n:25:10020030/1234567\r\n:28C:1/1\r\n:60F:C260101EUR0,\r\n"
    ":61:2602030203D12,50NMSCNONREF\r\n:86:166?20Rent?21February?32Landlord\r\n"
    ":62F:C260228EUR84,30\r\n-\r\n";

class AppOnASmallScreen : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!onASmallScreen()) return;
    kvtest::forgetEarlierRuns();
    dir = new QTemporaryDir();
    delegate = kvtest::launchApplication().release();
    databases = delegate->mainAppManager()->theDatabaseManager();
    db =
        kvtest::openNewProtectedDatabase(databases, QStringLiteral("Small screen"), kPassword, url);
    if (!db) return;
    db->setLastRunningSetupVersion(2);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    giro = accounts->addNewAccountToAccountList(nullptr);
    giro->setTitle(QStringLiteral("Giro"));
    giro->setCurrency(QStringLiteral("EUR"));
    giro->setAccount_id(QStringLiteral("1234567"));
    giro->setIban(QStringLiteral("DE89370400440532013000"));
    auto* transactions = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    printed = transactions->addNewTransactionWithDateAmountToAccount(
        QDateTime(QDate::currentDate(), QTime(12, 0), Qt::UTC), kvp::Decimal(-25), giro);
    printed->setTitle(QStringLiteral("Rechnung 42"));
    db->managedObjectContext()->processPendingChanges();
    db->saveChanges(nullptr);
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    if (gui) gui->showOpenDatabaseMainGUI(db);
  }
  static void TearDownTestSuite() {
    if (delegate) {
      if (db) db->waitForCryptAndSyncThread();
      std::unique_ptr<KvOsxAppDelegate> owned(delegate);
      kvtest::quitApplication(owned);
    }
    delegate = nullptr;
    databases = nullptr;
    db = nullptr;
    gui = nullptr;
    giro = nullptr;
    printed = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (!onASmallScreen())
      GTEST_SKIP() << "run on a screen of 1280 x 800 at ratio 2 by its ctest entry";
    ASSERT_TRUE(db && gui && gui->mainWindow() && giro);
    ASSERT_TRUE(waitFor([] { return gui->mainWindow()->isVisible(); }));
  }
  void TearDown() override {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  QUrl writeFile(const QString& name, const QByteArray& bytes) const {
    const QString path = QDir(dir->path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
  }
  static QWidget* main() { return gui->mainWindow(); }
  // Queues `file` as an import of `kind`; the account selection, where one comes, answered with
  // a click on OK (Giro is the one account). The sheet that follows is the caller's.
  void queue(KvCImportQueue::Kind kind, const QString& name, const QByteArray& bytes) {
    db->addImportFileToQueue(kind, QVariant(writeFile(name, bytes)));
    db->processImportQueue(kind);
  }
  // Answers a shown account selection with clicks on Giro's row and OK, after checking it fits.
  static void answerAccountSelection() {
    ASSERT_TRUE(waitFor([] { return shownContent<KvImportSelectionView>(main()) != nullptr; }));
    KvImportSelectionView* selection = shownContent<KvImportSelectionView>(main());
    SCOPED_TRACE("the account selection");
    EXPECT_TRUE(insideTheScreen(selection->window()));
    EXPECT_TRUE(usable({"the account list", selection->tableView()}));
    EXPECT_TRUE(usable({"Cancel", selection->cancelButton()}));
    ASSERT_TRUE(usable({"OK", selection->okButton()}));
    const auto* user = dynamic_cast<const KvCDUser*>(db->currentUser());
    const int row = int(user->mainAccountList()->allIncludesAccounts().indexOf(giro));
    ASSERT_GE(row, 0);
    KvOsxTableView* list = selection->tableView()->osxTableView();
    const QRectF rect = list->rectOfRow(row);
    QTest::mouseClick(
        list, Qt::LeftButton, Qt::NoModifier,
        QPoint(int(rect.center().x()), int(rect.center().y() - list->scrollOffset())));
    ASSERT_EQ(selection->selectedRow(), row);
    QTest::mouseClick(selection->okButton(), Qt::LeftButton);
  }
  static bool importsDone() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !db->isAnyImportRunning() && shownSheets(main()).isEmpty();
  }
  QList<KvCDEntry*> entriesOfGiro() const {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    QList<KvCDEntry*> result;
    for (kvp::ManagedObject* object :
         db->managedObjectContext()->executeFetchRequest(request).value_or(
             QList<kvp::ManagedObject*>()))
      if (auto* e = dynamic_cast<KvCDEntry*>(object))
        if (KvCTransactionsManager::accountOf(e) == giro && !e->isDeleted()) result << e;
    return result;
  }

  static QTemporaryDir* dir;
  static KvOsxAppDelegate* delegate;
  static KvCDatabaseManager* databases;
  static KvCOpenDatabaseManager* db;
  static KvOpenDatabaseGuiCtrl* gui;
  static KvCDAccount* giro;
  static KvCDEntry* printed;  // an entry of Giro to print a transfer form from
  static QUrl url;
};

QTemporaryDir* AppOnASmallScreen::dir = nullptr;
KvOsxAppDelegate* AppOnASmallScreen::delegate = nullptr;
KvCDatabaseManager* AppOnASmallScreen::databases = nullptr;
KvCOpenDatabaseManager* AppOnASmallScreen::db = nullptr;
KvOpenDatabaseGuiCtrl* AppOnASmallScreen::gui = nullptr;
KvCDAccount* AppOnASmallScreen::giro = nullptr;
KvCDEntry* AppOnASmallScreen::printed = nullptr;
QUrl AppOnASmallScreen::url;

}  // namespace

// Every window and sheet, opened as a user opens it: the import sheets of each file kind (with
// the account selection before them), the transfer form printing, the preferences with each of
// their panes, the About window and the licences. Each lies inside the screen's available area, and
// its working parts (its lists, the CSV preview at least three rows high with its header, its
// default and cancel buttons) show whole, where they stand or scrolled to, and take a click at
// their middle.
TEST_F(AppOnASmallScreen, EveryWindowAndSheetFitsTheScreenWithItsWorkingPartsInSight) {
  struct Row {
    const char* name;
    std::function<Opened()> open;
    std::function<void(const Opened&)> close;
  };
  const auto cancelSheet = [](const Opened& opened) {
    if (opened.window) QTest::keyClick(opened.window, Qt::Key_Escape);
    EXPECT_TRUE(waitFor(importsDone, 20000)) << "the sheet did not end";
  };
  const auto closeWindow = [](const Opened& opened) {
    if (opened.window) opened.window->close();
    QCoreApplication::processEvents();
  };
  std::vector<Row> rows = {
      {"the CSV import sheet",
       [&]() -> Opened {
         queue(KvCImportQueue::CSV, QStringLiteral("bank.csv"), kCSVFile);
         answerAccountSelection();
         if (!waitFor([] {
               KvImportCSVGuiCtrl* csv = csvSheetOf(gui);
               return csv && csv->window() && csv->window()->isVisible() &&
                      csv->dataView()->numberOfRows() > 0;
             }))
           return {};
         KvImportCSVGuiCtrl* csv = csvSheetOf(gui);
         KvImportCSVDataView* data = csv->dataView();
         EXPECT_GE(previewRowsShown(*data->importDataTableView()), 3)
             << "the preview is " << data->importDataTableView()->viewport()->height() << " high";
         return {csv->window(),
                 {{"the preview", data->importDataTableView()},
                  {"the preview's header", data->headerView()},
                  {"Check Selected Rows", data->checkSelectedRowsButton()},
                  {"Uncheck Selected Rows", data->uncheckSelectedRowsButton()},
                  {"Cancel", csv->infoCancelAcceptView()->cancelButton()},
                  {"Accept", csv->infoCancelAcceptView()->acceptButton()}}};
       },
       cancelSheet},
      {"the QIF import sheet",
       [&]() -> Opened {
         queue(KvCImportQueue::QIF, QStringLiteral("bank.qif"), kQIFFile);
         if (!waitFor([] {
               auto* qif = childCtrlOf<KvImportQIFGuiCtrl>(gui);
               return qif && qif->window() && qif->window()->isVisible();
             }))
           return {};
         auto* qif = childCtrlOf<KvImportQIFGuiCtrl>(gui);
         return {qif->window(),
                 {{"the options button", qif->importSettingsButton()},
                  {"Cancel", qif->cancelButton()},
                  {"OK", qif->okButton()}}};
       },
       cancelSheet},
      {"the OFX import sheet",
       [&]() -> Opened {
         queue(KvCImportQueue::OFX, QStringLiteral("bank.ofx"), bankAndCardOFX());
         if (!waitFor([] {
               KvImportOFXGuiCtrl* ofx = ofxCtrlOf(gui);
               return ofx && ofx->window() && ofx->window()->isVisible();
             }))
           return {};
         KvImportOFXGuiCtrl* ofx = ofxCtrlOf(gui);
         return {ofx->window(),
                 {{"Cancel", ofx->cancelAcceptView()->cancelButton()},
                  {"OK", ofx->cancelAcceptView()->acceptButton()}}};
       },
       cancelSheet},
      {"the MT940 import sheet",
       [&]() -> Opened {
         gui->showAccountSelectionForMT940File(writeFile(QStringLiteral("bank.sta"), kMT940File));
         answerAccountSelection();
         if (!waitFor([] {
               auto* mt940 = childCtrlOf<KvImportMT940GuiCtrl>(gui);
               return mt940 && mt940->window() && mt940->window()->isVisible();
             }))
           return {};
         auto* mt940 = childCtrlOf<KvImportMT940GuiCtrl>(gui);
         return {mt940->window(),
                 {{"Next", mt940->nextButton()},
                  {"Cancel", mt940->cancelButton()},
                  {"OK", mt940->okButton()}}};
       },
       cancelSheet},
      {"the transfer form printing",
       []() -> Opened {
         gui->openAccountGui(nullptr);
         auto* finances =
             dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
         if (!finances) return {};
         finances->selectElements({giro});
         QCoreApplication::processEvents();
         auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
         KvTransactionListGuiCtrl* list = pane ? pane->transactionListGuiCtrl() : nullptr;
         if (!list) return {};
         list->recalculateTableViewContents();
         list->osx_selectRowsInIndexSet(list->indexSetForEntries({printed}));
         list->transactionListCtrl()->printTransactionButton()->click();
         const QString title = kvp::Localization::localizedStringOrEmpty(
             QStringLiteral("_TRANSFER_PRINTING_WINDOW_TITLE"),
             QStringLiteral("KvCoreLocalizable"));
         QWidget* form = nullptr;
         waitFor([&] {
           for (QWidget* top : QApplication::topLevelWidgets())
             if (top->isVisible() && top->windowTitle() == title) form = top;
           return form != nullptr;
         });
         auto* controls = kvtest::childOf<KvTransferPrintingControlsView>(form);
         return {form,
                 {{"the template choice", controls ? controls->templatePopUpButton() : nullptr},
                  {"Print", controls ? controls->printButton() : nullptr}}};
       },
       closeWindow},
      {"the About window",
       []() -> Opened {
         KvOsxAboutWindowCtrl::showAbout();
         const auto about = KvOsxAboutWindowCtrl::sharedController();
         if (!about) return {};
         return {about->window(), {{"the licences button", about->licensButton()}}};
       },
       closeWindow},
      {"the licences",
       []() -> Opened {
         KvLicenceCtrl::showLicences();
         const auto licences = KvLicenceCtrl::sharedController();
         if (!licences) return {};
         return {licences->window(),
                 {{"the licence text", licences->licenceTextView()},
                  {"Close", licences->closeButton()}}};
       },
       closeWindow},
  };
  delegate->openPreferences();
  if (BRPreferenceWindowController* preferences = delegate->preferenceWindowController()) {
    preferences->window()->close();
    const QStringList panes = preferences->toolbarAllowedItemIdentifiers();
    for (const QString& pane : panes)
      rows.push_back({"a preferences pane",
                      [pane]() -> Opened {
                        delegate->openPreferences();
                        BRPreferenceWindowController* preferences =
                            delegate->preferenceWindowController();
                        preferences->toolbarItemWithIdentifier(pane)->trigger();
                        QCoreApplication::processEvents();
                        BRPreferencePane* shown = preferences->currentPane();
                        return {preferences->window(),
                                {{"the pane bar", preferences->toolbar()},
                                 {"the pane", shown ? shown->contentView() : nullptr}}};
                      },
                      closeWindow});
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Opened opened = row.open();
    ASSERT_TRUE(opened.window) << "did not open";
    // Once the screen keeper has fitted it, as the window system shows it.
    QTest::qWait(0);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(insideTheScreen(opened.window));
    if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty()) {
      static int shot = 0;
      const QRect area = opened.window->screen()->geometry();
      opened.window->grab().save(QDir(folder).filePath(QStringLiteral("%1x%2-x%3-%4.png")
                                                           .arg(area.width())
                                                           .arg(area.height())
                                                           .arg(opened.window->devicePixelRatio())
                                                           .arg(++shot)));
    }
    for (const Part& part : opened.parts) {
      // A pane of the preferences is the whole document of its scroll area: its top shows.
      if (part.name == "the pane") {
        EXPECT_TRUE(part.widget && part.widget->isVisible()) << part.name;
        continue;
      }
      EXPECT_TRUE(usable(part));
    }
    row.close(opened);
  }
}

// A CSV file imported through its sheet at that size: the date and amount chosen by clicks on the
// preview's header, a row picked in the preview, unchecked and checked again with the buttons
// below it, and Accept: the file's readable rows are in the account.
TEST_F(AppOnASmallScreen, ACSVFileImportsThroughItsSheet) {
  const qsizetype before = entriesOfGiro().size();
  queue(KvCImportQueue::CSV, QStringLiteral("june.csv"), kCSVFile);
  answerAccountSelection();
  ASSERT_TRUE(waitFor([] {
    KvImportCSVGuiCtrl* csv = csvSheetOf(gui);
    return csv && csv->window() && csv->window()->isVisible() &&
           csv->dataView()->numberOfRows() > 0;
  }));
  KvImportCSVGuiCtrl* csv = csvSheetOf(gui);
  KvImportCSVDataView* data = csv->dataView();
  QTableView* table = data->importDataTableView();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(insideTheScreen(csv->window()));
  ASSERT_TRUE(usable({"the preview's header", data->headerView()}));
  chooseTypeByHeaderClick(*data, 0, 0);
  chooseTypeByHeaderClick(*data, 1, 1);
  chooseTypeByHeaderClick(*data, 2, 5);
  EXPECT_EQ(data->columnSelections(), (QList<qint64>{0, 1, 5, -1}));

  ASSERT_TRUE(usable({"the preview", table}));
  ASSERT_GE(previewRowsShown(*table), 3);
  const QRect third = table->visualRect(table->model()->index(3, 2));
  ASSERT_TRUE(table->viewport()->rect().contains(third.center()));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
  ASSERT_TRUE(usable({"Uncheck Selected Rows", data->uncheckSelectedRowsButton()}));
  QTest::mouseClick(data->uncheckSelectedRowsButton(), Qt::LeftButton);
  EXPECT_FALSE(data->isRowMarkedForImport(3));
  ASSERT_TRUE(usable({"Check Selected Rows", data->checkSelectedRowsButton()}));
  QTest::mouseClick(data->checkSelectedRowsButton(), Qt::LeftButton);
  EXPECT_TRUE(data->isRowMarkedForImport(3));

  KvButton* accept = csv->infoCancelAcceptView()->acceptButton();
  ASSERT_TRUE(accept->isEnabled());
  ASSERT_TRUE(usable({"Accept", accept}));
  QTest::mouseClick(accept, Qt::LeftButton);
  // The file's header line is no unread record: the import ends without an alert.
  ASSERT_TRUE(waitFor([] { return importsDone(); }, 60000));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(kvtest::visibleAlertWindows().isEmpty());
  QStringList titles;
  for (KvCDEntry* e : entriesOfGiro()) titles << e->title();
  titles.sort();
  EXPECT_EQ(entriesOfGiro().size(), before + 8);
  EXPECT_TRUE(titles.contains(QStringLiteral("Kiosk")) && titles.contains(QStringLiteral("Paper")))
      << titles.join(u',').toStdString();
}

namespace {

const QString kPin = QStringLiteral("Pa:5?");  // the test bank's PIN

// Chooses the kind of order `unit` (a FinTS job name) in the form's pop-up with clicks.
void chooseOrderKind(KvHbciTransferView& form, const QString& unit) {
  KvPopUpButton* popUp = form.transferTypePopUpButton();
  ASSERT_TRUE(usable({"the kind of order", popUp}));
  kvtest::chooseInPopUp(popUp,
                        [&](const KvMenuItem& item) { return kvtest::unitOf(item) == unit; });
}

}  // namespace

// The order windows of an account connected to the loopback test bank: the SEPA transfer form,
// the same form for a standing order, and the TAN prompt of a transfer sent. Each lies inside the
// screen's available area, and its fields and buttons show whole or scroll into sight.
TEST(AppOrdersOnASmallScreen, TheTransferAndStandingOrderFormsAndTheTanPromptFitTheScreen) {
  if (!onASmallScreen())
    GTEST_SKIP() << "run on a screen of 1280 x 800 at ratio 2 by its ctest entry";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank(kvtest::sepaOrdersBank());
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Orders"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
  ASSERT_TRUE(list);

  list->hbciActionTransferal(banked.account, nullptr);
  KvHbciTransferView* form = nullptr;
  ASSERT_TRUE(
      jobsRunUntil([&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; }));
  // The transfer, then the same form for a standing order, chosen with clicks.
  for (const char* unit : {"HKCCS", "HKCDE"}) {
    SCOPED_TRACE(unit);
    const bool standingOrder = QLatin1String(unit) == QLatin1String("HKCDE");
    if (standingOrder) {
      ASSERT_NO_FATAL_FAILURE(chooseOrderKind(*form, QString::fromLatin1(unit)));
      ASSERT_EQ(form->layoutMode(), QString::fromLatin1(unit));
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(insideTheScreen(form->window()));
    std::vector<Part> parts{{"the account", form->fromAccountPopUpButton()},
                            {"the kind of order", form->transferTypePopUpButton()},
                            {"the payee", form->empfaengerTextField()},
                            {"the IBAN", form->ibanTextField()},
                            {"the amount", form->amountEditor()->keyView()},
                            {"the TAN method", form->tanMethodPopUpButton()},
                            {"Send", form->submitButton()}};
    if (standingOrder)
      parts.insert(parts.end(), {{"the interval", form->turnusPopUpButton()},
                                 {"the day", form->ausfuehrungstagPopUpButton()}});
    for (const Part& part : parts) EXPECT_TRUE(usable(part));
  }
  ASSERT_NO_FATAL_FAILURE(chooseOrderKind(*form, QStringLiteral("HKCCS")));

  // A transfer sent: its TAN prompt.
  kvtest::typeInto(form->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
  kvtest::typeInto(form->ibanTextField(), QStringLiteral("DE88100900001234567892"));
  form->bicTextField()->setText(QString());
  kvtest::typeInto(form->bicTextField(), QStringLiteral("BEVODEBBXXX"));
  form->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"12.34"));
  if (!form->verwendungszweckTextFields().isEmpty())
    kvtest::typeInto(form->verwendungszweckTextFields().first(), QStringLiteral("Rechnung 42"));
  ASSERT_TRUE(usable({"Send", form->submitButton()}));
  QTest::mouseClick(form->submitButton(), Qt::LeftButton);
  KvHbciProgressView* progress = nullptr;
  ASSERT_TRUE(jobsRunUntil([&] {
    progress = kvtest::shownChild<KvHbciProgressView>();
    return progress && progress->waitingForTanInput();
  })) << bank.requestLines().join('\n').toStdString();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  KvHbciTANChallengeView* prompt = progress->tanChallengeView();
  EXPECT_TRUE(insideTheScreen(prompt->window()));
  EXPECT_TRUE(usable({"the TAN field", prompt->tanTextField()}));
  EXPECT_TRUE(usable({"Send TAN", prompt->sendTanButton()}));
  ASSERT_TRUE(usable({"Cancel", prompt->cancelButton()}));
  QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
  // The cancelled order's alert, answered; the dialog that carried it ends with the bank.
  QList<QWidget*> alerts;
  ASSERT_TRUE(jobsRunUntil([&] {
    alerts = visibleWindowsShowing(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED_DESC"));
    return !alerts.isEmpty();
  }));
  EXPECT_TRUE(insideTheScreen(alerts.first()));
  ASSERT_TRUE(jobsRunUntil([&] {
    const QStringList lines = bank.requestLines();
    return !lines.isEmpty() && lines.last().endsWith(QStringLiteral("HKEND"));
  })) << bank.requestLines().join('\n').toStdString();
  if (KvButton* ok = buttonTitled(alerts.first(), kvp::tr("_OK"))) ok->click();
  banked.online->hbciCommunicator()->cancelAllJobs();
  kvtest::closeBankedDatabase(*delegate, banked);
  kvtest::quitApplication(delegate);
}
