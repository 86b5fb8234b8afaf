// Pictures of the stock pane, its sections and inspectors and its settings popover in two
// themes at ratio 1 and 2.
#include <QtCore/QDir>

#include <cmath>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "BRChartStockChartFactory.h"
#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockEntry.h"
#include "KvCDStockList.h"
#include "KvFunctionBarButton.h"
#include "KvHelper.h"
#include "KvPopover.h"
#include "KvStockBuyListGuiCtrl.h"
#include "KvStockEntryListGuiCtrl.h"
#include "KvStockGuiCtrl.h"
#include "KvStockSettingsGuiCtrl.h"
#include "KvView.h"
#include "NotificationCenter.h"
#include "StockTestSupport.h"
#include "UserDefaults.h"

namespace {

using stocktest::day;
using stocktest::dec;

// The depot with the chart library's own charts, so the pictures show real lines.
class GalleryFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  // The database gets its stock manager from here. The test later casts that manager to
  // KvCStockManager, so the override has to return this type or one derived from it.
  std::unique_ptr<KvCStockManagerInterface> newStockManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCStockManager>(manager, nullptr,
                                             std::make_shared<BRChartStockChartFactory>());
  }
};

// Draws the widget at its size times the ratio: 900 x 640 at ratio 2 gives 1800 x 1280 pixels,
// while painting goes on in widget coordinates because the image knows its ratio.
QImage onBackground(QWidget& widget, double ratio, const QColor& background) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage is uninitialised and DrawChildren alone leaves out the window's background, so
  // without this fill the gaps would show random pixels.
  image.fill(background);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST(StocksGallery, WritesPicturesOfThePaneAndItsPopover) {
  QTemporaryDir temporary, dir;
  // Without KV_GALLERY_DIR the pictures go to a temporary folder and vanish with it when the test
  // ends.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  // QFile::copy() creates no folders, so this relies on writeNightTheme() having made the themes
  // folder before.
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  // Holds the date at 15 March 2026, so the pictures do not change with the day they are made. The
  // pane gets the same time through setClock().
  KvHelper::setCurrentDateProviderForTesting([] { return day(2026, 3, 15, 10); });
  auto services = std::make_shared<stocktest::RecordingServices>();
  auto db = std::make_unique<KvCOpenDatabaseManager>(
      QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("Gallery.kvdb"))),
      std::make_shared<GalleryFactory>(services));
  bool wrong = true;
  ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
  auto* stocks = dynamic_cast<KvCStockManager*>(db->stockManager());
  ASSERT_TRUE(stocks);
  stocks->databaseWillBeClosed();  // no quote refresh
  stocks->setCachedChartTimePeriod(3);
  // The interval spans the 42 daily prices made below: 1 February plus 41 days is 14 March.
  stocks->setCachedChartIntervallStartDate(day(2026, 2, 1, 0));
  stocks->setCachedChartIntervallEndDate(day(2026, 3, 14, 23));
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QStringLiteral("https://quotes.example/"), QStringLiteral("KvQuoteServiceURLKey"));
  // Needs https, or the popover would hide its symbol search and the picture of the online stock
  // would lack it.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QStringLiteral("https://quotes.example/lookup"), KvStockSettingsGuiCtrl::kLookupURLKey);

  KvCDStockList* depot = stocks->addNewStockListToStockList(nullptr);
  stocks->changeNameForStockList(QStringLiteral("Long-term depot"), depot);
  stocks->changeCurrencyForStockList(QStringLiteral("EUR"), depot);
  KvCDStockList* empty = stocks->addNewStockListToStockList(nullptr);
  stocks->changeNameForStockList(QStringLiteral("Savings plan"), empty);
  struct Spec {
    const char* name;
    const char* symbol;
    double start;
    double drift;
    const char* color;
  };
  QList<KvCDStock*> all;
  int n = 0;
  for (const Spec& spec : {Spec{"Northwind Energy", "NWE", 42.5, 0.35, "blue"},
                           Spec{"Contoso Foods", "CFD", 18.2, -0.12, "red"},
                           Spec{"Fabrikam Robotics", "FAB", 103.0, 0.9, "green"}}) {
    KvCDStock* s = stocks->addNewStockToStockList(depot);
    stocks->changeStockNameForStock(QString::fromLatin1(spec.name), s);
    s->setSymbol(QString::fromLatin1(spec.symbol));
    stocks->changeStockCurrencyForStock(QStringLiteral("EUR"), s);
    // All three stocks begin as kept by hand; the third is turned into an online stock only after
    // its prices and purchases are in place.
    stocks->changeDataSourceForStock(0, s);
    stocks->changeStockColorForStock(n == 0   ? KvColor(0.2, 0.45, 0.85, 1)
                                     : n == 1 ? KvColor(0.85, 0.3, 0.25, 1)
                                              : KvColor(0.25, 0.65, 0.35, 1),
                                     s);
    for (int d = 0; d < 42; ++d) {
      KvCDStockEntry* e = KvCDStockEntry::insertNewObjectInContext(s->managedObjectContext());
      e->setStock(s);
      e->setDate(day(2026, 2, 1).addDays(d));
      // A straight line with a wave of up to 2.5 either way, shifted by n so that the stocks do
      // not move in step. Northwind on day 0 closes at 42.5 + 0 + 0 = 42.50, with open 42.10, low
      // 41.40 and high 43.40.
      const double close = spec.start + spec.drift * d + 2.5 * std::sin(d * 0.45 + n);
      // Going through text with two places gives the decimal a clean price instead of the double's
      // binary fraction.
      e->setOpen_amount(kvp::Decimal::fromString(QString::number(close - 0.4, 'f', 2)));
      e->setClose_amount(kvp::Decimal::fromString(QString::number(close, 'f', 2)));
      e->setLow_amount(kvp::Decimal::fromString(QString::number(close - 1.1, 'f', 2)));
      e->setHigh_amount(kvp::Decimal::fromString(QString::number(close + 0.9, 'f', 2)));
      e->setVolume(kvp::Decimal(12000 + 350 * d));
    }
    // Comes after the loop because the entries were inserted past the manager; before it there
    // would be no newest price to take.
    stocks->setNewestStockEntryAsLatestStockRateIfInManualModeForStock(s);
    // The second stock stays without purchases. The others get 12 pieces on 3 February and 30 on
    // 21 February, as both date and quantity follow from d.
    if (n != 1) {
      const std::pair<int, const char*> buys[] = {{2, "38.10"}, {20, "44.75"}};
      for (const auto& [d, price] : buys) {
        KvCDStockBuy* b = stocks->addNewStockBuyToStock(s);
        stocks->changeStockBuyDateForStockBuy(day(2026, 2, 1).addDays(d), b);
        stocks->changeStockBuyQuantityForStockBuy(10 + d, b);
        stocks->changeStockBuyPriceForStockBuy(dec(price), b);
      }
    }
    all << s;
    ++n;
  }
  // The third stock, Fabrikam Robotics, becomes the online one; all[0] stays kept by hand, so both
  // kinds of popover can be drawn.
  KvCDStock* online = all[2];
  online->setDatasource(1);
  online->setLast_update(day(2026, 3, 15, 9));

  QWidget window;
  window.resize(900, 640);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    // The order matters: first the theme key, then the colours read anew, then the notification.
    // Listeners told earlier would still pick up the old theme's colours.
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    const QColor background = KvColor::kavaroBackgroundColor().systemColor();
    for (double ratio : {1.0, 2.0}) {
      // Completes the file name: the folder picture at ratio 2 becomes
      // stocks_folder_VerdaniTheme_2x.png, so no round overwrites another's pictures.
      const QString suffix = QStringLiteral("_%1_%2x.png").arg(theme).arg(int(ratio));
      auto pane = std::make_unique<KvStockGuiCtrl>(db.get());
      pane->setClock([] { return day(2026, 3, 15, 10); });
      pane->addAsSubViewToContainerView(&window);
      // Sets the window and the pane's frame together, so the pane fills the picture at each size.
      auto size = [&](double w, double h) {
        window.resize(int(w), int(h));
        pane->paneContentView()->setFrame(QRectF(0, 0, w, h));
      };
      auto shot = [&](const QString& name) {
        // Lets pending layout and update events run first, so the picture shows the state after
        // the last command.
        QCoreApplication::processEvents();
        onBackground(window, ratio, background).save(out + "/stocks_" + name + suffix);
      };
      size(900, 640);
      pane->setStocks({depot});
      pane->toggleTimeCtrl();
      shot(QStringLiteral("folder"));
      pane->setStocks({empty});
      shot(QStringLiteral("folder_empty"));
      pane->setStocks({all[0]});
      shot(QStringLiteral("stock_chart"));
      size(520, 640);
      shot(QStringLiteral("stock_narrow"));
      size(900, 640);
      pane->switchToTransactionView();
      shot(QStringLiteral("stock_buys_no_selection"));
      // The section controller changes with each switch, so it is fetched after the switch; the
      // cast also checks that the purchase list really came up.
      auto* buys = dynamic_cast<KvStockBuyListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
      ASSERT_TRUE(buys);
      buys->selectRow(1);
      shot(QStringLiteral("stock_buys"));
      // The pane of a small screen's window: the list keeps its bar at the foot.
      size(460, 250);
      shot(QStringLiteral("stock_buys_low"));
      size(900, 640);
      pane->switchToStockDataView();
      shot(QStringLiteral("stock_prices_no_selection"));
      auto* prices = dynamic_cast<KvStockEntryListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
      ASSERT_TRUE(prices);
      prices->selectRow(2);
      shot(QStringLiteral("stock_prices"));
      // Only the stock changes here. The picture relies on the pane keeping the price section
      // chosen before.
      pane->setStocks({online});
      shot(QStringLiteral("stock_prices_online"));
      pane->switchToGraphView();
      shot(QStringLiteral("stock_online_chart"));

      // Draws the popup's own window, then closes it. showStockSettings() works as a toggle, so a
      // popover left open could make the next call close it instead of showing one.
      auto shotPopover = [&](const QString& name) {
        KvStockSettingsGuiCtrl* settings = pane->stockSettingsGuiCtrl();
        ASSERT_TRUE(settings && settings->isShowing());
        QCoreApplication::processEvents();
        onBackground(*settings->popover()->popupWindow(), ratio, background)
            .save(out + "/stocks_popover_" + name + suffix);
        settings->closeSettings();
      };
      pane->showStockSettings(nullptr);
      shotPopover(QStringLiteral("online"));
      pane->setStocks({all[0]});
      pane->showStockSettings(nullptr);
      shotPopover(QStringLiteral("manual"));
      pane->setStocks({depot});
      pane->showStockSettings(nullptr);
      shotPopover(QStringLiteral("folder"));
      // The window is shared by all rounds, so this pane has to leave it before the next one is
      // added.
      pane->unloadGuiElements();
    }
  }
  db->closeDatabase();
  // An empty provider takes the fixed date away again, so later tests in the same program do not
  // run on 15 March 2026.
  KvHelper::setCurrentDateProviderForTesting({});
}

}  // namespace
