// The stock settings popover: the controls of a stock kept by hand, of an online stock and of a
// folder, the order of stored edits, the symbol look-up address and the pane's toggle.

#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "KvButton.h"
#include "KvCDStock.h"
#include "KvCDStockEntry.h"
#include "KvCDStockList.h"
#include "KvCheckbox.h"
#include "KvFunctionBarButton.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "PopoverHeight.h"
#include "KvScrollView.h"
#include "KvSegmentedControl.h"
#include "KvStockSettingsGuiCtrl.h"
#include "KvTextField.h"
#include "Localization.h"
#include "StockPaneTestSupport.h"
#include "TestEnvironment.h"

namespace {

using stocktest::day;

// Takes the addresses the desktop would open.
class RecordingUrlHandler : public QObject {
  Q_OBJECT
 public:
  // Grows by one address per call of open(), so a test compares its size to tell whether a look-up
  // went out.
  QList<QUrl> opened;
 public slots:
  // Must stay a slot of this name: setUrlHandler() gets "open" as text and Qt finds it through the
  // meta-object, so a rename would still compile but catch nothing.
  void open(const QUrl& url) { opened << url; }
};

// Starts each test with a quote service and a look-up address set and hands both web schemes to
// the recorder, so a look-up ends in urls and not in a browser.
class StockSettings : public stockpanetest::StockPaneFixture {
 protected:
  void SetUp() override {
    stockpanetest::StockPaneFixture::SetUp();
    setDefault(QStringLiteral("KvQuoteServiceURLKey"), QStringLiteral("https://127.0.0.1:9/"));
    setDefault(KvStockSettingsGuiCtrl::kLookupURLKey,
               QStringLiteral("https://lookup.example/lookup/stocks"));
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
    // http is caught too, so that a wrongly accepted http address would also show up in
    // urls.opened.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
    anchor.resize(20, 20);
    anchor.show();
  }
  void TearDown() override {
    // Some tests leave the popover open and others have closed it already, so closeSettings() has
    // to bear a second call.
    settings.closeSettings();
    // The handlers belong to the whole process while urls dies with the fixture, so they have to
    // go before it does.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvStockSettingsGuiCtrl::kLookupURLKey);
    stockpanetest::StockPaneFixture::TearDown();
  }
  // Takes the key first, the reverse of setObjectForKey().
  static void setDefault(const QString& key, const QString& value) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(value, key);
  }
  // Asks isHidden() and not isVisible(), so a control counts as shown unless it was hidden itself,
  // whatever its parents do. Null counts as not shown.
  static bool shown(const QWidget* view) { return view && !view->isHidden(); }
  void open(KvCDStock* s) {
    settings.showSettingsForViewForStockWithStockManager(&anchor, s, stocks);
    ASSERT_TRUE(settings.isShowing());
  }

  // Members are destroyed in reverse order: settings goes first, while its anchor and the recorder
  // still exist.
  QWidget anchor;
  RecordingUrlHandler urls;
  KvStockSettingsGuiCtrl settings;
};

TEST_F(StockSettings, DataSourceSwapsCurrencyAndSymbolControlsAfterTheManagersReport) {
  KvCDStock* s = bareStock(root, QStringLiteral("Swap"));
  open(s);
  EXPECT_TRUE(shown(settings.currencyPopUpButton()));
  EXPECT_FALSE(shown(settings.stockSymbolTextField()));
  EXPECT_EQ(settings.dataSourcePopUp()->selectedItem()->tag(), 0);
  const double manualHeight = settings.neededHeight();
  // Nothing refreshes the popover between this call and the checks, so the swap of controls has to
  // be complete when it returns.
  settings.changeStockDataSource(1);
  EXPECT_EQ(s->datasource(), 1);
  EXPECT_FALSE(shown(settings.currencyPopUpButton()));
  EXPECT_TRUE(shown(settings.stockSymbolTextField()));
  EXPECT_TRUE(shown(settings.symbolSearchButton()));
  EXPECT_GT(settings.neededHeight(), manualHeight);
  // The needed height may exceed the maximum, so the smaller of the two is what the content is
  // held against.
  EXPECT_TRUE(kvtest::popoverContentHeightFits(
      *settings.contentView(), settings.contentView()->frame().height(),
      std::min(settings.neededHeight(), KvStockSettingsGuiCtrl::kMaximumHeight)));
  EXPECT_LE(settings.scrollView()->frame().height(), KvStockSettingsGuiCtrl::kMaximumHeight);
  // Tags other than the two sources are not passed on.
  settings.changeStockDataSource(7);
  EXPECT_EQ(s->datasource(), 1);
}

TEST_F(StockSettings, WithoutAQuoteServiceItCannotBeChosen) {
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      QStringLiteral("KvQuoteServiceURLKey"));
  KvCDStock* s = bareStock(root, QStringLiteral("Offline"));
  open(s);
  const std::vector<KvMenuItem*> items = settings.dataSourcePopUp()->menu()->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0]->isEnabled());
  EXPECT_FALSE(items[1]->isEnabled());
  // Goes past the disabled menu item: the method itself has to turn source 1 down as well.
  settings.changeStockDataSource(1);
  EXPECT_EQ(s->datasource(), 0);
}

TEST_F(StockSettings, AFolderShowsFolderTextsAndNoDataSource) {
  KvCDStockList* list = folder(root);
  list->setName(QStringLiteral("Depot"));
  settings.showSettingsForViewForStockFolderWithStockManager(&anchor, list, stocks);
  ASSERT_TRUE(settings.isShowing());
  EXPECT_EQ(settings.nameLabel()->text(), kvp::tr("_STOCK_FOLDER_SETTINGS_FOLDER_TITLE"));
  EXPECT_EQ(settings.currencyLabel()->text(), kvp::tr("_STOCK_FOLDER_SETTINGS_FOLDER_CURRENCY"));
  EXPECT_EQ(settings.nameTextField()->text(), QStringLiteral("Depot"));
  // For a folder these getters return null rather than a hidden control, so callers have to check.
  EXPECT_EQ(settings.dataSourcePopUp(), nullptr);
  EXPECT_EQ(settings.stockSymbolTextField(), nullptr);
  EXPECT_TRUE(shown(settings.currencyPopUpButton()));
  settings.markColoredCheckbox()->setIsON(true);
  settings.changeColorMarked();
  EXPECT_TRUE(list->color_marked());
}

// The name is typed but not committed by Return or by leaving the field, so it is still pending
// when the checkbox action runs. That action has to store it first.
TEST_F(StockSettings, ATypedNameIsStoredBeforeTheCheckboxChange) {
  KvCDStock* s = bareStock(root, QStringLiteral("Old"));
  QApplication::setActiveWindow(&anchor);
  open(s);
  // Qt reports a focus widget only in the active window, so the popover's window is activated
  // before the field takes the focus.
  QApplication::setActiveWindow(settings.contentView()->window());
  settings.nameTextField()->setFocus();
  settings.nameTextField()->setText(QString());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("New name"));
  // Cleared after the typing, so the list holds only the calls that the checkbox sets off.
  gui.calls.clear();
  settings.includeInFundsCheckbox()->setIsON(!s->included_in_funds());
  settings.changeIncludeInFunds();
  EXPECT_EQ(s->name(), QStringLiteral("New name"));
  const qsizetype name = gui.calls.indexOf(QStringLiteral("stock:name"));
  const qsizetype funds = gui.calls.indexOf(QStringLiteral("stock:included_in_funds"));
  // indexOf() gives -1 for a missing call. Without this check a name never stored would pass the
  // order test, as -1 is less than any index.
  ASSERT_GE(name, 0);
  ASSERT_GE(funds, 0);
  EXPECT_LT(name, funds);
  // Closing stores nothing twice.
  gui.calls.clear();
  settings.closeSettings();
  EXPECT_FALSE(gui.calls.contains(QStringLiteral("stock:name")));
}

TEST_F(StockSettings, AnUnchangedSymbolKeepsThePriceHistory) {
  KvCDStock* s = bareStock(root, QStringLiteral("Hist"));
  // Set before open(), so the symbol field comes up holding ACM and the first changeStockSymbol()
  // finds no difference. Only ACM.DE, a real change, drops the old symbol's prices, and the count
  // falls from 1 to 0.
  s->setDatasource(1);
  s->setSymbol(QStringLiteral("ACM"));
  entry(s, day(2026, 3, 2), "5");
  open(s);
  settings.changeStockSymbol();  // what leaving the field unchanged does
  EXPECT_EQ(s->countOfStock_entries(), 1);
  settings.stockSymbolTextField()->setText(QStringLiteral("ACM.DE"));
  settings.changeStockSymbol();
  EXPECT_EQ(s->symbol(), QStringLiteral("ACM.DE"));
  EXPECT_EQ(s->countOfStock_entries(), 0);
}

TEST_F(StockSettings, LookUpOpensAnEscapedHttpsAddressOnly) {
  KvCDStock* s = bareStock(root, QStringLiteral("Lookup"));
  s->setDatasource(1);
  open(s);
  // A raw & would end the parameter s and start another, so it has to become %26. Each umlaut
  // becomes two UTF-8 bytes, ü for example %C3%BC, and each blank %20.
  settings.symbolSearchTextField()->setText(QStringLiteral("Grün & Söhne AG"));
  settings.startStockSymbolSearch();
  ASSERT_EQ(urls.opened.size(), 1);
  const QUrl url = urls.opened.first();
  EXPECT_EQ(url.toString(QUrl::FullyEncoded),
            QStringLiteral(
                "https://lookup.example/lookup/stocks?s=Gr%C3%BCn%20%26%20S%C3%B6hne%20AG&t=S"));
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded),
            QStringLiteral("Grün & Söhne AG"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("t")), QStringLiteral("S"));
  settings.symbolSearchTextField()->setText(QString());
  settings.startStockSymbolSearch();
  EXPECT_EQ(urls.opened.size(), 1);
  settings.closeSettings();

  // With either address there is no look-up: the URL is invalid and the search controls are
  // hidden, yet the symbol can still be typed by hand.
  for (const QString& address : {QStringLiteral("http://lookup.example/lookup"), QString()}) {
    SCOPED_TRACE(address.toStdString());
    setDefault(KvStockSettingsGuiCtrl::kLookupURLKey, address);
    EXPECT_FALSE(KvStockSettingsGuiCtrl::symbolLookupURLForText(QStringLiteral("x")).isValid());
    open(s);
    EXPECT_TRUE(shown(settings.stockSymbolTextField()));
    EXPECT_FALSE(shown(settings.symbolSearchTextField()));
    EXPECT_FALSE(shown(settings.symbolSearchButton()));
    settings.closeSettings();
  }
  EXPECT_EQ(urls.opened.size(), 1);
}

TEST_F(StockSettings, ThePanesSettingsButtonTogglesThePopover) {
  KvCDStockList* list = folder(root);
  select(list);
  ASSERT_NE(pane->settingsButton(), nullptr);
  QTest::mouseClick(pane->settingsButton(), Qt::LeftButton);
  ASSERT_NE(pane->stockSettingsGuiCtrl(), nullptr);
  EXPECT_TRUE(pane->stockSettingsGuiCtrl()->isShowing());
  EXPECT_EQ(pane->stockSettingsGuiCtrl()->currentStockFolder(), list);
  QTest::mouseClick(pane->settingsButton(), Qt::LeftButton);
  EXPECT_FALSE(pane->stockSettingsGuiCtrl()->isShowing());
  // The section's own button for a stock; closing unregisters from the manager.
  KvCDStock* s = bareStock(root, QStringLiteral("Solo"));
  select(s);
  pane->showStockSettings(nullptr);
  EXPECT_TRUE(pane->stockSettingsGuiCtrl()->isShowing());
  EXPECT_EQ(pane->stockSettingsGuiCtrl()->currentStock(), s);
  // The true result shows that the open popover was registered, but the call also takes it out. It
  // is added again so that the false at the end can only come from closing.
  EXPECT_TRUE(stocks->removeStockGuiController(pane->stockSettingsGuiCtrl()));
  stocks->addStockGuiController(pane->stockSettingsGuiCtrl());
  pane->showStockSettings(nullptr);
  EXPECT_FALSE(pane->stockSettingsGuiCtrl()->isShowing());
  EXPECT_FALSE(stocks->removeStockGuiController(pane->stockSettingsGuiCtrl()));
}

// Return commits the typed name and leaves the popover open; the click that follows on the
// stock's page tabs closes it and switches the page at once (it was lost before).
TEST_F(StockSettings, TheClickAfterReturnInTheNameSwitchesThePage) {
  KvCDStock* s = bareStock(root, QStringLiteral("Old"));
  select(s);
  window.activateWindow();
  // Activation may arrive later through the event loop, so the test waits for it.
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &window; }));
  pane->showStockSettings(nullptr);  // the section's settings command for a single stock
  KvStockSettingsGuiCtrl* open = pane->stockSettingsGuiCtrl();
  ASSERT_TRUE(open && open->isShowing());
  QWidget* popup = open->popover()->popupWindow();
  QApplication::setActiveWindow(popup);
  open->nameTextField()->setFocus();
  QWidget* field = QApplication::focusWidget();
  ASSERT_NE(field, nullptr);
  // Selects the whole name, so that Acme replaces Old instead of joining it.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, QStringLiteral("Acme"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(s->name(), QStringLiteral("Acme"));
  ASSERT_TRUE(open->isShowing());

  KvSegmentedControl* tabs = pane->segmentedControl();
  ASSERT_TRUE(tabs && tabs->isVisible());
  ASSERT_EQ(tabs->selectedSegment(), 0);
  const QPoint secondTab = tabs->mapTo(&window, QPoint(tabs->width() / 2, tabs->height() / 2));
  // A popup covering the tab would receive the click as its own, and the test would prove nothing.
  ASSERT_FALSE(popup->geometry().contains(window.mapToGlobal(secondTab)));
  // Sent to the native window and not to the tabs, so it takes a real click's way through Qt,
  // where the open popup comes first.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, secondTab);
  EXPECT_FALSE(open->isShowing());
  EXPECT_EQ(tabs->selectedSegment(), 1) << "the click that closed the popover was lost";
}

}  // namespace

#include "StockSettingsTest.moc"
