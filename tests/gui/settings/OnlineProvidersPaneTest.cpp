// The online-providers pane: its two arrangements, the manual menu, the wizard taking the
// choices' place and giving it back, and the manual creation of empty providers.
#include "SettingsTestSupport.h"

#include "BreloraStats.h"
#include "CollectingStats.h"
#include "KvButton.h"
#include "KvLabel.h"
#include "KvOnlineProviderPrefPaneView.h"
#include "KvOsxQuickSelectionMenuContentWindow.h"
#include "KvQuickSelectionMenuCtrl.h"
#include "KvWizardCtrl.h"
#include "KvWizardView.h"

#include <QtTest/QTest>

using namespace settingstest;

namespace {

// Starts each test with row 5 selected, which holds this pane: four general rows, then a
// separator, come before it. The tests drive the view directly and read the outcome from the view,
// the statistics, the online manager or the list.
class OnlineProvidersPaneTest : public SettingsFixture {
 protected:
  kvtest::CollectingStats collecting;  // the pane's counts are read back
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SettingsFixture::SetUp());
    list()->selectRow(5);
    // If the row order changes, the cast gives null and the setup fails here, so no test body runs
    // on the wrong pane.
    pane = dynamic_cast<KvOnlineProviderPrefPane*>(list()->currentPane());
    ASSERT_TRUE(pane);
    view = pane->paneView();
    ASSERT_TRUE(view);
  }
  // Both pointers guard without owning. They turn null once the object is deleted, which the tests
  // use as proof that it went.
  QPointer<KvOnlineProviderPrefPane> pane;
  QPointer<KvOnlineProviderPrefPaneView> view;
};

// Halves go up: for a width of 401, (401 - 60) / 2 is 170.5 and gives 171.
double nearestUp(double value) { return std::floor(value + 0.5); }

}  // namespace

TEST_F(OnlineProvidersPaneTest, SideBySideOrStackedByTheViewsSize) {
  // The rows sit on both sides of the limits. 400 wide and 520 high is stacked; one point more in
  // width or one less in height puts the blocks side by side.
  const struct {
    double width, height;
    bool stacked;
  } rows[] = {
      {400, 520, true}, {401, 520, false}, {400, 519, false}, {300, 900, true}, {900, 400, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(row.width).arg(row.height).toStdString());
    view->setFrame(QRectF(0, 0, row.width, row.height));
    EXPECT_EQ(KvOnlineProviderPrefPaneView::isStackedForSize(QSizeF(row.width, row.height)),
              row.stacked);
    const double b = row.height;
    if (!row.stacked) {
      // Two equal columns with gaps of 20. At 900 x 400, c is 420: the picture spans 20 to 228,
      // the button starts at 228, the label spans 292 to 380, and the manual column starts at x =
      // 460.
      const double c = nearestUp((row.width - 60) / 2);
      EXPECT_EQ(view->wizardImageView()->frame(), QRectF(20, 20, c, b - 192));
      EXPECT_EQ(view->wizardButton()->frame().y(), b - 172);
      EXPECT_EQ(view->wizardLabel()->frame(), QRectF(20, b - 108, c, 88));
      EXPECT_EQ(view->manualImageView()->frame().x(), 20 + c + 20);
      EXPECT_EQ(view->manualLabel()->frame(), QRectF(40 + c, b - 108, c, 88));
    } else {
      const double c = nearestUp(row.width - 16);
      // Buttons, labels and gaps take 320 points, and the two pictures share the rest. At 400 x
      // 520, i is 100: the wizard's picture spans 8 to 108 and its label 168 to 256, the manual
      // picture 264 to 364 and its label 424 to 512.
      const double i = nearestUp((row.height - 320) / 2);
      EXPECT_EQ(view->manualImageView()->frame(), QRectF(8, b - 156 - i, c, i));
      EXPECT_EQ(view->wizardImageView()->frame(), QRectF(8, b - 312 - 2 * i, c, i));
      EXPECT_EQ(view->manualLabel()->frame(), QRectF(8, b - 96, c, 88));
      EXPECT_EQ(view->wizardLabel()->frame(), QRectF(8, b - 252 - i, c, 88));
      // The six elements stand 8 points apart: picture, button, label per block.
      EXPECT_EQ(view->wizardLabel()->frame().bottom() + 8, view->manualImageView()->frame().y());
    }
  }
}

TEST_F(OnlineProvidersPaneTest, TheManualMenuOpensClosesAndMovesToTheOtherControl) {
  view->showQuickSelectionMenuForManuallyMode(view->addNewAccessManuallyButton());
  std::shared_ptr<KvQuickSelectionMenuCtrl> menu = view->menuCtrl();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->viewToPointAt(), view->addNewAccessManuallyButton());
  // Gives up the test's own reference, so that it does not keep the controller alive past the
  // second press.
  menu.reset();
  // A second press on the same control closes it.
  view->showQuickSelectionMenuForManuallyMode(view->addNewAccessManuallyButton());
  EXPECT_FALSE(view->menuCtrl());
  // The button, then the picture: a new menu at the picture.
  view->showQuickSelectionMenuForManuallyMode(view->addNewAccessManuallyButton());
  view->showQuickSelectionMenuForManuallyMode(view->manualImageView());
  ASSERT_TRUE(view->menuCtrl());
  EXPECT_EQ(view->menuCtrl()->viewToPointAt(), view->manualImageView());
  view->menuCtrl()->close();
  EXPECT_FALSE(view->menuCtrl());
}

TEST_F(OnlineProvidersPaneTest, TheWizardTakesTheChoicesPlaceAndACancelGivesItBack) {
  view->setFrame(QRectF(0, 0, 700, 600));
  view->showQuickSelectionMenuForManuallyMode(view->addNewAccessManuallyButton());
  ASSERT_TRUE(view->menuCtrl());
  // Watched weakly, since a shared pointer held here would keep the menu from ever expiring below.
  const std::weak_ptr<KvQuickSelectionMenuCtrl> menu = view->menuCtrl();
  const QPointer<QWidget> menuWindow = view->menuCtrl()->contentWindow();
  BreloraStats& stats = BreloraStats::sharedStats();
  // The counter belongs to a shared object, so the test checks its growth from this value and no
  // absolute number.
  const qint64 starts = stats.counterForStatsKey(QStringLiteral("wizard_prov_start"));
  view->showNewWizard();
  auto* wizard = dynamic_cast<KvWizardCtrl*>(view->wizardCtrl());
  ASSERT_TRUE(wizard);
  EXPECT_EQ(stats.counterForStatsKey(QStringLiteral("wizard_prov_start")), starts + 1);
  // The open menu closed; the wizard's view stands where the choices stood.
  EXPECT_FALSE(view->menuCtrl());
  ASSERT_TRUE(view->wizardView());
  // The views swap by parentage: the one on show is a child of the pane's view, the other is taken
  // out of it.
  EXPECT_EQ(view->wizardView()->parentWidget(), view.data());
  EXPECT_NE(view->choicesView()->parentWidget(), view.data());
  EXPECT_EQ(view->wizardView()->geometry(), QRect(0, 0, 700, 600));
  // A second start does nothing and counts nothing.
  view->showNewWizard();
  EXPECT_EQ(view->wizardCtrl(), wizard);
  EXPECT_EQ(stats.counterForStatsKey(QStringLiteral("wizard_prov_start")), starts + 1);

  // The view forgets the wizard within this call, but the object is freed later, so the local
  // pointer must not be used after nextTurn().
  wizard->cancelWizard();
  EXPECT_EQ(view->choicesView()->parentWidget(), view.data());
  EXPECT_EQ(view->choicesView()->frame(), QRectF(0, 0, 700, 600));
  EXPECT_FALSE(view->wizardCtrl());
  nextTurn();  // the wizard goes after its own call
  EXPECT_TRUE(view);
  // The closed menu lets itself go once its window has faded out.
  EXPECT_TRUE(kvtest::waitUntil([&] {
    // Deferred deletions are not delivered by processEvents() alone when no event loop runs, so
    // each pass sends them by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return menu.expired() && (!menuWindow || !menuWindow->isVisible());
  }));
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(OnlineProvidersPaneTest, TheManualEntriesMakeEmptyProvidersAndRebuildTheList) {
  BreloraStats& stats = BreloraStats::sharedStats();
  const qint64 before = stats.counterForStatsKey(QStringLiteral("provider_add_manual_hbci"));
  view->addNewHBCISettings();  // the list rebuilds inside this call; the view lives on
  EXPECT_EQ(stats.counterForStatsKey(QStringLiteral("provider_add_manual_hbci")), before + 1);
  ASSERT_EQ(online->allHBCIProviders().size(), 1);
  // Six standard rows, 0 to 5, and the new provider behind them at row 6.
  EXPECT_EQ(list()->rowCount(), 7);
  EXPECT_EQ(list()->paneAtRow(6)->kind(), KvPreferencePaneInterface::Kind::HBCIProvider);
  nextTurn();
  EXPECT_FALSE(view);  // the dropped pane's view went after the call
  EXPECT_FALSE(pane);

  // The rebuild made new panes, so this one has to be fetched again. Its row is still 5 because
  // providers are listed after it.
  list()->selectRow(5);
  auto* again = dynamic_cast<KvOnlineProviderPrefPane*>(list()->currentPane());
  ASSERT_TRUE(again && again->paneView());
  again->paneView()->addNewOFXSettings();
  ASSERT_TRUE(online->allOFXProviders());
  EXPECT_EQ(online->allOFXProviders()->size(), 1);
  EXPECT_EQ(list()->paneAtRow(7)->kind(), KvPreferencePaneInterface::Kind::OFXProvider);
  EXPECT_EQ(list()->paneAtRow(7)->paneName(), kvp::tr("_DB_SETTINGS_GENERAL_OFX"));
}

TEST_F(OnlineProvidersPaneTest, LeavingThePaneWhileTheWizardRunsFreesTheWizardAndTheChoices) {
  view->showNewWizard();
  // While the wizard runs, the choices are no child of the pane's view, so deleting that view
  // would not free them through Qt's parent ownership. Both pointers are taken now because the
  // view is gone after the switch.
  QPointer<QObject> wizard = view->wizardCtrl();
  QPointer<KvView> choices = view->choicesView();
  ASSERT_TRUE(wizard && choices);
  list()->selectRow(0);
  nextTurn();
  EXPECT_FALSE(view);
  EXPECT_FALSE(wizard);
  EXPECT_FALSE(choices);
}
