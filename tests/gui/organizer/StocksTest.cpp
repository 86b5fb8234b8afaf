// The stocks section: heights, registrations with the stock manager, rebuild rules, its place in
// the sidebar, and the depot, stock and title rows.
#include <gtest/gtest.h>

#include "KvAmountLayerCtrl.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCStockManager.h"
#include "KvColor.h"
#include "KvFolderIndicatorLayer.h"
#include "KvImageLayer.h"
#include "KvStockListOrganizerLayer.h"
#include "KvStockOrganizerLayer.h"
#include "KvStockSectionCtrl.h"
#include "KvStockTitleLayer.h"
#include "KvTextLayer.h"
#include "Layer.h"
#include "KvOrganizerMainLayer.h"
#include "Localization.h"
#include "OrganizerTestSupport.h"

using namespace organizertest;

namespace {

// Checks the stocks section and its depot, stock and title rows against a stock manager that works
// on the fixture's database. Tests either use a section of their own from ownSection(), the one
// the sidebar controller creates, or single rows without a section. Changes made through the
// manager reach the registered section and rows by themselves; values set directly on an object
// need a key-path report to the manager or a later rebuild before they show. Display settings live
// in the process-wide user defaults, so TearDown removes them. It also releases the section and
// detaches the controller before the manager they point to is destroyed.
class OrganizerStocksTest : public OrganizerFixture {
 protected:
  void SetUp() override {
    OrganizerFixture::SetUp();
    stocks = std::make_unique<KvCStockManager>(db.get(), nullptr);
    stockRoot = stocks->mainStockList();
    ASSERT_NE(stockRoot, nullptr);
    // The main list gets the same currency as the stocks made by stock(), so the tests work with
    // EUR throughout.
    stocks->changeCurrencyForStockList(QStringLiteral("EUR"), stockRoot);
  }
  void TearDown() override {
    // The order matters: the section and the controller refer to the manager by raw pointer, so
    // they let go of it before it is destroyed. The fixture's database goes last, because the
    // manager works on it.
    own_.reset();
    if (ctrl) ctrl->setOpenDatabaseManager(nullptr);
    stocks.reset();
    // The defaults outlive the test. A display mode or a hidden stocks section left behind would
    // change what the next test starts with.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvStockOrganizerLayer::kDisplayModeKey);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvOrganizerGuiCtrl::kShowsStocksKey);
    OrganizerFixture::TearDown();
  }
  // A section of its own on the test's stock manager.
  KvStockSectionCtrl& ownSection() {
    // A second call destroys the section made before, so a reference from an earlier call must not
    // be used afterwards.
    own_ = std::make_unique<KvStockSectionCtrl>();
    own_->setMainStockList(stockRoot);
    own_->setStock_manager(stocks.get());
    return *own_;
  }
  KvCDStockList* depot(const QString& name, KvCDStockList* parent = nullptr, bool open = true) {
    // A null parent puts the depot directly under the main stock list.
    KvCDStockList* made = stocks->addNewStockListToStockList(parent);
    stocks->changeNameForStockList(name, made);
    stocks->changeIsOpenForStockList(open, made);
    return made;
  }
  KvCDStock* stock(const QString& name, KvCDStockList* parent = nullptr) {
    KvCDStock* made = stocks->addNewStockToStockList(parent);
    stocks->changeStockNameForStock(name, made);
    stocks->changeStockCurrencyForStock(QStringLiteral("EUR"), made);
    return made;
  }

  std::unique_ptr<KvCStockManager> stocks;
  // Borrowed from the manager's data, not owned; valid while the database and the manager exist.
  KvCDStockList* stockRoot = nullptr;
  std::unique_ptr<KvStockSectionCtrl> own_;
};

TEST_F(OrganizerStocksTest, HeightsFollowTheModeAndTheDepotsOpenState) {
  KvStockSectionCtrl& s = ownSection();
  EXPECT_EQ(s.rebuiltObjects(), 20) << "only the title row";
  EXPECT_EQ(s.countOfDisplayedObjects(), 0);
  EXPECT_EQ(s.titleLayer()->frame().height(), 20);
  KvCDStockList* d = depot(QStringLiteral("Depot"));
  // With the depot this makes four rows. Depot and stock rows have the same height here, unlike
  // folders and accounts, so the sums below are 20 plus a multiple of one step.
  for (int i = 0; i < 3; ++i) stock(QStringLiteral("S%1").arg(i), d);
  struct Case {
    uint64_t mode;
    bool open;
    double height;
  };
  const Case cases[] = {
      {1, true, 20 + (44 + 8) + 3 * (44 + 8)},  // 228
      {1, false, 72},
      {2, true, 20 + 4 * 45},
      {3, true, 20 + 4 * 22},
      {3, false, 42},
      {5, true, 228},  // unknown modes are the default size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.open ? " open" : " closed"));
    // The open state changes before the mode, so some passes differ from the one before in one of
    // the two and others in both. The height must depend on the current pair alone: closed in mode
    // 1 it is 20 + 52 = 72.
    stocks->changeIsOpenForStockList(c.open, d);  // rebuilds through the manager
    s.setCellMode(c.mode);
    EXPECT_EQ(s.rebuiltObjects(), c.height);
    EXPECT_EQ(s.neededHeight(), c.height);
    EXPECT_EQ(s.countOfDisplayedObjects(), 4);  // hidden member rows count
    // The title row sits on top of the section (y up).
    EXPECT_EQ(s.titleLayer()->frame().y(), c.height - 20);
  }
  EXPECT_EQ(s.representedElements().first(), d);
  EXPECT_TRUE(s.isFolderElement(d));
  EXPECT_TRUE(s.ownsElement(d->list_objects().first()));
}

TEST_F(OrganizerStocksTest, ManagerChangesMoveTheRegistrationsOfSectionAndTitleRow) {
  KvStockSectionCtrl& s = ownSection();
  KvCDStock* a = stock(QStringLiteral("Alpha"));
  EXPECT_EQ(s.countOfDisplayedObjects(), 1) << "a new stock rebuilds";
  // Both managers work on the same database, so they see the same objects and differ just in who
  // is registered with them.
  auto other = std::make_unique<KvCStockManager>(db.get(), nullptr);
  s.setStock_manager(other.get());
  auto* row = dynamic_cast<KvStockOrganizerLayer*>(s.layerForElement(a));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->stockManager(), other.get()) << "rows follow the section";

  // The old manager reaches neither the section nor its title row any more.
  stock(QStringLiteral("Beta"));  // added through the old manager
  // Beta is already in the database, but the section was not told and still shows Alpha alone.
  EXPECT_EQ(s.countOfDisplayedObjects(), 1);
  // Set directly on the object, so no manager reports it. The title row can learn of the amount
  // just through the key-path calls that follow.
  stockRoot->setAmount(ledgertest::dec("1234.5"));
  stocks->guiUpdateStockListKeyPath(stockRoot, QStringLiteral("amount"));
  EXPECT_NE(s.titleLayer()->amountLayerCtrl()->numValue(), ledgertest::dec("1234.5"));
  // The new one reaches both.
  other->guiUpdateStockListKeyPath(stockRoot, QStringLiteral("amount"));
  EXPECT_EQ(s.titleLayer()->amountLayerCtrl()->numValue(), ledgertest::dec("1234.5"));
  // This rebuild through the new manager picks up Beta, which was added earlier through the old
  // one.
  other->guiUpdateStockLists();
  EXPECT_EQ(s.countOfDisplayedObjects(), 2);
  // A manager going away leaves the section without one.
  other.reset();
  // The section holds a raw pointer, so it has to be cleared when the manager is destroyed;
  // otherwise later calls would use a dead object.
  EXPECT_EQ(s.stock_manager(), nullptr);
}

TEST_F(OrganizerStocksTest, OnlyTheOpenStateOfADepotRebuilds) {
  KvStockSectionCtrl& s = ownSection();
  KvCDStockList* d = depot(QStringLiteral("Depot"));
  KvCDStock* a = stock(QStringLiteral("Alpha"), d);
  KvOrganizerStdElementLayer* row = s.layerForElement(a);
  ASSERT_TRUE(row);
  // Taken before the marker frame is set, so that the last check can show the row returning to
  // exactly this place.
  const QRectF placed = row->frame();
  const auto moved = [&] { return row->frame() != QRectF(0, 0, 1, 1); };
  row->setFrame(QRectF(0, 0, 1, 1));  // a rebuild would put it back
  stocks->guiUpdateStockKeyPath(a, QStringLiteral("name"));
  // An empty key path names no attribute and must not be taken for a change of is_open.
  stocks->guiUpdateStockKeyPath(a, QString());
  stocks->guiUpdateStockListKeyPath(d, QStringLiteral("name"));
  // A missing list must be tolerated and must not rebuild, even with the key path that otherwise
  // does.
  s.updateStockListKeyPath(nullptr, QStringLiteral("is_open"));
  EXPECT_FALSE(moved());
  // The depot's value is the same as before; the report of is_open alone triggers the rebuild.
  stocks->guiUpdateStockListKeyPath(d, QStringLiteral("is_open"));
  EXPECT_EQ(row->frame(), placed);
}

TEST_F(OrganizerStocksTest, TheSectionStandsUnderTheAccountsWhileTheStocksAreShown) {
  account(QStringLiteral("Giro"));
  KvStockSectionCtrl* shown = ctrl->stockSectionCtrl();
  ASSERT_NE(shown, nullptr) << "an absent setting shows the stocks";
  shown->setMainStockList(stockRoot);
  shown->setStock_manager(stocks.get());
  KvCDStockList* d = depot(QStringLiteral("Depot"), nullptr, false);
  stock(QStringLiteral("Inside"), d);
  refresh();
  const double accountsHeight = section()->neededHeight();
  // In the sidebar y runs down. One account in mode 1 makes the accounts section 20 + 64 + 8 = 92
  // points tall, so the stocks start at 92 and the depot's row at 92 + 20 = 112.
  EXPECT_EQ(shown->sectionLayer()->frame().y(), accountsHeight);
  EXPECT_EQ(shown->sectionLayer()->frame().width(), 300);
  // Rows answer hit tests in the sidebar's coordinates.
  const QRectF frame = ctrl->frameOfElement(d);
  EXPECT_EQ(frame, QRectF(0, accountsHeight + 20, 300, 44));
  EXPECT_EQ(ctrl->elementAtPoint(frame.center()), d);
  // A click on the depot's icon opens it.
  const QRectF icon = shown->layerForElement(d)->frame();
  // The icon starts 6 points from the left and is 42 wide, so its middle is at x 27; vertically
  // the point is the middle of the row.
  const QPointF iconCenter(6 + 21, frame.y() + icon.height() / 2);
  EXPECT_TRUE(ctrl->folderOpenCloseActionAtPoint(iconCenter));
  EXPECT_TRUE(d->is_open());
  // The click opened the depot, so the stock inside now counts: 20 + 2 * 52 = 124, up from 72.
  EXPECT_EQ(shown->neededHeight(), 20 + 2 * 52);

  // Hiding the stocks removes the section and its registrations; showing makes a new one.
  ctrl->selectElement(d);
  // This releases the section, so the pointer in shown is dead from here on and later checks ask
  // the controller again. The selected depot has lost its row and must leave the selection too.
  ctrl->setShowStocksSection(false);
  EXPECT_EQ(ctrl->stockSectionCtrl(), nullptr);
  EXPECT_TRUE(ctrl->selectedElements().isEmpty());
  stocks->guiUpdateStockLists();  // reaches no released section
  ctrl->setShowStocksSection(true);
  ASSERT_NE(ctrl->stockSectionCtrl(), nullptr);
  EXPECT_EQ(ctrl->stockSectionCtrl()->sectionLayer()->superlayer(), ctrl->mainLayer());
}

// ---- Rows -----------------------------------------------------------------------------------

TEST_F(OrganizerStocksTest, DepotRowsShowNameCountAndPlaceholderColours) {
  // This depot gets neither a name nor stocks, so its row has to use both placeholder texts.
  KvCDStockList* unnamed = stocks->addNewStockListToStockList(nullptr);
  KvCDStockList* full = depot(QStringLiteral("Main depot"));
  stock(QStringLiteral("Direct"), full);
  KvCDStockList* inner = depot(QStringLiteral("Inner"), full);
  stock(QStringLiteral("One"), inner);
  stock(QStringLiteral("Two"), inner);
  KvStockSectionCtrl& s = ownSection();
  s.rebuiltObjects();
  auto* emptyRow = dynamic_cast<KvStockListOrganizerLayer*>(s.layerForElement(unnamed));
  auto* fullRow = dynamic_cast<KvStockListOrganizerLayer*>(s.layerForElement(full));
  ASSERT_TRUE(emptyRow && fullRow);
  // The count includes nested depots: one stock directly inside and two in the inner depot make 3.
  // The inner depot itself is not counted.
  EXPECT_EQ(fullRow->subtextLayer()->text(), kvp::tr("_NUM_STOCKS").arg(3));
  EXPECT_EQ(emptyRow->subtextLayer()->text(), kvp::tr("_NO_STOCKS"));
  EXPECT_EQ(emptyRow->titleLayer()->text(), kvp::tr("_FOLDER_WITHOUT_TITLE"));
  const KvColor font = KvColor::kavaroOrganizerFontColor();
  // The placeholder title is the normal font colour at reduced opacity: 0.4 by default and 0.25
  // once the depot is colour-marked. When selected it is 0.4 of the selected font colour, although
  // the mark is still set.
  EXPECT_EQ(emptyRow->titleLayer()->textColor(), font.colorWithNewAlpha(0.4));
  stocks->changeColorMarkedForStockList(true, unnamed);
  EXPECT_EQ(emptyRow->titleLayer()->textColor(), font.colorWithNewAlpha(0.25));
  emptyRow->setSelected(true);
  EXPECT_EQ(emptyRow->titleLayer()->textColor(),
            KvColor::kavaroOrganizerSelectedFontColor().colorWithNewAlpha(0.4));
  EXPECT_EQ(emptyRow->amountLayerCtrl()->fontColor(), KvColor::kavaroOrganizerSelectedFontColor());
  emptyRow->setSelected(false);
  // No fixed colour means the amount is coloured by its sign again, so deselecting must clear the
  // value instead of setting another colour.
  EXPECT_FALSE(emptyRow->amountLayerCtrl()->fontColor().has_value()) << "sign colours";
}

TEST_F(OrganizerStocksTest, StockRowsShowTheChosenAmountAndTheirUpdateTime) {
  KvCDStock* a = stock(QStringLiteral("Alpha"));
  // The three values differ, so the number in the row tells which one was chosen. With no stored
  // display mode the row shows the rate.
  a->setLast_stock_rate(ledgertest::dec("12.5"));
  a->setValue_of_shares(ledgertest::dec("250"));
  a->setWin_or_loss_value(ledgertest::dec("-40"));
  KvStockSectionCtrl& s = ownSection();
  s.rebuiltObjects();
  auto* row = dynamic_cast<KvStockOrganizerLayer*>(s.layerForElement(a));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->amountLayerCtrl()->numValue(), ledgertest::dec("12.5"));
  EXPECT_EQ(row->subtext1Layer()->text(), QString()) << "never updated";
  EXPECT_EQ(row->amountLayerCtrl()->currencySymbol(), QStringLiteral("EUR"));

  // The preference switches every stock row at once.
  const struct {
    int mode;
    const char* amount;
  } modes[] = {{2, "-40"}, {1, "250"}, {0, "12.5"}, {9, "12.5"}};
  // This row belongs to no section, so it can follow the preference just by listening to the
  // notification itself.
  KvStockOrganizerLayer second;
  second.setRepresentedStock(a);
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    // The preference is stored before the notification is posted, because the rows read it while
    // they handle the notification.
    kvp::UserDefaults::standardUserDefaults().setIntegerForKey(
        m.mode, KvStockOrganizerLayer::kDisplayModeKey);
    kvp::NotificationCenter::defaultCenter().post(
        KvStockOrganizerLayer::kDisplayModeChangedNotification);
    EXPECT_EQ(row->amountLayerCtrl()->numValue(), ledgertest::dec(m.amount));
    EXPECT_EQ(second.amountLayerCtrl()->numValue(), ledgertest::dec(m.amount));
  }

  // Not in the funds: grey while not selected, whatever the sign.
  EXPECT_FALSE(row->amountLayerCtrl()->color().has_value());
  stocks->changeStockIncludeInFundsForStock(false, a);
  EXPECT_EQ(row->amountLayerCtrl()->color(), KvColor::grayColor());
  row->setSelected(true);
  // Selection wins over the grey of a stock that is outside the funds.
  EXPECT_EQ(row->amountLayerCtrl()->color(), KvColor::kavaroOrganizerSelectedFontColor());

  // An update time shows with its label.
  a->setLast_update(QDateTime(QDate(2026, 6, 15), QTime(9, 30)));
  stocks->guiUpdateStockKeyPath(a, QStringLiteral("last_update"));
  // Just the label is compared, so the check does not depend on how the date and time are
  // formatted.
  EXPECT_TRUE(
      row->subtext1Layer()->text().startsWith(kvp::tr("_LAST_UPDATED") + QStringLiteral(": ")));
  // An unnamed stock.
  stocks->changeStockNameForStock(QString(), a);
  EXPECT_EQ(row->titleLayer()->text(), kvp::tr("_STOCKS_UNNAMED_STOCK"));
}

// Shares bought while no price is known: the value and the profit or loss rows say that there
// is no price instead of a loss of the whole purchase; a price brings the amounts.
TEST_F(OrganizerStocksTest, StockRowsWithoutAPriceSaySo) {
  KvCDStock* a = stock(QStringLiteral("Alpha"));
  KvCDStockBuy* buy = stocks->addNewStockBuyToStock(a);
  // Ten shares at 150.00 cost 1500. At a price of 160 they are worth 1600, a profit of 100, which
  // are the amounts expected in the priced cases.
  stocks->changeStockBuyQuantityForStockBuy(10, buy);
  stocks->changeStockBuyPriceForStockBuy(ledgertest::dec("150.00"), buy);
  KvStockSectionCtrl& s = ownSection();
  s.rebuiltObjects();
  auto* row = dynamic_cast<KvStockOrganizerLayer*>(s.layerForElement(a));
  ASSERT_TRUE(row);
  const QString noPrice = kvp::tr("_STOCK_NO_DATA_AVAILABLE");
  auto showMode = [](int mode) {
    kvp::UserDefaults::standardUserDefaults().setIntegerForKey(
        mode, KvStockOrganizerLayer::kDisplayModeKey);
    kvp::NotificationCenter::defaultCenter().post(
        KvStockOrganizerLayer::kDisplayModeChangedNotification);
  };
  const struct {
    int mode;
    bool priced;
    QString substitute;
    std::optional<kvp::Decimal> amount;
  } rows[] = {
      {1, false, noPrice, std::nullopt},
      {2, false, noPrice, std::nullopt},
      {1, true, QString(), ledgertest::dec("1600")},
      {2, true, QString(), ledgertest::dec("100")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(QStringLiteral("mode %1, priced %2").arg(r.mode).arg(r.priced).toStdString());
    // The price stays set for the passes that follow, so the cases without a price have to come
    // first in the table.
    if (r.priced) stocks->changeStockLastStockRateForStock(ledgertest::dec("160"), a);
    showMode(r.mode);
    // The text and the number exclude each other: without a price the text is set and the number
    // is absent, and with one the text is empty.
    EXPECT_EQ(row->amountLayerCtrl()->substituteText(), r.substitute);
    EXPECT_EQ(row->amountLayerCtrl()->numValue(), r.amount);
  }
}

TEST_F(OrganizerStocksTest, NarrowRowsHideTheAmountAndWiderSizesBringItBack) {
  KvCDStockList* d = depot(QStringLiteral("A depot with a long name"));
  KvCDStock* a = stock(QStringLiteral("A stock with a long name"), d);
  a->setLast_stock_rate(ledgertest::dec("123456.78"));
  d->setAmount(ledgertest::dec("987654.32"));
  // These rows stand alone, so no section gives them a size or lays them out; the test sets the
  // frames and calls layoutSublayers() where needed.
  KvStockListOrganizerLayer depotRow;
  depotRow.setRepresentedStockList(d);
  KvStockOrganizerLayer stockRow;
  stockRow.setRepresentedStock(a);

  // Size 3, narrow: fewer than 32 points between the text start and the amount.
  stockRow.setCellMode(3);
  stockRow.setFrame(QRectF(0, 0, 120, 22));
  stockRow.layoutSublayers();
  EXPECT_TRUE(stockRow.amountLayerCtrl()->layer()->isHidden());
  const QRectF title = stockRow.titleLayer()->frame();
  // With the amount hidden the title ends 13 points before the right edge, at 107.
  EXPECT_EQ(title.x() + title.width(), 120 - 13);
  // Size 3 has no second line, so its layer does not exist at all. Code that reads it must allow
  // for null.
  EXPECT_EQ(stockRow.subtext1Layer(), nullptr);
  // Back to size 2 on a wide row: the amount and a filled subtext come back.
  a->setLast_update(QDateTime(QDate(2026, 6, 15), QTime(9, 30)));
  stockRow.setFrame(QRectF(0, 0, 400, 44));
  // No layout call follows, so the mode change itself must create the subtext, fill it with the
  // time set meanwhile and place the parts in the new frame.
  stockRow.setCellMode(2);
  EXPECT_FALSE(stockRow.amountLayerCtrl()->layer()->isHidden());
  ASSERT_NE(stockRow.subtext1Layer(), nullptr);
  EXPECT_FALSE(stockRow.subtext1Layer()->text().isEmpty());
  EXPECT_EQ(stockRow.subtext1Layer()->frame().y(), 4 + 2);

  // A depot so narrow that the amount's left edge falls at d + 42 or less.
  depotRow.setCellMode(1);
  depotRow.setFrame(QRectF(0, 0, 110, 44));
  depotRow.layoutSublayers();
  const double amountX = depotRow.amountLayerCtrl()->frame().x();
  // A precondition, not a result: the amount's width depends on the font, and if it left more room
  // the hiding below would not be tested.
  ASSERT_LE(amountX, 42);
  EXPECT_TRUE(depotRow.amountLayerCtrl()->layer()->isHidden());
  const QRectF depotTitle = depotRow.titleLayer()->frame();
  // In this size a hidden amount lets the title run to 7 points before the edge, here 103, instead
  // of the 13 of size 3.
  EXPECT_EQ(depotTitle.x() + depotTitle.width(), 110 - 7);
  EXPECT_EQ(depotRow.imageLayer()->frame(), QRectF(6, 1, 42, 42));
  EXPECT_EQ(depotRow.folderClickZone(), depotRow.imageLayer()->frame());
  EXPECT_EQ(depotRow.folderIndicatorLayer()->frame(), QRectF(13, 17, 16, 16));
  // A title hidden on a very narrow row comes back in size 3.
  depotRow.setFrame(QRectF(0, 0, 60, 44));
  depotRow.layoutSublayers();
  EXPECT_TRUE(depotRow.titleLayer()->isHidden());
  // The small size has no large icon in front of the text, so there is room again. The mode change
  // must show the title and shrink the folder indicator from 16 to 8 points without a further
  // layout call.
  depotRow.setCellMode(3);
  EXPECT_FALSE(depotRow.titleLayer()->isHidden());
  EXPECT_EQ(depotRow.folderIndicatorLayer()->frame(), QRectF(5, 7, 8, 8));
}

TEST_F(OrganizerStocksTest, RowsFollowAThemeChangeAtOnce) {
  KvCDStockList* d = depot(QStringLiteral("Depot"));
  KvStockListOrganizerLayer depotRow;
  depotRow.setRepresentedStockList(d);
  KvStockTitleLayer title;
  title.setRepresentedElement(stockRoot);
  title.setFrame(QRectF(0, 0, 300, 20));
  title.layoutSublayers();
  EXPECT_EQ(title.titleLayer()->text(), kvp::tr("_STOCKS"));
  // The title starts at 8 and its width is the amount's left edge less 8, so it ends exactly where
  // the amount begins.
  EXPECT_EQ(title.titleLayer()->frame(),
            QRectF(8, 2, title.amountLayerCtrl()->frame().x() - 8, 19));
  // Red serves as a marker. The theme itself does not change, so the normal font colour can return
  // only if the rows set their colours again on the notification.
  depotRow.titleLayer()->setTextColor(KvColor::redColor());
  title.titleLayer()->setTextColor(KvColor::redColor());
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
  EXPECT_EQ(depotRow.titleLayer()->textColor(), KvColor::kavaroOrganizerFontColor());
  EXPECT_EQ(title.titleLayer()->textColor(), KvColor::kavaroOrganizerFontColor());
}

}  // namespace
