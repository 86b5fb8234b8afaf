// Two currencies end to end, as a new user has them with no quote service set: the real database
// window on a database opened with a password, a dollar account beside a folder of euro
// accounts, and a dollar depot beside a euro stock. The funds and the stocks totals say which rate
// they lack instead of showing a figure; a click on the sign asks for the rate, and the rate given
// converts the total and is kept in the database.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>
#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "KvAlert.h"
#include "KvCDEntry.h"
#include "KvError.h"
#include "Localization.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvTransferPartnerChooser.h"
#include "DarkThemeSwitch.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAnalysesListDatasource.h"
#include "KvAnalysesSectionGuiCtrl.h"
#include "KvBudgetGuiCtrl.h"
#include "KvCBudgetManager.h"
#include "KvCDBudget.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "KvCTransactionsManager.h"
#include "KvLabel.h"
#include "KvReportContentGuiCtrl.h"
#include "KvReportHeaderSubview.h"
#include "KvReportMainView.h"
#include "KvAmountLayerCtrl.h"
#include "KvAppOrganizer.h"
#include "KvAppServices.h"
#include "KvAccountSectionCtrl.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockList.h"
#include "KvCDUser.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCStockManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvFundsOrganizerLayer.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerListRowLayer.h"
#include "KvOrganizerMacView.h"
#include "KvOrganizerMainLayer.h"
#include "KvOsxAppDelegate.h"
#include "KvStockSectionCtrl.h"
#include "KvStockTitleLayer.h"
#include "FontTable.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <QtCore/QTimeZone>

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("Zwei Währungen 7");

kvp::Decimal dec(const char* text) { return kvp::Decimal::fromString(QString::fromLatin1(text)); }

QString shown(const kvp::Decimal& amount, const QString& currency) {
  return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(amount,
                                                                                     currency);
}

// The rate question on screen: the alert window with its one field, or null.
QWidget* rateQuestionWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->objectName() == QLatin1String("KvAlertWindow") &&
        top->findChild<QLineEdit*>(QStringLiteral("textField")))
      return top;
  return nullptr;
}

class AppExchangeRatesTest : public testing::Test {
 protected:
  void SetUp() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("KvQuoteServiceURLKey"));
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    db = kvtest::openNewProtectedDatabase(databases, QStringLiteral("Two Currencies"), kPassword,
                                          url);
    ASSERT_TRUE(db);
    db->setLastRunningSetupVersion(2);
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(accounts && window);
  }
  void TearDown() override {
    kvtest::quitApplication(delegate);
    QCoreApplication::processEvents();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }
  KvCDAccount* account(const QString& title, const QString& currency, const char* start,
                       KvCDAccountList* folder = nullptr) {
    KvCDAccount* made = accounts->addNewAccountToAccountList(folder);
    accounts->changeTitleForAccount(title, made);
    accounts->changeCurrencyForAccount(currency, made);
    accounts->changeStartAmountForAccount(dec(start), made);
    return made;
  }
  KvOrganizerGuiCtrl* openFinances() {
    window->openAccountGui(nullptr);
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController());
    auto* organizer = section ? dynamic_cast<KvAppOrganizer*>(section->organizer()) : nullptr;
    return organizer ? organizer->organizerCtrl() : nullptr;
  }
  // Where the sign of a total's amount is, in the sidebar view's coordinates.
  static QPoint signOf(KvOrganizerGuiCtrl* ctrl, const kvp::Layer* row, KvAmountLayerCtrl* amount) {
    const kvp::Layer* layer = amount->layer().get();
    const QRectF sign =
        KvAmountDrawingObject::warningSignRectForBounds(QRectF(0, 0, 0, layer->bounds().height()));
    const QPointF inRow = row->convertPointFromLayer(sign.center(), layer);
    return ctrl->mainLayer()->convertPointFromLayer(inRow, row).toPoint();
  }
  // Waits for the rate question, types `rate` into it and clicks OK.
  void answerRateQuestion(const QString& rate, const char* shot) {
    QWidget* question = nullptr;
    ASSERT_TRUE(kvtest::waitUntil([&] { return (question = rateQuestionWindow()) != nullptr; }));
    screenshot(question, shot);
    // The question says what the rate does: transfers from its day on, totals of every date.
    QStringList texts;
    for (const QWidget* child : question->findChildren<QWidget*>())
      if (const auto* label = dynamic_cast<const KvLabel*>(child)) texts << label->text();
    const QString said = texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("Transfers dated ")) &&
                said.contains(QStringLiteral("Totals, charts, reports and budgets convert the "
                                             "amounts of every date with the current rate")))
        << said.toStdString();
    QTest::keyClicks(question->findChild<QLineEdit*>(QStringLiteral("textField")), rate);
    KvButton* ok = nullptr;
    for (KvButton* button : question->findChildren<KvButton*>())
      if (button->text() == kvp::tr("_OK")) ok = button;
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
  }
  // With KV_SCREENSHOT_DIR set, the window in the standard and in a dark theme.
  void screenshot(QWidget* widget, const char* name) {
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty() || !widget) return;
    const QString base = QDir(folder).filePath(QString::fromLatin1(name));
    widget->window()->grab().save(base + ".png");
    kvtest::DarkThemeSwitch theme;
    theme.use(true);
    QCoreApplication::processEvents();
    widget->window()->grab().save(base + "-dark.png");
    theme.use(false);
    QCoreApplication::processEvents();
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  QUrl url;
  KvCOpenDatabaseManager* db = nullptr;
  KvCAccountsManager* accounts = nullptr;
  KvOpenDatabaseGuiCtrl* window = nullptr;
};

TEST_F(AppExchangeRatesTest, TheFundsTotalNamesTheMissingRateAndTakesItFromTheUser) {
  KvCDAccountList* root = dynamic_cast<KvCDUser*>(db->currentUser())->mainAccountList();
  accounts->changeCurrencyForAccountList(QStringLiteral("USD"), root);
  account(QStringLiteral("Checking"), QStringLiteral("USD"), "3468.00");
  KvCDAccountList* euros = accounts->addNewAccountListToAccountList(nullptr);
  accounts->changeTitleForAccountList(QStringLiteral("Euro"), euros);
  accounts->changeCurrencyForAccountList(QStringLiteral("EUR"), euros);
  account(QStringLiteral("Giro"), QStringLiteral("EUR"), "2841.93", euros);
  account(QStringLiteral("Savings"), QStringLiteral("EUR"), "200.00", euros);

  KvOrganizerGuiCtrl* ctrl = openFinances();
  ASSERT_TRUE(ctrl);
  KvFundsOrganizerLayer* funds = ctrl->accountSectionCtrl()->fundsLayer();
  ASSERT_TRUE(funds);
  // Never 0.00 $ nor the dollars alone: the sign and the currency without a rate.
  const KvAmountDrawingObject& total = funds->amountLayerCtrl()->drawingObject();
  EXPECT_EQ(total.stringValue(), kvp::tr("_AMOUNT_NO_EXCHANGE_RATE").arg(QStringLiteral("EUR")));
  EXPECT_TRUE(total.showWarning());
  EXPECT_EQ(funds->missingExchangeRates(), QStringList{QStringLiteral("EUR")});
  // The euro folder needs no rate: its own total is whole.
  auto* folderRow = dynamic_cast<KvOrganizerListRowLayer*>(ctrl->layerForObject(euros));
  ASSERT_TRUE(folderRow);
  EXPECT_EQ(folderRow->amountLayerCtrl()->drawingObject().stringValue(),
            shown(dec("3041.93"), QStringLiteral("EUR")));
  EXPECT_FALSE(folderRow->amountLayerCtrl()->showWarning());
  screenshot(ctrl->organizerView(), "funds-without-rate");

  // A click on the sign asks for the rate; 1 € = 1.1 $ converts the total.
  KvOrganizerMacView* view = ctrl->organizerView();
  ASSERT_TRUE(view);
  const QPoint sign = signOf(ctrl, funds, funds->amountLayerCtrl());
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, sign);
  answerRateQuestion(QStringLiteral("1.1"), "rate-question");
  // 3,468.00 + 3,041.93 × 1.1 = 6,814.123
  const QString converted = shown(dec("6814.12"), QStringLiteral("USD"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return total.stringValue() == converted; }))
      << total.stringValue().toStdString();
  EXPECT_FALSE(total.showWarning());
  EXPECT_TRUE(funds->missingExchangeRates().isEmpty());
  screenshot(ctrl->organizerView(), "funds-with-rate");

  // Kept with the database: closed and opened again, the total is still converted.
  db->waitForCryptAndSyncThread();
  databases->closeDatabaseAtURL(url);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
  db = databases->openDatabaseManagerForURL(url);
  ASSERT_TRUE(db);
  KvCDAccountList* reopened = dynamic_cast<KvCDUser*>(db->currentUser())->mainAccountList();
  EXPECT_EQ(reopened->amount(), dec("6814.12"));
}

// A folder whose accounts need a rate it lacks puts the note where its balance stands, in the
// size of the row's second line: the note is a remark, not a sum.
TEST_F(AppExchangeRatesTest, AFolderRowsMissingRateNoteIsAsLargeAsItsSecondLine) {
  KvCDAccountList* dollars = accounts->addNewAccountListToAccountList(nullptr);
  accounts->changeTitleForAccountList(QStringLiteral("Dollars"), dollars);
  accounts->changeCurrencyForAccountList(QStringLiteral("USD"), dollars);
  account(QStringLiteral("Giro"), QStringLiteral("EUR"), "2841.93", dollars);
  KvOrganizerGuiCtrl* ctrl = openFinances();
  ASSERT_TRUE(ctrl);
  auto* row = dynamic_cast<KvOrganizerListRowLayer*>(ctrl->layerForObject(dollars));
  ASSERT_TRUE(row && row->subtextLayer());
  const KvAmountDrawingObject& note = row->amountLayerCtrl()->drawingObject();
  ASSERT_TRUE(kvtest::waitUntil([&] { return note.showWarning(); }));
  EXPECT_EQ(note.stringValue(), kvp::tr("_AMOUNT_NO_EXCHANGE_RATE").arg(QStringLiteral("EUR")));
  EXPECT_EQ(row->amountLayerCtrl()->fontSize(),
            kvp::FontTable::fontSize(row->subtextLayer()->font()));
  screenshot(ctrl->organizerView(), "folder-without-rate");
}

TEST_F(AppExchangeRatesTest, TheStocksTotalNamesTheMissingRateAndTakesItFromTheUser) {
  auto* stocks = dynamic_cast<KvCStockManager*>(db->stockManager());
  ASSERT_TRUE(stocks);
  KvCDStockList* root = dynamic_cast<KvCDUser*>(db->currentUser())->mainStockList();
  ASSERT_TRUE(root);
  stocks->changeCurrencyForStockList(QStringLiteral("EUR"), root);
  const auto stock = [&](KvCDStockList* depot, const QString& name, const QString& currency,
                         const char* price, double shares) {
    KvCDStock* made = stocks->addNewStockToStockList(depot);
    stocks->changeStockNameForStock(name, made);
    stocks->changeStockCurrencyForStock(currency, made);
    stocks->changeDataSourceForStock(0, made);
    stocks->changeStockLastStockRateForStock(dec(price), made);
    KvCDStockBuy* buy = stocks->addNewStockBuyToStock(made);
    stocks->changeStockBuyDateForStockBuy(QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC), buy);
    stocks->changeStockBuyQuantityForStockBuy(shares, buy);
    stocks->changeStockBuyPriceForStockBuy(dec(price), buy);
  };
  // A euro stock beside a depot of dollar stocks: 40 × 2.50 € and 10 × 12.50 $.
  stock(nullptr, QStringLiteral("Rhein"), QStringLiteral("EUR"), "2.50", 40);
  KvCDStockList* dollars = stocks->addNewStockListToStockList(nullptr);
  stocks->changeNameForStockList(QStringLiteral("Dollar depot"), dollars);
  stocks->changeCurrencyForStockList(QStringLiteral("USD"), dollars);
  stocks->changeIncludeInFundsForStockList(true, dollars);
  stock(dollars, QStringLiteral("Hudson"), QStringLiteral("USD"), "12.50", 10);

  KvOrganizerGuiCtrl* ctrl = openFinances();
  ASSERT_TRUE(ctrl);
  ctrl->setShowStocksSection(true);
  ASSERT_TRUE(ctrl->stockSectionCtrl());
  KvStockTitleLayer* title = ctrl->stockSectionCtrl()->titleLayer();
  ASSERT_TRUE(title);
  // The stocks' title says which rate it lacks, as the funds' does: never a blank or 100.00 €.
  const KvAmountDrawingObject& total = title->amountLayerCtrl()->drawingObject();
  ASSERT_TRUE(kvtest::waitUntil([&] { return total.showWarning(); }))
      << total.stringValue().toStdString();
  EXPECT_EQ(total.stringValue(), kvp::tr("_AMOUNT_NO_EXCHANGE_RATE").arg(QStringLiteral("USD")));
  EXPECT_EQ(title->missingExchangeRates(), QStringList{QStringLiteral("USD")});
  // The dollar depot needs no rate: its own total is whole.
  auto* depotRow = dynamic_cast<KvOrganizerListRowLayer*>(ctrl->layerForObject(dollars));
  ASSERT_TRUE(depotRow);
  EXPECT_EQ(depotRow->amountLayerCtrl()->drawingObject().stringValue(),
            shown(dec("125.00"), QStringLiteral("USD")));
  EXPECT_FALSE(depotRow->amountLayerCtrl()->showWarning());
  screenshot(ctrl->organizerView(), "stocks-without-rate");

  // A click on the sign asks for the dollar's rate; 1 $ = 0.9 € converts the total.
  KvOrganizerMacView* view = ctrl->organizerView();
  ASSERT_TRUE(view);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                    signOf(ctrl, title, title->amountLayerCtrl()));
  answerRateQuestion(QStringLiteral("0.9"), "stocks-rate-question");
  // 100.00 + 125.00 × 0.9 = 212.50
  const QString converted = shown(dec("212.50"), QStringLiteral("EUR"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return total.stringValue() == converted; }))
      << total.stringValue().toStdString();
  EXPECT_FALSE(total.showWarning());
  EXPECT_TRUE(title->missingExchangeRates().isEmpty());
  screenshot(ctrl->organizerView(), "stocks-with-rate");
}

// A budget and a report in dollars over a dollar and a euro account, no rate known: both leave the
// euros out and say so in the window, naming the euro; in euros they name the dollar instead. A
// rate given makes both whole, with the converted figures.
TEST_F(AppExchangeRatesTest, BudgetsAndReportsNameTheRateTheyLack) {
  KvCDAccountList* root = dynamic_cast<KvCDUser*>(db->currentUser())->mainAccountList();
  accounts->changeCurrencyForAccountList(QStringLiteral("USD"), root);
  KvCDAccount* checking = account(QStringLiteral("Checking"), QStringLiteral("USD"), "1000.00");
  KvCDAccount* giro = account(QStringLiteral("Giro"), QStringLiteral("EUR"), "1000.00");
  auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  ASSERT_TRUE(tm);
  auto day = [](int month, int d) {
    return QDateTime(QDate(2026, month, d), QTime(12, 0), QTimeZone::systemTimeZone());
  };
  tm->addNewTransactionWithDateAmountToAccount(day(3, 10), dec("-45.90"), checking);
  tm->addNewTransactionWithDateAmountToAccount(day(4, 2), dec("-100.00"), giro);
  tm->addNewTransactionWithDateAmountToAccount(day(5, 7), dec("-20.00"), giro);
  const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::systemTimeZone());
  const QDateTime end(QDate(2026, 12, 31), QTime(23, 59, 59), QTimeZone::systemTimeZone());

  auto* budgets = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
  ASSERT_TRUE(budgets);
  KvCDBudget* budget = budgets->addNewBudgetToBudgetList(nullptr);
  budgets->changeNameForAnalyserObject(QStringLiteral("Spending"), budget);
  budgets->changeTypeForBudget(0, budget);
  budgets->changeAmountForBudget(dec("300"), budget);
  budgets->changeCurrencyForAnalyserObject(QStringLiteral("USD"), budget);
  budgets->changeIsAutoActiveAccountsForAnalyserObject(true, budget);
  budgets->changeUseCategoriesForAnalyserObject(false, budget);
  budgets->changeUseContactsForAnalyserObject(false, budget);
  budgets->setTimePeriodStartDateEndDateForAnalyserObject(-1, start, end, budget);
  auto* reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
  ASSERT_TRUE(reports);
  KvCDReport* report = reports->addNewReportToAnalysesList(nullptr);
  reports->changeNameForAnalyserObject(QStringLiteral("Expenses 2026"), report);
  reports->changeReportTypeForReport(0, report);
  reports->changeCurrencyForAnalyserObject(QStringLiteral("USD"), report);
  reports->changeIsAutoActiveAccountsForAnalyserObject(true, report);
  reports->setTimePeriodStartDateEndDateForAnalyserObject(-1, start, end, report);
  const QString noEuroRate = kvp::tr("_ANALYSIS_INCOMPLETE_NO_RATE").arg(QStringLiteral("EUR"));
  const QString noDollarRate = kvp::tr("_ANALYSIS_INCOMPLETE_NO_RATE").arg(QStringLiteral("USD"));

  int step = 0;  // names the screenshots of the three states
  // What the budget pane shows, once the computation has ended.
  auto budgetText = [&]() -> QString {
    if (!kvtest::waitUntil([&] { return !budgets->isComputing(); })) return QStringLiteral("busy");
    openFinances();
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController());
    if (!section) return {};
    section->selectElement(budget);
    QCoreApplication::processEvents();
    auto* pane = dynamic_cast<KvBudgetGuiCtrl*>(section->currentContentCtrl());
    if (!pane || !pane->budgetDescriptionLabel()) return {};
    ++step;
    screenshot(pane->budgetDescriptionLabel(),
               QStringLiteral("budget-%1").arg(step).toUtf8().constData());
    return pane->budgetDescriptionLabel()->text();
  };
  // What the report's header shows under its name.
  auto reportText = [&]() -> QString {
    window->openAnalysesGui(nullptr);
    auto* section = dynamic_cast<KvAnalysesSectionGuiCtrl*>(window->currentSectionGuiController());
    if (!section) return {};
    section->analysesListDatasource()->selectObject(report);
    QCoreApplication::processEvents();
    auto* pane = dynamic_cast<KvReportContentGuiCtrl*>(section->currentContentGuiCtrl());
    if (!pane || !pane->reportMainView()) return {};
    for (KvReportGeneralSubview* block : pane->reportMainView()->possibleSubViews())
      if (auto* header = dynamic_cast<KvReportHeaderSubview*>(block)) {
        screenshot(pane->reportMainView(),
                   QStringLiteral("report-%1").arg(step).toUtf8().constData());
        return header->timeFilterDescription().value_or(QString());
      }
    return {};
  };
  auto figure = [&](const char* key) {
    return reports->reportInfoDictForReport(report).value(QLatin1String(key));
  };

  // No rate: the dollars alone count, and both say which rate they lack.
  QString shownText = budgetText();
  EXPECT_EQ(budget->budget_remaining_amount(), dec("254.10"));
  EXPECT_TRUE(shownText.contains(noEuroRate)) << shownText.toStdString();
  // The sidebar's row marks its figure incomplete too, and drops the mark once it is whole.
  const auto budgetRowMarked = [&] {
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController());
    auto* organizer = section ? dynamic_cast<KvAppOrganizer*>(section->organizer()) : nullptr;
    auto* row = organizer && organizer->organizerCtrl()
                    ? dynamic_cast<KvOrganizerListRowLayer*>(
                          organizer->organizerCtrl()->layerForObject(budget))
                    : nullptr;
    return row && row->amountLayerCtrl()->showWarning();
  };
  EXPECT_TRUE(kvtest::waitUntil(budgetRowMarked));
  if (auto* section =
          dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController()))
    if (auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer()))
      screenshot(organizer->organizerCtrl()->organizerView(), "budget-row-incomplete");
  shownText = reportText();
  EXPECT_TRUE(shownText.contains(noEuroRate)) << shownText.toStdString();
  EXPECT_EQ(figure("numOfAllEntries").toULongLong(), 1u);
  EXPECT_EQ(figure("sumOfAllEntries").value<kvp::Decimal>().abs(), dec("45.90"));

  // In euros the dollars are what is left out.
  budgets->changeCurrencyForAnalyserObject(QStringLiteral("EUR"), budget);
  reports->changeCurrencyForAnalyserObject(QStringLiteral("EUR"), report);
  shownText = budgetText();
  EXPECT_EQ(budget->budget_remaining_amount(), dec("180.00"));
  EXPECT_TRUE(shownText.contains(noDollarRate) && !shownText.contains(noEuroRate))
      << shownText.toStdString();
  shownText = reportText();
  EXPECT_TRUE(shownText.contains(noDollarRate)) << shownText.toStdString();
  EXPECT_EQ(figure("numOfAllEntries").toULongLong(), 2u);

  // 1 € = 1.10 $: every entry counts, converted, and nothing is marked.
  budgets->changeCurrencyForAnalyserObject(QStringLiteral("USD"), budget);
  reports->changeCurrencyForAnalyserObject(QStringLiteral("USD"), report);
  ASSERT_TRUE(db->setUserExchangeRateFromToForDate(
      dec("1.1"), QStringLiteral("EUR"), QStringLiteral("USD"), QDateTime::currentDateTime()));
  shownText = budgetText();
  // 300 − 45.90 − 100.00 × 1.1 − 20.00 × 1.1
  EXPECT_EQ(budget->budget_remaining_amount(), dec("122.10"));
  EXPECT_FALSE(shownText.contains(noEuroRate)) << shownText.toStdString();
  EXPECT_TRUE(kvtest::waitUntil([&] { return !budgetRowMarked(); }));
  shownText = reportText();
  EXPECT_FALSE(shownText.contains(noEuroRate)) << shownText.toStdString();
  EXPECT_EQ(figure("numOfAllEntries").toULongLong(), 3u);
  EXPECT_EQ(figure("sumOfAllEntries").value<kvp::Decimal>().abs(), dec("177.90"));
}

}  // namespace

// A transfer from the euro account to the dollar account without a known rate is refused; the
// refusal stands over the database's window, kept with it by the window manager, and not in a
// corner of the screen.
TEST_F(AppExchangeRatesTest, TheRefusedTransfersAlertStandsOverItsWindow) {
  KvCDAccount* giro = account(QStringLiteral("Giro"), QStringLiteral("EUR"), "100");
  KvCDAccount* cash = account(QStringLiteral("Dollars"), QStringLiteral("USD"), "0");
  auto* transactions = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  ASSERT_TRUE(transactions);
  KvCDEntry* rent = transactions->addNewTransactionWithDateAmountToAccount(
      QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC), dec("-40"), giro);
  ASSERT_TRUE(rent);
  window->openAccountGui(nullptr);
  QWidget* main = window->mainWindow();
  ASSERT_TRUE(main);
  main->show();
  main->activateWindow();
  QApplication::setActiveWindow(main);
  window->showEntryInTransactionGui(rent);
  auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController());
  ASSERT_TRUE(section);
  auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
  ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
  KvEntryInspectorGuiCtrl* inspector = pane->transactionListGuiCtrl()->inspector();
  ASSERT_TRUE(inspector);
  ASSERT_TRUE(kvtest::waitUntil([&] { return inspector->inspectedEntries().size() == 1; }));
  ASSERT_TRUE(inspector->transferPartnerChooser());
  inspector->transferPartnerChooser()->changeTransferPartnerAccount(cash);
  ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }));
  QWidget* alert = kvtest::visibleAlertWindows().constFirst();
  EXPECT_TRUE(kvtest::standsOver(alert, main));
  EXPECT_EQ(rent->transfer_entry(), nullptr);
  QTest::keyClick(alert, Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([] { return kvtest::visibleAlertWindows().isEmpty(); }));

  // An alert asked for without a window (in front of every window) stands over the window the
  // user works in as well.
  main->move(240, 120);
  QApplication::setActiveWindow(main);
  bool stood = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }));
    QWidget* alone = kvtest::visibleAlertWindows().constFirst();
    stood = kvtest::standsOver(alone, main);
    EXPECT_TRUE(kvtest::standsOver(alone, main));
    QTest::keyClick(alone, Qt::Key_Return);
  });
  KvAlert::showModalWithError(KvError::errorWithTitleDescription(
      kvp::tr("_TRANSFER_ERR_NOT_CREATED"), kvp::tr("_TRANSFER_ERR_NO_EXCHANGE_RATE")));
  EXPECT_TRUE(stood);
}
