/*
 * Drives the tags filter popover of a budget with simulated clicks and keys, then checks its
 * layout, the values stored in the budget and the notices sent. The fixture creates a budget,
 * registers a recorder with the budget manager and opens the popover through show(), which empties
 * the recorder. A test that needs preset values therefore sets them before show(), and what it
 * reads afterwards stems from its own actions. Text is typed only after focus() has confirmed the
 * first responder, and leaving or closing a text view is what stores it.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <cmath>

#include "FilterTestSupport.h"
#include "KvAnalyserObjectTagsGuiCtrl.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvOsxTextView.h"
#include "KvPopover.h"
#include "KvScrollView.h"
#include "KvTextView.h"

namespace {

class TagsPopoverFixture : public filtertest::FilterPopoverFixtureOf<KvAnalyserObjectTagsGuiCtrl> {
 protected:
  void SetUp() override {
    // The base goes first because newBudget and bm come from it; TearDown undoes the steps in
    // reverse, unregistering the recorder while bm can still be used.
    filtertest::FilterPopoverFixtureOf<KvAnalyserObjectTagsGuiCtrl>::SetUp();
    budget = newBudget(QStringLiteral("Food"), 0);
    bm->addBudgetGuiController(&notices);
  }
  void TearDown() override {
    bm->removeBudgetGuiController(&notices);
    filtertest::FilterPopoverFixtureOf<KvAnalyserObjectTagsGuiCtrl>::TearDown();
  }
  // The ASSERT macros return without a value, so a helper using them has to be void.
  void show() {
    ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, budget, bm);
    ASSERT_TRUE(ctrl.isShowing());
    notices.calls.clear();
  }
  static void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }
  void focus(KvTextView* view) {
    // Qt gives keyboard focus only to widgets of the active window, and activation may arrive
    // later through the event loop, hence the wait below.
    ctrl.popover()->popupWindow()->activateWindow();
    view->becomeFirstResponder();
    ASSERT_TRUE(kvtest::waitUntil([&] { return view->isFirstResponder(); }));
  }
  // Measured from the widget rather than fixed, so the expected layout follows the font and style
  // in use.
  double checkboxHeight() const {
    return std::ceil(ctrl.useTagsCheckbox()->neededSizeForWidth(300).height());
  }
  // Keeps the order of arrival. The match covers the whole "name:key" string, so a budget whose
  // own name contained "tags" would let every notice through.
  QStringList tagNotices() const {
    QStringList result;
    for (const QString& call : notices.calls)
      if (call.contains(QStringLiteral("tags"))) result << call;
    return result;
  }

  KvCDBudget* budget = nullptr;
  budgettest::RecordingBudgetGui notices;
};

TEST_F(TagsPopoverFixture, UseCheckboxCollapsesAndOpensThePopover) {
  show();
  const double collapsed = 2 * 20 + checkboxHeight();
  EXPECT_EQ(ctrl.contentView()->frame().height(), collapsed);
  EXPECT_EQ(ctrl.contentView()->frame().width(), 300);
  EXPECT_FALSE(ctrl.scrollView()->scrollEnabled());
  // The casts give the braced list one element type; without them the loop cannot deduce it from
  // differing widget classes.
  for (QWidget* hidden :
       {static_cast<QWidget*>(ctrl.useANDTagsCheckbox()),
        static_cast<QWidget*>(ctrl.positiveTagsLabel()), static_cast<QWidget*>(ctrl.tagsTextView()),
        static_cast<QWidget*>(ctrl.negativeTagsLabel()),
        static_cast<QWidget*>(ctrl.negativeTextView())})
    EXPECT_TRUE(hidden->isHidden());
  EXPECT_EQ(ctrl.useTagsCheckbox()->title(), QStringLiteral("Filter by tags"));

  click(ctrl.useTagsCheckbox());
  EXPECT_TRUE(budget->use_tags());
  EXPECT_EQ(tagNotices(), QStringList{QStringLiteral("Food:use_tags")});
  EXPECT_EQ(ctrl.popover()->contentSize().height(), 300);
  EXPECT_EQ(ctrl.contentView()->frame().height(), 300);
  EXPECT_TRUE(ctrl.scrollView()->scrollEnabled());
  EXPECT_FALSE(ctrl.tagsTextView()->isHidden());
  EXPECT_FALSE(ctrl.negativeTextView()->isHidden());
  // The two texts share the room below the labels equally.
  const double c = checkboxHeight();
  // Top margin, two checkboxes with 4 between them, then 16 before the label: with c = 18, p = 76.
  const double p = 20 + 2 * c + 4 + 16;
  EXPECT_EQ(ctrl.useANDTagsCheckbox()->frame(), QRectF(20, 20 + c + 4, 260, c));
  EXPECT_EQ(ctrl.positiveTagsLabel()->frame().topLeft(), QPointF(20, p));
  EXPECT_EQ(ctrl.positiveTagsLabel()->frame().width(), 260);
  // Each label is tall enough for its whole text, descenders included, and never below 16.
  for (KvLabel* label : {ctrl.positiveTagsLabel(), ctrl.negativeTagsLabel()}) {
    EXPECT_GE(label->frame().height(), 16);
    EXPECT_GE(label->frame().height(), label->currentNeededSizeForWidth(260).height());
  }
  const double t = ctrl.tagsTextView()->frame().height();
  // Taken off are the first label with its gap, the bottom margin of 20, and the second label with
  // 16 above and 4 below. With c = 18: floor((300 - 96 - 56) / 2) = 74, so the second text spans
  // 206 to 280.
  EXPECT_EQ(t, std::floor((300 - (p + 16 + 4) - 20 - 16 - 4 - 16) / 2));
  EXPECT_EQ(ctrl.negativeTextView()->frame().height(), t);
  EXPECT_EQ(ctrl.negativeTagsLabel()->frame().y(), p + 16 + 4 + t + 16);

  // Off again: back to the checkbox alone.
  click(ctrl.useTagsCheckbox());
  EXPECT_FALSE(budget->use_tags());
  EXPECT_EQ(ctrl.contentView()->frame().height(), collapsed);
}

TEST_F(TagsPopoverFixture, TypedTagsAreStoredOnceBeforeTheFlagAndOnlyWhenChanged) {
  budget->setUse_tags(true);
  budget->setTags(QStringLiteral("old"));
  show();
  EXPECT_EQ(ctrl.tagsTextView()->text(), QStringLiteral("old"));
  EXPECT_EQ(ctrl.negativeTextView()->text(), QString());

  // Entering and leaving without typing sends nothing.
  focus(ctrl.negativeTextView());
  ctrl.resignAllFirstRespondersFromTextFields();
  EXPECT_TRUE(notices.calls.isEmpty());

  // Typed tags, then the AND box: the tags first, then the flag.
  focus(ctrl.tagsTextView());
  // Moves the caret to the end, so the typed tags follow "old" instead of landing wherever
  // focusing left it.
  QTest::keyClick(ctrl.tagsTextView()->textView(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(ctrl.tagsTextView()->textView(), QStringLiteral(" \"eating out\""));
  click(ctrl.useANDTagsCheckbox());
  EXPECT_EQ(budget->tags(), QStringLiteral("old \"eating out\""));
  EXPECT_TRUE(budget->use_AND_tags());
  EXPECT_EQ(tagNotices(),
            (QStringList{QStringLiteral("Food:tags"), QStringLiteral("Food:use_AND_tags")}));

  // A notice arriving while tags are typed (a recomputation) keeps the typing.
  focus(ctrl.tagsTextView());
  QTest::keyClick(ctrl.tagsTextView()->textView(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(ctrl.tagsTextView()->textView(), QStringLiteral(" wine"));
  ctrl.updateBudgetKeyPath(budget, QString());
  // A refresh that copied the stored tags back into the view would lose " wine" here.
  EXPECT_EQ(ctrl.tagsTextView()->text(), QStringLiteral("old \"eating out\" wine"));
  ctrl.resignAllFirstRespondersFromTextFields();
  EXPECT_EQ(budget->tags(), QStringLiteral("old \"eating out\" wine"));

  // Negative tags typed and the popover closed from outside: stored once before the views go.
  notices.calls.clear();
  focus(ctrl.negativeTextView());
  QTest::keyClicks(ctrl.negativeTextView()->textView(), QStringLiteral("refund"));
  ctrl.popover()->popupWindow()->close();
  EXPECT_FALSE(ctrl.isShowing());
  EXPECT_EQ(budget->tags_negative(), QStringLiteral("refund"));
  // Exactly one notice: losing focus and closing must not both store the text.
  EXPECT_EQ(tagNotices(), QStringList{QStringLiteral("Food:tags_negative")});
}

TEST_F(TagsPopoverFixture, ForeignSendersAndAMissingManagerChangeNothing) {
  show();
  // A plain QObject is none of the popover's controls, so each handler has to compare the sender
  // before it acts.
  QObject stranger;
  ctrl.changeUseTags(&stranger);
  ctrl.changeANDUseTags(&stranger);
  ctrl.tagsDidChange(&stranger);
  ctrl.tagsNegativeDidChange(&stranger);
  EXPECT_TRUE(notices.calls.isEmpty());
  EXPECT_FALSE(budget->use_tags());
  // Only the controller is told that the manager goes; bm itself stays alive, as TearDown still
  // needs it.
  ctrl.budgetManagerWillDeallocate(bm);
  click(ctrl.useTagsCheckbox());
  EXPECT_FALSE(budget->use_tags());
  EXPECT_TRUE(notices.calls.isEmpty());
}

}  // namespace
