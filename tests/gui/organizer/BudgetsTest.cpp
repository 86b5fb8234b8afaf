// The budgets section: heights, the budget manager's registration, rebuild rules and its place
// in the sidebar; the budget folder, budget and title rows.
#include <gtest/gtest.h>

#include "KvAmountLayerCtrl.h"
#include "KvBudgetListOrganizerLayer.h"
#include "KvBudgetOrganizerLayer.h"
#include "KvBudgetSectionCtrl.h"
#include "KvBudgetTitleLayer.h"
#include "KvCBudgetManager.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvColor.h"
#include "KvFolderIndicatorLayer.h"
#include "KvImageLayer.h"
#include "KvStockSectionCtrl.h"
#include "KvTextLayer.h"
#include "Layer.h"
#include "Localization.h"
#include "OrganizerTestSupport.h"
#include "SVGData.h"

using namespace organizertest;

namespace {

// Gives the tests a budget manager on the fixture's database and its main list. A test either asks
// ownSection() for a section of its own or wires up the one the organizer controller holds.
// budget() and folder() go through the manager, so a section registered there rebuilds as soon as
// a row is added.
class OrganizerBudgetsTest : public OrganizerFixture {
 protected:
  void SetUp() override {
    OrganizerFixture::SetUp();
    // The base SetUp has to run first, because the manager is made on the database that the base
    // fixture provides.
    budgets = std::make_unique<KvCBudgetManager>(db.get());
    budgetRoot = budgets->mainBudgetList();
    ASSERT_NE(budgetRoot, nullptr);
  }
  void TearDown() override {
    // Order matters here: the own section goes first, then the controller lets go of its database
    // manager, and the budget manager follows. The base comes last because the manager works on
    // the base's database.
    own_.reset();
    if (ctrl) ctrl->setOpenDatabaseManager(nullptr);
    budgets.reset();
    OrganizerFixture::TearDown();
  }
  KvBudgetSectionCtrl& ownSection() {
    // A second call replaces the section, so the reference from an earlier call ends there. The
    // list is set before the manager.
    own_ = std::make_unique<KvBudgetSectionCtrl>();
    own_->setMainBudgetList(budgetRoot);
    own_->setBudget_manager(budgets.get());
    return *own_;
  }
  // Made without the manager's computation: the tests set the results themselves.
  KvCDBudget* budget(const QString& name, KvCDBudgetList* parent = nullptr) {
    KvCDBudget* made = KvCDBudget::insertNewObjectInContext(context());
    made->setName(name);
    made->setCurrency(QStringLiteral("EUR"));
    // Without a parent the budget goes directly under the main list and so becomes a top-level
    // row.
    made->setList(parent ? parent : budgetRoot);
    // Inserting alone does not tell a section about the new budget. This call makes the section
    // registered with this manager rebuild, and a section registered with another manager does not
    // hear of it.
    budgets->guiUpdateBudgetLists();
    return made;
  }
  KvCDBudgetList* folder(const QString& name, bool open = true) {
    KvCDBudgetList* made = budgets->addNewBudgetListToBudgetList(nullptr);
    made->setName(name);
    // The open state is set through the manager and not on the folder itself, since the manager's
    // call is what makes a registered section rebuild.
    budgets->changeIsOpenForBudgetList(open, made);
    return made;
  }

  std::unique_ptr<KvCBudgetManager> budgets;
  KvCDBudgetList* budgetRoot = nullptr;
  std::unique_ptr<KvBudgetSectionCtrl> own_;
};

TEST_F(OrganizerBudgetsTest, HeightsFollowTheModeAndTheFoldersOpenState) {
  KvBudgetSectionCtrl& s = ownSection();
  EXPECT_EQ(s.rebuiltObjects(), 20) << "only the title row";
  budget(QStringLiteral("Food"));
  budget(QStringLiteral("Travel"));
  // The height of a row depends on the mode: 52 in mode 1, 45 in mode 2 and 22 in mode 3, under a
  // title row of 20 that stays the same.
  s.setCellMode(2);
  EXPECT_EQ(s.rebuiltObjects(), 20 + 2 * (44 + 1));  // 110
  KvCDBudgetList* f = folder(QStringLiteral("Home"), false);
  budget(QStringLiteral("Rent"), f);
  s.setCellMode(1);
  // Food, Travel and the closed folder make three rows: 20 + 156 = 176. Rent lies in the closed
  // folder and adds nothing.
  EXPECT_EQ(s.rebuiltObjects(), 20 + 3 * 52);
  budgets->changeIsOpenForBudgetList(true, f);  // rebuilds through the manager
  // This asks for neededHeight() and not rebuiltObjects(), so the new height of 20 + 208 = 228
  // shows that the manager's call has already rebuilt the section.
  EXPECT_EQ(s.neededHeight(), 20 + 4 * 52);
  s.setCellMode(3);
  EXPECT_EQ(s.neededHeight(), 20 + 4 * 22);
  // The section's own coordinates run upwards, so the title at the top has the largest y: 108 - 20
  // = 88.
  EXPECT_EQ(s.titleLayer()->frame(), QRectF(0, 20 + 4 * 22 - 20, 200, 20));
}

TEST_F(OrganizerBudgetsTest, OnlyTheSectionIsRegisteredAndOnlyTheOpenStateRebuilds) {
  KvBudgetSectionCtrl& s = ownSection();
  KvCDBudgetList* f = folder(QStringLiteral("Home"));
  KvCDBudget* rent = budget(QStringLiteral("Rent"), f);
  KvOrganizerStdElementLayer* row = s.layerForElement(rent);
  ASSERT_TRUE(row);
  const QRectF placed = row->frame();
  // The odd frame serves as a marker: as long as it stands, no rebuild has laid out the rows.
  row->setFrame(QRectF(0, 0, 1, 1));  // a rebuild would put it back
  budgets->guiUpdateBudgetKeyPath(rent, QStringLiteral("name"));
  budgets->guiUpdateBudgetKeyPath(rent, QString());
  budgets->guiUpdateBudgetListKeyPath(f, QStringLiteral("name"));
  // A null list is ignored even with the key path that otherwise rebuilds.
  s.updateBudgetListKeyPath(nullptr, QStringLiteral("is_open"));
  EXPECT_EQ(row->frame(), QRectF(0, 0, 1, 1));
  // The same key path with a real folder rebuilds, and the marker frame gives way to the one noted
  // before.
  budgets->guiUpdateBudgetListKeyPath(f, QStringLiteral("is_open"));
  EXPECT_EQ(row->frame(), placed);

  // A new manager takes the section and its rows; the old one reaches none of them.
  auto other = std::make_unique<KvCBudgetManager>(db.get());
  // The section moves its registration and hands the new manager on to rows that already exist, so
  // the row pointer taken above stays usable.
  s.setBudget_manager(other.get());
  EXPECT_EQ(dynamic_cast<KvBudgetOrganizerLayer*>(row)->budget_manager(), other.get());
  budget(QStringLiteral("Car"));  // announced by the old manager
  // Home and Rent are still the two rows. Car is in the database already, but it shows up as the
  // third after the new manager announces the lists.
  EXPECT_EQ(s.countOfDisplayedObjects(), 2);
  other->guiUpdateBudgetLists();
  EXPECT_EQ(s.countOfDisplayedObjects(), 3);
  // The manager clears the section's pointer when it is destroyed, so the section is not left with
  // a dangling one.
  other.reset();
  EXPECT_EQ(s.budget_manager(), nullptr);
}

TEST_F(OrganizerBudgetsTest, TheSectionStandsUnderTheStocksOrUnderTheAccounts) {
  account(QStringLiteral("Giro"));
  KvBudgetSectionCtrl* shown = ctrl->budgetSectionCtrl();
  ASSERT_NE(shown, nullptr) << "an absent setting shows the budgets";
  // The controller's section starts without this test's data, so it gets the list and the manager
  // by hand, in the same order as in ownSection().
  shown->setMainBudgetList(budgetRoot);
  shown->setBudget_manager(budgets.get());
  KvCDBudgetList* f = folder(QStringLiteral("Home"), false);
  budget(QStringLiteral("Rent"), f);
  refresh();
  const double accountsHeight = section()->neededHeight();
  ASSERT_NE(ctrl->stockSectionCtrl(), nullptr);
  // In the view y runs downwards, so the heights of the sections above add up to this section's
  // top edge.
  EXPECT_EQ(shown->sectionLayer()->frame().y(),
            accountsHeight + ctrl->stockSectionCtrl()->neededHeight());
  ctrl->setShowStocksSection(false);
  EXPECT_EQ(shown->sectionLayer()->frame().y(), accountsHeight);
  const QRectF frame = ctrl->frameOfElement(f);
  // The folder is the first row, directly below the title of 20. Its frame is 44 high although a
  // row takes up 52 of the section's height.
  EXPECT_EQ(frame, QRectF(0, accountsHeight + 20, 300, 44));
  // The point lies 27 from the left and halfway down the 44 high row, on the open and close
  // control. The action reports that it hit and toggles the folder.
  EXPECT_TRUE(ctrl->folderOpenCloseActionAtPoint(QPointF(6 + 21, frame.y() + 22)));
  EXPECT_TRUE(f->is_open());
  // Once the folder is open, Rent appears: 20 + 2 * 52 = 124.
  EXPECT_EQ(shown->neededHeight(), 20 + 2 * 52);
  // Hiding the budgets releases the section, so the pointer taken at the start must not be used
  // from here on.
  ctrl->setShowBudgetsSection(false);
  EXPECT_EQ(ctrl->budgetSectionCtrl(), nullptr);
  budgets->guiUpdateBudgetLists();  // reaches no released section
  ctrl->setShowBudgetsSection(true);
  EXPECT_NE(ctrl->budgetSectionCtrl(), nullptr);
}

// ---- Rows -----------------------------------------------------------------------------------

struct StateCase {
  QVariant status;  // invalid: no state
  bool computing;
  double tint[4];            // red, green, blue, alpha; alpha 0 for the clear colour
  const char* amountColour;  // "positive", "warning", "negative", "grey", "keep"
};

TEST_F(OrganizerBudgetsTest, BudgetStatesTintTheIconAndColourTheAmount) {
  KvCDBudget* b = budget(QStringLiteral("Food"));
  b->current_remaining_amount = QVariant::fromValue(ledgertest::dec("42.5"));
  b->current_is_circa_remaining_amount = true;
  KvBudgetOrganizerLayer row;
  row.setRepresentedBudget(b);
  row.setCellMode(1);
  EXPECT_EQ(row.amountLayerCtrl()->numValue(), ledgertest::dec("42.5"));
  EXPECT_TRUE(row.amountLayerCtrl()->isCircaValue());
  // The cases run in this order on one row, since "keep" is measured against the colour the case
  // before it left. The last case sets state 2 while computing: the computation wins, so the
  // result is grey and not red.
  const StateCase cases[] = {
      {0, false, {0, 0, 0, 0}, "positive"},     {1, false, {1, 1, 0, 0.5}, "warning"},
      {2, false, {1, 0, 0, 0.5}, "negative"},   {3, false, {0.5, 0.5, 0.5, 0.5}, "grey"},
      {4, false, {0.5, 0.5, 0.5, 0.5}, "keep"}, {QVariant(), false, {0.5, 0.5, 0.5, 0.5}, "grey"},
      {2, true, {0.5, 0.5, 0.5, 0.5}, "grey"},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.status.toString().toStdString() << (c.computing ? " computing" : ""));
    // Read before the state changes, as the "keep" case needs the colour from before the update.
    const std::optional<KvColor> before = row.amountLayerCtrl()->color();
    b->current_budget_status = c.status;
    b->setBudgetAnalyseStillInProgress(c.computing);
    budgets->guiUpdateBudgetKeyPath(b, QString());
    // The row belongs to no section here, so the test has it read the budget again itself.
    row.updateFromRepresentedElement();
    const QColor tint = row.imageLayer()->svgData()->borderColor();
    // For the clear colour the alpha alone decides, so the other components are not compared.
    if (c.tint[3] == 0) {
      EXPECT_EQ(tint.alpha(), 0);
    } else {
      // QColor stores its components as integers, so 0.5 need not come back exactly. The tolerance
      // absorbs the rounding.
      EXPECT_NEAR(tint.redF(), c.tint[0], 0.01);
      EXPECT_NEAR(tint.greenF(), c.tint[1], 0.01);
      EXPECT_NEAR(tint.blueF(), c.tint[2], 0.01);
      EXPECT_NEAR(tint.alphaF(), c.tint[3], 0.01);
    }
    // Made a std::string so that == compares the text and not the addresses of two literals.
    const std::string expected = c.amountColour;
    const std::optional<KvColor> colour = row.amountLayerCtrl()->color();
    if (expected == "positive") {
      EXPECT_EQ(colour, KvColor::kavaroPositiveColor());
    }
    if (expected == "warning") {
      EXPECT_EQ(colour, KvColor::kavaroWarningColor());
    }
    if (expected == "negative") {
      EXPECT_EQ(colour, KvColor::kavaroNegativeColor());
    }
    if (expected == "grey") {
      EXPECT_EQ(colour, KvColor::grayColor());
    }
    if (expected == "keep") {
      EXPECT_EQ(colour, before);
    }
    // Under computation the last amount stays, without the approximation sign.
    EXPECT_EQ(row.amountLayerCtrl()->numValue(), ledgertest::dec("42.5"));
    EXPECT_EQ(row.amountLayerCtrl()->isCircaValue(), !c.computing);
  }
  // Selected, the amount takes the selected font colour and the red tint stays.
  b->setBudgetAnalyseStillInProgress(false);
  b->current_budget_status = 2;
  row.updateFromRepresentedElement();
  // Selection overrides the state's colour on the amount but leaves the icon's tint alone, so the
  // state can still be told from a selected row.
  row.setSelected(true);
  EXPECT_EQ(row.amountLayerCtrl()->color(), KvColor::kavaroOrganizerSelectedFontColor());
  EXPECT_NEAR(row.imageLayer()->svgData()->borderColor().redF(), 1, 0.01);
  EXPECT_NEAR(row.imageLayer()->svgData()->borderColor().greenF(), 0, 0.01);
}

TEST_F(OrganizerBudgetsTest, PeriodsNamesAndLayout) {
  KvCDBudget* b = budget(QString());
  b->setStart_date(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
  KvBudgetOrganizerLayer row;
  row.setRepresentedBudget(b);
  row.setCellMode(1);
  // The period needs both dates. With the start alone the row shows a question mark instead of
  // half a period.
  EXPECT_EQ(row.subtext1Layer()->text(), QStringLiteral("?")) << "no end date";
  // An empty name is replaced by a translated placeholder, set apart from a real name by its alpha
  // of 0.4.
  EXPECT_EQ(row.titleLayer()->text(), kvp::tr("_BUDGET_WITHOUT_NAME"));
  EXPECT_EQ(row.titleLayer()->textColor(),
            KvColor::kavaroOrganizerFontColor().colorWithNewAlpha(0.4));
  b->setEnd_date(QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59)));
  row.updateFromRepresentedElement();
  EXPECT_NE(row.subtext1Layer()->text(), QStringLiteral("?"));
  EXPECT_FALSE(row.subtext1Layer()->text().isEmpty());
  row.setFrame(QRectF(0, 0, 300, 44));
  row.layoutSublayers();
  EXPECT_EQ(row.imageLayer()->frame(), QRectF(8, 1, 42, 42));
  EXPECT_EQ(row.subtext1Layer()->frame().y(), 4);
  // No layoutSublayers() follows, so the change of mode has to move the subtext from 4 to 7
  // itself.
  row.setCellMode(2);
  EXPECT_EQ(row.subtext1Layer()->frame().y(), 7);
  // A narrow row hides only the budget's title.
  row.setFrame(QRectF(0, 0, 90, 44));
  row.layoutSublayers();
  EXPECT_TRUE(row.titleLayer()->isHidden());
  EXPECT_FALSE(row.subtext1Layer()->isHidden());

  // The folder row: no amount, no subtext text; a narrow row hides title and subtext together.
  KvCDBudgetList* f = folder(QStringLiteral("Home"));
  KvBudgetListOrganizerLayer folderRow;
  folderRow.setRepresentedBudgetList(f);
  folderRow.setCellMode(1);
  folderRow.setFrame(QRectF(0, 0, 300, 44));
  folderRow.layoutSublayers();
  EXPECT_TRUE(folderRow.subtextLayer()->text().isEmpty());
  // The title sits at 44 - 18 - 8 = 18 and the subtext directly below it at 0. The title ends 2
  // before the row's edge, the subtext reaches it.
  EXPECT_EQ(folderRow.titleLayer()->frame(), QRectF(54, 44 - 18 - 8, 300 - 54 - 2, 18));
  EXPECT_EQ(folderRow.subtextLayer()->frame(), QRectF(54, 44 - 18 - 8 - 18, 300 - 54, 18));
  // The indicator is turned by 180 degrees for an open folder and by 90 for a closed one.
  EXPECT_EQ(folderRow.folderIndicatorLayer()->transform(), QTransform().rotate(180));
  budgets->changeIsOpenForBudgetList(false, f);
  folderRow.updateFromRepresentedElement();
  EXPECT_EQ(folderRow.folderIndicatorLayer()->transform(), QTransform().rotate(90));
  folderRow.setFrame(QRectF(0, 0, 70, 44));
  folderRow.layoutSublayers();
  EXPECT_TRUE(folderRow.titleLayer()->isHidden());
  EXPECT_TRUE(folderRow.subtextLayer()->isHidden());
  // Mode 3 brings the title back at the same width of 70 and removes the subtext layer altogether,
  // so callers have to expect null from subtextLayer().
  folderRow.setCellMode(3);
  EXPECT_FALSE(folderRow.titleLayer()->isHidden());
  EXPECT_EQ(folderRow.subtextLayer(), nullptr);
}

// In a narrow sidebar (the one of a window at ratio 2) the amount shares the period's line; an
// amount that arrives or grows after the row was laid out (the computation ends, the name
// changes) lays the row out again, so the period never runs under the amount.
TEST_F(OrganizerBudgetsTest, ThePeriodKeepsClearOfAnAmountThatChangesLater) {
  KvCDBudget* b = budget(QString());
  b->setStart_date(QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
  b->setEnd_date(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
  KvBudgetOrganizerLayer row;
  row.setRepresentedBudget(b);
  row.setCellMode(1);
  row.setFrame(QRectF(0, 0, 184, 44));
  row.layoutSublayers();
  // A hidden period counts as clear of the amount, so the row may solve a lack of space by hiding
  // it. The frames are read anew on each call.
  const auto overlaps = [&row] {
    const QRectF amount = row.amountLayerCtrl()->layer()->frame();
    const QRectF period = row.subtext1Layer()->frame();
    return !row.subtext1Layer()->isHidden() && period.intersects(amount);
  };
  // Keeping clear is not enough: the amount must also get the full width its text needs and stay
  // inside the row.
  const auto textsFitTheirFrames = [&row] {
    const QRectF amount = row.amountLayerCtrl()->layer()->frame();
    return amount.width() >= row.amountLayerCtrl()->neededSize().width() &&
           amount.right() <= row.bounds().right();
  };
  // The amount grows first, then the name changes alone, and at last a short amount meets a long
  // name, so the row has to adapt in both directions.
  const struct {
    const char* remaining;
    const char* name;
  } steps[] = {{"1.00", ""},
               {"100.00", ""},
               {"123456.78", ""},
               {"123456.78", "Food"},
               {"5.00", "Holidays in the mountains"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << step.remaining << " " << step.name);
    b->current_remaining_amount = QVariant::fromValue(ledgertest::dec(step.remaining));
    b->setName(QString::fromLatin1(step.name));
    budgets->guiUpdateBudgetKeyPath(b, QString());
    // The loop calls neither setFrame() nor layoutSublayers(), so the update itself has to start
    // the new layout.
    row.updateFromRepresentedElement();
    EXPECT_FALSE(overlaps());
    EXPECT_TRUE(textsFitTheirFrames());
  }
}

TEST_F(OrganizerBudgetsTest, RowsAndTitleFollowThemeAndColourChanges) {
  KvCDBudgetList* f = folder(QStringLiteral("Home"));
  KvCDBudget* b = budget(QStringLiteral("Rent"));
  // State 0 gives the amount the positive colour that the last check expects.
  b->current_budget_status = 0;
  KvBudgetListOrganizerLayer folderRow;
  folderRow.setRepresentedBudgetList(f);
  KvBudgetOrganizerLayer budgetRow;
  budgetRow.setRepresentedBudget(b);
  KvBudgetTitleLayer title;
  title.setFrame(QRectF(0, 0, 300, 20));
  title.layoutSublayers();
  EXPECT_EQ(title.titleLayer()->text(), kvp::tr("_BUDGETS"));
  // The title leaves 4 free on both sides, 300 - 8 = 292, and fills the upper 18 of its 20.
  EXPECT_EQ(title.titleLayer()->frame(), QRectF(4, 2, 292, 18));
  // Red stands for a colour from before the change. If a row missed the notification, it would
  // stay red.
  for (KvTextLayer* text : {folderRow.titleLayer(), budgetRow.titleLayer(), title.titleLayer()})
    text->setTextColor(KvColor::redColor());
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
  for (KvTextLayer* text : {folderRow.titleLayer(), budgetRow.titleLayer(), title.titleLayer()})
    EXPECT_EQ(text->textColor(), KvColor::kavaroOrganizerFontColor());
  budgetRow.amountLayerCtrl()->setColor(KvColor::redColor());
  // This notification makes the row work out the amount's colour from the budget's state again,
  // which replaces the red set by hand.
  kvp::NotificationCenter::defaultCenter().post(KvBudgetOrganizerLayer::kColorsChangedNotification);
  EXPECT_EQ(budgetRow.amountLayerCtrl()->color(), KvColor::kavaroPositiveColor());
}

}  // namespace
