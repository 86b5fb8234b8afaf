/*
 * Gives the stock pane tests a pane to drive. The base fixture is set up first, because the pane
 * is built on its database; then the window is shown and the pane placed in it. Tests create
 * stocks, buys and prices with the helpers, then select and resize, and read the result from the
 * pane.
 */
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include "KvStockGuiCtrl.h"
#include "KvView.h"
#include "StockTestSupport.h"
#include "UserDefaults.h"

namespace stockpanetest {

using stocktest::dec;

// A depot database and the stock pane in a shown window; the pane's clock is the fixture's day.
class StockPaneFixture : public stocktest::StockFixture {
 protected:
  void SetUp() override {
    stocktest::StockFixture::SetUp();
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pane = std::make_unique<KvStockGuiCtrl>(db.get());
    pane->setClock([] { return stocktest::day(2026, 3, 15, 10); });
    pane->addAsSubViewToContainerView(&window);
  }
  void TearDown() override {
    // The pane is missing when SetUp stopped at its assertion, since TearDown runs even then. It
    // goes before the base fixture, whose database it was given.
    if (pane) pane->unloadGuiElements();
    pane.reset();
    // The defaults outlive a single test, so a quote address set by one must not reach the next.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("KvQuoteServiceURLKey"));
    stocktest::StockFixture::TearDown();
  }
  void resize(double width, double height) {
    // Sizes the pane's content and not the window, so a test can ask for 1400 points in a window
    // of 900.
    pane->paneContentView()->setFrame(QRectF(0, 0, width, height));
    QCoreApplication::processEvents();
  }
  // A stock kept by hand without buys.
  KvCDStock* bareStock(KvCDStockList* list, const QString& name) {
    KvCDStock* s = stocks->addNewStockToStockList(list);
    s->setName(name);
    s->setCurrency(QStringLiteral("EUR"));
    s->setDatasource(0);
    return s;
  }
  KvCDStockBuy* buy(KvCDStock* s, const QDateTime& date, double quantity, const char* price,
                    bool sale = false) {
    KvCDStockBuy* b = stocks->addNewStockBuyToStock(s);
    stocks->changeStockBuyDateForStockBuy(date, b);
    stocks->changeStockBuyQuantityForStockBuy(quantity, b);
    stocks->changeStockBuyPriceForStockBuy(dec(price), b);
    stocks->changeStockBuyIsSaleForStockBuy(sale, b);
    return b;
  }
  KvCDStockEntry* entry(KvCDStock* s, const QDateTime& date, const char* close) {
    KvCDStockEntry* e = KvCDStockEntry::insertNewObjectInContext(s->managedObjectContext());
    e->setStock(s);
    e->setDate(date);
    e->setClose_amount(dec(close));
    e->setOpen_amount(dec(close));
    return e;
  }
  void select(kvp::ManagedObject* element) { pane->setStocks({element}); }

  QWidget window;
  std::unique_ptr<KvStockGuiCtrl> pane;
};

}  // namespace stockpanetest
