// Every "New …" that shows a name field is named by what the user types right after choosing it:
// a real click on the add button (and on the item of its menu), then the keys at once, with no
// turn of the event loop in between, sent to the window as the window system sends them.

#include <QtCore/QCoreApplication>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <memory>

#include "AppTestDatabase.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAnalysesFolderContentGuiCtrl.h"
#include "KvAnalysesSectionGuiCtrl.h"
#include "KvAppOrganizerEditBar.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDAnalysesList.h"
#include "KvCDBudget.h"
#include "KvCDCategory.h"
#include "KvCDChart.h"
#include "KvCDContact.h"
#include "KvCDReport.h"
#include "KvCDStock.h"
#include "KvCAccountsManager.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvDateTextView.h"
#include "KvNameTypeAhead.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include <QtTest/QTest>
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCategoriesSectionGuiCtrl.h"
#include "KvCategoryDataSource.h"
#include "KvChartContentGuiCtrl.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvFunctionBarButton.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerEditBar.h"
#include "KvOsxAppDelegate.h"
#include "KvReportContentGuiCtrl.h"
#include "Localization.h"
#include "TestEnvironment.h"

namespace {

const QString kPassword = QStringLiteral("New names 2026!");

enum class Section { Finances, Categories, Analyses, Contacts };

struct NewElementCase {
  const char* label;
  Section section;
  const char* menuItemKey;  // the add button's menu item; null where the button makes it at once
  const char* typed;
};

const NewElementCase kCases[] = {
    {"new account", Section::Finances, "_CREATE_NEW_ACCOUNT", "Girokonto"},
    {"new account folder", Section::Finances, "_CREATE_NEW_ACCOUNT_FOLDER", "Reisen"},
    {"new stock", Section::Finances, "_CREATE_NEW_STOCK", "Siemens"},
    {"new budget", Section::Finances, "_CREATE_NEW_BUDGET", "Urlaub"},
    {"new category", Section::Categories, nullptr, "Garten"},
    {"new report", Section::Analyses, "_ANALYSES_NEW_REPORT", "Monat"},
    {"new chart", Section::Analyses, "_ANALYSES_NEW_CHART", "Verlauf"},
    {"new analyses folder", Section::Analyses, "_ANALYSES_NEW_FOLDER", "Jahr"},
    {"new contact", Section::Contacts, nullptr, "Meier"},
};

class AppNewElementNameTest : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    delegate = kvtest::launchApplication();
    KvCDatabaseManager* databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    QUrl url;
    db = kvtest::openNewProtectedDatabase(databases, QStringLiteral("Names"), kPassword, url);
    ASSERT_TRUE(db);
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(gui);
    gui->openAccountGui(nullptr);
    window = gui->mainWindow();
    ASSERT_TRUE(window);
    window->show();
    // The opening closed the databases window, and it stays closed: the database's window is in
    // front, as the user has it.
    activate();
  }
  void activate() { ASSERT_TRUE(kvtest::activateAndWait(window)); }
  void TearDown() override {
    closePopups();
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }

  static void closePopups() {
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
      QApplication::activePopupWidget()->close();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  void open(Section section) {
    switch (section) {
      case Section::Finances:
        gui->openAccountGui(nullptr);
        break;
      case Section::Categories:
        gui->openCategoriesGui(nullptr);
        break;
      case Section::Analyses:
        gui->openAnalysesGui(nullptr);
        break;
      case Section::Contacts:
        gui->openContactsGui(nullptr);
        break;
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  KvAccountsSectionGuiCtrl* section() const {
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
  }
  KvFunctionBarButton* addButton() const {
    KvSectionGuiControllerProtocol* section = gui->currentSectionGuiController();
    if (auto* finances = dynamic_cast<KvAccountsSectionGuiCtrl*>(section)) {
      auto* bar = dynamic_cast<KvAppOrganizerEditBar*>(finances->editBar());
      return bar && bar->bar() ? bar->bar()->addButton() : nullptr;
    }
    if (auto* categories = dynamic_cast<KvCategoriesSectionGuiCtrl*>(section))
      return categories->categoryDatasource()
                 ? categories->categoryDatasource()->addCategoryButton()
                 : nullptr;
    if (auto* analyses = dynamic_cast<KvAnalysesSectionGuiCtrl*>(section))
      return analyses->addButton();
    if (auto* contacts = dynamic_cast<KvContactsSectionGuiCtrl*>(section))
      return contacts->addButton();
    return nullptr;
  }

  // The name of the element the section shows as chosen; null when none is.
  QString nameOfChosenElement() const {
    KvSectionGuiControllerProtocol* section = gui->currentSectionGuiController();
    if (auto* finances = dynamic_cast<KvAccountsSectionGuiCtrl*>(section)) {
      const QList<kvp::ManagedObject*> chosen = finances->selectedElements();
      kvp::ManagedObject* element = chosen.size() == 1 ? chosen.first() : nullptr;
      if (auto* account = dynamic_cast<KvCDAccount*>(element)) return account->title();
      if (auto* folder = dynamic_cast<KvCDAccountList*>(element)) return folder->title();
      if (auto* stock = dynamic_cast<KvCDStock*>(element)) return stock->name();
      if (auto* budget = dynamic_cast<KvCDBudget*>(element)) return budget->name();
      return QString();
    }
    if (auto* categories = dynamic_cast<KvCategoriesSectionGuiCtrl*>(section)) {
      const QList<KvCDCategory*> chosen = categories->categoryDatasource()->selectedCategories();
      return chosen.size() == 1 ? chosen.first()->name() : QString();
    }
    if (auto* analyses = dynamic_cast<KvAnalysesSectionGuiCtrl*>(section)) {
      KvAnalysesContentPaneProtocol* pane = analyses->currentContentGuiCtrl();
      if (auto* chart = dynamic_cast<KvChartContentGuiCtrl*>(pane))
        return chart->chart() ? chart->chart()->name() : QString();
      if (auto* report = dynamic_cast<KvReportContentGuiCtrl*>(pane))
        return report->report() ? report->report()->name() : QString();
      if (auto* folder = dynamic_cast<KvAnalysesFolderContentGuiCtrl*>(pane))
        return folder->list() ? folder->list()->name() : QString();
      return QString();
    }
    if (auto* contacts = dynamic_cast<KvContactsSectionGuiCtrl*>(section)) {
      const QList<KvContactElement> chosen = contacts->currentSelectedContacts();
      return chosen.size() == 1 && chosen.first().contact ? chosen.first().contact->full_name()
                                                          : QString();
    }
    return QString();
  }

  // A real click on the add button, and on the item of its menu where it has one. `settled`: the
  // window system's news of the menu's showing are in before the click.
  void chooseNew(const NewElementCase& c, bool settled = false) {
    KvFunctionBarButton* add = addButton();
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, add->rect().center());
    if (!c.menuItemKey) return;
    ASSERT_TRUE(
        kvtest::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    if (settled)
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == kvp::tr(c.menuItemKey)) item = action;
    ASSERT_TRUE(item);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  }

  // An account with one entry, whose date the user edits before choosing "New …".
  void addAccountWithEntry() {
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    transactions = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(transactions);
    giro = accounts->addNewAccountToAccountList(nullptr);
    accounts->changeTitleForAccount(QStringLiteral("Giro"), giro);
    rent = transactions->addNewTransactionWithDateAmountToAccount(
        kMarch1, kvp::Decimal::fromString(u"-700"), giro);
    ASSERT_TRUE(rent);
  }

  // The entry's date in the inspector, "12/1" typed into it and its edit still running.
  // `settled`: the date's picker has shown beside the field before the user types, as on the
  // screen, where the window keeps the keys.
  void editEntrysDate(bool settled = false) {
    // The account settings a new account opened are closed again: its entries show.
    if (section() && section()->elementSettingsShown()) section()->openCloseAccSettings(nullptr);
    KvTransactionListPaneCtrl* pane = nullptr;
    ASSERT_TRUE(kvtest::waitUntil([&] {
      gui->showEntryInTransactionGui(rent);
      auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
      pane = section ? dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl())
                     : nullptr;
      return pane && pane->transactionListGuiCtrl();
    }));
    KvEntryInspectorGuiCtrl* inspector = pane->transactionListGuiCtrl()->inspector();
    ASSERT_TRUE(inspector);
    date = inspector->dateField()->dateField();
    ASSERT_TRUE(date);
    date->window()->activateWindow();
    QApplication::setActiveWindow(date->window());
    ASSERT_TRUE(date->becomeFirstResponder());
    if (settled) {
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      ASSERT_TRUE(kvtest::activateAndWait(date->window()));
      ASSERT_TRUE(date->isEditing());
    }
    date->currentEditor()->selectAll();
    QTest::keyClicks(date->currentEditor(), QStringLiteral("12/1"));
    ASSERT_TRUE(date->isEditing());
  }

  // The date typed was taken when "New …" ended its edit, and nothing typed after reached it.
  void expectDateTakenAlone() {
    EXPECT_TRUE(!date || !date->isEditing());
    EXPECT_EQ(rent->date().date().month(), 12) << "the date typed was not taken";
    EXPECT_EQ(rent->date().date().day(), 1) << "the date typed was not taken";
    transactions->changeDateToForTransactions(kMarch1, {rent});
  }

  static inline const QDateTime kMarch1{QDate(2026, 3, 1), QTime(12, 0), Qt::UTC};

  KvCTransactionsManager* transactions = nullptr;
  KvCDAccount* giro = nullptr;
  KvCDEntry* rent = nullptr;
  QPointer<KvTextField> date;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCOpenDatabaseManager* db = nullptr;
  KvOpenDatabaseGuiCtrl* gui = nullptr;
  QWidget* window = nullptr;
};

// The keys pressed and let go one after the other before the application gets to its event loop
// again, as they wait in its queue while it works on the click: to `window` as the window system
// sends them to the window that has the keyboard, and an open popover takes them from there.
// (QTest's key clicks on a window run the event loop after each key.)
void typeAtOnce(QWindow& window, const QString& text) {
  const auto click = [&window](int key, const QString& typed) {
    qt_handleKeyEvent(&window, QEvent::KeyPress, key, Qt::NoModifier, typed);
    qt_handleKeyEvent(&window, QEvent::KeyRelease, key, Qt::NoModifier, typed);
  };
  for (const QChar letter : text) click(QTest::asciiToKey(letter.toLatin1()), QString(letter));
  click(Qt::Key_Return, QStringLiteral("\r"));
}

}  // namespace

TEST_F(AppNewElementNameTest, TheNameTypedRightAfterChoosingNewNamesTheElement) {
  for (const NewElementCase& c : kCases) {
    SCOPED_TRACE(c.label);
    closePopups();
    activate();
    open(c.section);
    ASSERT_TRUE(kvtest::waitUntil([&] { return addButton() && addButton()->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(chooseNew(c));
    ASSERT_TRUE(window->windowHandle());
    typeAtOnce(*window->windowHandle(), QString::fromLatin1(c.typed));
    const QString expected = QString::fromLatin1(c.typed);
    EXPECT_TRUE(kvtest::waitUntil([&] { return nameOfChosenElement() == expected; }))
        << "named \"" << nameOfChosenElement().toStdString() << "\"";
  }
}

// An entry's date being edited in the inspector ("12/1" typed) when "New …" is chosen: the edit
// ends first, its date taken, and the keys typed at once name the new element; the edit's end
// does not choose the entry's account again over the new element.
TEST_F(AppNewElementNameTest, ANameTypedWhileAnEntrysDateIsEditedNamesTheNewElement) {
  ASSERT_NO_FATAL_FAILURE(addAccountWithEntry());
  for (const NewElementCase& c : kCases) {
    SCOPED_TRACE(c.label);
    closePopups();
    open(Section::Finances);
    activate();
    ASSERT_NO_FATAL_FAILURE(editEntrysDate());
    if (c.section != Section::Finances) open(c.section);
    ASSERT_TRUE(kvtest::waitUntil([&] { return addButton() && addButton()->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(chooseNew(c));
    ASSERT_TRUE(window->windowHandle());
    typeAtOnce(*window->windowHandle(), QString::fromLatin1(c.typed));
    const QString expected = QString::fromLatin1(c.typed);
    EXPECT_TRUE(kvtest::waitUntil([&] { return nameOfChosenElement() == expected; }))
        << "named \"" << nameOfChosenElement().toStdString() << "\"";
    expectDateTakenAlone();
  }
}

// On a slow machine the name field is ready only a while after "New …": the keys typed in that
// while, after an entry's date was being edited, name the new element all the same, and none of
// them reaches the date, the sidebar or the entries meanwhile. Typed both ways the keys come: at
// once into the window's queue, and each delivered at once to whatever holds the focus.
TEST_F(AppNewElementNameTest, ANameTypedBeforeItsFieldIsReadyNamesTheNewElement) {
  ASSERT_NO_FATAL_FAILURE(addAccountWithEntry());
  KvNameTypeAhead::setEditDelayForTesting(std::chrono::milliseconds(300));
  struct Reset {
    ~Reset() { KvNameTypeAhead::setEditDelayForTesting(std::chrono::milliseconds(0)); }
  } reset;
  for (const bool queued : {true, false}) {
    for (const NewElementCase& c : kCases) {
      SCOPED_TRACE(std::string(c.label) + (queued ? ", queued keys" : ", keys to the focus"));
      closePopups();
      open(Section::Finances);
      activate();
      ASSERT_NO_FATAL_FAILURE(editEntrysDate(true));
      if (c.section != Section::Finances) open(c.section);
      ASSERT_TRUE(kvtest::waitUntil([&] { return addButton() && addButton()->isVisible(); }));
      ASSERT_NO_FATAL_FAILURE(chooseNew(c, true));
      const QString typed = QString::fromLatin1(c.typed);
      if (queued) {
        ASSERT_TRUE(window->windowHandle());
        typeAtOnce(*window->windowHandle(), typed);
      } else {
        // Each key goes at once to whatever has the focus now, as the window hands it on.
        QTest::keyClicks(nullptr, typed);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
      }
      EXPECT_TRUE(kvtest::waitUntil([&] { return nameOfChosenElement() == typed; }))
          << "named \"" << nameOfChosenElement().toStdString() << "\"";
      EXPECT_FALSE(KvNameTypeAhead::isHolding());
      expectDateTakenAlone();
      EXPECT_EQ(giro->title(), QStringLiteral("Giro"));
      EXPECT_EQ(rent->amount(), kvp::Decimal::fromString(u"-700"));
    }
  }
}
