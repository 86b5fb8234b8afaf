// The depot pane end to end: the real window offscreen on a database opened with a password,
// holding two depots (one nested in the other) of five stocks with buys, sales and prices.
// Selecting a folder or a stock in the sidebar shows the pane; its figures agree with a python3
// computation over the same buys (tests/app/stock_values.py); a buy added, typed into and
// deleted through the list and its inspector changes the stock, undo restores it and reopening
// the database keeps it. An online stock last updated more than half an hour ago asks the
// loopback quote service (https, test authority) once when selected, and its rate box agrees
// with a python3 computation over the served quote (tests/app/quote_change.py).

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "FetchRequest.h"
#include "KvFunctionBar.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAmountEditorTextField.h"
#include "KvAmountEditorView.h"
#include "KvTextField.h"
#include "KvAdvancedView.h"
#include "KvAmountLayerCtrl.h"
#include "KvAppOrganizer.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvImageLayer.h"
#include "KvStockOrganizerLayer.h"
#include "KvStockTitleLayer.h"
#include "KvStockSectionCtrl.h"
#include "Localization.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCCurrencyManager.h"
#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockEntry.h"
#include "KvCDStockList.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KvCStockManager.h"
#include "KvChartView.h"
#include "KvFunctionBarButton.h"
#include "KvLabel.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableView.h"
#include "KvSegmentedControl.h"
#include "KvStockBuyListGuiCtrl.h"
#include "KvStockBuyPaneGuiCtrl.h"
#include "KvStockGuiCtrl.h"
#include "KvStockSettingsGuiCtrl.h"
#include "KvStockTableViewHeader.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTextLayer.h"
#include "KvTimeGuiCtrl.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UndoManager.h"
#include "UserDefaults.h"

#include "../core/currency/QuoteServer.h"

namespace {

const QString kPassword = QStringLiteral("D3pot-Pane!");

kvp::Decimal dec(const char* text) { return kvp::Decimal::fromString(QString::fromLatin1(text)); }

QDateTime day(int m, int d) { return QDateTime(QDate(2026, m, d), QTime(12, 0), Qt::UTC); }

struct Figures {
  kvp::Decimal shares, value, profit;
};

class StocksEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvAppServices::installServices();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
    open();
    buildDepots();
    ASSERT_TRUE(db->saveChanges(nullptr));
    showWindow();
  }
  void TearDown() override {
    close();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }
  void open() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("Depot.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong));
    db->setLastRunningSetupVersion(2);
    sm = dynamic_cast<KvCStockManager*>(db->stockManager());
    ASSERT_TRUE(sm);
  }
  void showWindow() {
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openAccountGui(nullptr);
    section = dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
    ASSERT_TRUE(section);
  }
  void close() {
    if (!db) return;
    section = nullptr;
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(true, false);
    db.reset();
    controller.reset();
    sm = nullptr;
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  KvCDStock* addStock(KvCDStockList* list, const QString& name, const char* rate) {
    KvCDStock* s = sm->addNewStockToStockList(list);
    sm->changeStockNameForStock(name, s);
    sm->changeStockCurrencyForStock(QStringLiteral("EUR"), s);
    sm->changeDataSourceForStock(0, s);
    sm->changeStockLastStockRateForStock(dec(rate), s);
    return s;
  }
  void addBuy(KvCDStock* s, int m, int d, double quantity, const char* price, bool sale = false) {
    KvCDStockBuy* b = sm->addNewStockBuyToStock(s);
    sm->changeStockBuyDateForStockBuy(day(m, d), b);
    sm->changeStockBuyQuantityForStockBuy(quantity, b);
    sm->changeStockBuyPriceForStockBuy(dec(price), b);
    sm->changeStockBuyIsSaleForStockBuy(sale, b);
  }
  void buildDepots() {
    outer = sm->addNewStockListToStockList(nullptr);
    sm->changeNameForStockList(QStringLiteral("Depot A"), outer);
    KvCDStock* a1 = addStock(outer, QStringLiteral("Alpha"), "21.40");
    addBuy(a1, 1, 5, 10, "18.20");
    addBuy(a1, 2, 9, 4, "20.05", true);
    KvCDStock* a2 = addStock(outer, QStringLiteral("Beta"), "7.125");
    addBuy(a2, 1, 20, 120, "6.50");
    KvCDStockList* inner = sm->addNewStockListToStockList(outer);
    sm->changeNameForStockList(QStringLiteral("Depot B"), inner);
    KvCDStock* b1 = addStock(inner, QStringLiteral("Gamma"), "103.9");
    addBuy(b1, 1, 2, 3, "99.99");
    addBuy(b1, 3, 1, 2, "101.10");
    KvCDStock* b2 = addStock(inner, QStringLiteral("Delta"), "0.87");
    addBuy(b2, 2, 14, 1500, "0.91");
    addBuy(b2, 3, 2, 500, "0.95", true);
    KvCDStock* b3 = addStock(inner, QStringLiteral("Epsilon"), "55");
    for (int d = 1; d <= 3; ++d) {
      KvCDStockEntry* e = sm->addNewStockEntryToStock(b3);
      sm->changeStockEntryDateForStockEntry(day(3, d), e);
      sm->changeStockEntryCloseAmountForStockEntry(dec("54") + kvp::Decimal(d), e);
    }
  }
  KvStockGuiCtrl* select(kvp::ManagedObject* element) {
    section->selectElement(element);
    QCoreApplication::processEvents();
    return dynamic_cast<KvStockGuiCtrl*>(section->currentContentCtrl());
  }
  // The oracle's figures for every stock of the database.
  std::map<QString, Figures> oracle(const QList<KvCDStock*>& stocks) {
    QByteArray input;
    for (KvCDStock* s : stocks) {
      input += "rate," + s->name().toUtf8() + "," + s->last_stock_rate().toString().toUtf8() + "\n";
      for (KvCDStockBuy* b : s->buys())
        input += "buy," + s->name().toUtf8() + "," + QByteArray::number(b->quantity(), 'g', 17) +
                 "," + b->price().toString().toUtf8() + "," + (b->is_sale() ? "1" : "0") + "\n";
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("tests/app/stock_values.py")});
    EXPECT_TRUE(python.waitForStarted());
    python.write(input);
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished());
    std::map<QString, Figures> figures;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
      const QList<QByteArray> f = line.split(',');
      if (f.size() != 4) continue;
      figures[QString::fromUtf8(f[0])] = {dec(f[1].constData()), dec(f[2].constData()),
                                          dec(f[3].constData())};
    }
    return figures;
  }
  static QStringList runPython(const char* script, const QByteArray& input) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QString::fromLatin1(script)});
    EXPECT_TRUE(python.waitForStarted());
    python.write(input);
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished());
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char(','));
  }
  static QString number(const kvp::Decimal& value) {
    return KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(value);
  }
  static QString amount(const kvp::Decimal& value) {
    return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
        value, QStringLiteral("EUR"));
  }
  KvCDStock* stockNamed(const QString& name) {
    for (KvCDStock* s : sm->allStocks())
      if (s->name() == name) return s;
    return nullptr;
  }

  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  KvAccountsSectionGuiCtrl* section = nullptr;
  KvCStockManager* sm = nullptr;
  KvCDStockList* outer = nullptr;
};

TEST_F(StocksEndToEnd, FolderAndStockShowTheOraclesFigures) {
  KvStockGuiCtrl* pane = select(outer);
  ASSERT_TRUE(pane);
  const std::map<QString, Figures> expected = oracle(pane->currentStocks());
  ASSERT_EQ(expected.size(), 5u);
  QStringList names;
  for (KvCDStock* s : pane->currentStocks()) names << s->name();
  EXPECT_EQ(names, (QStringList{"Alpha", "Beta", "Gamma", "Delta", "Epsilon"}));
  KvOsxTableView* table = pane->stockListTableView()->osxTableView();
  for (int row = 1; row <= 5; ++row) {
    SCOPED_TRACE(row);
    table->scrollRowToVisible(row);
    auto* view = dynamic_cast<KvStockTableViewHeader*>(table->viewAtRow(row));
    ASSERT_TRUE(view);
    const Figures& f = expected.at(names[row - 1]);
    EXPECT_EQ(view->labelAtIndex(3)->text(), number(f.shares));
    EXPECT_EQ(view->labelAtIndex(4)->text(), number(f.value));
  }
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    pane = select(stockNamed(name));
    ASSERT_TRUE(pane);
    const Figures& f = expected.at(name);
    if (f.shares.isZero() && stockNamed(name)->buys().isEmpty()) continue;
    EXPECT_EQ(pane->stockShareValueAmountView()->text(),
              QStringLiteral("%1 / %2").arg(number(f.shares), amount(f.value)));
    EXPECT_EQ(pane->stockWinLossAmountView()->text(), amount(f.profit));
  }
}

TEST_F(StocksEndToEnd, ABuyAddedTypedAndDeletedThroughTheListUndoesAndIsKept) {
  KvCDStock* alpha = stockNamed(QStringLiteral("Alpha"));
  KvStockGuiCtrl* pane = select(alpha);
  ASSERT_TRUE(pane);
  QTest::mouseClick(pane->segmentedControl()->buttonAtIndex(1), Qt::LeftButton);
  auto* list = dynamic_cast<KvStockBuyListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->records().size(), 2);
  QApplication::setActiveWindow(pane->paneContentView()->window());

  QTest::mouseClick(list->addStockItemButton(), Qt::LeftButton);
  ASSERT_EQ(list->records().size(), 3);
  KvStockBuyInspectorGuiCtrl* inspector = list->buyInspector();
  KvCDStockBuy* added = static_cast<KvCDStockBuy*>(inspector->stockBuy());
  ASSERT_TRUE(added);
  EXPECT_EQ(list->records().first(), added);  // dated today: newest
  // Shares and price typed, each field left with Tab.
  inspector->quantityTextField()->setFocus();
  inspector->quantityTextField()->setText(QString());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("6"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(added->quantity(), 6);
  KvAmountEditorTextField* price = inspector->priceAmountEditor()->amountTextField();
  ASSERT_TRUE(price->becomeFirstResponder());
  price->currentEditor()->selectAll();
  QTest::keyClicks(price->currentEditor(), number(dec("19.5")));
  QTest::keyClick(price->currentEditor(), Qt::Key_Tab);
  EXPECT_EQ(added->price(), dec("19.5"));
  const std::map<QString, Figures> withBuy = oracle({alpha});
  EXPECT_EQ(alpha->numberOfShares(), withBuy.at("Alpha").shares);
  EXPECT_EQ(alpha->value_of_shares(), withBuy.at("Alpha").value);
  EXPECT_EQ(alpha->win_or_loss_value(), withBuy.at("Alpha").profit);
  EXPECT_EQ(pane->stockWinLossAmountView()->text(), amount(withBuy.at("Alpha").profit));

  // Saved, then deleted by the bar's button: the list and the figures follow; undo brings it
  // back. The typing's undo group is closed first, as the event loop's turn after a pause does.
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->managedObjectContext()->undoManager()->closeEventGroup();
  list->selectRow(1);
  QTest::mouseClick(list->deleteStockItemButton(), Qt::LeftButton);
  EXPECT_EQ(list->records().size(), 2);
  db->managedObjectContext()->undoManager()->closeEventGroup();
  const std::map<QString, Figures> without = oracle({alpha});
  EXPECT_EQ(alpha->win_or_loss_value(), without.at("Alpha").profit);
  QCoreApplication::processEvents();
  db->managedObjectContext()->undoManager()->undo();
  db->managedObjectContext()->processPendingChanges();
  QCoreApplication::processEvents();
  EXPECT_EQ(alpha->buys().size(), 3);
  // The list follows the manager's next report of the stock's buys.
  sm->guiUpdateStockKeyPath(alpha, QStringLiteral("buys"));
  EXPECT_EQ(list->records().size(), 3);

  // Saved and reopened: the typed buy is kept.
  close();
  open();
  KvCDStock* reopened = stockNamed(QStringLiteral("Alpha"));
  ASSERT_TRUE(reopened);
  bool found = false;
  for (KvCDStockBuy* b : reopened->buys()) found |= b->quantity() == 6 && b->price() == dec("19.5");
  EXPECT_TRUE(found);
}

// A stock bought while no price of it is known: from the moment its buy is added, while its
// shares are typed and after they are, its header and its row in the sidebar say that there is no
// price, with the text of the stock's own price pane, instead of a value, a profit and a price of
// 0.
TEST_F(StocksEndToEnd, AStockBoughtWithoutAPriceSaysSoWhileTheBuyIsEntered) {
  // Made before the window opens (a stock made in the window opens its settings).
  close();
  open();
  // In the securities' own folder, in its currency: counted in their total.
  KvCDStock* zeta = sm->addNewStockToStockList(nullptr);
  sm->changeStockNameForStock(QStringLiteral("Zeta"), zeta);
  sm->changeStockCurrencyForStock(sm->mainStockList()->currency(), zeta);
  sm->changeDataSourceForStock(0, zeta);
  ASSERT_TRUE(db->saveChanges(nullptr));
  showWindow();
  KvStockGuiCtrl* pane = select(zeta);
  ASSERT_TRUE(pane);
  QTest::mouseClick(pane->segmentedControl()->buttonAtIndex(1), Qt::LeftButton);
  auto* list = dynamic_cast<KvStockBuyListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  ASSERT_TRUE(list);
  QApplication::setActiveWindow(pane->paneContentView()->window());
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer && organizer->organizerCtrl());
  KvStockSectionCtrl* sidebar = organizer->organizerCtrl()->stockSectionCtrl();
  ASSERT_TRUE(sidebar);
  const QString noPrice = kvp::tr("_STOCK_NO_DATA_AVAILABLE");
  const auto expectNoPrice = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(pane->stockShareValueAmountView()->text(),
              QStringLiteral("%1 / %2").arg(number(zeta->numberOfShares()), noPrice));
    EXPECT_EQ(pane->stockWinLossAmountView()->text(), noPrice);
    auto* row = dynamic_cast<KvStockOrganizerLayer*>(sidebar->layerForElement(zeta));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->amountLayerCtrl()->substituteText(), noPrice);
  };

  // A sidebar too narrow for the stock's name and the words beside it (as at ratio 2 on a small
  // screen), laid out while the stock still shows a figure.
  auto* zetaRow = dynamic_cast<KvStockOrganizerLayer*>(sidebar->layerForElement(zeta));
  ASSERT_TRUE(zetaRow);
  const QRectF wideRow = zetaRow->frame();
  zetaRow->setFrame(QRectF(wideRow.topLeft(), QSizeF(200, wideRow.height())));
  zetaRow->layoutSublayers();

  QTest::mouseClick(list->addStockItemButton(), Qt::LeftButton);
  KvStockBuyInspectorGuiCtrl* inspector = list->buyInspector();
  ASSERT_TRUE(inspector && inspector->stockBuy());
  QCoreApplication::processEvents();
  expectNoPrice("a buy added");
  {
    // The words that came with the buy stand beside or below the name, never over it.
    const QRectF name = zetaRow->titleLayer()->frame();
    const QRectF note = zetaRow->amountLayerCtrl()->frame();
    EXPECT_FALSE(zetaRow->titleLayer()->isHidden());
    EXPECT_FALSE(name.intersects(note)) << "name " << name.x() << "+" << name.width() << " note "
                                        << note.x() << "+" << note.width();
  }
  zetaRow->setFrame(wideRow);
  zetaRow->layoutSublayers();

  // 10 shares at 150 typed, each field left with Tab: the header counts them at once, while
  // their value stays unknown, and so does the securities' total in the sidebar instead of
  // summing the other stocks alone.
  QApplication::setActiveWindow(pane->paneContentView()->window());
  inspector->quantityTextField()->setFocus();
  ASSERT_TRUE(QApplication::focusWidget());
  inspector->quantityTextField()->setText(QString());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  KvAmountEditorTextField* price = inspector->priceAmountEditor()->amountTextField();
  ASSERT_TRUE(price->becomeFirstResponder());
  price->currentEditor()->selectAll();
  QTest::keyClicks(price->currentEditor(), QStringLiteral("150"));
  QTest::keyClick(price->currentEditor(), Qt::Key_Tab);
  QCoreApplication::processEvents();
  ASSERT_EQ(zeta->numberOfShares(), kvp::Decimal(10));
  expectNoPrice("10 shares at 150 typed");
  EXPECT_TRUE(pane->stockShareValueAmountView()->text().startsWith(number(kvp::Decimal(10))))
      << pane->stockShareValueAmountView()->text().toStdString();
  const QString unknown = kvp::tr("_STOCKS_TOTAL_UNKNOWN");
  ASSERT_TRUE(sidebar->titleLayer());
  EXPECT_EQ(sidebar->titleLayer()->amountLayerCtrl()->substituteText(), unknown);

  // In a sidebar too narrow for the whole note (as at ratio 2 on a small screen), the note keeps
  // to the room right of the stock's picture.
  auto* row = dynamic_cast<KvStockOrganizerLayer*>(sidebar->layerForElement(zeta));
  ASSERT_TRUE(row);
  const QRectF wide = row->frame();
  for (const double width : {wide.width(), 200.0, 150.0, 120.0}) {
    SCOPED_TRACE(width);
    row->setFrame(QRectF(wide.topLeft(), QSizeF(width, wide.height())));
    row->layoutSublayers();
    const QRectF picture = row->imageLayer()->frame();
    const QRectF note = row->amountLayerCtrl()->frame();
    EXPECT_GE(note.left(), picture.right()) << "the note reaches over the picture";
    EXPECT_LE(note.right(), width + 0.5) << "the note reaches past the row";
  }
  row->setFrame(wide);
  row->layoutSublayers();
}

// Under a locale grouping with "," an amount with a misplaced group separator is refused: the
// buy keeps its figure and the field keeps the typed text, drawn red as the transfer form draws
// characters the bank refuses, so the user can correct it; "61,75" is 61.75. The shares field
// refuses unreadable text the same way.
TEST_F(StocksEndToEnd, ARefusedAmountStaysMarkedInTheFieldAndChangesNothing) {
  const QString savedLocale = KvCNumberFormatter::standardNumberFormatter()->locale();
  KvCNumberFormatter::standardNumberFormatter()->setLocale(QStringLiteral("C"));
  KvCDStock* alpha = stockNamed(QStringLiteral("Alpha"));
  KvStockGuiCtrl* pane = select(alpha);
  ASSERT_TRUE(pane);
  QTest::mouseClick(pane->segmentedControl()->buttonAtIndex(1), Qt::LeftButton);
  auto* list = dynamic_cast<KvStockBuyListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  ASSERT_TRUE(list);
  QApplication::setActiveWindow(pane->paneContentView()->window());
  QTest::mouseClick(list->addStockItemButton(), Qt::LeftButton);
  KvStockBuyInspectorGuiCtrl* inspector = list->buyInspector();
  auto* buy = static_cast<KvCDStockBuy*>(inspector->stockBuy());
  ASSERT_TRUE(buy);
  KvTextField* price = inspector->priceAmountEditor()->amountTextField();
  KvTextField* shares = inspector->quantityTextField();
  const struct {
    bool isPrice;
    const char* text;
    const char* stored;  // what the buy holds afterwards
    bool refused;
  } inputs[] = {{true, "19.5", "19.5", false},      {true, "61'75", "19.5", true},
                {true, "61,75", "61.75", false},    {true, "1,23.45", "61.75", true},
                {true, "1,234.5", "1234.5", false}, {false, "6", "6", false},
                {false, "6,,5", "6", true}};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.text);
    KvTextField* field = input.isPrice ? price : shares;
    ASSERT_TRUE(field->becomeFirstResponder());
    field->currentEditor()->selectAll();
    QTest::keyClicks(field->currentEditor(), QString::fromLatin1(input.text));
    QTest::keyClick(field->currentEditor(), Qt::Key_Tab);
    if (input.isPrice)
      EXPECT_EQ(buy->price(), dec(input.stored));
    else
      EXPECT_EQ(buy->quantity(), dec(input.stored).toDouble());
    const QList<QTextLayout::FormatRange>& marks = field->cell().markedCharacters();
    if (!input.refused) {
      EXPECT_TRUE(marks.isEmpty());
      continue;
    }
    EXPECT_EQ(field->text(), QString::fromLatin1(input.text));
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.front().length, int(field->text().size()));
    EXPECT_EQ(marks.front().format.foreground().color(), KvColor::redColor().systemColor());
    if (input.isPrice) EXPECT_TRUE(inspector->priceAmountEditor()->textIsRefused());
  }
  KvCNumberFormatter::standardNumberFormatter()->setLocale(savedLocale);
}

// A depot of eight holdings (a stock each, with one buy) in a window at its minimum size. The
// function bar of what the pane shows lies inside the pane and inside the window, and a real
// click on its buttons acts. `small` is a screen of 1280 × 800 at ratio 2 (640 × 400 points),
// on which the window's minimum is lowered to fit.
class DepotBarEndToEnd : public StocksEndToEnd {
 protected:
  void SetUp() override {
    StocksEndToEnd::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    KvCDStockList* holdings = sm->addNewStockListToStockList(nullptr);
    sm->changeNameForStockList(QStringLiteral("Holdings"), holdings);
    for (int i = 1; i <= 8; ++i) {
      KvCDStock* s = addStock(holdings, QStringLiteral("Holding %1").arg(i), "1234.56");
      addBuy(s, 1, i, 1500, "987.65");
    }
    ASSERT_TRUE(db->saveChanges(nullptr));
  }
  void useScreen(bool small) {
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        small ? KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 640, 375), QRectF(0, 0, 640, 400)}
              : KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1600, 975),
                                                    QRectF(0, 0, 1600, 1000)});
  }
  // The pane's window shown and shrunk to its minimum; the layout has run.
  QWidget* showAtMinimumSize(KvStockGuiCtrl* pane) {
    QWidget* window = pane->paneContentView()->window();
    window->show();
    window->resize(window->minimumSize());
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(kvtest::waitUntil([&] {
      return window->size() == window->minimumSize() && pane->paneContentView()->isVisible();
    }));
    QCoreApplication::processEvents();
    return window;
  }
  // Whether `bar` is shown whole at the foot of `pane`: inside every view it lies in (a view
  // clips what lies outside it), up to the window.
  static void expectBarAtTheFoot(const QWidget* bar, const QWidget* pane) {
    ASSERT_TRUE(bar && pane);
    EXPECT_TRUE(bar->isVisible());
    const QRect inPane(bar->mapTo(pane, QPoint()), bar->size());
    EXPECT_EQ(inPane.bottom(), pane->rect().bottom())
        << "bar " << inPane.y() << "+" << inPane.height() << " in a pane " << pane->height();
    for (const QWidget* view = bar->parentWidget(); view; view = view->parentWidget()) {
      const QRect inView(bar->mapTo(view, QPoint()), bar->size());
      EXPECT_TRUE(view->rect().contains(inView))
          << "bar " << inView.y() << "+" << inView.height() << " in a "
          << view->metaObject()->className() << " " << view->height() << " high";
      if (view->isWindow()) break;
    }
  }
  // A click where the button shows in its window: it reaches whatever the pointer is over there.
  static void click(QWidget* button) {
    ASSERT_TRUE(button);
    QWidget* window = button->window();
    const QPoint at = button->mapTo(window, button->rect().center());
    QWidget* under = window->childAt(at);
    ASSERT_TRUE(under);
    QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(window, at));
  }
};

// The depot selected when the database was left comes back with the window; its period control
// waits for the period button as it does after a click on the depot's row.
TEST_F(DepotBarEndToEnd, ARestoredDepotKeepsItsBarAndThePeriodButtonOpensTheControl) {
  for (bool small : {false, true}) {
    SCOPED_TRACE(small ? "small screen" : "large screen");
    useScreen(small);
    ASSERT_TRUE(select(stockNamed(QStringLiteral("Holding 1"))->list()));
    close();
    open();
    ASSERT_FALSE(HasFatalFailure());
    showWindow();
    ASSERT_FALSE(HasFatalFailure());
    auto* pane = dynamic_cast<KvStockGuiCtrl*>(section->currentContentCtrl());
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->currentStocks().size(), 8);
    showAtMinimumSize(pane);
    KvTimeGuiCtrl* period = pane->timeGuiCtrl();
    ASSERT_TRUE(period);
    EXPECT_FALSE(period->isShowing());
    expectBarAtTheFoot(pane->functionBar(), pane->paneContentView());
    // The chart reaches down to the bar while the control waits.
    const QWidget* chart = pane->multiSelectionChartView();
    EXPECT_EQ(chart->geometry().bottom() + 1, pane->functionBar()->geometry().top());

    click(pane->toggleTimeCtrlButton());
    EXPECT_TRUE(period->isShowing());
    EXPECT_LE(chart->geometry().bottom(), period->geometry().top());
    EXPECT_LE(period->geometry().bottom(), pane->functionBar()->geometry().top());
    click(pane->toggleTimeCtrlButton());
    EXPECT_FALSE(period->isShowing());
    click(pane->settingsButton());
    ASSERT_TRUE(pane->stockSettingsGuiCtrl());
    EXPECT_TRUE(pane->stockSettingsGuiCtrl()->isShowing());
    pane->stockSettingsGuiCtrl()->closeSettings();
  }
}

// One holding with its share and profit boxes: in a small screen's window too, the segments stay
// clickable and the buys list below them keeps its bar at the pane's foot, where its add button
// adds a buy.
TEST_F(DepotBarEndToEnd, AHoldingsBuysListKeepsItsBarAtTheFootOfASmallWindow) {
  for (bool small : {false, true}) {
    SCOPED_TRACE(small ? "small screen" : "large screen");
    useScreen(small);
    close();
    open();
    ASSERT_FALSE(HasFatalFailure());
    showWindow();
    ASSERT_FALSE(HasFatalFailure());
    KvCDStock* holding = stockNamed(QStringLiteral("Holding 3"));
    KvStockGuiCtrl* pane = select(holding);
    ASSERT_TRUE(pane);
    showAtMinimumSize(pane);
    EXPECT_FALSE(pane->stockShareValueBox()->isHidden());
    KvSegmentedControl* segments = pane->segmentedControl();
    QWidget* buysSegment = segments->buttonAtIndex(1);
    click(buysSegment);
    auto* list = dynamic_cast<KvStockBuyListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
    ASSERT_TRUE(list);
    QCoreApplication::processEvents();
    expectBarAtTheFoot(list->functionBar(), pane->paneContentView());
    // The segments stay above the list, clear of it.
    const QRect segmentsInPane(segments->mapTo(pane->paneContentView(), QPoint()),
                               segments->size());
    const QRect listInPane(list->sectionContentView()->geometry());
    EXPECT_LE(segmentsInPane.bottom(), listInPane.top());
    EXPECT_GE(segmentsInPane.top(), 0);
    const qsizetype before = holding->buys().size();
    click(list->addStockItemButton());
    EXPECT_EQ(holding->buys().size(), before + 1);
    EXPECT_EQ(list->records().size(), before + 1);
  }
}

// A holding's pane in a small screen's window, at the size it opens at and every width down to
// its least: the first row of boxes stands whole above the segments (a pane too low for them at
// their sizes shows them smaller rather than under the segments), and each box holds its words
// and figures whole.
TEST_F(DepotBarEndToEnd, AHoldingsBoxesStandWholeAboveTheSegments) {
  useScreen(true);
  close();
  open();
  ASSERT_FALSE(HasFatalFailure());
  showWindow();
  ASSERT_FALSE(HasFatalFailure());
  KvStockGuiCtrl* pane = select(stockNamed(QStringLiteral("Holding 3")));
  ASSERT_TRUE(pane);
  QWidget* window = pane->paneContentView()->window();
  window->show();
  ASSERT_TRUE(kvtest::waitUntil([&] { return pane->paneContentView()->isVisible(); }));
  QCoreApplication::processEvents();
  const QSize first = window->size();
  const int least = window->minimumSize().width();
  for (int width = first.width(); width >= least;
       width -= std::max(1, (first.width() - least) / 6)) {
    SCOPED_TRACE(width);
    window->resize(width, first.height());
    ASSERT_TRUE(kvtest::waitUntil([&] { return window->width() == width; }));
    QCoreApplication::processEvents();
    const QWidget* segments = pane->segmentedControl();
    ASSERT_TRUE(segments);
    const int segmentsTop = segments->mapTo(window, QPoint()).y();
    for (KvAdvancedView* box : {pane->stockRateBox(), pane->stockInfoBox(),
                                pane->stockShareValueBox(), pane->stockWinLossValueBox()}) {
      if (!box || box->isHidden()) continue;
      EXPECT_LE(box->mapTo(window, QPoint(0, box->height())).y(), segmentsTop)
          << "a box reaches under the segments";
      for (QWidget* part : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (part->isHidden() || part->geometry().isEmpty()) continue;
        const QRect in = part->geometry();
        EXPECT_TRUE(box->rect().contains(in))
            << part->metaObject()->className() << " " << in.x() << "," << in.y() << " "
            << in.width() << "x" << in.height() << " in a box of " << box->width() << "x"
            << box->height();
      }
    }
  }
}

const QString kQuoteServiceKey = QStringLiteral("KvQuoteServiceURLKey");

// The quote service must be known before the database opens; the server lives for the whole
// test (it is made before SetUp runs).
class StockQuoteEndToEnd : public StocksEndToEnd {
 protected:
  void SetUp() override {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(server.address(), kQuoteServiceKey);
    StocksEndToEnd::SetUp();
  }
  void TearDown() override {
    StocksEndToEnd::TearDown();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(kQuoteServiceKey);
  }
  // The exchange-rate manager asks the same service for its rates; only the stock's count here.
  int quoteRequests() const {
    int n = 0;
    for (const QByteArray& request : server.requests()) n += request.contains("quotes.csv?s=ZTA&");
    return n;
  }
  QuoteServer server;
};

TEST_F(StockQuoteEndToEnd, AStaleOnlineStockAsksTheServiceOnceAndShowsTheServedQuote) {
  const QByteArray quote = "\"ZTA\",23.45,\"3/13/2026\",\"4:00pm\",0.45,23.10,23.60,22.90,120000\n";
  server.answer(QuoteServer::http("200 OK", quote));
  // Made outside the manager's calls, which would ask the service at once.
  KvCDStock* online = addStock(outer, QStringLiteral("Zeta"), "22.00");
  online->setSymbol(QStringLiteral("ZTA"));
  online->setDatasource(1);
  addBuy(online, 1, 7, 40, "20.50");
  online->setLast_update(QDateTime::currentDateTime().addSecs(-31 * 60));
  ASSERT_TRUE(db->saveChanges(nullptr));

  KvStockGuiCtrl* pane = select(online);
  ASSERT_TRUE(pane);
  QElapsedTimer waited;
  waited.start();
  while ((sm->isLoadingStock(online) || quoteRequests() == 0) && waited.elapsed() < 10000)
    QTest::qWait(20);
  ASSERT_FALSE(sm->isLoadingStock(online));
  ASSERT_EQ(quoteRequests(), 1) << server.requests().join('\n').toStdString();

  const QStringList served = runPython("tests/app/quote_change.py", quote);
  ASSERT_EQ(served.size(), 3);
  QCoreApplication::processEvents();
  EXPECT_EQ(pane->stockRateAmountView()->text().trimmed(), amount(dec(qPrintable(served[0]))));
  EXPECT_EQ(pane->stockRateChangeLabel()->text(),
            QStringLiteral("%1(%2%)").arg(number(dec(qPrintable(served[1]))),
                                          number(dec(qPrintable(served[2])))));
  const std::map<QString, Figures> expected = oracle({online});
  EXPECT_EQ(pane->stockShareValueAmountView()->text(),
            QStringLiteral("%1 / %2").arg(number(expected.at("Zeta").shares),
                                          amount(expected.at("Zeta").value)));
  EXPECT_EQ(pane->stockWinLossAmountView()->text(), amount(expected.at("Zeta").profit));

  // Fresh now: selecting it again asks nothing.
  select(outer);
  select(online);
  QTest::qWait(100);
  EXPECT_EQ(quoteRequests(), 1);
}

}  // namespace
