// The account settings view: its segments and their panes, another account handed in, the title,
// the header bar and the card's placement.
#include "AccountSettingsTestSupport.h"

#include "KvAccountSettingsContentHoldingView.h"
#include "KvAccountSettingsMainView.h"
#include "KvAccountSettingsPaneCtrl.h"
#include "KvButton.h"
#include "KvGeneralSettingsPaneCtrl.h"
#include "KvHBCISettingsPaneCtrl.h"
#include "KvLabel.h"
#include "KvSegmentedControl.h"
#include "KvSettingsContentHeaderBarView.h"
#include "KvCMocUndoManager.h"
#include "KvTextField.h"
#include "NotificationCenter.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>

using namespace accountsettingstest;

namespace {

class AccountSettingsViewTest : public AccountSettingsFixture {};

}  // namespace

// Clicks through the segments and checks that the pane, its view, the selected button and the
// print state change together. The pane that was left must have freed its views.
TEST_F(AccountSettingsViewTest, SegmentsLoadTheirPaneAndUnloadThePrevious) {
  KvAccountSettings* view = show(giro);
  ASSERT_TRUE(view->mainView());
  KvSegmentedControl* control = view->mainView()->settingsSectionControl();
  ASSERT_TRUE(control);
  ASSERT_EQ(control->countOfButtons(), 3);
  EXPECT_EQ(control->buttonAtIndex(0)->text(), QStringLiteral("General"));
  EXPECT_EQ(control->buttonAtIndex(1)->title_short(), QStringLiteral("Data"));
  auto* general = dynamic_cast<KvGeneralSettingsPaneCtrl*>(view->currentPane());
  ASSERT_TRUE(general);
  EXPECT_EQ(view->mainView()->contentView(), general->paneContentView());
  // The segment already shown keeps its pane and what the user typed.
  general->accountNameField()->setText(QStringLiteral("typed"));
  // General is already selected, so this click must not rebuild the pane. A rebuilt one would have
  // lost the typed text, which was never stored.
  control->buttonAtIndex(0)->click();
  EXPECT_EQ(view->currentPane(), general);
  EXPECT_EQ(general->accountNameField()->text(), QStringLiteral("typed"));

  // Starting from General, each row moves to a different segment, which the check on the previous
  // view needs. The last row returns to Data after it was unloaded once, so that pane has to be
  // built again.
  const struct {
    int index;
    KvAccountSettings::Segment segment;
    bool print;
  } rows[] = {{1, KvAccountSettings::Segment::Data, true},
              {2, KvAccountSettings::Segment::Online, false},
              {0, KvAccountSettings::Segment::General, false},
              {1, KvAccountSettings::Segment::Data, true}};
  for (const auto& row : rows) {
    // Taken before the click, because the pane is replaced during it. The guarded pointer turns
    // null once the view is really deleted, which happens only in the turn of the event loop that
    // follows.
    QPointer<KvView> previousView = view->currentPane()->paneContentView();
    control->buttonAtIndex(quint64(row.index))->click();
    nextTurn();
    EXPECT_EQ(view->currentSegment(), row.segment) << row.index;
    EXPECT_EQ(control->selectedIndex(), row.index);
    EXPECT_TRUE(view->currentPane()->paneContentView());
    EXPECT_EQ(view->mainView()->contentView(), view->currentPane()->paneContentView());
    EXPECT_FALSE(previousView) << "the previous pane's views are gone";
    // Printing is offered for the Data segment and for neither of the others.
    EXPECT_EQ(view->isPrintAvailable(), row.print);
  }
  EXPECT_TRUE(dynamic_cast<KvAccountSettingsPaneCtrl*>(view->currentPane()));
}

TEST_F(AccountSettingsViewTest, AnotherAccountReusesTheViewAndTitleFollowsRenames) {
  KvAccountSettings* view = show(giro);
  QPointer<KvAccountSettingsMainView> main = view->mainView();
  EXPECT_EQ(main->accountTitle(), QStringLiteral("Giro"));
  // Handing in another account fills the existing main view and pane with new values instead of
  // building new ones.
  view->setCurrentAccount(courant);
  EXPECT_EQ(view->mainView(), main.data());
  EXPECT_EQ(main->accountTitle(), QStringLiteral("Compte courant"));
  auto* general = dynamic_cast<KvGeneralSettingsPaneCtrl*>(view->currentPane());
  ASSERT_TRUE(general);
  EXPECT_EQ(general->accountNameField()->text(), QStringLiteral("Compte courant"));
  // A rename of the shown account reaches the title; one of another account does not.
  accounts->changeTitleForAccount(QStringLiteral("Giro 2"), giro);
  EXPECT_EQ(main->accountTitle(), QStringLiteral("Compte courant"));
  accounts->changeTitleForAccount(QStringLiteral("Courant"), courant);
  EXPECT_EQ(main->accountTitle(), QStringLiteral("Courant"));
  EXPECT_EQ(general->accountNameField()->text(), QStringLiteral("Courant"));
}

TEST_F(AccountSettingsViewTest, TheCardIsAtMost600By650AndCentred) {
  KvAccountSettings* view = show(giro);
  KvAccountSettingsMainView* main = view->mainView();
  // Space beyond 600 by 650 is split evenly and rounded down: 900 by 700 leaves 300 and 50, so the
  // card starts at (150, 25). 1001 by 901 leaves 401 and 251, giving (200, 125), and a single
  // spare pixel gives 0. A smaller area is filled completely.
  const struct {
    QSizeF size;
    QRectF card;
  } rows[] = {{{900, 700}, {150, 25, 600, 650}},
              {{500, 400}, {0, 0, 500, 400}},
              {{601, 651}, {0, 0, 600, 650}},
              {{1001, 901}, {200, 125, 600, 650}}};
  for (const auto& row : rows) {
    main->setFrame(QRectF(QPointF(0, 0), row.size));
    EXPECT_EQ(main->contentHoldingView()->frame(), row.card) << row.size.width();
  }
}

TEST_F(AccountSettingsViewTest, HoldingViewMovesTheContentWhenTheSectionControlHides) {
  KvAccountSettingsContentHoldingView card(QRectF(0, 0, 400, 500));
  KvView pane(QRectF(0, 0, 10, 10));
  card.setContentView(&pane);
  // In a card 500 high the content starts at 64 and keeps 436. Without the section control it
  // starts at 42 and gets 458. The pane's own frame is relative to the holding view, so it stays
  // at (0, 0) and just its size follows.
  EXPECT_EQ(card.contentHoldingView()->frame(), QRectF(0, 64, 400, 436));
  EXPECT_EQ(pane.frame(), QRectF(0, 0, 400, 436));
  card.setShowsSectionControl(false);
  EXPECT_EQ(card.contentHoldingView()->frame(), QRectF(0, 42, 400, 458));
  EXPECT_EQ(pane.frame(), QRectF(0, 0, 400, 458));
  card.setShowsSectionControl(true);
  EXPECT_EQ(pane.frame(), QRectF(0, 0, 400, 436));
  // The pane lives on the stack, so the card may only let go of it. Deleting it here would be an
  // error.
  card.setContentView(nullptr);
  EXPECT_EQ(pane.parentWidget(), nullptr) << "the pane's view leaves the card, it is not deleted";
}

TEST_F(AccountSettingsViewTest, HeaderBarIsMadeOnceWithItsCloseButton) {
  KvAccountSettings* view = show(giro);
  QWidget* bar = view->contentHeaderBarView();
  ASSERT_TRUE(bar);
  // A second request returns the same bar, so callers may ask repeatedly without making another.
  EXPECT_EQ(view->contentHeaderBarView(), bar);
  auto* header = dynamic_cast<KvSettingsContentHeaderBarView*>(bar);
  ASSERT_TRUE(header && header->closeButton());
  // A bar narrower than the button's needed width gives the button the whole bar.
  header->setFrame(QRectF(0, 0, 40, 64));
  EXPECT_EQ(header->closeButton()->frame(), QRectF(0, 0, 40, 64));
  header->setFrame(QRectF(0, 0, 600, 64));
  const QRectF button = header->closeButton()->frame();
  // For QRectF, right is x plus width, so 600 means that the button touches the bar's right edge.
  EXPECT_EQ(button.right(), 600);
  EXPECT_EQ(button.height(), 64);
}

TEST_F(AccountSettingsViewTest, UndoAndRedoShowTheStoredValuesAgain) {
  KvAccountSettings* view = show(giro);
  auto* general = dynamic_cast<KvGeneralSettingsPaneCtrl*>(view->currentPane());
  ASSERT_TRUE(general);
  // A value changed behind the settings (as undo does) shows after the undo manager's notice.
  giro->setTitle(QStringLiteral("Restored"));
  kvp::NotificationCenter::defaultCenter().post(KvCMocUndoManager::DidUpdateGuiNotification);
  // Checked without running the event loop, so the view has to update while the notice is being
  // posted.
  EXPECT_EQ(general->accountNameField()->text(), QStringLiteral("Restored"));
  EXPECT_EQ(view->mainView()->accountTitle(), QStringLiteral("Restored"));
  // Once unloaded, the settings no longer listen.
  view->unloadGuiElements();
  giro->setTitle(QStringLiteral("Later"));
  kvp::NotificationCenter::defaultCenter().post(KvCMocUndoManager::DidUpdateGuiNotification);
  // The main view still exists after unloading and keeps the last title it was given.
  EXPECT_EQ(view->mainView()->accountTitle(), QStringLiteral("Restored"));
}

TEST_F(AccountSettingsViewTest, TheCloseButtonGlowsOnceAfterADelay) {
  KvSettingsContentHeaderBarView bar(QRectF(0, 0, 300, 64));
  QElapsedTimer clock;
  // The clock starts before the glow is requested, so the measured delay can only come out longer
  // than the real one.
  clock.start();
  bar.startAttentionGlow();
  EXPECT_TRUE(bar.glowStarted());
  EXPECT_EQ(bar.glowRadius(), 0);
  double peak = 0;
  qint64 firstGlow = -1;
  // The glow shows from 0.8 s on and is over by about 1.3 s.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Runs on each poll: it notes the time when a radius above 0 is first seen and keeps the
        // largest. The wait ends when the effect has gone again. Requiring a glow first matters,
        // because there may be no effect during the delay either.
        const double radius = bar.glowRadius();
        if (radius > 0 && firstGlow < 0) firstGlow = clock.elapsed();
        peak = std::max(peak, radius);
        return firstGlow >= 0 && !bar.closeButton()->graphicsEffect();
      },
      5000));
  // 50 ms of slack below the nominal 800. The peak is taken from samples that can miss the true
  // maximum, so its lower bound is loose, while 5 is a firm upper limit.
  EXPECT_GE(firstGlow, 750);
  EXPECT_GT(peak, 2.0);
  EXPECT_LE(peak, 5.0);
  // A second request does not glow again.
  bar.startAttentionGlow();
  EXPECT_FALSE(bar.closeButton()->graphicsEffect());
}
