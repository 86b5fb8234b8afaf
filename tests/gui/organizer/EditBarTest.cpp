// The organizer's edit bar: the add menu by the shown sections, the parent of a
// new folder by the selection, the sync button's rule and the bar without a
// database.
#include <QtGui/QAction>
#include <gtest/gtest.h>

#include "KvCDAccountList.h"
#include "KvFunctionBarButton.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOrganizerEditBar.h"
#include "Localization.h"
#include "OrganizerTestSupport.h"

namespace {

using organizertest::OrganizerFixture;

// The menu's entries in order: titles, "-" for separators.
QStringList editBarMenuEntries(KvMenu& menu) {
  QStringList entries;
  for (QAction* action : menu.actions()) entries << (action->isSeparator() ? "-" : action->text());
  return entries;
}

// Looks an entry up by its translated title, so a key finds its action in whatever language the
// test runs. Returns nullptr if no title matches; a caller that triggers the result at once relies
// on the entry being there.
QAction* editBarMenuAction(KvMenu& menu, const char* key) {
  for (QAction* action : menu.actions())
    if (action->text() == kvp::tr(key)) return action;
  return nullptr;
}

// The bar is made with the fixture object, before SetUp runs, so each test starts with a bar that
// has no database and attaches one itself when it needs it.
class EditBarTest : public OrganizerFixture {
 protected:
  void TearDown() override {
    // The bar goes first: a test may have given it the raw pointer of the fixture's database,
    // which the base TearDown then takes down.
    bar.reset();
    // The standard defaults are shared beyond this fixture, so a value left here would change the
    // menus that a later test builds.
    for (const char* key : {"OrganizerShowsStocksKey", "OrganizerShowsBudgetsKey"})
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
    OrganizerFixture::TearDown();
  }
  std::unique_ptr<KvOrganizerEditBar> bar = std::make_unique<KvOrganizerEditBar>();
  // The selection source lambda returns this list each time it is asked, so a test changes what
  // the bar sees by assigning here, without setting the source again.
  QList<kvp::ManagedObject*> selection;
};

TEST_F(EditBarTest, TheAddMenuListsWhatTheShownSectionsCanCreate) {
  const QString account = kvp::tr("_CREATE_NEW_ACCOUNT"), stock = kvp::tr("_CREATE_NEW_STOCK"),
                budget = kvp::tr("_CREATE_NEW_BUDGET"),
                folder = kvp::tr("_CREATE_NEW_ACCOUNT_FOLDER"),
                depot = kvp::tr("_CREATE_NEW_STOCK_FOLDER"),
                budgets = kvp::tr("_CREATE_NEW_BUDGET_FOLDER"),
                provider = kvp::tr("_CREATE_NEW_ONLINE_PROVIDER");
  const struct {
    const char* name;
    // A QVariant gives each key three states: true, false, or invalid for a key that is not stored
    // at all. The {} of the first case is the invalid one.
    QVariant stocks, budgets;
    QStringList entries;
  } cases[] = {
      {"both absent count as shown",
       {},
       {},
       {account, stock, budget, "-", folder, depot, budgets, "-", provider}},
      {"both off", false, false, {account, "-", folder, "-", provider}},
      {"stocks only", true, false, {account, stock, "-", folder, depot, "-", provider}},
      {"budgets only", false, true, {account, budget, "-", folder, budgets, "-", provider}},
  };
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both keys are written or removed in every case, so nothing carries over from the case
    // before. For "stocks only" this stores true and false, and the menu loses its budget and
    // budget folder entries but keeps both separators.
    for (const auto& [key, value] : {std::pair{"OrganizerShowsStocksKey", c.stocks},
                                     std::pair{"OrganizerShowsBudgetsKey", c.budgets}}) {
      if (value.isValid())
        defaults.setBoolForKey(value.toBool(), QString::fromLatin1(key));
      else
        defaults.removeObjectForKey(QString::fromLatin1(key));
    }
    // Built anew per click: the keys are read at that moment.
    EXPECT_EQ(editBarMenuEntries(*bar->buildMenuForAccountCreationSelection()), c.entries);
  }
  // The first item runs the section's new-account action.
  int newAccounts = 0;
  bar->setAddButtonAction([&] { ++newAccounts; });
  ASSERT_TRUE(bar->addButton()->hasMenuAction());
  // The menu is held in a variable because the caller owns it: the action found in it has to stay
  // alive while it is triggered.
  std::unique_ptr<KvMenu> menu = bar->buildMenuForAccountCreationSelection();
  editBarMenuAction(*menu, "_CREATE_NEW_ACCOUNT")->trigger();
  EXPECT_EQ(newAccounts, 1);
}

TEST_F(EditBarTest, ANewAccountFolderGoesIntoTheFolderTheSelectionNames) {
  bar->setOpenDatabaseMngr(db.get());
  bar->setSelectionSource([this] { return selection; });
  KvCDAccountList* f = folder(QStringLiteral("F"));
  KvCDAccount* inF = account(QStringLiteral("In F"), f);
  KvCDAccount* loose = account(QStringLiteral("Loose"));
  // Each case names the selection and the folder expected to gain a member. One selected element
  // inside or equal to F leads to F; several, none, or an account outside any subfolder lead to
  // the root folder.
  const struct {
    const char* name;
    QList<kvp::ManagedObject*> selected;
    KvCDAccountList* parent;
  } cases[] = {
      {"an account inside F", {inF}, f},          {"the folder F", {f}, f},
      {"two elements", {inF, loose}, root()},     {"nothing", {}, root()},
      {"an account at the top", {loose}, root()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    selection = c.selected;
    // The cases share one database and each adds a folder, so the size is taken afresh every time.
    // F grows in the first two cases and the root in the last three, which makes fixed numbers
    // depend on the order of the cases.
    const qsizetype before = c.parent->listObjects().size();
    bar->addNewAccountList();
    context()->processPendingChanges();
    EXPECT_EQ(c.parent->listObjects().size(), before + 1);
  }
}

// The calls before setOpenDatabaseMngr check that the bar's commands tolerate having no database.
// After it, the fixture's one account has no online connection, so the button stays hidden for a
// different reason: the count of syncable accounts is 0.
TEST_F(EditBarTest, TheSyncButtonShowsOnlyWithSyncableAccountsAndNothingRunsWithoutADatabase) {
  EXPECT_FALSE(bar->showSyncButton()) << "hidden from the start";
  bar->addNewAccountList();
  bar->addNewStock();
  bar->addNewBudget();
  bar->updateSyncButton();
  EXPECT_FALSE(bar->showSyncButton()) << "no database";
  account(QStringLiteral("Offline"));
  bar->setOpenDatabaseMngr(db.get());
  EXPECT_FALSE(bar->showSyncButton()) << "nothing to synchronise";
  EXPECT_EQ(accounts->countOfSyncableAccounts(), 0);
  // The remove and info buttons follow their owner's flags only.
  bar->setShowRemoveButton(false);
  bar->setShowInfoButton(true);
  EXPECT_FALSE(bar->showRemoveButton());
  EXPECT_TRUE(bar->showInfoButton());
  // Leaving the database leaves its accounts manager: a later change reaches no
  // bar.
  bar->setOpenDatabaseMngr(nullptr);
  // The bar is destroyed while the database is still open, so the account added next would call
  // into a dead object if the bar were still registered. TearDown's own reset then meets an empty
  // pointer, which is harmless.
  bar.reset();
  account(QStringLiteral("After"));
}

}  // namespace
