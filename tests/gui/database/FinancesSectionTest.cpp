// The finances section: the content pane chosen from the organizer's selection, the settings
// and orders modes, the order of use by the window and the date strip.
#include "FinancesTestSupport.h"
#include "KvLeastOrganizerEditBar.h"
#include "KvScrollView.h"
#include "TestEnvironment.h"
#include "KvVisualEffectView.h"

namespace {

using fintest::FinancesFixture;
using Kind = KvFinancesContentCtrl::Kind;

// One step: what is selected (names, "" for nothing) or which command runs, then what shows.
struct PaneStep {
  // Steers runPaneSteps: text that begins with "select" picks elements, the three command words
  // run a command, and anything else, such as "", does nothing, so the step only checks the state
  // it finds.
  const char* action;    // "select A1 A2", "settings", "orders", "transactions"
  const char* kind;      // the pane's kind name, "" for no controller
  // Compared with the last entry of a FakeFinancesPane's call list only, so earlier calls to the
  // same pane do not show up here.
  const char* lastCall;  // the last call the pane received, "" for none
  // For the first step this compares with the controller found before the table ran. No controller
  // before and none after counts as kept, as in a "settings" step with nothing selected.
  bool sameController;   // the controller of the step before was kept
  bool placeholder;      // the no-selection placeholder is shown
  bool removeShown, infoShown;
  bool settingsMode;
};

// Plays the steps on the fixture's one section without resetting it, so each row starts from the
// state the rows above left behind and reordering rows changes their meaning. The checks inside
// the loop are EXPECTs: a failing step is reported under its action and the later steps still run.
void runPaneSteps(FinancesFixture& f, const std::vector<PaneStep>& steps) {
  KvAccountsSectionGuiCtrl* section = f.finances();
  ASSERT_TRUE(section);
  KvFinancesContentCtrl* before = section->currentContentCtrl();
  for (const PaneStep& step : steps) {
    SCOPED_TRACE(step.action);
    const QString action = QString::fromLatin1(step.action);
    // The counter keeps growing over the whole test, so its value before the action is the
    // baseline for the check at the end of the step.
    const int barRequests = f.panes->barRequests;
    if (action.startsWith(QLatin1String("select"))) {
      // "select" has six characters: "select A1 A2" hands " A1 A2" to pick, and a bare "select"
      // hands it an empty string, which clears the selection below.
      const QList<KvOrganizerElement> selection = f.pick(action.mid(6));
      if (selection.isEmpty())
        section->selectElement(KvOrganizerElement());
      else
        section->selectOrganizerElements(selection);
    } else if (action == QLatin1String("settings")) {
      section->openCloseAccSettings(nullptr);
    } else if (action == QLatin1String("orders")) {
      section->showAccountOrdersStock(nullptr);
    } else if (action == QLatin1String("transactions")) {
      section->showAccountTransactions(nullptr);
    }
    // Asked for again after the action, since a step may put another controller in place.
    KvFinancesContentCtrl* now = section->currentContentCtrl();
    EXPECT_EQ(now ? KvFinancesPlaceholderPaneCtrl::nameOfKind(now->kind()) : QString(),
              QString::fromLatin1(step.kind));
    // The cast gives null both for no controller and for a pane of another class; either way the
    // call compared is "".
    auto* pane = dynamic_cast<fintest::FakeFinancesPane*>(now);
    EXPECT_EQ(pane && !pane->calls().isEmpty() ? pane->calls().last() : QString(),
              QString::fromLatin1(step.lastCall));
    EXPECT_EQ(now == before, step.sameController);
    EXPECT_EQ(section->noSelectionCtrl() != nullptr, step.placeholder);
    // When the placeholder exists it has to sit inside the section's content view, not merely be
    // held by the section.
    if (section->noSelectionCtrl()) {
      EXPECT_EQ(section->noSelectionCtrl()->contentView()->parentWidget(),
                section->currentContentView());
    }
    if (now && now->contentView()) {
      EXPECT_EQ(now->contentView()->parentWidget(), section->currentContentView());
    }
    EXPECT_EQ(section->editBar()->showsRemoveButton(), step.removeShown);
    EXPECT_EQ(section->editBar()->showsInfoButton(), step.infoShown);
    EXPECT_EQ(section->elementSettingsShown(), step.settingsMode);
    // The window refreshed the content bar, asking the pane on show for its header bar.
    if (now && action.startsWith(QLatin1String("select"))) {
      // Only growth is required, not an exact number of requests. Command steps and steps that end
      // without a pane are left out.
      EXPECT_GT(f.panes->barRequests, barRequests);
    }
    before = now;
  }
}

TEST_F(FinancesFixture, SelectionChoosesTheContentPane) {
  // The first element picked decides the pane: "A2 B1" stays with the transaction list, while "B1
  // A2" moves to the budget pane. A controller is kept as long as the kind stays the same, even
  // when the elements differ, as from F2 to F3. In these rows the info button shows for one
  // account or one empty folder, not for several elements.
  runPaneSteps(
      *this,
      {
          {"select", "", "", true, true, false, false, false},
          {"select A1", "KvTransactionListGuiCtrl", "setAccounts", false, false, true, true, false},
          {"select A1 A2", "KvTransactionListGuiCtrl", "setAccounts", true, false, true, false,
           false},
          {"select A2 B1", "KvTransactionListGuiCtrl", "setAccounts", true, false, true, false,
           false},
          {"select B1 A2", "KvBudgetGuiCtrl", "setBudgetsAndBurrentBudgetList", false, false, true,
           false, false},
          {"select BF", "KvBudgetGuiCtrl", "setBudgetsAndBurrentBudgetList(list)", true, false,
           true, false, false},
          {"select F1 F2", "KvTransactionListGuiCtrl", "setAccounts", false, false, true, false,
           false},
          {"select F2", "KvOrganizerEmptyFolderCtrl", "setRepresentetElement", false, false, true,
           true, false},
          {"select F3", "KvOrganizerEmptyFolderCtrl", "setRepresentetElement", true, false, true,
           true, false},
          {"select S1", "KvStockGuiCtrl", "setStocks", false, false, true, false, false},
          {"select SL", "KvStockGuiCtrl", "setStocks", true, false, true, false, false},
          {"select R", "KvOsxSmartCardDetailGuiCtrl", "setReader", false, false, false, false,
           false},
          {"select R", "KvOsxSmartCardDetailGuiCtrl", "setReader", true, false, false, false,
           false},
          {"select A1 R", "KvTransactionListGuiCtrl", "setAccounts", false, false, true, false,
           false},
          {"select", "", "", false, true, false, false, false},
      });
}

// Checks which element reached the pane, which the step tables cannot tell: F2 and F3 both end in
// the same call name there. With "F1 F2" the text is that of F1's account, "Card". pane() is asked
// anew after each selection because going from F1 to F2 changes the controller.
TEST_F(FinancesFixture, FolderSelectionFeedsTheFirstFoldersAccounts) {
  finances()->selectOrganizerElements(pick("F1 F2"));
  ASSERT_TRUE(pane());
  EXPECT_EQ(pane()->elementText(), QStringLiteral("Card"));
  finances()->selectOrganizerElements(pick("F2"));
  EXPECT_EQ(pane()->elementText(), QStringLiteral("Empty one"));
  finances()->selectOrganizerElements(pick("F3"));
  EXPECT_EQ(pane()->elementText(), QStringLiteral("Empty two"));
}

TEST_F(FinancesFixture, SettingsModeSequences) {
  // Settings mode lasts from A1 to A2 in one controller and on to F1 in the folder's own pane,
  // then ends with the double selection. Selecting B1 ends it too, and it does not come back by
  // itself: the A1 after a budget shows transactions until "settings" runs again. For S1 the
  // command keeps the stock pane and the mode stays off.
  runPaneSteps(
      *this,
      {
          {"select A1", "KvTransactionListGuiCtrl", "setAccounts", false, false, true, true, false},
          {"settings", "KvAccountSettings", "setCurrentAccount", false, false, true, true, true},
          {"select A2", "KvAccountSettings", "setCurrentAccount", true, false, true, true, true},
          {"select F1", "KvAccountFolderSettings", "setCurrentAccountList", false, false, true,
           true, true},
          {"select A1 A2", "KvTransactionListGuiCtrl", "setAccounts", false, false, true, false,
           false},
          {"select S1", "KvStockGuiCtrl", "setStocks", false, false, true, false, false},
          {"settings", "KvStockGuiCtrl", "setStocks", true, false, true, false, false},
          {"select B1", "KvBudgetGuiCtrl", "setBudgetsAndBurrentBudgetList", false, false, true,
           false, false},
          {"select A1", "KvTransactionListGuiCtrl", "setAccounts", false, false, true, true, false},
          {"settings", "KvAccountSettings", "setCurrentAccount", false, false, true, true, true},
          {"select B1", "KvBudgetGuiCtrl", "setBudgetsAndBurrentBudgetList", false, false, true,
           false, false},
          {"select", "", "", false, true, false, false, false},
          {"settings", "", "", true, true, false, false, false},
      });
}

TEST_F(FinancesFixture, SettingsOfStocksAndBudgetsOpenInTheirPanes) {
  finances()->selectOrganizerElements(pick("S1"));
  finances()->openCloseAccSettings(nullptr);
  ASSERT_TRUE(pane());
  // The list is the pane's full history in order: the selection's setStocks, then the request for
  // the settings, then the stocks set once more. That last call is why the step tables see
  // "setStocks" after "settings".
  EXPECT_EQ(pane()->calls(), (QStringList{"setStocks", "showStockSettings", "setStocks"}));
  finances()->selectOrganizerElements(pick("BF"));
  finances()->openCloseAccSettings(nullptr);
  EXPECT_EQ(pane()->calls(),
            (QStringList{"setBudgetsAndBurrentBudgetList(list)", "showBudgetSettings",
                         "setBudgetsAndBurrentBudgetList(list)"}));
  // Stocks and budgets show their settings inside their own pane, so the section's settings mode
  // stays off.
  EXPECT_FALSE(finances()->elementSettingsShown());
}

TEST_F(FinancesFixture, OrdersModeSurvivesOtherSelectionsAndIsRefusedWithABudget) {
  // The orders request made with A1 and B1 selected is dropped, not kept for later: A1 alone still
  // shows transactions. Once accepted on A1, the mode outlasts the budget pane of B1 and returns
  // with F1, until "transactions" ends it.
  runPaneSteps(
      *this,
      {
          {"select A1 B1", "KvTransactionListGuiCtrl", "setAccounts", false, false, true, false,
           false},
          {"orders", "KvTransactionListGuiCtrl", "setAccounts", true, false, true, false, false},
          {"select A1", "KvTransactionListGuiCtrl", "setAccounts", true, false, true, true, false},
          {"orders", "KvAccountOrdersStockGuiCtrl", "setAccounts", false, false, true, true, false},
          {"select B1", "KvBudgetGuiCtrl", "setBudgetsAndBurrentBudgetList", false, false, true,
           false, false},
          {"select F1", "KvAccountOrdersStockGuiCtrl", "setAccounts", false, false, true, true,
           false},
          {"transactions", "KvTransactionListGuiCtrl", "setAccounts", false, false, true, true,
           false},
      });
}

TEST_F(FinancesFixture, OrderOfUseFirstUpdateBeforeTheContainerThenPlaceholderThenSelection) {
  KvAccountsSectionGuiCtrl section(nullptr);
  section.setOpenDatabaseManager(db.get());
  // Loading the organizer already runs a first content update, before any container exists.
  section.loadOrganizerGuiElements();
  EXPECT_EQ(section.currentContentView(), nullptr);
  ASSERT_TRUE(section.noSelectionCtrl());  // made, but with no container to go into
  EXPECT_EQ(section.noSelectionCtrl()->contentView(), nullptr);
  section.loadContentGuiElements();
  ASSERT_TRUE(section.noSelectionCtrl());
  EXPECT_EQ(section.noSelectionCtrl()->contentView()->parentWidget(), section.currentContentView());
  // Goes through the organizer rather than the section, so the section has to learn of the
  // selection from there.
  section.organizer()->selectElement(elements["A1"]);
  EXPECT_EQ(section.noSelectionCtrl(), nullptr);
  ASSERT_TRUE(section.currentContentCtrl());
  EXPECT_EQ(section.currentContentCtrl()->contentView()->parentWidget(),
            section.currentContentView());
  // Unloading the content keeps the controller; loading again puts it back.
  section.unloadContentGuiElements();
  EXPECT_TRUE(section.currentContentCtrl());
  section.loadContentGuiElements();
  // The container is asked for again, so the check holds whether or not loading made a new view.
  EXPECT_EQ(section.currentContentCtrl()->contentView()->parentWidget(),
            section.currentContentView());
}

TEST_F(FinancesFixture, DateStripFollowsItsDefaultAndTheSidebarLaysOut) {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // The defaults are shared by the whole process: the key is cleared here to start from the unset
  // state, and again at the end so that no value leaks into other tests.
  defaults.removeObjectForKey(QStringLiteral("OrganizerShowsDateKey"));
  KvAccountsSectionGuiCtrl section(nullptr);
  section.setOpenDatabaseManager(db.get());
  section.loadOrganizerGuiElements();
  section.organizerContainerView()->setFrame(QRectF(0, 0, 240, 600));
  // Reads the frames afresh at each call, from top to bottom: strip, list background, edit bar. A
  // missing strip gives an empty rectangle.
  auto frames = [&] {
    return std::make_tuple(section.dateView() ? section.dateView()->frame() : QRectF(),
                           section.colorBackgroundView()->frame(),
                           dynamic_cast<kvp::ViewInterface*>(section.editBar()->view())->frame());
  };
  section.updateOrganizerViewLayout();
  // The heights fill the container: 24 + 540 + 36 = 600.
  EXPECT_EQ(frames(), std::make_tuple(QRectF(0, 0, 240, 24), QRectF(0, 24, 240, 540),
                                      QRectF(0, 564, 240, 36)));
  const struct {
    // The key named in the notification only; the value is stored under the date key in each row.
    // In the second row the stored value turns true, but the notification names the stocks key, so
    // the strip stays hidden.
    const char* changedKey;
    std::optional<bool> value;  // none: removed
    bool shown;
  } rows[] = {
      {"OrganizerShowsDateKey", false, false},
      {"OrganizerShowsStocksKey", true, false},  // another key: left alone
      {"OrganizerShowsDateKey", true, true},
      {"OrganizerShowsDateKey", false, false},
      {"OrganizerShowsDateKey", std::nullopt, true},  // the removed default shows it
  };
  // The default is written before the notification is posted, because the notification carries the
  // key's name and not its value.
  for (const auto& row : rows) {
    if (row.value)
      defaults.setBoolForKey(*row.value, QStringLiteral("OrganizerShowsDateKey"));
    else
      defaults.removeObjectForKey(QStringLiteral("OrganizerShowsDateKey"));
    kvp::NotificationCenter::defaultCenter().post(
        QStringLiteral("OrganizerShownElementsChanged"), nullptr,
        {{QStringLiteral("ChangedKey"), QString::fromLatin1(row.changedKey)}});
    EXPECT_EQ(section.dateView() != nullptr, row.shown) << row.changedKey;
  }
  section.showOrganizerDateView(false);
  // The last row left the strip shown. Hiding it gives its 24 points to the list, 540 + 24 = 564,
  // and the edit bar stays where it was.
  EXPECT_EQ(frames(), std::make_tuple(QRectF(), QRectF(0, 0, 240, 564), QRectF(0, 564, 240, 36)));
  defaults.removeObjectForKey(QStringLiteral("OrganizerShowsDateKey"));
}

TEST_F(FinancesFixture, SyncSpinnerUpdateIsDelayedAndDroppedWithTheSection) {
  // Held by pointer so that it can be destroyed while the update is still pending.
  auto section = std::make_unique<KvAccountsSectionGuiCtrl>(nullptr);
  kvp::NotificationCenter::defaultCenter().post(QStringLiteral("OnlineImportForAccountStart"));
  EXPECT_TRUE(section->isOnlineSyncButtonUpdateScheduled());
  section.reset();  // a released section receives no delayed call
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// An edit bar with a sync button that notes how the section turns it.
class SyncingEditBar : public KvLeastOrganizerEditBar {
 public:
  explicit SyncingEditBar(QStringList* log) : log_(log) {}
  bool hasSyncButton() const override { return true; }
  void startSyncButtonRotation() override { *log_ << QStringLiteral("start"); }
  void stopSyncButtonRotation() override { *log_ << QStringLiteral("stop"); }

 private:
  // Not owned: the list has to outlive the edit bar.
  QStringList* log_;
};

// Gives the section an edit bar that writes to spins, so a test can read the turns without
// reaching the bar itself.
class SyncingPaneServices : public fintest::FakeFinancesPaneServices {
 public:
  QStringList spins;
  std::unique_ptr<KvOrganizerEditBarInterface> newOrganizerEditBar() override {
    return std::make_unique<SyncingEditBar>(&spins);
  }
};

TEST_F(FinancesFixture, SyncButtonFollowsImportNotificationsAfterADelay) {
  // Declared before the section and therefore destroyed after it, which keeps spins alive for the
  // section's edit bar.
  auto syncing = std::make_shared<SyncingPaneServices>();
  KvFinancesPaneServices::install(syncing);
  KvAccountsSectionGuiCtrl section(nullptr);
  section.setOpenDatabaseManager(db.get());
  section.loadOrganizerGuiElements();
  // Loading looks once: no import runs.
  EXPECT_EQ(syncing->spins, QStringList{"stop"});
  // Drops the "stop" from loading, which would otherwise satisfy the wait below at once.
  syncing->spins.clear();
  kvp::NotificationCenter::defaultCenter().post(QStringLiteral("OnlineImportForAccountFinished"));
  EXPECT_TRUE(syncing->spins.isEmpty());  // not at once
  ASSERT_TRUE(kvtest::waitUntil([&] { return !syncing->spins.isEmpty(); }));
  // Exactly one entry: the finished import leads to a single stop and no start.
  EXPECT_EQ(syncing->spins, QStringList{"stop"});
}

}  // namespace
