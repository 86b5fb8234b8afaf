// The overview's account-balance charts: one chart per currency when the area is high enough,
// else one combined chart in the main currency; titles, order, frames, the period, the no-data
// text and how often the layout rebuilds.
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "BRChartAxisCtrl.h"
#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"
#include "BRChartStringObject.h"
#include "KvAnalyserUserObjectProtocol.h"
#include "KvCAccountBalanceAnalyser.h"
#include "KvCAnalyserManager.h"
#include "KvCNumberFormatter.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCPlainChartDataMatrix.h"
#include "KvChartView.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvOverviewAccountBalancesController.h"
#include "KvView.h"
#include "Localization.h"
#include "OrganizerTestSupport.h"
#include "DarkThemeSwitch.h"

using namespace organizertest;

namespace {

// Checks which balance charts the overview builds, for which accounts, and where it places them.
// The fixture replaces the analyser with a source that records each request, so the list of calls
// tells how many charts were built, in which currency and for what period. A test first creates
// accounts, then open() gives the area its height and hands over the database, which leads to the
// first build; later frame changes rebuild only if the arrangement changes. Two tests swap the
// source: one for the real analyser, to read exact scale labels, the other for an empty one, to
// get the text.
QString nameAndSymbol(const QString& code) {
  const auto currency = KvCCurrencyManager::sharedCurrencyForIsoCode(code);
  return currency->name() + QStringLiteral(" - ") + currency->symbol();
}

class OverviewBalanceChartsTest : public OrganizerFixture {
 protected:
  // One request for an analysis, which in these tests means one chart built.
  struct Call {
    qsizetype accounts;
    QString currency;
    QDateTime from, to;
  };
  void SetUp() override {
    OrganizerFixture::SetUp();
    db->setMainCurrency(QStringLiteral("EUR"));
    charts.setAnalysisSource([this](const QList<KvCDAccount*>& accounts, const QDateTime& from,
                                    const QDateTime& to, const QString& currency) {
      calls.push_back({accounts.size(), currency, from, to});
      // A fixed row of 0, 10 and 20, so a test can recognise the matrix again in the chart.
      auto matrix = std::make_shared<KvCPlainChartDataMatrix>(1, 3);
      for (int column = 0; column < 3; ++column)
        matrix->setFloatValueForRowColumn(float(column * 10), 0, column);
      KvOverviewAccountBalancesController::Analysis analysis;
      analysis.chart = matrix.get();
      // chart is a bare pointer; the holder shares ownership and keeps the matrix alive after this
      // function returns.
      analysis.holder = matrix;
      return analysis;
    });
  }
  // Accounts are created first and switched to the currency afterwards; two in EUR are named "EUR
  // 0" and "EUR 1".
  void inCurrency(const char* code, int count = 1) {
    for (int i = 0; i < count; ++i)
      accounts->changeCurrencyForAccount(QString::fromLatin1(code),
                                         account(QStringLiteral("%1 %2").arg(code).arg(i)));
  }
  // The frame is set before the database, so the first build already sees the final height and the
  // recorded calls start with it.
  void open(double height) {
    area()->setFrame(QRectF(0, 0, 400, height));
    charts.setOpenDatabaseManager(db.get());
  }
  KvView* area() { return static_cast<KvView*>(charts.view()); }
  QString title(size_t i) const { return charts.chartViews()[i]->dataSource()->chartTitle(); }
  QString subtitle(size_t i) const { return charts.chartViews()[i]->dataSource()->chartSubtitle(); }

  KvOverviewAccountBalancesController charts;
  std::vector<Call> calls;
};

TEST_F(OverviewBalanceChartsTest, HighAreasShowOneChartPerCurrencyMainCurrencyFirst) {
  inCurrency("USD");
  inCurrency("EUR", 2);
  inCurrency("CHF");
  open(700);
  ASSERT_EQ(charts.chartViews().size(), 3u);
  EXPECT_EQ(charts.countOfRelevantCurrencies(), 3u);
  // The accounts were created as USD, EUR, CHF: the main currency moves to the front, and the
  // others follow by code.
  const QStringList order{"EUR", "CHF", "USD"};
  const qsizetype members[] = {2, 1, 1};
  const QString lastDays = kvp::tr("_OVERVIEW_ACCOUNT_BALANCE_LAST_X_DAYS").arg(90);
  ASSERT_EQ(calls.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(order[qsizetype(i)].toStdString());
    EXPECT_EQ(calls[i].currency, order[qsizetype(i)]);
    EXPECT_EQ(calls[i].accounts, members[i]);
    EXPECT_EQ(title(i), nameAndSymbol(order[qsizetype(i)]));
    EXPECT_EQ(subtitle(i), lastDays);
    // (700 - 20 - 80) / 3 = 200 high, 40 apart.
    EXPECT_EQ(charts.chartViews()[i]->geometry(), QRect(10, 10 + int(i) * 240, 380, 200));
  }
  EXPECT_EQ(charts.minSizeNeeded(), QSizeF(200, 300));
  // The analyser's matrix reaches the chart as it is.
  const std::shared_ptr<BRChartDataSource> source = charts.chartViews()[0]->dataSource();
  ASSERT_EQ(source->columns(), 3u);
  // Column 2 of the source's row holds 2 * 10.
  EXPECT_EQ(source->doubleValueAtRowColumn(0, 2), 20);
  EXPECT_EQ(charts.noDataLabel(), nullptr);

  // Lower than three charts need: one chart of every account in the main currency.
  calls.clear();
  // Setting the frame is enough to rebuild. Three charts would get only (500 - 20 - 80) / 3, about
  // 133 each, so one chart takes all 2 + 1 + 1 accounts and the full 480 between the margins.
  area()->setFrame(QRectF(0, 0, 400, 500));
  ASSERT_EQ(charts.chartViews().size(), 1u);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].currency, QStringLiteral("EUR"));
  EXPECT_EQ(calls[0].accounts, 4);
  EXPECT_EQ(title(0), nameAndSymbol(QStringLiteral("EUR")));
  EXPECT_EQ(charts.chartViews()[0]->geometry(), QRect(10, 10, 380, 480));
}

TEST_F(OverviewBalanceChartsTest, OneForeignCurrencyAndLowAreasRebuildOnlyOnAChangeOfArrangement) {
  inCurrency("USD", 2);
  open(300);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].currency, QStringLiteral("USD"));
  // With a single currency the period moves up into the title and the subtitle stays empty.
  EXPECT_EQ(title(0), kvp::tr("_OVERVIEW_ACCOUNT_BALANCE_LAST_X_DAYS").arg(90));
  EXPECT_EQ(subtitle(0), QString());

  area()->setFrame(QRectF(0, 0, 400, 150));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].currency, QStringLiteral("EUR")) << "combined in the main currency";
  // Repeated layout passes must not ask for a new analysis, or each one would compute the balances
  // again.
  for (int pass = 0; pass < 10; ++pass) charts.layoutCharts();
  EXPECT_EQ(calls.size(), 2u) << "the same arrangement is not built again";
  // 199 is the last height with the combined chart and 200 the first with the currency's own, so
  // only the second frame adds a call.
  area()->setFrame(QRectF(0, 0, 400, 199));
  EXPECT_EQ(calls.size(), 2u);
  area()->setFrame(QRectF(0, 0, 400, 200));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].currency, QStringLiteral("USD"));
}

TEST_F(OverviewBalanceChartsTest, ThePeriodEndsTodayAndStartsEightyNineDaysBefore) {
  // Half a minute past midnight shows that both ends are widened to whole days: the start to
  // 00:00:00, the end to 23:59:59. January 1 to March 31 is 31 + 28 + 31 = 90 days with both ends
  // counted, as in the chart's title.
  KvHelper::setCurrentDateProviderForTesting(
      [] { return QDateTime(QDate(2026, 3, 31), QTime(0, 0, 30), Qt::UTC); });
  inCurrency("EUR");
  open(300);
  // Removed before the assertions, because a failing ASSERT leaves the test at once and the fixed
  // date would stay for later tests.
  KvHelper::setCurrentDateProviderForTesting({});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].from, QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0), Qt::UTC));
  EXPECT_EQ(calls[0].to, QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59), Qt::UTC));
}

TEST_F(OverviewBalanceChartsTest, WithoutAccountsTheCentredTextShows) {
  open(300);
  EXPECT_TRUE(charts.chartViews().empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(charts.minSizeNeeded(), QSizeF(0, 0));
  ASSERT_NE(charts.noDataLabel(), nullptr);
  EXPECT_EQ(charts.noDataLabel()->text(), kvp::tr("_OVERVIEW_NO_RELEVANT_ACCOUNTS_FOUND"));
  // The label fills the area inside a margin of 10: 400 - 20 by 300 - 20.
  EXPECT_EQ(charts.noDataLabel()->frame(), QRectF(10, 10, 380, 280));
  // An account arrives: the next rebuild replaces the text with its chart.
  inCurrency("EUR");
  charts.updateContent();
  EXPECT_EQ(charts.noDataLabel(), nullptr);
  EXPECT_EQ(charts.chartViews().size(), 1u);
}

// A balance above what a float holds to the cent (1,234,567.89 is 1,234,567.875 as a float),
// computed by the real analyser from the ledger: the chart's scale comes from the exact
// balances, so its labels run to 1,234,567.89 exactly and none lies outside the balances; under
// both themes at ratio 1 and 2 (the pictures go to KV_GALLERY_DIR when set, for a reviewer).
TEST_F(OverviewBalanceChartsTest, AMillionBalanceShowsToTheCentInTheScaleLabels) {
  struct Owner : KvAnalyserUserObjectProtocol {
  } owner;
  KvCAnalyserManager analysers(db.get());
  charts.setAnalysisSource([&](const QList<KvCDAccount*>& members, const QDateTime& from,
                               const QDateTime& to, const QString& currency) {
    const std::shared_ptr<KvCAccountBalanceAnalyser> analyser =
        analysers.addAccountBalanceAnalyserForAccounts(members, from, to, currency, false, &owner);
    KvOverviewAccountBalancesController::Analysis analysis;
    // Without an analyser the result stays empty, and no holder is made that would have to sign
    // off from it.
    if (!analyser) return analysis;
    analysis.chart = analyser->chartDataSource();
    // The deleter does not free the analyser. It takes the owner off its list of users when the
    // last holder goes, and its captured copy keeps the analyser alive until then.
    analysis.holder = std::shared_ptr<void>(
        analyser.get(), [analyser, &owner](void*) { analyser->removeAnalyserUserObject(&owner); });
    return analysis;
  });
  KvCDAccount* savings = newAccount(QStringLiteral("Savings"), QStringLiteral("EUR"), "1234567.80");
  // The balance goes from 1234567.80 to 1234567.89, so steps of one cent give ten labels, 80 to
  // 89.
  tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 6, 1), ledgertest::dec("0.09"),
                                               savings);
  const kvp::NumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  // Expected texts go through the standard formatter, so the comparison does not depend on how
  // separators are written.
  const auto text = [&](const QString& amount) {
    return formatter->stringForObjectValue(QVariant::fromValue(kvp::Decimal::fromString(amount)));
  };
  QStringList expected;
  for (int cents = 80; cents <= 89; ++cents)
    expected << text(QStringLiteral("1234567.%1").arg(cents));
  kvtest::DarkThemeSwitch themes;
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  open(700);
  area()->show();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark theme" : "standard theme");
    themes.use(dark);
    // Builds the chart again under the theme just switched to.
    charts.updateContent();
    QApplication::processEvents();  // the chart lays itself out at its frame
    ASSERT_EQ(charts.chartViews().size(), 1u);
    KvChartView* view = charts.chartViews()[0];
    ASSERT_EQ(view->geometry(), QRect(10, 10, 380, 680));
    auto* axis = dynamic_cast<BRChartAxisCtrl*>(view->layer()->chartCtrl());
    ASSERT_NE(axis, nullptr);
    QStringList shown;
    for (const auto& label : axis->valueLabels()) shown << label->text();
    // Joined into one string, so a failure shows the complete scale at once.
    const QString all = shown.join(QStringLiteral(" | "));
    // Cent steps from the lower balance to the higher, nothing below or beyond them.
    EXPECT_EQ(axis->valueLabelDistance(), 0.01) << all.toStdString();
    EXPECT_EQ(all.toStdString(), expected.join(QStringLiteral(" | ")).toStdString());
    EXPECT_TRUE(shown.contains(text(QStringLiteral("1234567.89")))) << all.toStdString();
    for (const double ratio : {1.0, 2.0}) {
      QImage image(area()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      // A loud colour, so any spot the area leaves unpainted stands out in the picture.
      image.fill(Qt::magenta);
      area()->render(&image);
      EXPECT_TRUE(
          image.save(QStringLiteral("%1/overview_balance_million_%2_%3x.png")
                         .arg(out, dark ? QStringLiteral("dark") : QStringLiteral("standard"))
                         .arg(int(ratio))));
    }
  }
  // charts belongs to the fixture and outlives this function, while its source refers to the local
  // owner and analysers; letting go of the database here happens while both still exist.
  charts.setOpenDatabaseManager(nullptr);
}

TEST_F(OverviewBalanceChartsTest, WithoutTheAnalysesEngineTheTextStandsIn) {
  // The test database's analyser manager is the least one: it makes no balance analysers.
  charts.setAnalysisSource({});
  inCurrency("EUR");
  open(300);
  EXPECT_TRUE(charts.chartViews().empty());
  // An account is there, but no analysis can be made for it, so the text appears just as it does
  // without accounts.
  EXPECT_NE(charts.noDataLabel(), nullptr);
  charts.setOpenDatabaseManager(nullptr);
}

}  // namespace
