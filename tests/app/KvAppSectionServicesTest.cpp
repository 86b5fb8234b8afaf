// The open-database window's sections with what the application installs: the overview's
// balance and top-categories charts and the database-settings placeholder.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>

#include "KvAppDBSettingsNoSelectionView.h"
#include "KvAppDBSettingsPaneServices.h"
#include "KvAppEntityManagerFactory.h"
#include "BRChartAxisCtrl.h"
#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"
#include "Bundle.h"
#include "KvAppSectionServices.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvDBSettingsPaneServices.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvDatabaseSettingsNoSelectionCtrl.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvChartView.h"
#include "KvOverviewAccountBalancesController.h"
#include "KvOverviewSectionGuiCtrl.h"
#include "KvOverviewTopCategoriesChart.h"
#include "KvSectionServices.h"
#include "KvView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

// Opens a new database in a temporary folder with the application's section and settings-pane
// services installed, and checks what the overview and settings sections then build. SetUp
// installs the services, opens the database and shows its window, and the test bodies load a
// section through controller and cast down to the application's own classes. Derived fixtures set
// a theme or a password before they call this SetUp, which reads both. The drawing tests render
// the page to an image and count pixels of the line and background colours. TearDown runs the
// order backwards, so that the services outlast the window and the database.
class AppSectionServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The services have to be in place before the window is built, because the sections are made
    // with whatever is installed at that time.
    KvSectionServices::install(std::make_shared<KvAppSectionServices>());
    KvDBSettingsPaneServices::install(std::make_shared<KvAppDBSettingsPaneServices>());
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("0A1B - Sections.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    // A failed assertion here ends SetUp early: gtest then skips the test body but still runs
    // TearDown, which copes with a controller that was not made yet.
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, &wrong));
    db->setLastRunningSetupVersion(2);
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
  }
  void TearDown() override {
    // The test gives up its share of the controller before the database closes, and the crypt and
    // sync thread is waited for before the close, so that no background work is running when db is
    // destroyed.
    controller.reset();
    if (db) {
      db->waitForCryptAndSyncThread();
      db->closeDatabaseWithSaveingWithCloudSync(false, false);
    }
    db.reset();
    // A few turns of the event loop run what the closing has queued while the services are still
    // installed.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvDBSettingsPaneServices::install(nullptr);
    KvSectionServices::install(nullptr);
  }

  // Declared before db and therefore destroyed after it: the directory is deleted with the
  // fixture, when TearDown has closed the database inside it.
  QTemporaryDir folder;
  QString password;  // none unless a test's fixture sets one before SetUp
  // Owned here; the controller gets a plain pointer to it, which is why TearDown lets go of the
  // controller first.
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
};

TEST_F(AppSectionServicesTest, TheOverviewShowsTheTopCategoriesChartOfTheOpenDatabase) {
  controller->loadOverviewGui();
  // The cast gives null both for a missing controller and for one of another class, so the
  // assertion below covers both cases.
  auto* overview =
      dynamic_cast<KvOverviewSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(overview);
  auto* chart =
      dynamic_cast<KvOverviewTopCategoriesChart*>(overview->topCategoriesChartController());
  ASSERT_TRUE(chart) << "the overview shows the stand-in chart";
  ASSERT_TRUE(chart->view());
  EXPECT_TRUE(overview->organizerContainerView()->isAncestorOf(chart->view()));
  EXPECT_TRUE(chart->titleFont().has_value()) << "the overview hands its title font on";
  // A new database has no expenses: once the overview has refreshed, the no-data text shows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return chart->noDataLabel() != nullptr; }, 5000));
  // Checked after the wait, since the absence of a chart means something only once the refresh has
  // settled on the no-data text.
  EXPECT_EQ(chart->chartView(), nullptr);
}

TEST_F(AppSectionServicesTest, TheOverviewShowsTheBalanceChartsOfTheActiveAccounts) {
  controller->loadOverviewGui();
  auto* overview =
      dynamic_cast<KvOverviewSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(overview);
  auto* balances =
      dynamic_cast<KvOverviewAccountBalancesController*>(overview->accountBalancesController());
  ASSERT_TRUE(balances);
  EXPECT_TRUE(overview->organizerContainerView()->isAncestorOf(balances->view()));
  // An account in euros: the application's analysers draw its balance.
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  // The inner call runs first: the account is made and then switched to euros in the same
  // statement.
  accounts->changeCurrencyForAccount(QStringLiteral("EUR"),
                                     accounts->addNewAccountToAccountList(nullptr));
  // Asks for the rebuild directly, so the test does not depend on the overview noticing the new
  // account by itself.
  balances->updateContent();
  // Returns as soon as a chart exists and gives up after 5000 ms. The assertion on the size that
  // follows also guards the index 0 used after it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !balances->chartViews().empty(); }, 5000));
  ASSERT_EQ(balances->chartViews().size(), 1u);
  EXPECT_TRUE(balances->chartViews()[0]->dataSource());
  EXPECT_EQ(balances->noDataLabel(), nullptr);
}

// The overview's balance chart as the user first sees it, under the standard theme and a dark one
// (true), at ratio 1 and 2.
class OverviewBalancesLook : public AppSectionServicesTest,
                             public testing::WithParamInterface<std::tuple<bool, double>> {
 protected:
  // The theme file is written and chosen before the base SetUp opens the window, so the first
  // drawing already uses the colours of the run's parameter.
  void SetUp() override {
    writeDuskTheme();
    useTheme(std::get<0>(GetParam()));
    AppSectionServicesTest::SetUp();
  }
  // The window and database go first, while the resources they may still read are in place. The
  // colours are reloaded last, after the theme key and the folder have been reset, so that the
  // next test does not start with this run's theme.
  void TearDown() override {
    AppSectionServicesTest::TearDown();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    kvp::Bundle::setResourcesFolderForTesting(QString());
    KvColor::reloadKavaroColors();
  }
  // A dark theme beside the real resources, which the database and the texts still need.
  void writeDuskTheme() {
    ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("themes")));
    QFile theme(resources.filePath(QStringLiteral("themes/Dusk.theme")));
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    // Sets the two colours the tests compare, a dark background and a light main font colour. The
    // root element and the file carry the same name that useTheme stores under ThemeKey.
    theme.write(
        "<Dusk><Colors><General>"
        "<kavaroBackgroundColor Red=\"0.1\" Green=\"0.12\" Blue=\"0.16\" Alpha=\"1\"/>"
        "<kavaroMainFontColor Red=\"0.9\" Green=\"0.9\" Blue=\"0.86\" Alpha=\"1\"/>"
        "</General></Colors></Dusk>");
    // Closing writes out the buffered text before a reload of the colours reads the file.
    theme.close();
    // Has to be read before the folder is replaced at the end of this method; afterwards it would
    // name the temporary folder and the links would point at themselves.
    const QString real = kvp::Bundle::resourcesFolder();
    for (const char* folder : {"/svg", "/images", "/localization", "/model", "/themes"}) {
      const QString from = real + QLatin1String(folder),
                    to = resources.path() + QLatin1String(folder);
      // The themes folder already exists here because it holds Dusk.theme, so its files are linked
      // one by one beside it. The other folders are linked whole.
      if (QLatin1String(folder) == QLatin1String("/themes")) {
        for (const QString& name : QDir(from).entryList(QDir::Files))
          QFile::link(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
      } else {
        QFile::link(from, to);
      }
    }
    kvp::Bundle::setResourcesFolderForTesting(resources.path());
  }
  // The dark theme or the standard one; the change is announced.
  static void useTheme(bool dark) {
    if (dark)
      kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("Dusk"),
                                                                QStringLiteral("ThemeKey"));
    else
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    // Storing the key alone leaves the loaded colours as they are; the reload makes the choice
    // take effect, for views already on screen too.
    KvColor::reloadKavaroColors();
  }
  QImage render(QWidget& widget) const {
    const double ratio = std::get<1>(GetParam());
    // The image is sized in device pixels: a page of 1000 by 700 points gives 2000 by 1400 pixels
    // at ratio 2. Setting the same ratio on the image lets the widget go on painting in points.
    QImage image(
        QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);  // shows where nothing paints
    // DrawChildren without DrawWindowBackground leaves out the window's own background fill, which
    // would otherwise cover the magenta. The empty region stands for the whole widget.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }
  QTemporaryDir resources;
};

TEST_P(OverviewBalancesLook, TheLineShowsAtOnceOnTheThemesBackground) {
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
  // The database's own currency: a second one without a rate draws no line, on purpose.
  accounts->changeCurrencyForAccount(db->mainCurrency(), account);
  // The two bookings add up to 900 from sixty days ago and to 500 from twenty days ago, so the
  // curve has a step to draw and stays away from zero after its first booking.
  const QDateTime now = QDateTime::currentDateTime();
  ASSERT_TRUE(
      tm->addNewTransactionWithDateAmountToAccount(now.addDays(-60), kvp::Decimal(900), account));
  ASSERT_TRUE(
      tm->addNewTransactionWithDateAmountToAccount(now.addDays(-20), kvp::Decimal(-400), account));
  controller->loadOverviewGui();
  auto* overview =
      dynamic_cast<KvOverviewSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(overview);
  auto* balances =
      dynamic_cast<KvOverviewAccountBalancesController*>(overview->accountBalancesController());
  ASSERT_TRUE(balances);
  KvView* page = overview->organizerContainerView();
  // A fixed size makes the plot large enough for the pixel counts whatever size the window has.
  page->setFrame(QRectF(0, 0, 1000, 700));
  // A rebuild, as after an undo: the picture is taken before the next turn of the loop.
  balances->updateContent();
  // No waiting here, unlike in the test above: the chart has to exist and be drawable as soon as
  // updateContent returns.
  ASSERT_EQ(balances->chartViews().size(), 1u);
  KvChartView* chart = balances->chartViews()[0];
  const QImage picture = render(*page);

  auto* axes = dynamic_cast<BRChartAxisCtrl*>(chart->layer()->chartCtrl());
  ASSERT_TRUE(axes);
  // The plot in the page's points (the chart counts upwards from its bottom edge).
  const QRectF plot = axes->plotArea();
  const QPointF origin = chart->mapTo(page, QPoint(0, 0));
  // Turns the plot's rectangle upside down into widget coordinates. With a chart 300 high and a
  // plot from 40 to 240 above its bottom edge, the plot begins 300 - 240 = 60 below the chart's
  // top.
  const QRectF inPage(origin.x() + plot.x(), origin.y() + chart->height() - plot.bottom(),
                      plot.width(), plot.height());
  ASSERT_GT(inPage.width(), 100);
  ASSERT_GT(inPage.height(), 50);
  const double ratio = picture.devicePixelRatio();
  // Rounds inwards and drops two more pixels at each side, so that the plot's border and
  // half-covered pixels stay out of the counts. A left edge at 50.3 points and ratio 2 gives
  // 100.6, rounded up to 101, and so column 103.
  const QRect pixels(
      QPoint(int(std::ceil(inPage.left() * ratio)) + 2, int(std::ceil(inPage.top() * ratio)) + 2),
      QPoint(int(std::floor(inPage.right() * ratio)) - 2,
             int(std::floor(inPage.bottom() * ratio)) - 2));
  const QColor line = chart->dataSource()->colorForRow(0);
  // Kept as a value, because the theme changes below and the old background is compared with the
  // new one.
  const QColor ground = KvColor::kavaroBackgroundColor().systemColor();
  // Compares channel by channel, so a pixel matches only if red, green and blue are all within the
  // tolerance. The line gets 24 to take in smoothed edges, the flat background only 6.
  const auto near = [](const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
  };
  int lineCount = 0, groundCount = 0;
  // QRect's right() and bottom() are the last pixels inside it, hence the comparisons with <=.
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      const QColor seen = picture.pixelColor(x, y);
      if (near(seen, line, 24)) ++lineCount;
      if (near(seen, ground, 6)) ++groundCount;
    }
  // The curve runs across the whole plot, at least one pixel for each column of pixels.
  EXPECT_GE(lineCount, pixels.width()) << "line pixels inside the plot";
  // Apart from the curve and the grid the plot shows the theme's background.
  EXPECT_GT(groundCount, pixels.width() * pixels.height() / 2)
      << "of " << pixels.width() * pixels.height() << " pixels; ground "
      << ground.name().toStdString() << ", seen at the middle "
      << picture.pixelColor(pixels.center()).name().toStdString();
  EXPECT_EQ(chart->dataSource()->chartTitleColor(), KvColor::kavaroMainFontColor().systemColor())
      << "the title reads on the theme's background";

  // A change to the other theme reaches the area and the chart at once.
  useTheme(!std::get<0>(GetParam()));
  // Without a real difference between the two backgrounds the checks below would pass even if
  // nothing had been updated. They run with no turn of the event loop in between.
  ASSERT_NE(KvColor::kavaroBackgroundColor().systemColor(), ground);
  EXPECT_EQ(static_cast<KvView*>(balances->view())->backgroundColor(),
            KvColor::kavaroBackgroundColor());
  EXPECT_EQ(chart->dataSource()->chartBackgroundCGColor(),
            KvColor::kavaroBackgroundColor().systemColor());
  EXPECT_EQ(chart->dataSource()->chartTitleColor(), KvColor::kavaroMainFontColor().systemColor());
}

// Two themes times two ratios make four runs.
INSTANTIATE_TEST_SUITE_P(ThemesAndRatios, OverviewBalancesLook,
                         testing::Combine(testing::Bool(), testing::Values(1.0, 2.0)));

// The same overview on a database with a password, whose new "Cash" account is in US dollars.
class OverviewBalancesWithoutRate : public OverviewBalancesLook {
 protected:
  // The base class opens the database with whatever password holds, so it is set first.
  void SetUp() override {
    password = QStringLiteral("N0 rate!");
    OverviewBalancesLook::SetUp();
  }
};

// An account in euros without a rate into dollars, in the combined dollar chart: its legend
// says the rate is missing and the plot shows no line of it (a line at 0.00 would read as an
// exact balance), while the dollar account's line is there.
TEST_P(OverviewBalancesWithoutRate, TheAccountWithoutARateDrawsNoLine) {
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  ASSERT_EQ(db->mainCurrency(), QStringLiteral("USD"));
  auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  // Taken before the euro account is added, so that first() is the account the new database came
  // with.
  const QList<KvCDAccount*> before = accounts->allActiveAccounts();
  ASSERT_EQ(before.size(), 1);
  KvCDAccount* cash = before.first();
  ASSERT_EQ(cash->currency(), QStringLiteral("USD"));
  KvCDAccount* euros = accounts->addNewAccountToAccountList(nullptr);
  accounts->changeCurrencyForAccount(QStringLiteral("EUR"), euros);
  const QDateTime now = QDateTime::currentDateTime();
  ASSERT_TRUE(
      tm->addNewTransactionWithDateAmountToAccount(now.addDays(-60), kvp::Decimal(900), euros));
  ASSERT_TRUE(
      tm->addNewTransactionWithDateAmountToAccount(now.addDays(-20), kvp::Decimal(-400), euros));
  ASSERT_TRUE(
      tm->addNewTransactionWithDateAmountToAccount(now.addDays(-40), kvp::Decimal(250), cash));
  controller->loadOverviewGui();
  auto* overview =
      dynamic_cast<KvOverviewSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(overview);
  auto* balances =
      dynamic_cast<KvOverviewAccountBalancesController*>(overview->accountBalancesController());
  ASSERT_TRUE(balances);
  KvView* page = overview->organizerContainerView();
  page->setFrame(QRectF(0, 0, 1000, 700));
  balances->updateContent();
  ASSERT_EQ(balances->chartViews().size(), 1u) << "one chart of both currencies, in dollars";
  KvChartView* chart = balances->chartViews()[0];
  const std::shared_ptr<BRChartDataSource> data = chart->dataSource();
  ASSERT_TRUE(data);
  ASSERT_EQ(data->rows(), 2u);
  const QString noRate = kvp::tr("_AMOUNT_NO_EXCHANGE_RATE").arg(QStringLiteral("EUR"));
  // Does not rely on the order of the rows: row 0 is the euro row if its label names the missing
  // rate, otherwise row 1 is assumed and the next check confirms it. 1 - eurRow is the other row.
  const uint64_t eurRow = data->rowLabelAtIndex(0).value_or(QString()).contains(noRate) ? 0 : 1;
  EXPECT_TRUE(data->rowLabelAtIndex(eurRow).value_or(QString()).contains(noRate))
      << "the legend names the missing rate";
  EXPECT_FALSE(data->rowLabelAtIndex(1 - eurRow).value_or(QString()).contains(noRate));
  const QImage picture = render(*page);
  auto* axes = dynamic_cast<BRChartAxisCtrl*>(chart->layer()->chartCtrl());
  ASSERT_TRUE(axes);
  const QRectF plot = axes->plotArea();
  const QPointF origin = chart->mapTo(page, QPoint(0, 0));
  const QRectF inPage(origin.x() + plot.x(), origin.y() + chart->height() - plot.bottom(),
                      plot.width(), plot.height());
  ASSERT_GT(inPage.width(), 100);
  ASSERT_GT(inPage.height(), 50);
  const double ratio = picture.devicePixelRatio();
  const QRect pixels(
      QPoint(int(std::ceil(inPage.left() * ratio)) + 2, int(std::ceil(inPage.top() * ratio)) + 2),
      QPoint(int(std::floor(inPage.right() * ratio)) - 2,
             int(std::floor(inPage.bottom() * ratio)) - 2));
  const QColor missing = data->colorForRow(eurRow), dollars = data->colorForRow(1 - eurRow);
  const auto near = [](const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
  };
  // A pixel counts for a row within 24 of its colour. Colours more than 24 + 24 = 48 apart in some
  // channel cannot both match one pixel, so the two counts below do not overlap.
  ASSERT_FALSE(near(missing, dollars, 48)) << "the two rows' colours tell them apart";
  int missingCount = 0, dollarsCount = 0;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      const QColor seen = picture.pixelColor(x, y);
      if (near(seen, missing, 24)) ++missingCount;
      if (near(seen, dollars, 24)) ++dollarsCount;
    }
  EXPECT_EQ(missingCount, 0) << "pixels of the euro account's line inside the plot";
  EXPECT_GE(dollarsCount, pixels.width()) << "pixels of the dollar account's line";
}

// A TEST_P suite runs only where it is instantiated, so the derived fixture needs its own line.
// The base fixture's test is not repeated with the password.
INSTANTIATE_TEST_SUITE_P(ThemesAndRatios, OverviewBalancesWithoutRate,
                         testing::Combine(testing::Bool(), testing::Values(1.0, 2.0)));

TEST_F(AppSectionServicesTest, TheSettingsSectionShowsThePlaceholderWhileNoPaneIsChosen) {
  auto* section = dynamic_cast<KvDBSettingsSectionGuiCtrl*>(controller->loadDatabaseSettingsGui());
  ASSERT_TRUE(section);
  auto* placeholder = dynamic_cast<KvAppDBSettingsNoSelectionView*>(section->noSelectionView());
  ASSERT_TRUE(placeholder) << "the section shows the least placeholder";
  KvDatabaseSettingsNoSelectionCtrl* ctrl = placeholder->ctrl();
  ASSERT_TRUE(ctrl && ctrl->contentView());
  EXPECT_EQ(ctrl->contentView()->parentWidget(), placeholder);
  // The content fills the placeholder from the start, before any resize.
  EXPECT_EQ(ctrl->contentView()->frame(), placeholder->bounds());

  // The picture and hint follow the section's size through the placeholder.
  placeholder->setFrame(QRectF(0, 0, 400, 600));
  EXPECT_EQ(ctrl->contentView()->frame(), QRectF(0, 0, 400, 600));
  // The picture of 256 by 256 is centred across the width, (400 - 256) / 2 = 72, and starts 64
  // below the top.
  EXPECT_EQ(ctrl->imageView()->frame(), QRectF(72, 64, 256, 256));
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
  EXPECT_TRUE(ctrl->contentView()->backgroundColor().has_value());

  // Leaving the section deletes the placeholder with its controller (the sanitizer watches).
  QPointer<KvView> content = ctrl->contentView();
  controller->loadOverviewGui();
  // There is no turn of the event loop before this check, so the deletion has to happen while the
  // overview loads.
  EXPECT_TRUE(content.isNull());
  // Posted once more with the placeholder gone: an observer left registered would now be called on
  // freed memory.
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
}

}  // namespace
