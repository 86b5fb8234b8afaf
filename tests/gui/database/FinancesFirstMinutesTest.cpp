// What a new user meets first in the finances section of a password-protected database, through
// the application's own services: the pane of a restored selection fills its area on the first
// show, the set-up's accounts count in every total and chart, and stand-in panes speak plain
// words.
#include <QtCore/QRegularExpression>
#include <QtGui/QMouseEvent>

#include "DatabaseWindowTestSupport.h"
#include "BRChartDataSource.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAccountSettings.h"
#include "KvAppFinancesContentServices.h"
#include "KvAppOrganizer.h"
#include "KvAppSectionServices.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvChartView.h"
#include "KvColorableBar.h"
#include "KvDBSetupCtrl.h"
#include "KvDBSetupOnlineProviderCtrl.h"
#include "KvFinancesPaneServices.h"
#include "KvFinancesPlaceholderPaneCtrl.h"
#include "KvInitialSetupSectionGuiCtrl.h"
#include "KvLabel.h"
#include "KvOrganizerEditBarInterface.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvOrganizerTitleEditor.h"
#include "KvOpenDatabaseMainView.h"
#include "KvOsxDBWindow.h"
#include "KvOverviewAccountBalancesController.h"
#include "KvOverviewTopCategoriesChart.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UndoManager.h"

namespace {

using dbwintest::DatabaseWindowFixture;

const QString kPassword = QStringLiteral("Tr0ub4dor&3");

class FinancesFirstMinutesTest : public DatabaseWindowFixture {
 protected:
  void SetUp() override {
    DatabaseWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(kPassword, QString(), nullptr));
    reopen();
    if (HasFatalFailure()) return;
    KvSectionServices::install(std::make_shared<KvAppSectionServices>());
    KvFinancesPaneServices::install(std::make_shared<KvAppFinancesContentServices>());
  }
  void TearDown() override {
    KvFinancesPaneServices::install(nullptr);
    DatabaseWindowFixture::TearDown();
  }
  // Closes the database (which saves it) and opens it again with its password.
  void reopen() {
    const QUrl url = db->databaseURL();
    ASSERT_TRUE(db->saveChanges(nullptr));
    closeDatabase(db);
    auto manager = std::make_unique<KvCOpenDatabaseManager>(
        url, std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(manager->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong));
    ASSERT_TRUE(manager->isPasswordProtected());
    db = std::move(manager);
  }
  KvCAccountsManager* accounts() const {
    return dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  }
  KvCTransactionsManager* ledger() const {
    return dynamic_cast<KvCTransactionsManager*>(accounts()->transactionsManager());
  }
  KvCDAccountList* rootFolder() const {
    return dynamic_cast<KvCDAccountList*>(
        db->currentUser()->relatedObject(QStringLiteral("mainAccountList")));
  }
  KvCDAccount* accountTitled(const QString& title) const {
    for (KvCDAccount* account : rootFolder()->allIncludesAccounts())
      if (account->title() == title) return account;
    return nullptr;
  }
  KvCDCategory* categoryNamed(const QString& name) const {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Category"));
    const auto found = db->managedObjectContext()->executeFetchRequest(request, nullptr);
    for (kvp::ManagedObject* object : found.value_or(QList<kvp::ManagedObject*>()))
      if (auto* category = dynamic_cast<KvCDCategory*>(object);
          category && category->valueForKey(QStringLiteral("name")).toString() == name)
        return category;
    return nullptr;
  }
  KvCDEntry* book(KvCDAccount* account, int daysAgo, const char* amount,
                  KvCDCategory* category = nullptr) {
    KvCDEntry* entry = ledger()->addNewTransactionWithDateAmountToAccount(
        QDateTime::currentDateTime().addDays(-daysAgo),
        kvp::Decimal::fromString(QString::fromLatin1(amount)), account);
    if (entry && category) ledger()->changeCategoryToForTransaction(category, entry);
    return entry;
  }
  static void settle() {
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
  }
  static KvAccountsSectionGuiCtrl* financesOf(KvOpenDatabaseGuiCtrl* window) {
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController());
  }
};

// A stored amount as text; "unset" when there is none.
QString money(const kvp::ManagedObject* object, const char* key) {
  const QVariant value = object->valueForKey(QLatin1String(key));
  return value.isValid() && !value.isNull() ? value.value<kvp::Decimal>().toString()
                                            : QStringLiteral("unset");
}

// The pane of the account restored at the open takes the whole content area at once and keeps
// following it, with the inspector at its right edge over its full height.
TEST_F(FinancesFirstMinutesTest, TheRestoredAccountsListFillsTheContentAreaOnTheFirstShow) {
  KvCDAccount* giro = accounts()->addNewAccountToAccountList(nullptr);
  accounts()->changeTitleForAccount(QStringLiteral("Giro"), giro);
  book(giro, 3, "1250.00");
  book(giro, 1, "-48.15");
  // The user leaves the account selected and closes the database.
  {
    KvAccountsSectionGuiCtrl* before = financesOf(showWindow());
    ASSERT_TRUE(before);
    before->selectElement(giro);
    settle();
  }
  reopen();
  ASSERT_FALSE(HasFatalFailure());
  giro = accountTitled(QStringLiteral("Giro"));
  ASSERT_TRUE(giro);

  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvAccountsSectionGuiCtrl* section = financesOf(window);
  ASSERT_TRUE(section);
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->mainWindow()->isVisible(); }));
  settle();
  ASSERT_EQ(section->selectedOrganizerElements(), QList<KvOrganizerElement>{giro});
  auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
  ASSERT_TRUE(pane);
  KvTransactionListGuiCtrl* list = pane->transactionListGuiCtrl();
  ASSERT_TRUE(list && list->listView() && list->inspectorContainer());
  QWidget* area = section->currentContentView();
  ASSERT_TRUE(area);
  ASSERT_EQ(list->listView()->parentWidget(), area);

  const auto expectFilled = [&](const char* when) {
    SCOPED_TRACE(when);
    // The area is the window's content beside the sidebar, not a starting size.
    EXPECT_GT(area->width(), 500);
    EXPECT_GT(area->height(), 400);
    EXPECT_EQ(list->listView()->geometry(), area->rect());
    const QRect inspector = list->inspectorContainer()->geometry();
    EXPECT_EQ(inspector.right(), area->rect().right());
    EXPECT_EQ(inspector.height(), area->height());
    EXPECT_GT(inspector.left(), 0);
  };
  expectFilled("first show");
  KvOsxDBWindow* main = window->mainWindow();
  main->resize(main->size() + QSize(160, 90));
  settle();
  expectFilled("after a resize");
}

// A new database through the set-up's file import: the folder it makes and its two accounts
// count like an account made with "+", in the folder's total, in the funds and in the overview's
// charts, also after the database was opened again.
TEST_F(FinancesFirstMinutesTest, TheSetUpsAccountsCountInEveryTotal) {
  db->setLastRunningSetupVersion(0);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  auto* initial =
      dynamic_cast<KvInitialSetupSectionGuiCtrl*>(window->currentSectionGuiController());
  ASSERT_TRUE(initial && initial->dbSetupCtrl());
  // The database has its password: the set-up goes on with the accounts' source.
  auto* online =
      dynamic_cast<KvDBSetupOnlineProviderCtrl*>(initial->dbSetupCtrl()->currentSetupPane());
  ASSERT_TRUE(online);
  online->fileImportTile().button->click();
  settle();
  ASSERT_TRUE(financesOf(window));

  KvCDAccountList* root = rootFolder();
  ASSERT_TRUE(root);
  KvCDAccount* bank = accountTitled(kvp::tr("_BANK_ACCOUNT"));
  KvCDAccount* card = accountTitled(kvp::tr("_CREDIT_CARD"));
  KvCDAccount* cash = accountTitled(kvp::tr("_CASH"));
  ASSERT_TRUE(bank && card && cash);
  KvCDAccountList* folder = bank->list();
  ASSERT_TRUE(folder && folder != root && card->list() == folder);
  for (KvCDAccount* account : {bank, card, cash}) {
    SCOPED_TRACE(account->title().toStdString());
    EXPECT_TRUE(account->valueForKey(QStringLiteral("included_in_funds")).toBool());
    EXPECT_FALSE(account->valueForKey(QStringLiteral("old_account")).toBool());
  }
  EXPECT_TRUE(folder->valueForKey(QStringLiteral("enabled")).toBool());

  KvCDCategory* grocery = categoryNamed(kvp::tr("_GROCERY", "KvCCategories"));
  KvCDCategory* fuel = categoryNamed(kvp::tr("_FUEL", "KvCCategories"));
  ASSERT_TRUE(grocery && fuel);
  // Bank: 3000.00 − 92.10 − 65.44 = 2842.46; card: 250.00 − 50.00 = 200.00; cash: −12.30.
  book(bank, 20, "3000.00");
  book(bank, 10, "-92.10", grocery);
  book(bank, 5, "-65.44", fuel);
  book(card, 8, "250.00");
  book(card, 2, "-50.00", grocery);
  book(cash, 1, "-12.30", grocery);

  const auto expectTotals = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(money(bank, "balance"), "2842.46");
    EXPECT_EQ(money(card, "balance"), "200");
    EXPECT_EQ(money(folder, "amount"), "3042.46");
    EXPECT_EQ(money(root, "amount"), "3030.16");
    const QList<KvCDAccount*> active = accounts()->allActiveAccounts();
    for (KvCDAccount* account : {bank, card, cash}) EXPECT_TRUE(active.contains(account));
  };
  expectTotals("right after the set-up");

  // The overview's charts over the last 90 days.
  KvOverviewTopCategoriesChart categories;
  categories.setOpenDatabaseManager(db.get());
  categories.updateContent();
  ASSERT_TRUE(categories.chartView()) << "no expenses found";
  const std::shared_ptr<BRChartDataSource> spent = categories.chartView()->dataSource();
  ASSERT_EQ(spent->columns(), 2u);
  EXPECT_EQ(spent->columnLabelAtIndex(0), std::optional<QString>(grocery->name_for_gui()));
  // The chart keeps its values as floats.
  EXPECT_NEAR(spent->doubleValueAtRowColumn(0, 0), 92.10 + 50.00 + 12.30, 1e-3);
  EXPECT_NEAR(spent->doubleValueAtRowColumn(0, 1), 65.44, 1e-3);

  KvOverviewAccountBalancesController balances;
  kvp::ViewInterface::viewOf(balances.view())->setFrame(QRectF(0, 0, 800, 400));
  balances.setOpenDatabaseManager(db.get());
  balances.updateContent();
  ASSERT_EQ(balances.chartViews().size(), 1u);
  const std::shared_ptr<BRChartDataSource> chart = balances.chartViews()[0]->dataSource();
  // One line per account; today's balances add up to the funds.
  ASSERT_GT(chart->columns(), 0u);
  ASSERT_EQ(chart->rows(), 3u);
  double today = 0;
  for (uint64_t row = 0; row < chart->rows(); ++row)
    today += chart->doubleValueAtRowColumn(row, chart->columns() - 1);
  EXPECT_NEAR(today, 3030.16, 1e-2);

  window = nullptr;
  reopen();
  ASSERT_FALSE(HasFatalFailure());
  root = rootFolder();
  bank = accountTitled(kvp::tr("_BANK_ACCOUNT"));
  card = accountTitled(kvp::tr("_CREDIT_CARD"));
  cash = accountTitled(kvp::tr("_CASH"));
  ASSERT_TRUE(bank && card && cash);
  folder = bank->list();
  expectTotals("after opening the database again");
}

// Stand-in panes name the element and say in a sentence what will show there; no class name.
TEST_F(FinancesFirstMinutesTest, StandInPanesShowTheTitleAndASentence) {
  KvCDAccount* giro = accounts()->addNewAccountToAccountList(nullptr);
  accounts()->changeTitleForAccount(QStringLiteral("Giro"), giro);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvAccountsSectionGuiCtrl* section = financesOf(window);
  ASSERT_TRUE(section);
  const QRegularExpression identifier(QStringLiteral("\\bKv[A-Z]\\w+|^_[A-Z_]+$"));
  const auto shownTexts = [&](QWidget* view) {
    QStringList texts;
    for (KvLabel* label : dbwintest::childrenOfClass<KvLabel>(view))
      if (label->isVisibleTo(view) && !label->text().isEmpty()) texts << label->text();
    return texts;
  };

  // Nothing selected.
  section->selectElement(KvOrganizerElement());
  settle();
  ASSERT_TRUE(section->noSelectionCtrl());
  QWidget* none = section->noSelectionCtrl()->contentView();
  ASSERT_TRUE(none);
  for (const QString& text : shownTexts(none))
    EXPECT_FALSE(text.contains(identifier)) << text.toStdString();
  EXPECT_FALSE(shownTexts(none).isEmpty());

  // The settings of an account: its title and controls, no identifier among their texts.
  section->selectElement(giro);
  section->openCloseAccSettings(nullptr);
  settle();
  auto* settings = dynamic_cast<KvAccountSettings*>(section->currentContentCtrl());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->kind(), KvFinancesContentCtrl::Kind::AccountSettings);
  const QStringList texts = shownTexts(settings->contentView());
  EXPECT_TRUE(texts.contains(QStringLiteral("Giro")));
  for (const QString& text : texts) EXPECT_FALSE(text.contains(identifier)) << text.toStdString();

  using Kind = KvFinancesContentCtrl::Kind;
  for (Kind kind : {Kind::TransactionList, Kind::AccountOrdersStock, Kind::Stock, Kind::Budget,
                    Kind::AccountSettings, Kind::AccountFolderSettings, Kind::EmptyFolder,
                    Kind::SmartCardDetail, Kind::NoSelection}) {
    KvFinancesPlaceholderPaneCtrl pane(kind);
    pane.loadNib();
    SCOPED_TRACE(KvFinancesPlaceholderPaneCtrl::nameOfKind(kind).toStdString());
    const QStringList shown = shownTexts(pane.contentView());
    ASSERT_EQ(shown.size(), 2);
    for (const QString& text : shown) EXPECT_FALSE(text.contains(identifier)) << text.toStdString();
    // A long sentence wraps within the pane instead of running past its edges.
    kvp::ViewInterface::viewOf(pane.contentView())->setFrame(QRectF(0, 0, 260, 400));
    for (KvLabel* label : dbwintest::childrenOfClass<KvLabel>(pane.contentView())) {
      EXPECT_LE(label->geometry().right(), 260);
      EXPECT_GE(label->height(), label->currentNeededSizeForWidth(label->width()).height() - 1);
    }
  }
}

// Press, release, press (as a double click), release within the double-click interval, stamped
// as the desktop stamps them: the sidebar counts clicks from the stamps.
void doubleClick(QWidget* view, const QPointF& point) {
  static quint64 clock = 100000;
  clock += 5000;
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, point, view->mapToGlobal(point), Qt::LeftButton, buttons, {});
    event.setTimestamp(clock);
    clock += 20;
    QCoreApplication::sendEvent(view, &event);
  }
}

// A new account from "+" has no name yet: a double click on its title or Return on its selected
// row opens a field over the title; Return keeps the typed name, Escape drops it, leaving the
// field keeps it.
TEST_F(FinancesFirstMinutesTest, ANewAccountIsRenamedInPlaceInTheSidebar) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvAccountsSectionGuiCtrl* section = financesOf(window);
  ASSERT_TRUE(section);
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->mainWindow()->isVisible(); }));
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer);
  KvOrganizerGuiCtrl* ctrl = organizer->organizerCtrl();
  KvOrganizerMacView* view = ctrl->organizerView();
  ASSERT_TRUE(view);

  section->addOrganizerObject(nullptr);  // the edit bar's "+"
  settle();
  ASSERT_EQ(ctrl->selectedElements().size(), 1);
  auto* account = dynamic_cast<KvCDAccount*>(ctrl->selectedElements().first());
  ASSERT_TRUE(account);
  EXPECT_EQ(account->title_for_gui(), kvp::tr("_ACCOUNT_WITHOUT_TITLE"));

  // The keyboard goes to the active window only.
  window->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window->mainWindow()));

  // A double click on the title opens the field over it, its text selected.
  const QRectF title = view->titleFrameOfElement(account);
  ASSERT_FALSE(title.isEmpty());
  EXPECT_TRUE(ctrl->frameOfElement(account).contains(title.center()));
  doubleClick(view, title.center());
  KvOrganizerTitleEditor* editor = view->titleEditor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_TRUE(title.intersects(QRectF(editor->geometry())));
  QTest::keyClicks(editor, QStringLiteral("Giro"));
  QTest::keyClick(editor, Qt::Key_Return);
  settle();
  EXPECT_EQ(account->title(), QStringLiteral("Giro"));
  EXPECT_FALSE(view->titleEditor());
  EXPECT_EQ(ctrl->selectedElements(), QList<kvp::ManagedObject*>{account});

  // Return on the selected row; Escape keeps the old name.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Return);
  editor = view->titleEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->text(), QStringLiteral("Giro"));
  EXPECT_EQ(editor->selectedText(), QStringLiteral("Giro"));
  QTest::keyClicks(editor, QStringLiteral("Savings"));
  QTest::keyClick(editor, Qt::Key_Escape);
  settle();
  EXPECT_EQ(account->title(), QStringLiteral("Giro"));
  EXPECT_FALSE(view->titleEditor());

  // Leaving the field keeps the name; a folder is renamed the same way, the funds row is not.
  QTest::keyClick(view, Qt::Key_Return);
  editor = view->titleEditor();
  ASSERT_TRUE(editor);
  QTest::keyClicks(editor, QStringLiteral("Joint account"));
  editor->clearFocus();
  settle();
  EXPECT_EQ(account->title(), QStringLiteral("Joint account"));
  KvCDAccountList* folder = accounts()->addNewAccountListToAccountList(nullptr);
  settle();
  EXPECT_TRUE(view->canEditTitleOfElement(folder));
  EXPECT_FALSE(view->canEditTitleOfElement(rootFolder()));
  ASSERT_TRUE(view->beginTitleEditingForElement(folder));
  QTest::keyClicks(view->titleEditor(), QStringLiteral("Household"));
  QTest::keyClick(view->titleEditor(), Qt::Key_Enter);
  settle();
  EXPECT_EQ(folder->title(), QStringLiteral("Household"));
  // The renaming is one undo step.
  db->managedObjectContext()->processPendingChanges();
  ASSERT_TRUE(db->managedObjectContext()->undoManager()->canUndo());
  db->managedObjectContext()->undoManager()->undo();
  EXPECT_NE(folder->title(), QStringLiteral("Household"));
}

// A press on a view that takes no keyboard focus (here the section's title bar) still ends the
// renaming: the field goes, with its frame and selection, and the typed name is kept.
TEST_F(FinancesFirstMinutesTest, APressOutsideTheRenamingFieldEndsIt) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvAccountsSectionGuiCtrl* section = financesOf(window);
  ASSERT_TRUE(section);
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->mainWindow()->isVisible(); }));
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer);
  KvOrganizerGuiCtrl* ctrl = organizer->organizerCtrl();
  KvOrganizerMacView* view = ctrl->organizerView();
  ASSERT_TRUE(view);
  section->addOrganizerObject(nullptr);
  settle();
  ASSERT_EQ(ctrl->selectedElements().size(), 1);
  auto* account = dynamic_cast<KvCDAccount*>(ctrl->selectedElements().first());
  ASSERT_TRUE(account);
  window->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window->mainWindow()));

  doubleClick(view, view->titleFrameOfElement(account).center());
  QPointer<KvOrganizerTitleEditor> editor = view->titleEditor();
  ASSERT_TRUE(editor);
  ASSERT_TRUE(editor->hasFocus());
  QTest::keyClicks(editor, QStringLiteral("Travel"));
  QWidget* bar = window->mainContentView()->titleBar();
  ASSERT_TRUE(bar && bar->isVisible());
  ASSERT_EQ(bar->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(10, bar->height() / 2));  // its empty left end
  settle();
  EXPECT_FALSE(view->titleEditor());
  EXPECT_TRUE(!editor || !editor->isVisible());
  EXPECT_EQ(account->title(), QStringLiteral("Travel"));
}

}  // namespace
