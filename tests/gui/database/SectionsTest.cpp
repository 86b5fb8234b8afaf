// Choosing the start section, switching sections in the contract's order, and the set-up mode.
#include "BreloraStats.h"
#include "DatabaseWindowTestSupport.h"
#include "KvButton.h"
#include "KvColorableBar.h"
#include "KvContentSelectionBottomBar.h"
#include "KvDBSetupCtrl.h"
#include "KvInitialSetupSectionGuiCtrl.h"
#include "KvOpenDatabaseMainView.h"
#include "KvOsxDBWindow.h"
#include "KvOsxSplitView.h"

namespace {

using dbwintest::DatabaseWindowFixture;
using Section = KvOpenDatabaseGuiCtrl::Section;

// Each row writes the setup version and the start key, opens a new controller on the same database
// and reads the section it starts in. A version below 2 gives the set-up whatever the key holds.
// With version 2, a stored 0 gives the overview, while 1, 5 and a missing key all give the
// finances.
TEST_F(DatabaseWindowFixture, StartSectionFollowsTheSetupVersionAndTheStartSectionKey) {
  const struct {
    qint64 setupVersion;  // 0: none stored
    // A missing key is not the same as a stored 0: with version 2 the first gives the finances and
    // the second the overview.
    std::optional<int> startKey;
    Section expected;
  } rows[] = {
      {0, 0, Section::Setup},
      {1, 0, Section::Setup},
      {1, std::nullopt, Section::Setup},
      {2, 0, Section::Overview},
      {2, 1, Section::Finances},
      {2, 5, Section::Finances},
      {2, std::nullopt, Section::Finances},
  };
  for (const auto& row : rows) {
    // A missing key prints as -1, so its trace can't be mistaken for that of a stored 0.
    SCOPED_TRACE(testing::Message() << row.setupVersion << " / " << row.startKey.value_or(-1));
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    if (row.startKey)
      defaults.setIntegerForKey(*row.startKey, "StartSectionKey");
    else
      defaults.removeObjectForKey("StartSectionKey");
    // Version 0 is written as an invalid QVariant, so that row runs with no value for the user
    // rather than with a stored zero.
    db->currentUser()->setValueForKey(row.setupVersion ? QVariant(row.setupVersion) : QVariant(),
                                      "last_running_setup_version");
    // The key and the version must be in place before this controller shows its window, as the
    // section is checked right after showing.
    auto controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    EXPECT_EQ(controller->currentSection(), row.expected);
    const bool setup = row.expected == Section::Setup;
    EXPECT_EQ(controller->mainContentView()->bottomBar()->isSetupMode(), setup);
    EXPECT_EQ(controller->isInDBSetupMode(), setup);
    // Set-up mode disables the section commands of the menu.
    EXPECT_EQ(controller->mainWindow()->validateMenuItem("openOverviewGui:"),
              !setup && controller->mainWindow()->isKeyWindow());
    // The window closes and the database lets go of the controller before the next row installs
    // its own.
    controller->closeOpenDatabaseMainGUI();
    db->setOpenDatabaseGuiCtrl(nullptr);
  }
}

// The recording sections write each call to the log, which is cleared before each switch, so a
// list holds one whole switch. The lists are compared exactly: an added, dropped or reordered call
// fails. The old section has to end with its null manager before the new one receives its own.
TEST_F(DatabaseWindowFixture, SwitchingUnloadsTheOldSectionBeforeLoadingTheNewOneInContractOrder) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();  // finances (with content views)
  ASSERT_EQ(controller->currentSection(), Section::Finances);
  // The counters are shared by the whole process, so counts left by earlier tests would add to the
  // values of 1 expected below.
  BreloraStats::sharedStats().resetCounters();
  services->log.clear();
  // For a section without content views no content is loaded, and the organizer bar is asked for
  // in place of a content bar.
  controller->openContactsGui(nullptr);  // without content views
  EXPECT_EQ(services->log,
            QStringList({"finances.fireFirstResponderActionsBeforeUnload",
                         "finances.unloadContentGuiElements", "finances.unloadOrganizerGuiElements",
                         "finances.setOpenDatabaseManager(null)", "contacts.setOpenDatabaseManager",
                         "contacts.loadOrganizerGuiElements", "contacts.currentOrganizerView",
                         "contacts.hasContentViews", "contacts.hasContentViews",
                         "contacts.currentOrganizerBar", "contacts.organizerViewIsVisibleNow"}));
  services->log.clear();
  controller->openCategoriesGui(nullptr);  // with content views
  EXPECT_EQ(
      services->log,
      QStringList({"contacts.fireFirstResponderActionsBeforeUnload",
                   // also sent to a section without content views
                   "contacts.unloadContentGuiElements", "contacts.unloadOrganizerGuiElements",
                   "contacts.setOpenDatabaseManager(null)", "categories.setOpenDatabaseManager",
                   "categories.loadOrganizerGuiElements", "categories.currentOrganizerView",
                   "categories.hasContentViews", "categories.sectionBorderColor",
                   "categories.loadContentGuiElements", "categories.currentContentView",
                   "categories.hasContentViews", "categories.currentContentBarView",
                   "categories.organizerViewIsVisibleNow"}));
  EXPECT_EQ(BreloraStats::sharedStats().counterForStatsKey("open_contact_gui"), 1);
  EXPECT_EQ(BreloraStats::sharedStats().counterForStatsKey("open_category_gui"), 1);

  // The current section again: nothing is made, nothing counted.
  services->log.clear();
  controller->openCategoriesGui(nullptr);
  EXPECT_EQ(services->log, QStringList());
  EXPECT_EQ(BreloraStats::sharedStats().counterForStatsKey("open_category_gui"), 1);
  // Finances again: only its saved selection comes back.
  controller->openAccountGui(nullptr);
  // Cleared only now, because the call above is a full switch from the categories. The next call
  // finds the finances already on show.
  services->log.clear();
  controller->openAccountGui(nullptr);
  EXPECT_EQ(services->log, QStringList({"finances.restoreOrganizerSelection"}));
  // Two calls, one count: only the first of them changed the section.
  EXPECT_EQ(BreloraStats::sharedStats().counterForStatsKey("open_account_gui"), 1);

  // Closing runs the old section's part alone.
  services->log.clear();
  controller->closeOpenDatabaseMainGUI();
  EXPECT_EQ(services->log,
            QStringList({"finances.fireFirstResponderActionsBeforeUnload",
                         "finances.unloadContentGuiElements", "finances.unloadOrganizerGuiElements",
                         "finances.setOpenDatabaseManager(null)"}));
}

// The overview takes the whole main area, so the split view leaves the widget tree. It must
// survive that with its divider position, because the same object is put back for the finances.
TEST_F(DatabaseWindowFixture, SplitViewLeavesForASectionWithoutContentAndComesBackAtItsWidth) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  KvOpenDatabaseMainView* view = controller->mainContentView();
  KvOsxSplitView* split = view->splitView();
  ASSERT_EQ(split->parentWidget(), view);
  // An explicit position, so that the width checked at the end can't be matched by a default.
  split->setPositionOfDividerAtIndex(220, 0);
  const double width = split->frameOfSubview(0).width();
  EXPECT_EQ(width, 220);

  controller->openOverviewGui(nullptr);
  // Without a parent the split view is no longer deleted by Qt along with the main view, yet the
  // pointer stays in use below.
  EXPECT_EQ(split->parentWidget(), nullptr);
  EXPECT_FALSE(view->hasContentSection());
  ASSERT_TRUE(view->currentOrganizerView());
  EXPECT_EQ(view->currentOrganizerView()->parentWidget(), view);
  // Widget geometry is in whole pixels while the area frame is in floating point, hence the
  // rounding before comparing.
  EXPECT_EQ(view->currentOrganizerView()->geometry(), view->mainAreaFrame().toRect());

  controller->openAccountGui(nullptr);
  EXPECT_EQ(split->parentWidget(), view);
  EXPECT_EQ(split->frameOfSubview(0).width(), width);
  // With a content section the three views each sit in a container of their own, whereas the
  // overview's organizer was a direct child of the main view.
  EXPECT_EQ(view->currentOrganizerView()->parentWidget(), view->organizerContainerView());
  EXPECT_EQ(view->currentContentView()->parentWidget(), view->contentContainerView());
  EXPECT_EQ(view->currentContentBarView()->parentWidget(), view->contentBarContainerView());
  EXPECT_EQ(split->dividerKvColor(), KvColor::redColor());
}

TEST_F(DatabaseWindowFixture, SettingTheSameOrganizerViewTwiceNeitherRemovesNorAddsIt) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  KvOpenDatabaseMainView* view = controller->mainContentView();
  QWidget* organizer = view->currentOrganizerView();
  ASSERT_TRUE(organizer);
  int childEvents = 0;
  // Counts the events Qt sends a widget when it changes its parent or is hidden, which removing
  // and adding it again would cause. Returning false lets the events go on to the widget.
  struct Counter : QObject {
    int* count;
    explicit Counter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::ParentChange || event->type() == QEvent::Hide) ++*count;
      return false;
    }
  } counter(&childEvents);
  // Installed after the window has loaded its section, so only the repeated set below is counted.
  organizer->installEventFilter(&counter);
  view->setCurrentOrganizerView(organizer);
  EXPECT_EQ(childEvents, 0);
  EXPECT_EQ(organizer->parentWidget(), view->organizerContainerView());
  organizer->removeEventFilter(&counter);
}

// Version 1 starts the window in the set-up; the request to show accounts then has to end it, even
// with an empty list.
TEST_F(DatabaseWindowFixture, SetupModeEndsWhenTheCoreAsksToShowTheAccounts) {
  db->setLastRunningSetupVersion(1);
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  ASSERT_EQ(controller->currentSection(), Section::Setup);
  auto* setup =
      dynamic_cast<KvInitialSetupSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(setup);
  // The set-up's pane container fills the main area; its skip button sits in the section's bar.
  KvOpenDatabaseMainView* view = controller->mainContentView();
  EXPECT_FALSE(view->hasContentSection());
  EXPECT_EQ(view->currentOrganizerView(), setup->currentOrganizerView());
  ASSERT_TRUE(setup->currentOrganizerBar());
  EXPECT_TRUE(setup->currentOrganizerBar()->isAncestorOf(setup->dbSetupCtrl()->skipButton()));
  // The set-up has no content section, but its organizer bar still takes the place of the content
  // bar in the main view.
  EXPECT_EQ(view->currentContentBarView(), setup->currentOrganizerBar());
  for (KvButton* button : view->sectionButtons()) EXPECT_EQ(button->tag(), 0);
  // No events are processed before the checks, so this switch has to be complete when the call
  // returns.
  controller->showAccountsInGui({});
  EXPECT_EQ(controller->currentSection(), Section::Finances);
  EXPECT_FALSE(view->bottomBar()->isSetupMode());
  EXPECT_FALSE(controller->isInDBSetupMode());
}

// The section has no database manager here, so loading and unloading must work without one, and
// unloading also before any load.
TEST(InitialSetupSection, UnloadingWhatWasNeverLoadedIsHarmless) {
  KvInitialSetupSectionGuiCtrl section(nullptr);
  section.unloadContentGuiElements();
  section.unloadOrganizerGuiElements();
  EXPECT_EQ(section.currentOrganizerView(), nullptr);
  EXPECT_EQ(section.currentOrganizerBar(), nullptr);
  section.loadOrganizerGuiElements();
  // A QPointer turns null when its widget is destroyed. The check after unloading therefore shows
  // that the pane is deleted, not merely taken out of its parent.
  QPointer<QWidget> pane = section.currentOrganizerView();
  EXPECT_TRUE(pane);
  section.unloadOrganizerGuiElements();
  EXPECT_FALSE(pane);
  EXPECT_EQ(section.sectionBorderColor(), KvColor::kavaroOrganizerBorderColor());
}

}  // namespace
