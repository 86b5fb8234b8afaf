// The Tab order of every pane and popover with fields, end to end: the application's services,
// the real database window on a database opened with its password, each pane or popover opened
// as a user opens it. From its first field, real Tab key presses on the focus widget reach every
// field the row lists (or, without a list, every input in reading order: top to bottom, left to
// right), skip no visible enabled input and stay inside: a popover, a window or an inspector
// closes its loop back to the first field, a pane hands on to the window only after its last
// field. Shift+Tab walks the same way back.
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtGui/QFontMetricsF>
#include <QtGui/QScreen>
#include <QtWidgets/QColorDialog>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "BRPreferencePane.h"
#include "BRPreferenceWindowController.h"
#include "Decimal.h"
#include "KvAccountFolderSettings.h"
#include "KvAccountSettings.h"
#include "KvAccountSettingsMainView.h"
#include "KvAccountSettingsPaneCtrl.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAmountEditorView.h"
#include "KvAnalyserObjectAccountsGuiCtrl.h"
#include "KvAnalyserObjectCategoriesGuiCtrl.h"
#include "KvAnalyserObjectContactsGuiCtrl.h"
#include "KvAnalyserObjectTagsGuiCtrl.h"
#include "KvAppColorsPreferencePane.h"
#include "KvAppPreferences.h"
#include "KvAppServices.h"
#include "KvBudgetFolderSettingsGuiCtrl.h"
#include "KvBudgetGuiCtrl.h"
#include "KvBudgetSettingsGuiCtrl.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCBudgetManager.h"
#include "KvCCategoryManager.h"
#include "KvCContactManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDAnalyserListObject.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockList.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvCTransactionsManager.h"
#include "KvCategoriesSectionGuiCtrl.h"
#include "KvCategoryDataSource.h"
#include "KvCategoryEditView.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvColorChooserButton.h"
#include "KvContactEditCommentsAndTagsViewCtrl.h"
#include "KvContactEditNamesAndImageViewCtrl.h"
#include "KvContactEditPaneCtrl.h"
#include "KvContactEditPropertiesListsViewCtrl.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvDateTextView.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvFunctionBarButton.h"
#include "KvGeneralSettingsPaneCtrl.h"
#include "KvHBCISettingsPaneCtrl.h"
#include "KvHelper.h"
#include "KvImageViewEditable.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxParameterList.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxDBWindow.h"
#include "KvOsxStandardWindow.h"
#include "KvPopUpButton.h"
#include "KvPreferencePane.h"
#include "KvPreferencePaneInterface.h"
#include "KvSearchField.h"
#include "KvSegmentedControl.h"
#include "KvOsxSplitView.h"
#include "KvSettingsOrganizerDataSource.h"
#include "KvStockBuyListGuiCtrl.h"
#include "KvStockBuyPaneGuiCtrl.h"
#include "KvStockGuiCtrl.h"
#include "KvTextField.h"
#include "KvTextView.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvTransactionSearchBar.h"
#include "KvTransferPartnerChooser.h"
#include "KvLabel.h"
#include "KvTransactionListCtrl.h"
#include "KvOpenDatabaseMainView.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvAppOrganizer.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

const QString kPassword = QStringLiteral("Tabulator 2026!");

// What a row opens: the pane or popover, the fields a user expects Tab to reach in their order
// (empty: every input in reading order), whether Tab from the last field comes back to the first
// (a popover, a window of its own, an inspector) or hands on to the window, and whether opening
// put the focus on the first field already.
struct Opened {
  QPointer<QWidget> scope;
  std::vector<std::pair<std::string, QWidget*>> fields;
  bool loops = false;
  bool focusedOnOpen = false;
};

struct Row {
  const char* name;
  std::function<Opened()> open;
  std::function<void()> close;
};

std::string typeName(const QWidget* w) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : typeid(*w).name();
  std::free(name);  // NOLINT: the demangler's buffer
  return result;
}

bool holds(const QWidget* view, const QWidget* focus) {
  return view && focus && (view == focus || view->isAncestorOf(focus));
}

// The inputs a user can reach inside `scope`: shown, enabled, taking focus by Tab, and not a
// part of another such input (a field's own editor belongs to the field).
QList<QWidget*> inputsOf(QWidget* scope) {
  QList<QWidget*> all;
  for (QWidget* w : scope->findChildren<QWidget*>())
    if (w->window() == scope->window() && w->isVisible() && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->width() > 0 && w->height() > 0)
      all << w;
  QList<QWidget*> inputs;
  for (QWidget* w : all) {
    bool inner = false;
    for (QWidget* p = w->parentWidget(); p && p != scope && !inner; p = p->parentWidget())
      inner = all.contains(p);
    if (!inner) inputs << w;
  }
  return inputs;
}

// Top to bottom, left to right; controls whose middles lie within 8 points share a line.
void sortByReadingOrder(QList<QWidget*>& inputs) {
  const auto middle = [](const QWidget* w) {
    return w->mapToGlobal(QPointF(w->width() / 2.0, w->height() / 2.0));
  };
  std::stable_sort(inputs.begin(), inputs.end(), [&](const QWidget* a, const QWidget* b) {
    const QPointF ma = middle(a), mb = middle(b);
    if (std::abs(ma.y() - mb.y()) > 8) return ma.y() < mb.y();
    return ma.x() < mb.x();
  });
}

class AppTabOrderTest : public testing::Test {
 protected:
  void SetUp() override {
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    for (const KvAppPreferences::Entry& entry : KvAppPreferences::table())
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(entry.key);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
    KvAppServices::installServices();
    delegate = std::make_unique<KvOsxAppDelegate>();
    delegate->applicationDidFinishLaunching();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    url = kvtest::createProtectedDatabase(databases, QStringLiteral("Tab order"), kPassword);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
    db = databases->openDatabaseManagerForURL(url);
    ASSERT_TRUE(db);
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(gui);
    seed();
  }
  void TearDown() override {
    if (delegate) {
      for (const QUrl& open : databases->openDatabaseURLs())
        if (KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(open))
          database->waitForCryptAndSyncThread();
      delegate->terminate();
    }
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    for (const KvAppPreferences::Entry& entry : KvAppPreferences::table())
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(entry.key);
  }

  // A folder with an account and one entry, a stock in a depot with a buy, a contact.
  void seed() {
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    folder = accounts->addNewAccountListToAccountList(nullptr);
    accounts->changeTitleForAccountList(QStringLiteral("Household"), folder);
    accounts->changeIsOpenForAccountList(true, folder);
    account = accounts->addNewAccountToAccountList(folder);
    accounts->changeTitleForAccount(QStringLiteral("Joint"), account);
    accounts->changeIBANForAccount(QStringLiteral("DE02120300000000202051"), account);
    auto* transactions = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(transactions);
    entry = transactions->addNewTransactionWithDateAmountToAccount(
        KvHelper::actual_Kv_date().addDays(-2), kvp::Decimal::fromString(u"-12.50"), account);
    ASSERT_TRUE(entry);
    auto* categories = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    ASSERT_TRUE(categories);
    const QList<KvCDCategory*> all = categories->allCategories().value_or(QList<KvCDCategory*>());
    ASSERT_FALSE(all.isEmpty());
    category = all.first();
    auto* stocks = dynamic_cast<KvCStockManager*>(db->stockManager());
    ASSERT_TRUE(stocks);
    depot = stocks->addNewStockListToStockList(nullptr);
    stock = stocks->addNewStockToStockList(depot);
    stocks->changeStockNameForStock(QStringLiteral("Northwind Energy"), stock);
    stocks->changeStockCurrencyForStock(QStringLiteral("EUR"), stock);
    stocks->changeDataSourceForStock(0, stock);
    KvCDStockBuy* buy = stocks->addNewStockBuyToStock(stock);
    stocks->changeStockBuyDateForStockBuy(KvHelper::actual_Kv_date().addDays(-30), buy);
    stocks->changeStockBuyQuantityForStockBuy(10, buy);
    stocks->changeStockBuyPriceForStockBuy(kvp::Decimal::fromString(u"40"), buy);
    auto* contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
    ASSERT_TRUE(contacts);
    contact = contacts->addNewContact();
    ASSERT_TRUE(contact);
    // Rows the contact's lists make after the rest of the editor.
    ASSERT_TRUE(contacts->addEmailTypeForContact(QStringLiteral("erika@example.org"),
                                                 KvOsxParameterList::workLabel(), contact));
    ASSERT_TRUE(contacts->addPhoneNumberTypeForContact(QStringLiteral("+49 30 1234567"),
                                                       KvOsxParameterList::homeLabel(), contact));
    auto* budgets = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
    ASSERT_TRUE(budgets);
    for (KvCDAnalyserListObject* object : budgets->mainBudgetList()->list_objects())
      if (auto* b = dynamic_cast<KvCDBudget*>(object); b && !budget) budget = b;
    if (!budget) budget = budgets->addNewBudgetToBudgetList(budgets->mainBudgetList());
    ASSERT_TRUE(budget);
    budgetFolder = budgets->addNewBudgetListToBudgetList(budgets->mainBudgetList());
    ASSERT_TRUE(budgetFolder);
  }

  // The database window, shown and active.
  QWidget* showWindow() {
    QWidget* window = gui->mainWindow();
    if (!window) return nullptr;
    window->show();
    activate(window);
    return window;
  }
  // A window that did not become active shows as a focus on nothing in the walk.
  static void activate(QWidget* window) { kvtest::activateAndWait(window); }
  KvAccountsSectionGuiCtrl* finances() {
    gui->openAccountGui(nullptr);
    showWindow();
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
  }
  // The account's settings at `segment` (0 general, 1 data, 2 online).
  KvAccountSettings* accountSettings(int segment) {
    KvAccountsSectionGuiCtrl* section = finances();
    if (!section) return nullptr;
    section->selectElement(account);
    QCoreApplication::processEvents();
    if (!section->elementSettingsShown()) section->openCloseAccSettings(nullptr);
    auto* settings = dynamic_cast<KvAccountSettings*>(section->currentContentCtrl());
    if (!settings || !settings->mainView()) return nullptr;
    QTest::mouseClick(settings->mainView()->settingsSectionControl()->buttonAtIndex(segment),
                      Qt::LeftButton);
    QCoreApplication::processEvents();
    return settings;
  }
  void closeAccountSettings() {
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    if (section && section->elementSettingsShown()) section->openCloseAccSettings(nullptr);
    QCoreApplication::processEvents();
  }
  KvTransactionListGuiCtrl* transactionList() {
    gui->showEntryInTransactionGui(entry);
    showWindow();
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    auto* pane =
        section ? dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl()) : nullptr;
    return pane ? pane->transactionListGuiCtrl() : nullptr;
  }
  KvBudgetGuiCtrl* budgetPane() {
    KvAccountsSectionGuiCtrl* section = finances();
    if (!section) return nullptr;
    section->selectElement(budget);
    QCoreApplication::processEvents();
    return dynamic_cast<KvBudgetGuiCtrl*>(section->currentContentCtrl());
  }
  // A filter or settings popover of the budget, opened by its button.
  template <class Ctrl>
  Opened budgetPopover(void (KvBudgetGuiCtrl::*show)(QObject*),
                       KvFunctionBarButton* (KvBudgetGuiCtrl::*button)() const,
                       Ctrl* (KvBudgetGuiCtrl::*ctrl)() const) {
    KvBudgetGuiCtrl* pane = budgetPane();
    if (!pane) return {};
    (pane->*show)((pane->*button)());
    QCoreApplication::processEvents();
    Ctrl* popover = (pane->*ctrl)();
    if (!popover || !popover->isShowing() || !popover->contentView()) return {};
    activate(popover->contentView()->window());
    return {popover->contentView(), {}, true};
  }
  template <class Ctrl>
  void closeBudgetPopover(Ctrl* (KvBudgetGuiCtrl::*ctrl)() const) {
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    auto* pane = section ? dynamic_cast<KvBudgetGuiCtrl*>(section->currentContentCtrl()) : nullptr;
    if (pane && (pane->*ctrl)()) (pane->*ctrl)()->closeSettings();
    QCoreApplication::processEvents();
  }
  KvSettingsOrganizerDataSource* databaseSettings() {
    auto* section = dynamic_cast<KvDBSettingsSectionGuiCtrl*>(gui->loadDatabaseSettingsGui());
    showWindow();
    return section ? dynamic_cast<KvSettingsOrganizerDataSource*>(section->datasource()) : nullptr;
  }
  Opened databaseSettingsPane(int row) {
    KvSettingsOrganizerDataSource* rows = databaseSettings();
    if (!rows) return {};
    rows->selectRow(row);
    QCoreApplication::processEvents();
    KvPreferencePaneInterface* pane = rows->currentPane();
    return {pane ? pane->contentView() : nullptr, {}, false};
  }
  Opened preferencePane(int index) {
    delegate->openPreferences();
    BRPreferenceWindowController* preferences = delegate->preferenceWindowController();
    if (!preferences || !preferences->window()) return {};
    const QStringList panes = preferences->toolbarAllowedItemIdentifiers();
    if (index >= panes.size()) return {};
    preferences->toolbarItemWithIdentifier(panes.at(index))->trigger();
    QCoreApplication::processEvents();
    activate(preferences->window());
    BRPreferencePane* pane = preferences->currentPane();
    return {pane ? pane->contentView() : nullptr, {}, true};
  }
  void closePreferences() {
    if (BRPreferenceWindowController* preferences = delegate->preferenceWindowController())
      if (preferences->window()) preferences->window()->close();
    QCoreApplication::processEvents();
  }

  std::vector<Row> rows();

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  KvCOpenDatabaseManager* db = nullptr;
  KvOpenDatabaseGuiCtrl* gui = nullptr;
  QUrl url;
  KvCAccountsManager* accounts = nullptr;
  KvCDAccountList* folder = nullptr;
  KvCDAccount* account = nullptr;
  KvCDEntry* entry = nullptr;
  KvCDCategory* category = nullptr;
  KvCDStockList* depot = nullptr;
  KvCDStock* stock = nullptr;
  KvCDContact* contact = nullptr;
  KvCDBudget* budget = nullptr;
  KvCDBudgetList* budgetFolder = nullptr;
};

std::vector<Row> AppTabOrderTest::rows() {
  const auto none = [] {};
  return {
      {"account settings: general",
       [this]() -> Opened {
         KvAccountSettings* settings = accountSettings(0);
         auto* pane =
             settings ? dynamic_cast<KvGeneralSettingsPaneCtrl*>(settings->currentPane()) : nullptr;
         if (!pane) return {};
         return {pane->scrollView(),
                 {{"picture", pane->imageView()},
                  {"name", pane->accountNameField()},
                  {"colour", pane->colorChooser()},
                  {"colour marked", pane->colorMarkedCheckbox()},
                  {"start balance", pane->startBalanceField()},
                  {"currency", pane->currencyPopUp()},
                  {"widget", pane->showInNotificationCenterCheckbox()},
                  {"widget balance", pane->showAccountBalanceCheckbox()},
                  {"include in funds", pane->includeInFundsCheckbox()},
                  {"old account", pane->oldAccountCheckbox()},
                  {"comment", pane->commentField()},
                  {"reset warnings", pane->resetAllWarningsButton()}}};
       },
       [this] { closeAccountSettings(); }},
      {"account settings: data",
       [this]() -> Opened {
         KvAccountSettings* settings = accountSettings(1);
         auto* pane =
             settings ? dynamic_cast<KvAccountSettingsPaneCtrl*>(settings->currentPane()) : nullptr;
         if (!pane) return {};
         return {pane->scrollView(),
                 {{"holder", pane->accountHolderTextField()},
                  {"code banque", pane->codeBanqueTextField()},
                  {"code guichet", pane->codeGuichetTextField()},
                  {"account number", pane->accountIDTextField()},
                  {"bank code", pane->bankIDTextField()},
                  {"IBAN", pane->ibanTextField()},
                  {"IBAN warning", pane->ibanWarningSign()},
                  {"BIC", pane->bicTextField()},
                  {"BIC warning", pane->bicWarningSign()},
                  {"bank name", pane->bankNameTextField()},
                  {"homepage", pane->homepageTextField()},
                  {"city", pane->cityTextField()},
                  {"country", pane->countryPopUp()},
                  {"print", pane->printButton()},
                  {"copy", pane->copyButton()}}};
       },
       [this] { closeAccountSettings(); }},
      {"account settings: online",
       [this]() -> Opened {
         KvAccountSettings* settings = accountSettings(2);
         auto* pane =
             settings ? dynamic_cast<KvHBCISettingsPaneCtrl*>(settings->currentPane()) : nullptr;
         if (!pane) return {};
         return {pane->scrollView(),
                 {{"provider", pane->providerPopUp()},
                  {"online balance", pane->showOnlineBalanceCheckbox()},
                  {"import settings", pane->importSettingsButton()}}};
       },
       [this] { closeAccountSettings(); }},
      {"folder settings",
       [this]() -> Opened {
         KvAccountsSectionGuiCtrl* section = finances();
         if (!section) return {};
         section->selectElement(folder);
         QCoreApplication::processEvents();
         if (!section->elementSettingsShown()) section->openCloseAccSettings(nullptr);
         auto* settings = dynamic_cast<KvAccountFolderSettings*>(section->currentContentCtrl());
         if (!settings) return {};
         return {settings->contentView(),
                 {{"name", settings->accountListNameField()},
                  {"include in funds", settings->includeInFundsCheckbox()},
                  {"currency", settings->currencyPopUp()},
                  {"colour", settings->colorChooser()},
                  {"colour marked", settings->colorMarkedCheckbox()}}};
       },
       [this] { closeAccountSettings(); }},
      {"category editor",
       [this]() -> Opened {
         gui->openCategoriesGui(nullptr);
         showWindow();
         auto* section =
             dynamic_cast<KvCategoriesSectionGuiCtrl*>(gui->currentSectionGuiController());
         if (!section) return {};
         KvCategoryDataSource* source = section->categoryDatasource();
         source->selectCategory(category);
         QCoreApplication::processEvents();
         KvCategoryEditView* edit = source->categoryEditView();
         if (!edit) return {};
         // Column by column as drawn: wide, the symbol stands left of the name and key words;
         // narrow, symbol and colour stand side by side below them.
         if (edit->imageButton()->x() < edit->titleTextField()->x())
           return {edit,
                   {{"symbol", edit->imageButton()},
                    {"name", edit->titleTextField()},
                    {"key words", edit->keywordsTextView()},
                    {"colour", edit->colorButton()}}};
         return {edit,
                 {{"name", edit->titleTextField()},
                  {"key words", edit->keywordsTextView()},
                  {"symbol", edit->imageButton()},
                  {"colour", edit->colorButton()}}};
       },
       none},
      {"inspector of an entry",
       // The amount leads to the title as the active box beside it does; the box is clicked.
       [this]() -> Opened {
         KvTransactionListGuiCtrl* list = transactionList();
         KvEntryInspectorGuiCtrl* inspector = list ? list->inspector() : nullptr;
         if (!inspector) return {};
         return {inspector,
                 {{"date", inspector->dateField()},
                  {"amount", inspector->amountField()},
                  {"title", inspector->titleField()},
                  {"partner", inspector->transferPartnerChooser()},
                  {"category", inspector->categoryPopUp()},
                  {"reconciled", inspector->reconcilePopUp()},
                  {"comment", inspector->commentTextView()},
                  {"tags", inspector->tagsTextView()},
                  {"check number", inspector->checkNumberTextView()},
                  {"media", inspector->showMediaButton()},
                  {"recurring", inspector->showLocallRecurringTransactionSettingsButton()}},
                 true};
       },
       none},
      {"search field of the transaction list",
       [this]() -> Opened {
         KvTransactionListGuiCtrl* list = transactionList();
         auto* section =
             dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
         if (!list || !section) return {};
         section->searchAction(nullptr);
         QCoreApplication::processEvents();
         return {list->searchBar(), {{"search", list->searchBar()->searchField()}}, false, true};
       },
       [this] {
         auto* section =
             dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
         if (section) section->searchAction(nullptr);
       }},
      {"stock buy inspector",
       [this]() -> Opened {
         KvAccountsSectionGuiCtrl* section = finances();
         if (!section) return {};
         section->selectElement(stock);
         QCoreApplication::processEvents();
         auto* pane = dynamic_cast<KvStockGuiCtrl*>(section->currentContentCtrl());
         if (!pane) return {};
         QTest::mouseClick(pane->segmentedControl()->buttonAtIndex(1), Qt::LeftButton);
         auto* list = dynamic_cast<KvStockBuyListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
         if (!list) return {};
         QTest::mouseClick(list->addStockItemButton(), Qt::LeftButton);
         KvStockBuyInspectorGuiCtrl* inspector = list->buyInspector();
         if (!inspector) return {};
         return {inspector,
                 {{"date", inspector->dateTextView()},
                  {"buy or sale", inspector->buySellSwitch()},
                  {"shares", inspector->quantityTextField()},
                  {"price", inspector->priceAmountEditor()}},
                 true};
       },
       none},
      {"budget settings popover",
       [this] {
         return budgetPopover(&KvBudgetGuiCtrl::showBudgetSettings,
                              &KvBudgetGuiCtrl::budgetSettingsBtn,
                              &KvBudgetGuiCtrl::budgetSettingsCtrl);
       },
       [this] { closeBudgetPopover(&KvBudgetGuiCtrl::budgetSettingsCtrl); }},
      {"budget folder settings popover",
       [this]() -> Opened {
         KvAccountsSectionGuiCtrl* section = finances();
         if (!section) return {};
         section->selectElement(budgetFolder);
         QCoreApplication::processEvents();
         auto* pane = dynamic_cast<KvBudgetGuiCtrl*>(section->currentContentCtrl());
         if (!pane) return {};
         pane->showBudgetSettings(pane->budgetSettingsBtn());
         QCoreApplication::processEvents();
         KvBudgetFolderSettingsGuiCtrl* popover = pane->budgetFolderSettingsCtrl();
         if (!popover || !popover->isShowing() || !popover->contentView()) return {};
         activate(popover->contentView()->window());
         return {popover->contentView(), {}, true};
       },
       [this] {
         auto* section =
             dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
         auto* pane =
             section ? dynamic_cast<KvBudgetGuiCtrl*>(section->currentContentCtrl()) : nullptr;
         if (pane && pane->budgetFolderSettingsCtrl())
           pane->budgetFolderSettingsCtrl()->closeSettings();
         QCoreApplication::processEvents();
       }},
      {"budget accounts filter popover",
       [this] {
         return budgetPopover(&KvBudgetGuiCtrl::showBudgetAccountSettings,
                              &KvBudgetGuiCtrl::accountSettingsBtn,
                              &KvBudgetGuiCtrl::accountSettingsCtrl);
       },
       [this] { closeBudgetPopover(&KvBudgetGuiCtrl::accountSettingsCtrl); }},
      {"budget categories filter popover",
       [this] {
         return budgetPopover(&KvBudgetGuiCtrl::showBudgetCategoriesSettings,
                              &KvBudgetGuiCtrl::categoriesSettingsBtn,
                              &KvBudgetGuiCtrl::categoriesSettingsCtrl);
       },
       [this] { closeBudgetPopover(&KvBudgetGuiCtrl::categoriesSettingsCtrl); }},
      {"budget contacts filter popover",
       [this] {
         return budgetPopover(&KvBudgetGuiCtrl::showBudgetContactSettings,
                              &KvBudgetGuiCtrl::contactSettingsBtn,
                              &KvBudgetGuiCtrl::contactSettingsCtrl);
       },
       [this] { closeBudgetPopover(&KvBudgetGuiCtrl::contactSettingsCtrl); }},
      {"budget tags filter popover",
       [this] {
         return budgetPopover(&KvBudgetGuiCtrl::showBudgetTagsSettings,
                              &KvBudgetGuiCtrl::tagsSettingsBtn,
                              &KvBudgetGuiCtrl::tagsSettingsCtrl);
       },
       [this] { closeBudgetPopover(&KvBudgetGuiCtrl::tagsSettingsCtrl); }},
      {"contact editor",
       [this]() -> Opened {
         gui->showContactInContactGui(contact);
         showWindow();
         auto* section =
             dynamic_cast<KvContactsSectionGuiCtrl*>(gui->currentSectionGuiController());
         auto* pane = section
                          ? dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl())
                          : nullptr;
         if (!pane) return {};
         pane->setToEditableModeAndSelectFirstTextField();
         QCoreApplication::processEvents();
         KvContactEditNamesAndImageViewCtrl* names = pane->namesAndImagesView();
         KvContactEditPropertiesListsViewCtrl* lists = pane->propertyListsView();
         KvContactEditCommentsAndTagsViewCtrl* comments = pane->commentsAndTagsView();
         if (!names || !lists || !comments) return {};
         // As the parts show: the names, the lists left to right and top to bottom (each its
         // rows, then its new-entry row), then colour, note and keywords.
         Opened opened{pane->contentView(),
                       {{"prefix", names->prefixField()},
                        {"suffix", names->suffixField()},
                        {"first name", names->nameField()},
                        {"last name", names->lastnameField()},
                        {"company name", names->companyNameField()},
                        {"nickname", names->nicknameField()},
                        {"company", names->companyCheckBox()}}};
         const std::pair<const char*, KvOsxParameterList*> parts[] = {
             {"bank accounts", lists->accountRelationshipsList()},
             {"addresses", lists->addressList()},
             {"other names", lists->otherNamesList()},
             {"e-mails", lists->emailList()},
             {"phones", lists->phoneList()}};
         for (const auto& [part, list] : parts) {
           const std::string title = part;
           for (qsizetype row = 0; row < list->values().size(); ++row) {
             const std::string at = title + " " + std::to_string(row + 1) + ": ";
             opened.fields.emplace_back(at + "delete", list->usedDeleteButtons().value(row));
             opened.fields.emplace_back(at + "label", list->usedPopUpButtons().value(row));
             opened.fields.emplace_back(at + "value", list->usedDataGuiObjects().value(row));
           }
           opened.fields.emplace_back(title + " new: label", list->newEntryLabelPopUp());
           if (list->newEntryTextField())
             opened.fields.emplace_back(title + " new: value", list->newEntryTextField());
           else
             opened.fields.emplace_back(title + " new: add", list->newEntryButton());
         }
         opened.fields.emplace_back("colour", comments->colorButton());
         opened.fields.emplace_back("note", comments->commentsTextView());
         opened.fields.emplace_back("key words", comments->tagsTextView());
         return opened;
       },
       none},
      {"database settings: general", [this] { return databaseSettingsPane(0); }, none},
      {"database settings: logs", [this] { return databaseSettingsPane(1); }, none},
      {"database settings: passwords", [this] { return databaseSettingsPane(2); }, none},
      {"database settings: WLAN synchronisation", [this] { return databaseSettingsPane(3); }, none},
      {"database settings: online providers", [this] { return databaseSettingsPane(5); }, none},
      {"preferences: general", [this] { return preferencePane(0); },
       [this] { closePreferences(); }},
      {"preferences: display", [this] { return preferencePane(1); },
       [this] { closePreferences(); }},
      {"preferences: colours",
       [this] {
         // Section by section: the numbers' colours, then the others'.
         Opened opened = preferencePane(2);
         BRPreferenceWindowController* preferences = delegate->preferenceWindowController();
         auto* pane = dynamic_cast<KvAppColorsPreferencePane*>(preferences->currentPane());
         if (!pane) return Opened{};
         using C = KvAppColorsPreferencePane::Colour;
         opened.fields = {{"positive", pane->colorButton(C::Positive)},
                          {"negative", pane->colorButton(C::Negative)},
                          {"neutral", pane->colorButton(C::Neutral)},
                          {"split", pane->colorButton(C::Split)},
                          {"warning", pane->colorButton(C::Warning)},
                          {"reset", pane->resetToDefaultsButton()}};
         return opened;
       },
       [this] { closePreferences(); }},
      {"preferences: stocks", [this] { return preferencePane(3); }, [this] { closePreferences(); }},
  };
}

// Walks from `start` with Tab (or Shift+Tab) and names each input reached until the focus
// leaves the scope or comes back to `start`.
struct Walk {
  std::vector<std::string> reached;
  std::string leftTo;  // empty while the focus stayed inside
  bool closed = false;
};

Walk walk(QWidget* scope, const QList<QWidget*>& inputs, QWidget* start, bool back,
          const std::function<std::string(QWidget*)>& name) {
  Walk result;
  const auto inputHolding = [&](QWidget* focus) -> QWidget* {
    for (QWidget* input : inputs)
      if (holds(input, focus)) return input;
    return nullptr;
  };
  result.reached.push_back(name(start));
  // Inputs hold parts that take focus as well (a list's row check boxes): Tab may pass them all.
  qsizetype stops = 2;
  for (QWidget* w : scope->findChildren<QWidget*>())
    if (w->focusPolicy() & Qt::TabFocus) ++stops;
  for (qsizetype step = 0; step < stops; ++step) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) break;
    QTest::keyClick(focus, back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::processEvents();
    // A window that refuses focus (a field's date picker) is never activated by a window
    // manager; the offscreen platform activates every window it shows.
    if (QWidget* active = QApplication::activeWindow();
        active && active != scope->window() &&
        active->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
      kvtest::activateAndWait(scope->window());
    }
    focus = QApplication::focusWidget();
    if (!holds(scope, focus)) {
      QWidget* active = QApplication::activeWindow();
      result.leftTo = focus    ? typeName(focus)
                      : active ? "nothing in the active " + typeName(active)
                               : "nothing, no window active";
      break;
    }
    QWidget* input = inputHolding(focus);
    if (input == start ||
        (input && result.reached.size() > 1 && name(input) == result.reached.front())) {
      result.closed = true;
      break;
    }
    const std::string reached = input ? name(input) : "inside, on " + typeName(focus);
    if (result.reached.back() != reached) result.reached.push_back(reached);
  }
  return result;
}

}  // namespace

TEST_F(AppTabOrderTest, TabReachesEveryFieldOfEveryPaneAndPopoverInOrder) {
  // Each row on its own: a row that fails to open or to focus stops that row alone.
  const auto check = [&](const Row& row) {
    const Opened opened = row.open();
    ASSERT_TRUE(opened.scope) << row.name << " did not open";
    QWidget* scope = opened.scope;
    activate(scope->window());
    QList<QWidget*> inputs = inputsOf(scope);
    // The row's fields stand for the inputs they hold; an input of none is unlisted.
    std::vector<std::pair<std::string, QWidget*>> fields;
    if (opened.fields.empty()) {
      sortByReadingOrder(inputs);
      for (qsizetype i = 0; i < inputs.size(); ++i)
        fields.emplace_back(std::to_string(i + 1) + ". " + typeName(inputs[i]), inputs[i]);
    } else {
      for (const auto& [name, field] : opened.fields)
        if (field && field->isVisible()) fields.emplace_back(name, field);
    }
    const auto name = [&](QWidget* input) -> std::string {
      for (const auto& [fieldName, field] : fields)
        if (holds(field, input) || holds(input, field)) return fieldName;
      return "unlisted " + typeName(input);
    };
    ASSERT_FALSE(fields.empty()) << row.name << " shows no field";
    std::vector<std::string> expected;
    for (const auto& field : fields) expected.push_back(field.first);
    for (const bool back : {false, true}) {
      SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
      QWidget* first = back ? fields.back().second : fields.front().second;
      if (!(opened.focusedOnOpen && !back)) first->setFocus(Qt::MouseFocusReason);
      ASSERT_TRUE(kvtest::waitUntil([&] { return holds(first, QApplication::focusWidget()); }))
          << (opened.focusedOnOpen && !back ? "opening did not focus " : "no focus on ")
          << (back ? fields.back().first : fields.front().first) << ", but on "
          << (QApplication::focusWidget() ? typeName(QApplication::focusWidget()) : "nothing");
      QWidget* start = first;
      for (QWidget* input : inputs)
        if (holds(input, QApplication::focusWidget())) start = input;
      const Walk walked = walk(scope, inputs, start, back, name);
      std::vector<std::string> wanted = expected;
      if (back) std::reverse(wanted.begin(), wanted.end());
      EXPECT_EQ(walked.reached, wanted);
      if (opened.loops)
        EXPECT_TRUE(walked.closed) << "the loop did not come back to the first field"
                                   << (walked.leftTo.empty() ? "" : ", left to " + walked.leftTo);
      else
        EXPECT_TRUE(walked.closed || !walked.leftTo.empty())
            << "Tab stayed inside without coming back to the first field";
    }
  };
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    check(row);
    row.close();
  }
}

namespace {

using kvtest::seenRect;

// How many pixels of two pictures of one size differ clearly (by 100 or more in a channel).
int clearlyDifferentPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                    std::abs(p.blue() - q.blue())}) >= 100)
        ++count;
    }
  return count;
}

}  // namespace

// Tab and Shift+Tab through each section of the database window as a user meets it: every
// control the keys stop on is shown, has a size and lies at least in part inside the views
// holding it (what a scroll area holds has come into sight by then), so what the user types next
// goes where the user sees the focus.
TEST_F(AppTabOrderTest, TabAndShiftTabStopOnlyOnControlsThatShowInEverySection) {
  struct Section {
    const char* name;
    std::function<void()> open;
  };
  const Section sections[] = {
      {"categories",
       [this] {
         gui->openCategoriesGui(nullptr);
         auto* cats = dynamic_cast<KvCategoriesSectionGuiCtrl*>(gui->currentSectionGuiController());
         if (cats) cats->categoryDatasource()->selectCategory(category);
       }},
      {"finances: account", [this] { finances()->selectElement(account); }},
      {"finances: budget", [this] { finances()->selectElement(budget); }},
      {"finances: depot stock", [this] { finances()->selectElement(stock); }},
      {"contacts", [this] { gui->showContactInContactGui(contact); }},
      {"analyses", [this] { gui->openAnalysesGui(nullptr); }},
      {"overview", [this] { gui->openOverviewGui(nullptr); }},
  };
  for (const Section& section : sections) {
    SCOPED_TRACE(section.name);
    section.open();
    QWidget* window = showWindow();
    ASSERT_TRUE(window);
    // The user works in the database window (the fixture waited for the database list's own
    // coming forward, which would take the keys).
    ASSERT_TRUE(kvtest::activateAndWait(window));
    for (const bool back : {false, true}) {
      SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
      for (int step = 0; step < 40; ++step) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "the keys left the focus nowhere";
        ASSERT_EQ(focus->window(), window)
            << "the keys left the window for " << typeName(focus->window()) << " at "
            << typeName(focus) << ", active " << typeName(QApplication::activeWindow());
        EXPECT_TRUE(focus->isVisible() && !seenRect(focus).isEmpty())
            << "step " << step << ": the focus went to a " << typeName(focus)
            << " that does not show";
      }
    }
  }
}

// Shift+Tab from the category list clicked by the user goes to the colour button before it, and
// the button shows that it has the focus, also in the focus colour itself; Space opens the
// colour panel.
TEST_F(AppTabOrderTest, ShiftTabFromTheCategoryListShowsTheFocusOnTheColourButton) {
  gui->openCategoriesGui(nullptr);
  QWidget* window = showWindow();
  auto* section = dynamic_cast<KvCategoriesSectionGuiCtrl*>(gui->currentSectionGuiController());
  ASSERT_TRUE(window && section);
  ASSERT_TRUE(kvtest::activateAndWait(window));
  KvOsxTableView* list = section->categoryTableView()->osxTableView();
  const QRectF row = list->rectOfRow(0);
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    list->mapTo(window, QPoint(int(row.center().x()),
                                               int(row.center().y() - list->scrollOffset()))));
  // The offscreen platform activates no window for a click, as a window manager does.
  activate(window);
  ASSERT_TRUE(kvtest::waitUntil([&] { return holds(list, QApplication::focusWidget()); }))
      << (QApplication::focusWidget() ? typeName(QApplication::focusWidget()) : "none");
  KvCategoryEditView* edit = section->categoryDatasource()->categoryEditView();
  ASSERT_TRUE(edit);
  KvColorChooserButton* chooser = edit->colorButton();
  ASSERT_TRUE(chooser);
  chooser->setColor(KvColor::kavaroFocusColor());
  const QImage unfocused = chooser->grab().toImage();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), chooser);
  EXPECT_FALSE(seenRect(chooser).isEmpty());
  const QImage focused = chooser->grab().toImage();
  // A ring around a button of about 126 points: several hundred pixels.
  EXPECT_GT(clearlyDifferentPixels(unfocused, focused), 300) << "the focus does not show";
  QTest::keyClick(chooser, Qt::Key_Space);
  EXPECT_TRUE(chooser->isConnectedToColorPanel());
  EXPECT_TRUE(KvColorChooserButton::sharedColorPanel()->isVisible());
  chooser->disconnectFromColorPanel();
}

// On a small screen (1280 × 800 at a scale factor of 2, and a window the screen keeper shrinks
// below the size the window was made for) the content of the database window follows the
// window's width: every control of each section lies inside the window, none past its right or
// bottom edge where the keys would reach it unseen, and each function-bar button is the widget a
// click at its middle hits.
TEST_F(AppTabOrderTest, EveryControlOfEverySectionLiesInsideTheWindowOnASmallScreen) {
  struct Screen {
    const char* name;
    QRect visible, full;
    bool clickCheck;
  };
  const Screen screens[] = {
      // Told 1280 × 800: the window opens for it, and the screen keeper then shrinks it to the
      // test platform's smaller screen.
      {"shrunk by the keeper", QRect(0, 25, 1280, 775), QRect(0, 0, 1280, 800), true},
      {"1280x800 at ratio 2", QRect(0, 13, 640, 387), QRect(0, 0, 640, 400), false},
  };
  struct Section {
    const char* name;
    std::function<void()> open;
  };
  const Section sections[] = {
      {"finances: account", [this] { finances()->selectElement(account); }},
      {"finances: budget", [this] { finances()->selectElement(budget); }},
      {"finances: depot stock", [this] { finances()->selectElement(stock); }},
      {"finances: depot", [this] { finances()->selectElement(depot); }},
      {"contacts", [this] { gui->showContactInContactGui(contact); }},
      {"analyses", [this] { gui->openAnalysesGui(nullptr); }},
      {"categories", [this] { gui->openCategoriesGui(nullptr); }},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(screen.visible), QRectF(screen.full)});
    gui->showMainWindow();
    for (const Section& section : sections) {
      SCOPED_TRACE(section.name);
      section.open();
      QWidget* window = showWindow();
      ASSERT_TRUE(window);
      // The window settles: the keeper's fit runs from the event loop.
      QTest::qWait(0);
      QCoreApplication::processEvents();
      const QRect inside = window->rect();
      for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisible() || w->size().isEmpty()) continue;
        const bool control = w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w);
        if (!control) continue;
        const QRect seen = seenRect(w);
        if (seen.isEmpty()) continue;  // scrolled out of sight or in a closed pane
        EXPECT_TRUE(inside.contains(seen))
            << typeName(w) << " " << w->objectName().toStdString() << " at " << seen.x() << ","
            << seen.y() << " " << seen.width() << "x" << seen.height() << " in a window of "
            << inside.width() << "x" << inside.height();
      }
      // The contact list's search field follows the narrower sidebar: none of it hides under
      // the content beside it.
      if (auto* contacts =
              dynamic_cast<KvContactsSectionGuiCtrl*>(gui->currentSectionGuiController())) {
        const KvSearchField* field = contacts->contactSearchField();
        ASSERT_TRUE(field);
        EXPECT_EQ(seenRect(field), QRect(field->mapTo(window, QPoint(0, 0)), field->size()))
            << "the search field is " << field->width() << " wide in a list "
            << contacts->currentOrganizerView()->width() << " wide";
      }
      if (!screen.clickCheck) continue;
      for (KvFunctionBarButton* button : window->findChildren<KvFunctionBarButton*>()) {
        if (!button->isVisible()) continue;
        // What of the button shows (the section bar's buttons reach one point past the strip
        // holding them) lies inside the window, and a click at its middle reaches it.
        const QRect seen = seenRect(button);
        const QPoint middle = QRect(button->mapTo(window, QPoint(0, 0)), button->size()).center();
        EXPECT_TRUE(inside.contains(seen) && seen.contains(middle))
            << "a function-bar button at " << seen.x() << "," << seen.y() << " " << seen.width()
            << "x" << seen.height() << " in a window of " << inside.width() << "x"
            << inside.height();
        const QWidget* hit = window->childAt(middle);
        EXPECT_TRUE(hit && (hit == button || button->isAncestorOf(hit)))
            << "a click at the middle of a function-bar button hits "
            << (hit ? typeName(hit) : std::string("nothing"));
      }
    }
  }
}

namespace {

// The view that cuts `w` where it stands, or null: the first view holding it whose frame does
// not contain it, looking outwards up to the window. A scroll area's visible part or a table's
// cuts nothing: scrolling brings the rest into sight. A frame may reach 2 points past its holder
// (a list's delete buttons are their drawn circle grown by 2 on every side).
const QWidget* viewCutting(const QWidget* w) {
  const QRect whole = kvtest::frameInWindow(w);
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    const auto* area =
        p->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) : nullptr;
    if ((area && area->viewport() == p) || dynamic_cast<const KvOsxTableView*>(p)) return nullptr;
    const QRect holder = p->isWindow() ? p->rect() : kvtest::frameInWindow(p);
    if (!holder.adjusted(-2, -2, 2, 2).contains(whole)) return p;
    if (p->isWindow()) return nullptr;
  }
  return nullptr;
}

}  // namespace

// On a screen of 800 × 500 points (1600 × 1000 at ratio 2), where the screen keeper shrinks the
// database window to the screen, every control of each pane and popover of the database window
// shows whole where it stands or lies in a scroll area that brings it into sight: none is cut
// by a section squeezed below the height it needs, or by the window's edge.
TEST_F(AppTabOrderTest, EveryControlOfEveryPaneShowsWholeOrScrollsOnASmallScreen) {
  // 1600 x 1000 and 1280 x 800 pixels at ratio 2.
  for (const QSizeF& screen : {QSizeF(800, 500), QSizeF(640, 400)}) {
    SCOPED_TRACE(testing::Message()
                 << "a screen of " << screen.width() << " x " << screen.height());
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(KvOpenDatabaseGuiCtrl::ScreenFrames{
        QRectF(QPointF(0, 0), screen), QRectF(QPointF(0, 0), screen)});
    gui->showMainWindow();
    for (const Row& row : rows()) {
      if (std::string(row.name).rfind("preferences", 0) == 0) continue;  // a window of its own
      SCOPED_TRACE(row.name);
      const Opened opened = row.open();
      ASSERT_TRUE(opened.scope) << "the pane did not open";
      QTest::qWait(0);
      QCoreApplication::processEvents();
      for (QWidget* w : opened.scope->findChildren<QWidget*>()) {
        if (w->window() != opened.scope->window() || !w->isVisible() || w->size().isEmpty())
          continue;
        const bool control = (w->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(w);
        if (!control || qobject_cast<QAbstractScrollArea*>(w) || w->focusProxy()) continue;
        const QWidget* cutting = viewCutting(w);
        const QRect whole = kvtest::frameInWindow(w);
        EXPECT_FALSE(cutting) << typeName(w) << " at " << whole.x() << "," << whole.y() << " "
                              << whole.width() << "x" << whole.height() << " is cut by a "
                              << (cutting ? typeName(cutting) : std::string()) << " showing "
                              << kvtest::seenRect(w).width() << "x" << kvtest::seenRect(w).height();
      }
      row.close();
    }
  }
}

namespace {

// The view holding `w` through which a user cannot bring it whole into sight, or null: walking
// outwards, every view must hold it, except that a scroll area's viewport holds whatever its
// document holds (scrolling brings it into sight), and then the scroll area must lie in its own
// holders. A table's rows scroll in the table. A frame may reach 2 points past its holder.
const QWidget* viewHidingPartOf(const QWidget* w) {
  QRect whole = kvtest::frameInWindow(w);
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (dynamic_cast<const KvOsxTableView*>(p)) return nullptr;
    const auto* area =
        p->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) : nullptr;
    if (area && area->viewport() == p) {
      // The document: the viewport's child holding `w`.
      const QWidget* document = w;
      while (document->parentWidget() != p) document = document->parentWidget();
      const QRect inDocument = document->isAncestorOf(w) || document == w
                                   ? QRect(w->mapTo(document, QPoint(0, 0)), w->size())
                                   : QRect();
      if (document != w && !document->rect().adjusted(-2, -2, 2, 2).contains(inDocument))
        return document;
      // Scrolling brings it into sight only along a direction the document is larger than the
      // viewport in, and only when it is no larger than the viewport; else it lies in sight.
      const QRect inViewport(w->mapTo(p, QPoint(0, 0)), w->size());
      const auto reaches = [](int start, int length, int viewport, int documentLength) {
        if (start >= -2 && start + length <= viewport + 2) return true;
        return documentLength > viewport && length <= viewport + 2;
      };
      if (!reaches(inViewport.x(), inViewport.width(), p->width(), document->width()) ||
          !reaches(inViewport.y(), inViewport.height(), p->height(), document->height()))
        return area;
      whole = kvtest::frameInWindow(area);
      p = area;
      if (p->isWindow()) return nullptr;
      continue;
    }
    const QRect holder = p->isWindow() ? p->rect() : kvtest::frameInWindow(p);
    if (!holder.adjusted(-2, -2, 2, 2).contains(whole)) return p;
    if (p->isWindow()) return nullptr;
  }
  return nullptr;
}

// Whether a label shows its text whole: on one line within its width (its 2-point insets
// included), or, wrapping, within its height.
bool showsItsTextWhole(const KvLabel& label) {
  if (label.text().isEmpty()) return true;
  const double width = label.width() - 4;
  if (label.lineBreakMode() >= 2)
    return QFontMetricsF(label.font()).horizontalAdvance(label.text()) <= width + 0.5;
  return label.currentNeededSizeForWidth(label.width()).height() <= label.height() + 1;
}

// Whether a button shows its title whole: on one line within its width (its 2-point insets
// included), or, for a segment, wrapped at its words within its height. A short title stands in
// for a long one that does not fit.
bool showsItsTitleWhole(const KvButton& button) {
  const double width = button.width() - 4;
  const QFontMetricsF metrics(button.font());
  for (const QString& title : {button.text(), button.title_short()}) {
    if (title.isEmpty()) continue;
    if (metrics.horizontalAdvance(title) <= width + 0.5) return true;
    if (dynamic_cast<const KvSegmentedControl*>(button.parentWidget())) {
      const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, width, 1e6),
                                                  Qt::AlignHCenter | Qt::TextWordWrap, title);
      if (wrapped.width() <= width + 0.5 && wrapped.height() <= button.height() + 0.5) return true;
    }
  }
  return button.text().isEmpty();
}

}  // namespace

// On a screen of 1280 x 800 pixels at ratio 2 (640 x 400 points) every pane of every section is
// reachable and readable. The walk takes what the window offers: each section of its section
// bar, in the finances each element of the sidebar with its settings open and closed and, for
// an account, its reconciliation, in the database settings each pane of its list; in each pane
// each segment of its segmented controls. Every control shown lies inside the window or in a
// scroll area that brings it into sight, and no label is cut.
TEST_F(AppTabOrderTest, EveryPaneOfEverySectionIsReachableAndReadableOnA1280x800ScreenAtRatio2) {
  // Its ctest entry runs it on that screen; the fonts of another screen's ratio measure apart.
  if (const QScreen* screen = QGuiApplication::primaryScreen();
      !screen || screen->availableGeometry().height() > 400)
    GTEST_SKIP() << "run on a screen of 1280 x 800 at ratio 2 by its ctest entry";
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      true, KvTransactionListCtrl::reconcilingAvailabilityKey());
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 0, 640, 400), QRectF(0, 0, 640, 400)});
  gui->showMainWindow();
  QWidget* window = showWindow();
  ASSERT_TRUE(window);
  // As narrow as the window gets on that screen, its sidebar as wide as it goes there.
  window->resize(window->minimumWidth(), window->height());
  QCoreApplication::processEvents();
  if (KvOsxSplitView* split = gui->mainContentView()->splitView())
    split->setPositionOfDividerAtIndex(split->max_width(), 0);
  QCoreApplication::processEvents();
  std::set<std::string> seen;
  const auto check = [&](const std::string& pane) {
    SCOPED_TRACE(pane);
    QTest::qWait(0);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    seen.insert(pane);
    // With KV_SCREENSHOT_DIR set, a picture of each pane, named by its place in the walk.
    if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty())
      window->grab().save(QDir(folder).filePath(
          QStringLiteral("pane-%1-%2.png")
              .arg(int(seen.size()), 3, 10, QLatin1Char('0'))
              .arg(QString::fromStdString(pane).replace(
                  QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_")))));
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (w->window() != window || !w->isVisible() || w->size().isEmpty()) continue;
      const bool control = (w->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(w);
      const auto* label = dynamic_cast<const KvLabel*>(w);
      if ((!control && !label) || qobject_cast<QAbstractScrollArea*>(w) || w->focusProxy())
        continue;
      // What a list's rows show is the list's matter.
      bool inList = false;
      for (const QWidget* p = w->parentWidget(); p && !inList; p = p->parentWidget())
        inList = dynamic_cast<const KvOsxTableView*>(p) != nullptr;
      if (inList) continue;
      const QRect whole = kvtest::frameInWindow(w);
      const QWidget* hiding = viewHidingPartOf(w);
      EXPECT_FALSE(hiding) << typeName(w)
                           << (label ? " \"" + label->text().toStdString() + "\"" : "") << " at "
                           << whole.x() << "," << whole.y() << " " << whole.width() << "x"
                           << whole.height() << " cannot be brought into sight past a "
                           << (hiding ? typeName(hiding) : std::string()) << " in a window of "
                           << window->width() << "x" << window->height();
      // A button's title, where it shows one without a picture beside it.
      if (const auto* button = dynamic_cast<const KvButton*>(w);
          button && button->image().isNull() && !button->svgData() &&
          !dynamic_cast<const KvFunctionBarButton*>(w))
        EXPECT_TRUE(showsItsTitleWhole(*button))
            << typeName(w) << " \"" << button->text().toStdString() << "\" is cut at "
            << button->width() << "x" << button->height();
      if (label)
        EXPECT_TRUE(showsItsTextWhole(*label))
            << "the label \"" << label->text().toStdString() << "\" is cut at " << label->width()
            << "x" << label->height();
    }
  };
  // A pane as shown, then each segment of each segmented control it shows.
  const auto walkPane = [&](const std::string& pane) {
    check(pane);
    // Looked up anew before each click: a click may rebuild the pane.
    const auto shownControls = [&] {
      QList<KvSegmentedControl*> controls;
      // By its type: the control declares no meta-object of its own.
      for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* control = dynamic_cast<KvSegmentedControl*>(w); control && control->isVisible())
          controls << control;
      return controls;
    };
    const qsizetype count = shownControls().size();
    for (qsizetype c = 0; c < count; ++c)
      for (quint64 i = 0; i < 8; ++i) {
        const QList<KvSegmentedControl*> controls = shownControls();
        if (c >= controls.size() || qint64(i) >= controls[c]->countOfButtons()) break;
        KvButton* segment = controls[c]->buttonAtIndex(i);
        if (!segment || !segment->isVisible() || !segment->isEnabled()) continue;
        const std::string name = pane + " / " + segment->text().toStdString();
        segment->click();
        check(name);
      }
  };
  KvOpenDatabaseMainView* main = gui->mainContentView();
  ASSERT_TRUE(main);
  QList<QPointer<KvButton>> sections;
  for (KvButton* button : main->sectionButtons()) sections << button;
  ASSERT_GE(sections.size(), 5);
  for (const QPointer<KvButton>& button : sections) {
    if (!button || !button->isEnabled()) continue;
    const std::string section = button->text().toStdString();
    button->click();
    QCoreApplication::processEvents();
    if (auto* finances =
            dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController())) {
      auto* organizer = dynamic_cast<KvAppOrganizer*>(finances->organizer());
      ASSERT_TRUE(organizer && organizer->organizerCtrl());
      const QList<kvp::ManagedObject*> elements =
          organizer->organizerCtrl()->allRepresenetedElements();
      ASSERT_FALSE(elements.isEmpty());
      for (kvp::ManagedObject* element : elements) {
        finances->selectElements({element});
        QCoreApplication::processEvents();
        const std::string pane =
            section + ": " +
            typeName(finances->currentContentCtrl() ? finances->currentContentCtrl()->contentView()
                                                    : window);
        walkPane(pane);
        // The element's settings.
        finances->openCloseAccSettings(nullptr);
        QCoreApplication::processEvents();
        if (finances->elementSettingsShown()) {
          walkPane(pane + " settings");
          finances->openCloseAccSettings(nullptr);
          QCoreApplication::processEvents();
        }
        // An account's reconciliation.
        auto* list = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
        KvTransactionListGuiCtrl* entries = list ? list->transactionListGuiCtrl() : nullptr;
        KvFunctionBarButton* reconcile =
            entries ? entries->transactionListCtrl()->toggleReconcileButton() : nullptr;
        if (reconcile && reconcile->isVisible() && reconcile->isEnabled()) {
          QTest::mouseClick(reconcile, Qt::LeftButton);
          QCoreApplication::processEvents();
          EXPECT_TRUE(list->isInReconcilingMode());
          walkPane(pane + " reconciliation");
          if (list->isInReconcilingMode()) entries->toggleReconcileAction();
          QCoreApplication::processEvents();
        }
      }
    } else if (auto* settings =
                   dynamic_cast<KvDBSettingsSectionGuiCtrl*>(gui->currentSectionGuiController())) {
      auto* rows = dynamic_cast<KvSettingsOrganizerDataSource*>(settings->datasource());
      ASSERT_TRUE(rows);
      for (int row = 0; row < rows->rowCount(); ++row) {
        rows->selectRow(row);
        walkPane(section + ": row " + std::to_string(row + 1));
      }
    } else {
      walkPane(section);
    }
  }
  EXPECT_TRUE(std::any_of(
      seen.begin(), seen.end(),
      [](const std::string& pane) { return pane.find("reconciliation") != std::string::npos; }))
      << "no reconciliation was walked among " << [&] {
           std::string all;
           for (const std::string& pane : seen) all += pane + " | ";
           return all;
         }();
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
}
