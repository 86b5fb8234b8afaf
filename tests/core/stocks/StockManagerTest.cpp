/*
 * Drives the stock manager of a freshly opened temporary database and checks what ends up stored.
 * Most tests build stocks, buys and price entries through the manager, change one input, then read
 * the stored value, profit and folder amounts back by key. Amounts flow upwards: a buy or price
 * changes its stock, the stock its folder, and the folder its parent up to `root`. The shared
 * `gui` records notifications in order, so tests that count them clear the list after their
 * preparations. Dates rest on the fixture's clock, which stands at 15 March 2026.
 */
#include "StockTestSupport.h"
#include "UserDefaults.h"

using namespace ledgertest;
using namespace stocktest;

namespace {

using StockManagerTest = StockFixture;

// The service address is set only around the creation of the stock, because that is when the data
// source is chosen: 1 with an address, 0 without one. A null parent puts both the stock and the
// folder into the root.
TEST_F(StockManagerTest, NewStocksAndFoldersTakeTheDefaults) {
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QStringLiteral("https://quotes.example.org"), QStringLiteral("KvQuoteServiceURLKey"));
  KvCDStock* s = stocks->addNewStockToStockList(nullptr);
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      QStringLiteral("KvQuoteServiceURLKey"));
  EXPECT_EQ(s->list(), root);
  EXPECT_TRUE(s->included_in_funds());
  EXPECT_FALSE(s->color_marked());
  EXPECT_EQ(s->datasource(), 1);
  EXPECT_EQ(storedDecimal(s, "last_stock_rate"), dec("0"));
  EXPECT_TRUE(s->colorObject().has_value());
  // The database's main currency, else US dollar.
  const QString main = dynamic_cast<KvCDUser*>(db->currentUser())->main_currency();
  EXPECT_EQ(s->currency(), main.isEmpty() ? QStringLiteral("USD") : main);
  KvCDStockList* f = stocks->addNewStockListToStockList(nullptr);
  EXPECT_EQ(f->list(), root);
  EXPECT_EQ(storedDecimal(f, "amount"), dec("0"));
  // One call for the stock and one for the folder. Exact equality also shows that opening the
  // database and fetching the root left no call behind.
  EXPECT_EQ(gui.calls, (QStringList{"lists", "lists"}));
  // The root is made once.
  EXPECT_EQ(stocks->mainStockList(), root);
}

// Without a quote service a new stock takes prices entered by hand: the price the user enters
// values the holding (a buy of 10 at 150.00 is worth 1,500.00, no loss).
TEST_F(StockManagerTest, WithoutAQuoteServiceANewStockIsValuedByThePriceEnteredByHand) {
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      QStringLiteral("KvQuoteServiceURLKey"));
  // No address is set at this moment, so the stock starts with data source 0. That is what lets
  // the close entered below become its latest price.
  KvCDStock* s = stocks->addNewStockToStockList(nullptr);
  EXPECT_EQ(s->datasource(), 0);
  KvCDStockBuy* buy = stocks->addNewStockBuyToStock(s);
  ASSERT_TRUE(buy);
  stocks->changeStockBuyQuantityForStockBuy(10, buy);
  stocks->changeStockBuyPriceForStockBuy(dec("150.00"), buy);
  KvCDStockEntry* price = stocks->addNewStockEntryToStock(s);
  ASSERT_TRUE(price);
  // The record is dated today because it is the stock's first, and with data source 0 its close
  // goes straight into the stored rate. Value and profit follow without a further call: 10 × 150 =
  // 1500, less the 1500 paid, leaves 0.
  stocks->changeStockEntryCloseAmountForStockEntry(dec("150.00"), price);
  EXPECT_EQ(storedDecimal(s, "last_stock_rate"), dec("150.00"));
  EXPECT_EQ(storedDecimal(s, "value_of_shares"), dec("1500"));
  EXPECT_EQ(storedDecimal(s, "win_or_loss_value"), dec("0"));
  // The depot counts it (in the root folder's currency).
  const kvp::Decimal depot = storedDecimal(root, "amount");
  // Only presence is checked, since the figure depends on the currency the stock was given. In US
  // dollars it would be 1500 × 0.9 = 1350 euros.
  EXPECT_FALSE(depot.isNaN() || depot.isZero());
}

// Shares held while no price is known (a new stock's price and a price record not yet typed
// are 0) have no value and no profit or loss (none, not 0 and a loss of the whole purchase); a
// price entered by hand for today, or a quote, values them; nothing held is worth 0.
TEST_F(StockManagerTest, WithoutAnyPriceValueAndProfitAreNone) {
  const kvp::Decimal none = kvp::Decimal::notANumber();
  struct Row {
    const char* name;
    bool sold;                   // the 10 shares bought at 150 sold again at 160
    const char* quote;           // the latest price set; null: a new stock's
    const char* handPriceToday;  // the close of a price record entered today; null: none
    kvp::Decimal value, profit;
  };
  // Profit is the value held plus sales less purchases, here 1500 paid for 10 shares. At 160 that
  // is 1600 − 1500 = 100, at 155 it is 50, and at 140 it is −100. A quote of 0 counts as no price,
  // so the entry of 140 is used. With all sold, 0 + 1600 − 1500 = 100 needs no price at all.
  const Row rows[] = {
      {"new stock, no price", false, nullptr, nullptr, none, none},
      {"price record not yet typed", false, nullptr, "0", none, none},
      {"price entered by hand today", false, nullptr, "160", dec("1600"), dec("100")},
      {"quote", false, "155", nullptr, dec("1550"), dec("50")},
      {"quote of 0 and a price by hand", false, "0", "140", dec("1400"), dec("-100")},
      {"all sold, no price", true, nullptr, nullptr, dec("0"), dec("100")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("KvQuoteServiceURLKey"));
    KvCDStock* s = stocks->addNewStockToStockList(nullptr);
    // Euro stocks enter the root without conversion, which keeps the sum after the loop plain:
    // 1600 + 1550 + 1400 + 0 = 4550, with the two unpriced rows adding nothing.
    s->setCurrency(QStringLiteral("EUR"));
    KvCDStockBuy* buy = stocks->addNewStockBuyToStock(s);
    stocks->changeStockBuyQuantityForStockBuy(10, buy);
    stocks->changeStockBuyPriceForStockBuy(dec("150.00"), buy);
    if (row.sold) {
      // A sale is a buy record with its flag set. Its quantity stays positive, and the flag
      // decides that it is subtracted.
      KvCDStockBuy* sale = stocks->addNewStockBuyToStock(s);
      stocks->changeStockBuyIsSaleForStockBuy(true, sale);
      stocks->changeStockBuyQuantityForStockBuy(10, sale);
      stocks->changeStockBuyPriceForStockBuy(dec("160.00"), sale);
    }
    if (row.quote) {
      // Data source 1 marks the rate as coming from the quote service. The rows without a quote
      // stay at 0, prices entered by hand.
      s->setDatasource(1);
      stocks->changeStockLastStockRateForStock(dec(row.quote), s);
    }
    if (row.handPriceToday) {
      KvCDStockEntry* price = stocks->addNewStockEntryToStock(s);
      ASSERT_TRUE(price);
      stocks->changeStockEntryCloseAmountForStockEntry(dec(row.handPriceToday), price);
      // The row with a quote of 0 has data source 1, where the test does not count on a changed
      // close updating the stock. It therefore asks for both figures, value first.
      stocks->recalculateValueOfStockShareForStock(s);
      stocks->recalculateProfitLossValueForStock(s);
    }
    const kvp::Decimal value = storedDecimal(s, "value_of_shares");
    const kvp::Decimal profit = storedDecimal(s, "win_or_loss_value");
    // Whether there is a number is compared separately from the number itself, so the check does
    // not depend on how two NaN values compare.
    EXPECT_EQ(value.isNaN(), row.value.isNaN()) << value.toString().toStdString();
    if (!row.value.isNaN()) EXPECT_EQ(value, row.value);
    EXPECT_EQ(profit.isNaN(), row.profit.isNaN()) << profit.toString().toStdString();
    if (!row.profit.isNaN()) EXPECT_EQ(profit, row.profit);
  }
  // A stock without a price adds nothing to its depot (and no loss).
  EXPECT_EQ(storedDecimal(root, "amount"), dec("4550"));
}

TEST_F(StockManagerTest, ValueAndProfitOfBuysAndSales) {
  struct Row {
    const char* name;
    QList<std::tuple<bool, double, const char*>> buys;  // sale, quantity, price
    const char* latest;
    const char* shares;
    const char* value;
    const char* profit;
  };
  // Row one: 10 − 4 = 6 shares at 7 are worth 42, and 42 + 24 − 50 = 16. Row two: 2 − 4 would be
  // negative, so the holding stops at 0, while the whole sale still counts: 0 + 24 − 10 = 14. Row
  // three: 1.5 × 12.2 = 18.3, less 1.5 × 10.10 = 15.15, gives 3.15.
  const Row rows[] = {
      {"buys and a sale", {{false, 10, "5"}, {true, 4, "6"}}, "7", "6", "42", "16"},
      {"sales above buys", {{false, 2, "5"}, {true, 4, "6"}}, "7", "0", "0", "14"},
      {"fractions", {{false, 1.5, "10.10"}}, "12.2", "1.5", "18.3", "3.15"},
  };
  for (const Row& row : rows) {
    KvCDStock* s = stocks->addNewStockToStockList(nullptr);
    for (const auto& [sale, quantity, price] : row.buys) {
      KvCDStockBuy* buy = stocks->addNewStockBuyToStock(s);
      stocks->changeStockBuyIsSaleForStockBuy(sale, buy);
      stocks->changeStockBuyQuantityForStockBuy(quantity, buy);
      stocks->changeStockBuyPriceForStockBuy(dec(price), buy);
    }
    // The rate comes last and no recalculation is requested, so changing it must store the new
    // value and profit by itself.
    stocks->changeStockLastStockRateForStock(dec(row.latest), s);
    EXPECT_EQ(s->numberOfShares(), dec(row.shares)) << row.name;
    EXPECT_EQ(storedDecimal(s, "value_of_shares"), dec(row.value)) << row.name;
    EXPECT_EQ(storedDecimal(s, "win_or_loss_value"), dec(row.profit)) << row.name;
  }
}

TEST_F(StockManagerTest, WithoutPriceNothingHeldIsWorthZero) {
  KvCDStock* s = stocks->addNewStockToStockList(nullptr);
  // A null value removes the rate altogether, unlike the 0 a new stock starts with.
  s->setValueForKey(QVariant(), QStringLiteral("last_stock_rate"));
  // Plants a wrong value, so the 0 expected next can only come from a real recalculation that also
  // stores its result.
  stocks->changeStockValueOfSharesForStock(dec("5"), s);
  // Nothing held is worth 0, with or without a price.
  EXPECT_EQ(stocks->recalculateValueOfStockShareForStock(s), dec("0"));
  EXPECT_EQ(storedDecimal(s, "value_of_shares"), dec("0"));
  // An entry before now gives the price instead.
  KvCDStockEntry* entry = stocks->addNewStockEntryToStock(s);
  stocks->changeStockEntryCloseAmountForStockEntry(dec("3"), entry);
  // Strictly before now.
  ASSERT_TRUE(stocks->changeStockEntryDateForStockEntry(day(2026, 3, 14), entry));
  KvCDStockBuy* buy = stocks->addNewStockBuyToStock(s);
  stocks->changeStockBuyQuantityForStockBuy(2, buy);
  // Clears the rate again, because changing the close may have stored one. The price of 3 must now
  // come from the entry: 2 × 3 = 6.
  s->setValueForKey(QVariant(), QStringLiteral("last_stock_rate"));
  EXPECT_EQ(stocks->recalculateValueOfStockShareForStock(s), dec("6"));
}

TEST_F(StockManagerTest, FolderAmountsConvertOnceAndNeverPartially) {
  KvCDStockList* top = folder(root);
  // The third decimal place is there to show the rounding: 10.004 + 100 × 0.9 = 100.004, stored as
  // 100.00 in the folder and passed on to the root.
  stock(top, "EUR", "1", "10.004");
  KvCDStock* usd = stock(top, "USD", "1", "100");
  EXPECT_EQ(storedDecimal(top, "amount"), dec("100.00"));  // 10.004 + 90, rounded once
  EXPECT_EQ(storedDecimal(root, "amount"), dec("100.00"));

  // Without the rate the amount is unset, not the euro part alone.
  services->currentRates.clear();
  // The rates were changed outside the manager, which gets no word of it, so each step here asks
  // for the amount again.
  stocks->updateAmountForStockList(top);
  EXPECT_TRUE(top->valueForKey(QStringLiteral("amount")).isNull());
  // A rate of 0 is treated like a missing one. Multiplying by it would silently drop the dollar
  // stock and leave a partial sum that looks complete.
  services->currentRates[{QStringLiteral("USD"), QStringLiteral("EUR")}] = dec("0");
  stocks->updateAmountForStockList(top);
  EXPECT_TRUE(top->valueForKey(QStringLiteral("amount")).isNull());
  services->rateManager = false;
  stocks->updateAmountForStockList(top);
  EXPECT_TRUE(top->valueForKey(QStringLiteral("amount")).isNull());
  // A foreign stock worth 0 needs no rate.
  stocks->changeStockLastStockRateForStock(dec("0"), usd);
  stocks->updateAmountForStockList(top);
  EXPECT_EQ(storedDecimal(top, "amount"), dec("10.00"));
}

TEST_F(StockManagerTest, ExcludedElementsStayOutOfTheirParents) {
  // Counts the two stocks added below in advance, on top of those already in the database, so the
  // later checks hold whatever a new database contains.
  const qsizetype activeBefore = stocks->allActiveStocks().size() + 2;
  const qsizetype allBefore = stocks->allStocks().size() + 2;
  KvCDStockList* top = folder(root);
  KvCDStockList* sub = folder(top);
  stock(top, "EUR", "1", "1");
  KvCDStock* inner = stock(sub, "EUR", "1", "5");
  EXPECT_EQ(storedDecimal(top, "amount"), dec("6.00"));
  gui.calls.clear();
  // Taking the subfolder out removes its 5 from the parent at once: 6.00 becomes 1.00. The
  // notification is looked for with `contains`, as other calls may come with it.
  EXPECT_TRUE(stocks->changeIncludeInFundsForStockList(false, sub));
  EXPECT_EQ(storedDecimal(top, "amount"), dec("1.00"));
  EXPECT_TRUE(gui.calls.contains("folder:included_in_funds"));
  // The excluded folder's own amount still follows its stocks; its parent's does not.
  stocks->changeStockLastStockRateForStock(dec("7"), inner);
  EXPECT_EQ(storedDecimal(sub, "amount"), dec("7.00"));
  EXPECT_EQ(storedDecimal(top, "amount"), dec("1.00"));
  // An excluded stock does not count in its own folder.
  EXPECT_TRUE(stocks->changeStockIncludeInFundsForStock(false, inner));
  EXPECT_EQ(storedDecimal(sub, "amount"), dec("0.00"));
  // Just the stock placed directly in `top` is left. The other one is excluded itself and also
  // lies in an excluded folder.
  EXPECT_EQ(stocks->allActiveStocksInStockList(top).size(), 1);
  // Beside the stocks a new database starts with.
  EXPECT_EQ(stocks->allActiveStocks().size(), activeBefore - 1);
  // Exclusion affects the active stocks alone: that count falls by one, while the full list keeps
  // its size.
  EXPECT_EQ(stocks->allStocks().size(), allBefore);
}

TEST_F(StockManagerTest, MovesFollowTheFinalPositionAndRefuseThePastEnd) {
  struct Row {
    qsizetype index;
    bool result;
    QStringList order;
  };
  // The index is the position after the move, with A taken out first. From A, B, C, index 1
  // therefore gives B, A, C and index 2 puts A last. Index 3, the member count, is accepted as the
  // end too, while 4 is refused and leaves the order as it was.
  const Row rows[] = {
      {0, true, {"A", "B", "C"}}, {1, true, {"B", "A", "C"}},  {2, true, {"B", "C", "A"}},
      {3, true, {"B", "C", "A"}}, {4, false, {"A", "B", "C"}},
  };
  for (const Row& row : rows) {
    KvCDStockList* f = folder(root);
    KvCDStock* a = stock(f, "EUR", "1", "1", "A");
    stock(f, "EUR", "1", "1", "B");
    stock(f, "EUR", "1", "1", "C");
    gui.calls.clear();
    EXPECT_EQ(stocks->setStockIndexInStockListToIndexForStockInStockList(row.index, a, f),
              row.result)
        << row.index;
    EXPECT_EQ(names(f), row.order) << row.index;
    // One notification is expected in each row, even when the move is refused or changes nothing,
    // so controllers always reload the list after an attempt.
    EXPECT_EQ(gui.calls, QStringList{"lists"}) << row.index;
  }
}

TEST_F(StockManagerTest, MovesBetweenFoldersRecomputeBothAndFoldersNeverGoBelowThemselves) {
  KvCDStockList* from = folder(root);
  KvCDStockList* to = folder(root);
  KvCDStock* a = stock(from, "EUR", "1", "40", "A");
  stock(to, "EUR", "1", "2", "B");
  // The target holds one stock, so 5 lies past its end. The refusal must come before the stock
  // leaves its old folder, or it would be lost from both.
  EXPECT_FALSE(stocks->setStockIndexInStockListToIndexForStockInStockList(5, a, to));
  EXPECT_EQ(a->list(), from);
  EXPECT_TRUE(stocks->setStockIndexInStockListToIndexForStockInStockList(0, a, to));
  EXPECT_EQ(names(to), (QStringList{"A", "B"}));
  // A folder emptied by a move has the amount 0.00, not an unset one. The target gets 40 + 2 =
  // 42.00.
  EXPECT_EQ(storedDecimal(from, "amount"), dec("0.00"));
  EXPECT_EQ(storedDecimal(to, "amount"), dec("42.00"));

  KvCDStockList* sub = folder(to);
  // Moving a folder into itself or into its own subfolder would close a loop and cut it off from
  // the root, so both are refused and its parent stays the same.
  EXPECT_FALSE(stocks->setStockListIndexInStockListToIndexForStockListInStockList(0, to, to));
  EXPECT_FALSE(stocks->setStockListIndexInStockListToIndexForStockListInStockList(0, to, sub));
  EXPECT_EQ(to->list(), root);
  EXPECT_TRUE(stocks->setStockListIndexInStockListToIndexForStockListInStockList(0, sub, from));
  EXPECT_EQ(sub->list(), from);
}

TEST_F(StockManagerTest, OnePriceEntryPerDay) {
  KvCDStock* s = stocks->addNewStockToStockList(nullptr);
  KvCDStockEntry* first = stocks->addNewStockEntryToStock(s);
  KvCDStockEntry* second = stocks->addNewStockEntryToStock(s);
  EXPECT_TRUE(first->date().isValid());
  // The first entry already holds today, so the second gets no date until one is chosen for it.
  EXPECT_FALSE(second->date().isValid());
  // Neither today (first's day) nor a day of the entry itself.
  EXPECT_FALSE(stocks->changeStockEntryDateForStockEntry(day(2026, 3, 15, 18), second));
  EXPECT_TRUE(stocks->changeStockEntryDateForStockEntry(day(2026, 3, 14), second));
  // The hour makes no difference: 20:00 on 14 March is the day this entry already has, so the
  // change is refused although no other entry holds that day.
  EXPECT_FALSE(stocks->changeStockEntryDateForStockEntry(day(2026, 3, 14, 20), second));
  EXPECT_TRUE(stocks->changeStockEntryDateForStockEntry(day(2026, 3, 13), second));
}

TEST_F(StockManagerTest, ManualModeTakesTheNewestEntryUpToToday) {
  KvCDStock* s = stocks->addNewStockToStockList(nullptr);
  s->setDatasource(1);  // a stock of the quote service, switched to prices entered by hand
  KvCDStockBuy* buy = stocks->addNewStockBuyToStock(s);
  stocks->changeStockBuyQuantityForStockBuy(2, buy);
  stocks->changeStockBuyPriceForStockBuy(dec("1"), buy);
  // Leftovers of the quote service, planted so that the switch to manual prices has something to
  // clear.
  s->setData_start_date(day(2026, 1, 1));
  s->setData_end_date(day(2026, 3, 1));
  s->setLast_update(day(2026, 3, 1));
  s->setLast_stock_volume(77);
  struct Entry {
    QDateTime date;
    const char* close;
  };
  for (const Entry& e : {Entry{day(2026, 3, 10), "9"}, Entry{day(2026, 3, 12), "10"},
                         Entry{day(2026, 3, 16), "99"}}) {
    // The entries are inserted directly, not through the manager, so nothing is recalculated until
    // the data source changes. This also allows an entry dated after today.
    KvCDStockEntry* entry = KvCDStockEntry::insertNewObjectInContext(s->managedObjectContext());
    entry->setStock(s);
    entry->setDate(e.date);
    entry->setClose_amount(dec(e.close));
    entry->setHigh_amount(dec("11"));
    entry->setVolume(dec("500"));
  }
  EXPECT_TRUE(stocks->changeDataSourceForStock(0, s));
  EXPECT_EQ(storedDecimal(s, "last_stock_rate"), dec("10"));  // 16 March lies after today
  // Taking over the close of 12 March would give a change of 10 − 9 = 1. The expected 0 shows that
  // the day values are cleared after the price is applied.
  EXPECT_EQ(storedDecimal(s, "last_rate_change"), dec("0"));  // day values cleared afterwards
  EXPECT_EQ(storedDecimal(s, "last_day_high_rate"), dec("0"));
  EXPECT_EQ(s->last_stock_volume(), 0);
  EXPECT_FALSE(s->data_start_date().isValid());
  EXPECT_FALSE(s->data_end_date().isValid());
  EXPECT_FALSE(s->last_update().isValid());
  EXPECT_EQ(storedDecimal(s, "value_of_shares"), dec("20"));
  // 2 shares at 10 are worth 20, less 2 × 1 paid for them.
  EXPECT_EQ(storedDecimal(s, "win_or_loss_value"), dec("18"));

  // In manual mode a changed close is applied with the change against the day before.
  KvCDStockEntry* newest = stocks->getFirstEntryForStockBeforeDate(s, day(2026, 3, 15));
  EXPECT_TRUE(stocks->changeStockEntryCloseAmountForStockEntry(dec("12"), newest));
  EXPECT_EQ(storedDecimal(s, "last_stock_rate"), dec("12"));
  EXPECT_EQ(storedDecimal(s, "last_rate_change"), dec("3"));
  EXPECT_EQ(s->last_stock_volume(), 500);
  // Entries lying exactly on either bound are left out: of 10, 12 and 16 March only the middle one
  // is returned.
  EXPECT_EQ(stocks->getEntriesOfStockFromTo(s, day(2026, 3, 10), day(2026, 3, 16)).size(), 1);
}

TEST_F(StockManagerTest, SymbolsSwitchTheCurrencyAndDropTheEntries) {
  struct Row {
    const char* symbol;
    const char* currency;
  };
  // The text after the dot picks the currency, in upper or lower case. A symbol without a dot
  // means US dollar, and an unknown ending keeps the Swiss francs set beforehand.
  const Row rows[] = {{"AIR.PA", "EUR"}, {"AAPL", "USD"}, {"vod.l", "GBP"}, {"X.UNKNOWN", "CHF"}};
  for (const Row& row : rows) {
    KvCDStock* s = stocks->addNewStockToStockList(nullptr);
    s->setCurrency(QStringLiteral("CHF"));
    // The entry and the rate of 5 belong to the old symbol. They are planted to show that both are
    // dropped, even when the currency stays the same.
    stocks->addNewStockEntryToStock(s);
    stocks->changeStockLastStockRateForStock(dec("5"), s);
    EXPECT_TRUE(stocks->changeStockSymbolForStock(QString::fromLatin1(row.symbol), s));
    EXPECT_EQ(s->currency(), QString::fromLatin1(row.currency)) << row.symbol;
    EXPECT_EQ(s->countOfStock_entries(), 0) << row.symbol;
    EXPECT_EQ(storedDecimal(s, "last_stock_rate"), dec("0")) << row.symbol;
  }
  EXPECT_EQ(KvCStockManager::currencyCodeForStockExtension(QStringLiteral("two")),
            QStringLiteral("TWD"));
  EXPECT_EQ(KvCStockManager::currencyCodeForStockExtension(QString()), QStringLiteral("USD"));
  EXPECT_EQ(KvCStockManager::currencyCodeForStockExtension(QStringLiteral("XX")), QString());
}

TEST_F(StockManagerTest, ChangesOfEqualValuesStoreNothingAndSendNothing) {
  KvCDStock* s = stocks->addNewStockToStockList(nullptr);
  KvCDStockList* f = folder(root);
  EXPECT_TRUE(stocks->changeStockNameForStock(QStringLiteral("N"), s));
  EXPECT_TRUE(stocks->changeNameForStockList(QStringLiteral("F"), f));
  gui.calls.clear();
  // Setting an equal value still returns true: the result tells whether the value now holds, not
  // whether something was written.
  EXPECT_TRUE(stocks->changeStockNameForStock(QStringLiteral("N"), s));
  EXPECT_TRUE(stocks->changeNameForStockList(QStringLiteral("F"), f));
  // Compared as numbers, 0.00 equals the 0 of a new stock, so the extra decimal places do not
  // count as a change.
  EXPECT_TRUE(stocks->changeStockLastStockRateForStock(dec("0.00"), s));
  EXPECT_TRUE(stocks->changeStockColorForStock(s->colorObject(), s));
  EXPECT_TRUE(stocks->changeColorForStockList(f->colorObject(), f));
  EXPECT_TRUE(gui.calls.isEmpty()) << gui.calls.join(u',').toStdString();
  // Missing objects and values.
  EXPECT_FALSE(stocks->changeStockNameForStock(QStringLiteral("N"), nullptr));
  EXPECT_FALSE(stocks->changeStockLastStockRateForStock(kvp::Decimal::notANumber(), s));
  EXPECT_FALSE(stocks->changeStockEntryDateForStockEntry(QDateTime(), nullptr));
  EXPECT_TRUE(stocks->changeIsOpenForStockList(true, f));
  // The list holds this one call alone, which also shows that the refused changes just before it
  // sent nothing.
  EXPECT_EQ(gui.calls, QStringList{"folder:is_open"});
}

TEST_F(StockManagerTest, DeletingIsRefusedWhileQuotesDownload) {
  KvCDStockList* f = folder(root);
  KvCDStock* a = stock(f, "EUR", "1", "3", "A");
  KvCDStock* busy = stock(f, "EUR", "1", "4", "");
  KvCDStock* c = stock(f, "EUR", "1", "5", "C");
  // Makes the manager report this stock as downloading without starting a real download.
  stocks->loading.insert(busy);
  KvErrorPtr error;
  // Several stocks: all others go, the result is false.
  EXPECT_FALSE(stocks->deleteStocksError({a, busy}, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(a->isDeleted());
  EXPECT_FALSE(busy->isDeleted());
  // The deletion of `a` takes effect although the call as a whole fails: 12 − 3 = 9.00.
  EXPECT_EQ(storedDecimal(f, "amount"), dec("9.00"));
  // A folder stops at the refusal and stays.
  stocks->setStockIndexInStockListToIndexForStockInStockList(0, busy, f);  // busy first, c after
  KvErrorPtr folderError;
  EXPECT_FALSE(stocks->deleteStockListError(f, &folderError));
  EXPECT_TRUE(folderError);
  EXPECT_FALSE(f->isDeleted());
  // The refused stock was moved to the front, so the deletion stops before it reaches this one.
  EXPECT_FALSE(c->isDeleted());
  stocks->loading.clear();
  EXPECT_TRUE(stocks->deleteStockListError(f, nullptr));
  // After a successful deletion the object may still be marked as deleted or already be detached
  // from its context, so either state is accepted.
  EXPECT_TRUE(f->isDeleted() || !f->managedObjectContext());
  EXPECT_EQ(storedDecimal(root, "amount"), dec("0.00"));
}

TEST_F(StockManagerTest, DeletingBuysAndEntriesRecomputes) {
  KvCDStock* s = stock(root, "EUR", "2", "5");
  EXPECT_EQ(storedDecimal(s, "value_of_shares"), dec("10"));
  KvCDStockBuy* buy = s->buys().first();
  // This was the only buy. With no shares and no purchase left, value and profit both become 0
  // although the stock still has a price.
  EXPECT_TRUE(stocks->deleteStockBuyError(buy, nullptr));
  EXPECT_EQ(storedDecimal(s, "value_of_shares"), dec("0"));
  EXPECT_EQ(storedDecimal(s, "win_or_loss_value"), dec("0"));
  stocks->addNewStockEntryToStock(s);
  EXPECT_TRUE(stocks->deleteEntriesForStockError(s, nullptr));
  EXPECT_EQ(s->countOfStock_entries(), 0);
  // A missing buy is a failure, whereas an empty list of stocks succeeds because there is nothing
  // to refuse. A null error pointer is accepted in both calls.
  EXPECT_FALSE(stocks->deleteStockBuyError(nullptr, nullptr));
  EXPECT_TRUE(stocks->deleteStocksError({}, nullptr));
}

TEST_F(StockManagerTest, ControllersHearTheirManagerGo) {
  RecordingStockGui other;
  EXPECT_TRUE(stocks->addStockGuiController(&other));
  EXPECT_FALSE(stocks->addStockGuiController(nullptr));
  stocks->addNewStockToStockList(nullptr);
  stocks->guiUpdateStockEntryListsForAllStocks();
  QStringList expected{"lists"};
  // One call is expected per stock, including those a new database starts with, so the number is
  // taken from the manager.
  for (qsizetype i = 0; i < stocks->allStocks().size(); ++i) expected << "stock:stock_entries";
  EXPECT_EQ(other.calls, expected);
  db->closeDatabase();
  db.reset();
  // The manager is destroyed with the database. Clearing the pointer keeps the fixture's TearDown
  // from calling it.
  stocks = nullptr;
  EXPECT_EQ(other.calls.last(), QStringLiteral("dealloc"));
  EXPECT_EQ(gui.calls.last(), QStringLiteral("dealloc"));
}

}  // namespace
