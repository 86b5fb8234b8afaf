// Pictures of the organizer sidebar over the fixture database, in two themes at ratio 1 and 2.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Bundle.h"
#include "FontTable.h"
#include "GalleryThemes.h"
#include "GuiFixtureDatabase.h"
#include "KvAccountSectionCtrl.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvColor.h"
#include "KvCAnalyserEntryWrapper.h"
#include "KvCBudgetManager.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDCategory.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCStockManager.h"
#include "KvChartView.h"
#include "KvMenu.h"
#include "KvCPlainChartDataMatrix.h"
#include "KvOverviewAccountBalancesController.h"
#include "KvOverviewTopCategoriesChart.h"
#include "KvView.h"
#include "ManagedObjectContext.h"
#include "KvOrganizerEmptyFolderCtrl.h"
#include "KvOrganizerNoSelectionContentView.h"
#include "KvOrganizerNoSelectionCtrl.h"
#include "KvOrganizerDateView.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvBudgetSectionCtrl.h"
#include "KvCardSectionCtrl.h"
#include "KvHBCICard.h"
#include "KvSmartCardReader.h"
#include "KvStockSectionCtrl.h"
#include "LedgerTestSupport.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

// Draws a widget into an image of width times ratio by height times ratio pixels. A 260 by 760
// host at ratio 2 gives 520 by 1520 pixels, while the device pixel ratio lets the widget go on
// painting in its own 260 by 760 points. That ratio has to be set before render, or the widget
// would fill just the upper left quarter. The result is rounded, not cut, so a fractional ratio
// loses no pixel.
QImage renderSidebar(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // The sidebar stands on the organizer background.
  image.fill(KvColor::kavaroOrganizerBackgroundColor().systemColor());
  // DrawChildren without DrawWindowBackground leaves the widget's own background out, so the fill
  // above shows through wherever nothing is painted.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

class OrganizerGallery : public ledgertest::LedgerFixture {};

// One long test: it builds the fixture data once, then renders it scene by scene in each theme.
// The pictures are not compared with stored ones; the test fails if a picture can't be saved or if
// the total differs from the count at the end. What a scene changes on the shared accounts stays
// for the later scenes unless it is undone.
TEST_F(OrganizerGallery, WritesPicturesOfTheSidebar) {
  QTemporaryDir temporary;
  // With KV_GALLERY_DIR set, the pictures stay in that folder for viewing. Otherwise they go to
  // the temporary folder, which is deleted when the test ends.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // The real folder has to be read before setResourcesFolderForTesting below replaces it, as the
  // themes and the links are taken from there.
  const QString real = kvp::Bundle::resourcesFolder();
  // This comes before the copy below: QFile::copy creates no folders, so the themes folder must
  // exist in the temporary resources by then.
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  // The other resources are linked, not copied. When the temporary folder is removed, the links go
  // and their targets stay.
  for (const char* folder : {"/svg", "/images", "/localization", "/model"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());

  // A new database brings an account of its own: the sidebar shows only the fixture.
  for (KvCDAccountListObject* member : root()->listObjects())
    if (auto* existing = dynamic_cast<KvCDAccount*>(member))
      accounts->internalDeleteAccount(existing);
  const guifixture::FixtureDatabase fixture = guifixture::buildFixtureDatabase(accounts, tm);
  // Three new entries on the current account (a count badge) and a bank balance that differs
  // from the booked one on the groceries account (a warning sign).
  int flagged = 0;
  // Entries without a day balance are skipped, since the account is reached through it. The limit
  // of three keeps the badge number the same however many entries the fixture books on the
  // account.
  for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry")))
    if (entry->day_balance() && entry->day_balance()->account() == fixture.accounts[0] &&
        flagged < 3) {
      entry->setValueForKey(10, QStringLiteral("flag"));
      ++flagged;
    }
  fixture.accounts[0]->resetCountOfNewTransactions();
  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context());
  // The bank amount is derived from the computed balance, so the two differ by exactly 25 whatever
  // the fixture has booked.
  relation->setOnline_amount(fixture.accounts[2]->computedBalance() + ledgertest::dec("25"));
  relation->setShow_online_amount(true);
  fixture.accounts[2]->setOnline_relation(relation);

  // Depots and stocks: an open depot with two stocks (one outside the funds, one colour-marked)
  // and a closed sub-depot, and a stock at the top level.
  KvCStockManager stockManager(db.get(), nullptr);
  KvCDStockList* stockRoot = stockManager.mainStockList();
  stockManager.changeCurrencyForStockList(QStringLiteral("EUR"), stockRoot);
  KvCDStockList* broker = stockManager.addNewStockListToStockList(nullptr);
  stockManager.changeNameForStockList(QStringLiteral("Broker"), broker);
  stockManager.changeIsOpenForStockList(true, broker);
  broker->setCurrency(QStringLiteral("EUR"));
  // Makes a stock in the given list, with null for the top level. The rate and the time of the
  // last update are fixed, so the rows don't depend on the day the test runs.
  const auto addStock = [&](KvCDStockList* list, const char* name, const char* rate) {
    KvCDStock* made = stockManager.addNewStockToStockList(list);
    stockManager.changeStockNameForStock(QString::fromLatin1(name), made);
    made->setCurrency(QStringLiteral("EUR"));
    made->setLast_stock_rate(ledgertest::dec(rate));
    made->setLast_update(QDateTime(QDate(2026, 6, 12), QTime(17, 35)));
    return made;
  };
  KvCDStock* solar = addStock(broker, "Solar Works", "48.12");
  KvCDStock* rail = addStock(broker, "Rail Freight", "7.85");
  stockManager.changeStockIncludeInFundsForStock(false, rail);
  stockManager.changeStockMarkColoredForStock(true, solar);
  KvCDStockList* pension = stockManager.addNewStockListToStockList(broker);
  stockManager.changeNameForStockList(QStringLiteral("Pension"), pension);
  stockManager.changeIsOpenForStockList(false, pension);
  addStock(pension, "Index Fund", "101.7");
  KvCDStock* loose = addStock(nullptr, "Water Utility", "12.04");
  // Replaces the time set by addStock with a null one: a stock that has a rate but no time of
  // update.
  loose->setLast_update(QDateTime());
  // No holdings are booked on these stocks, so the sums of the depot and of the root list are set
  // by hand.
  broker->setAmount(ledgertest::dec("4812.00"));
  stockRoot->setAmount(ledgertest::dec("5932.40"));
  // Hands the section its list and manager first, then rebuilds the structure and the layout, and
  // selects last, when the rows of the new list are there to be selected.
  const auto showStocks = [&](KvOrganizerGuiCtrl& c, kvp::ManagedObject* selected) {
    c.stockSectionCtrl()->setMainStockList(stockRoot);
    c.stockSectionCtrl()->setStock_manager(&stockManager);
    c.updateStructure();
    c.updateLayout();
    c.selectElement(selected);
  };

  // Budgets in every state: within (0), near (1) and over (2) the limit, one under computation,
  // one approximate, and a closed folder.
  KvCBudgetManager budgetManager(db.get());
  KvCDBudgetList* budgetRoot = budgetManager.mainBudgetList();
  // Makes a budget with its remaining amount and status written straight into the fields, so no
  // analysis has to run for a state to show. A null list means the root list. The new budget is
  // returned so that a caller can set one more property, as Travel and Car do.
  const auto addBudget = [&](KvCDBudgetList* list, const char* name, const char* remaining,
                             const QVariant& status) {
    auto* made = KvCDBudget::insertNewObjectInContext(context());
    made->setName(QString::fromLatin1(name));
    made->setCurrency(QStringLiteral("EUR"));
    made->setStart_date(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    made->setEnd_date(QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59)));
    made->current_remaining_amount = QVariant::fromValue(ledgertest::dec(remaining));
    made->current_budget_status = status;
    made->setList(list ? list : budgetRoot);
    return made;
  };
  KvCDBudget* food = addBudget(nullptr, "Groceries", "212.40", 0);
  addBudget(nullptr, "Leisure", "18.00", 1);
  addBudget(nullptr, "Travel", "-96.30", 2)->current_is_circa_remaining_amount = true;
  addBudget(nullptr, "Car", "75.00", 3)->setBudgetAnalyseStillInProgress(true);
  KvCDBudgetList* home = budgetManager.addNewBudgetListToBudgetList(nullptr);
  home->setName(QStringLiteral("Home"));
  // The folder is closed but gets a budget of its own below, so the picture shows a closed folder
  // with content and not an empty one.
  budgetManager.changeIsOpenForBudgetList(false, home);
  addBudget(home, "Rent", "0.00", 0);
  const auto showBudgets = [&](KvOrganizerGuiCtrl& c, kvp::ManagedObject* selected) {
    c.budgetSectionCtrl()->setMainBudgetList(budgetRoot);
    c.budgetSectionCtrl()->setBudget_manager(&budgetManager);
    c.updateStructure();
    c.updateLayout();
    c.selectElement(selected);
  };

  // Three card readers: one empty, one with a banking card, one with a purse card.
  // Readers only point at their cards: these locals keep them.
  std::vector<std::shared_ptr<KvSmartCardReader>> readers;
  // The order matters: the cards below are put into readers[1] and readers[2], and readers[0]
  // stays the empty one.
  for (const char* name : {"Desk reader", "Keyboard reader", "Purse reader"}) {
    readers.push_back(std::make_shared<KvSmartCardReader>());
    readers.back()->setName(QString::fromLatin1(name));
  }
  QVariantMap bankDict;
  bankDict.insert(QStringLiteral("xpcCommCardHbciCID"),
                  QByteArray::fromHex("0001020312345678900000000000000000455552"));
  // The card is built with its reader and then set on that reader, so each knows the other. The
  // pointers bankCard and purseCard have to live as long as the scenes run.
  const auto bankCard = std::make_shared<KvHBCICard>(readers[1], bankDict);
  readers[1]->setSmartCard(bankCard);
  QVariantMap purseDict;
  purseDict.insert(QStringLiteral("xpcCommCardHasElectronicPurseApplication"), true);
  purseDict.insert(QStringLiteral("xpcCommCardElectronicPurseAmount"), 1234);
  const auto purseCard = std::make_shared<KvSmartCard>(readers[2], purseDict);
  readers[2]->setSmartCard(purseCard);
  // The source is a function that builds a new list from readers at each call, so it holds a
  // reference and not a copy. It is set before chipcardChange, so that the change is handled with
  // the new readers in place.
  const auto showCards = [&](KvOrganizerGuiCtrl& c) {
    c.setCardReaderSource(
        [&readers] { return KvCardSectionCtrl::Readers(readers.begin(), readers.end()); });
    c.chipcardChange();
  };

  // The name is more than a part of the file name: the loop below reads the endings _stocks,
  // _cards and _narrow to choose the host's size, and two full names add further pictures. An
  // empty prepare means that no database is opened for the scene.
  struct Scene {
    const char* name;
    int cellSize;
    std::function<void(KvOrganizerGuiCtrl&)> prepare;
  };
  const Scene scenes[] = {
      {"size1_accounts_selected", 1,
       [&](KvOrganizerGuiCtrl& c) {
         c.selectElement(fixture.accounts[0]);
         c.addSelectionForElement(fixture.accounts[3]);
         // The progress is reported through the account manager, not through this controller, so
         // it would outlast the scene. The end of the loop finishes it for accounts 4 and 5; a
         // scene that uses another account needs its own line there.
         accounts->guiUpdateProgressForAccount(0.45f, fixture.accounts[5]);
       }},
      {"size2_folder_selected", 2,
       [&](KvOrganizerGuiCtrl& c) {
         c.selectElement(fixture.travel);
         accounts->guiUpdateProgressForAccount(0.7f, fixture.accounts[4]);
       }},
      {"size3_small", 3,
       [&](KvOrganizerGuiCtrl& c) {
         c.selectElement(fixture.accounts[1]);
         accounts->guiUpdateProgressForAccount(0.3f, fixture.accounts[5]);
       }},
      // The narrowest sidebar (a small screen at ratio 2): the selected name keeps its room.
      {"size1_narrow", 1, [&](KvOrganizerGuiCtrl& c) { c.selectElement(fixture.accounts[0]); }},
      {"hint_empty", 1, {}},
      // Drag indicators: the insertion line above a row with its folder highlighted, a row
      // going into a folder, and the highlights of file and entry drops.
      {"size1_drag_line", 1,
       [&](KvOrganizerGuiCtrl& c) {
         c.showDragAndDropLineForObject(fixture.accounts[1], true, false);
         c.showDragAndDropFolderIndicatorForObject(fixture.household);
       }},
      {"size2_drag_into_folder", 2,
       [&](KvOrganizerGuiCtrl& c) { c.showDragAndDropFolderIndicatorForObject(fixture.travel); }},
      {"size3_drag_line_end", 3,
       [&](KvOrganizerGuiCtrl& c) {
         c.showDragAndDropLineForObject(fixture.savings, false, true);
       }},
      {"size1_file_refused_on_folder", 1,
       [&](KvOrganizerGuiCtrl& c) { c.showDragAndDropFileIndicatorForObject(fixture.household); }},
      {"size1_ofx_accounts_area", 1,
       [&](KvOrganizerGuiCtrl& c) {
         c.showDragAndDropFileIndicatorForOFXObject(fixture.accounts[0]);
       }},
      {"size2_entry_accepted", 2,
       [&](KvOrganizerGuiCtrl& c) {
         c.showDragAndDropTransactionIndicatorForObjectWithAcceptingDrop(fixture.accounts[1], true);
       }},
      {"size1_stocks", 1,
       [&](KvOrganizerGuiCtrl& c) {
         // Both calls select an element, and the one from showBudgets comes last. Passing solar
         // twice keeps the stock selected after the second rebuild; in the next scene the last
         // selection is the budget food.
         showStocks(c, solar);
         showBudgets(c, solar);
       }},
      {"size2_stocks", 2,
       [&](KvOrganizerGuiCtrl& c) {
         showStocks(c, broker);
         showBudgets(c, food);
       }},
      {"size3_stocks", 3,
       [&](KvOrganizerGuiCtrl& c) {
         showStocks(c, loose);
         showBudgets(c, home);
       }},
      {"size1_cards", 1, [&](KvOrganizerGuiCtrl& c) { showCards(c); }},
      {"size3_cards", 3, [&](KvOrganizerGuiCtrl& c) { showCards(c); }},
      {"size2_selected_cards", 2,
       [&](KvOrganizerGuiCtrl& c) {
         showCards(c);
         c.selectElement(KvOrganizerElement::forReader(readers[1].get()));
       }},
  };
  int count = 0;
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    // The theme name is stored first, then the colours are reloaded, and the notification goes out
    // last, so that listeners who ask for a colour get one of the new theme.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    for (const Scene& scene : scenes) {
      // Stored before the controller is built below, so that it starts with this scene's cell
      // size.
      kvp::UserDefaults::standardUserDefaults().setIntegerForKey(
          scene.cellSize, KvAccountSectionCtrl::kCellSizeKey);
      QWidget host;
      const bool stockScene = QByteArray(scene.name).endsWith("_stocks");
      const bool cardScene = QByteArray(scene.name).endsWith("_cards");
      const int width = QByteArray(scene.name).endsWith("_narrow") ? 180 : 260;
      // Stock and card scenes get 1800 points for their additional rows, other scenes with a
      // database 760, and hint_empty 330. For example, size2_selected_cards ends in _cards and is
      // 1800 high.
      host.resize(width, stockScene || cardScene ? 1800 : scene.prepare ? 760 : 330);
      // The date strip takes the top 24 points and the organizer view the rest. The strip and the
      // controller are declared after the host, so they are destroyed before it and the host
      // doesn't delete a child that lives on the stack.
      KvOrganizerDateView date(QRectF(0, 0, width, 24), &host);
      auto ctrl = std::make_unique<KvOrganizerGuiCtrl>(nullptr);
      ctrl->organizerView()->setParent(&host);
      ctrl->organizerView()->setGeometry(0, 24, width, host.height() - 24);
      // The test sets the animation clock itself: changes made by prepare start at time 0, and the
      // jump to 5 below ends them without any waiting.
      ctrl->organizerView()->setClockTime(0);
      if (scene.prepare) ctrl->setOpenDatabaseManager(db.get());
      ctrl->updateStructure();
      ctrl->updateLayout();
      if (scene.prepare) scene.prepare(*ctrl);
      ctrl->organizerView()->setClockTime(5);  // every animation over
      ctrl->organizerView()->move(0, 24);
      host.show();
      // Lets the events posted by show and by the layout run before the picture is taken.
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        // The controller is told the ratio before each picture, so that what it draws fits the
        // pixels of the image.
        ctrl->setScaleFactor(ratio);
        const QImage image = renderSidebar(host, ratio);
        // For the scene size1_stocks in the night theme at ratio 2 this gives
        // organizer_size1_stocks_NightTheme_2x.png.
        const QString file = QStringLiteral("%1/organizer_%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(scene.name), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        ++count;
      }
      // Runs once per theme, while the controller still has its database. The bank details are set
      // after this scene's sidebar pictures and stay on the account for the scenes that follow.
      if (QByteArray(scene.name) == "size1_accounts_selected") {
        // The context menu of an account with bank details.
        fixture.accounts[0]->setIban(QStringLiteral("DE02120300000000202051"));
        fixture.accounts[0]->setBic(QStringLiteral("BYLADEM1001"));
        std::unique_ptr<KvMenu> menu =
            ctrl->organizerView()->submenuForClickedElement(fixture.accounts[0]);
        // The menu is not shown, so nothing else gives it its size, and renderSidebar takes the
        // image size from the widget.
        menu->adjustSize();
        for (double ratio : {1.0, 2.0}) {
          const QImage image = renderSidebar(*menu, ratio);
          const QString file = QStringLiteral("%1/organizer_context_menu_%2_%3x.png")
                                   .arg(out, theme)
                                   .arg(int(ratio));
          ASSERT_TRUE(image.save(file)) << file.toStdString();
          ++count;
        }
      }
      // These pictures don't use the sidebar. They hang on this scene so that they are made once
      // per theme, while that theme is active.
      if (QByteArray(scene.name) == "hint_empty") {
        // The overview's top-categories chart over seven categories and lines without one.
        KvOverviewTopCategoriesChart topChart;
        QList<KvCAnalyserEntryWrapper> lines;
        const char* names[] = {"Rent",    "Groceries", "Travel", "Insurance",
                               "Leisure", "Car",       "Gifts"};
        const char* amounts[] = {"-950", "-420.5", "-610", "-180", "-95", "-300", "-40"};
        for (int i = 0; i < 7; ++i) {
          auto* made = static_cast<KvCDCategory*>(
              context()->insertNewObjectForEntityForName(QStringLiteral("Category")));
          made->setName(QString::fromLatin1(names[i]));
          // Steps of 50 degrees give the seven categories the hues 0 to 300, all different and
          // below the full circle of 360.
          made->setColorObject(KvColor::colorWithSystemColor(QColor::fromHsv(i * 50, 160, 200)));
          KvCAnalyserEntryWrapper wrapper;
          wrapper.category = made;
          wrapper.amount = ledgertest::dec(amounts[i]);
          lines << wrapper;
        }
        KvCAnalyserEntryWrapper uncategorised;
        uncategorised.amount = ledgertest::dec("-512.25");
        lines << uncategorised;
        QWidget* area = topChart.view();
        static_cast<KvView*>(area)->setFrame(QRectF(0, 0, 420, 320));
        KvChartView chartView(area);
        // Leaves a margin of 10 points on each side: 10 + 400 + 10 is the area's width of 420, and
        // 10 + 300 + 10 its height of 320.
        chartView.setGeometry(10, 10, 400, 300);
        chartView.setChartType(3);
        chartView.setDataSource(topChart.chartDataSourceForTransactions(lines));
        chartView.show();
        for (double ratio : {1.0, 2.0}) {
          const QImage picture = renderSidebar(*area, ratio);
          ASSERT_TRUE(picture.save(QStringLiteral("%1/overview_top_categories_%2_%3x.png")
                                       .arg(out, theme)
                                       .arg(int(ratio))));
          ++count;
        }
        // The content placeholders beside the sidebar, at two heights.
        for (double height : {600.0, 400.0}) {
          KvOrganizerNoSelectionCtrl noSelection;
          noSelection.contentView()->setFrame(QRectF(0, 0, 420, height));
          KvOrganizerEmptyFolderCtrl emptyFolder;
          QWidget container;
          container.resize(420, int(height));
          emptyFolder.addAsSubViewToContainerView(&container);
          for (double ratio : {1.0, 2.0}) {
            const QImage picture = renderSidebar(*noSelection.contentView(), ratio);
            ASSERT_TRUE(picture.save(QStringLiteral("%1/placeholder_no_selection_%2_%3_%4x.png")
                                         .arg(out, theme)
                                         .arg(int(height))
                                         .arg(int(ratio))));
            const QImage empty = renderSidebar(container, ratio);
            ASSERT_TRUE(empty.save(QStringLiteral("%1/placeholder_empty_folder_%2_%3_%4x.png")
                                       .arg(out, theme)
                                       .arg(int(height))
                                       .arg(int(ratio))));
            count += 2;
          }
        }
      }
      // Ends the progress some scenes started, so that the next scene doesn't show it. Both
      // accounts are finished after every scene, whether it used them or not.
      accounts->guiUpdateImportFinishedForAccount(fixture.accounts[4]);
      accounts->guiUpdateImportFinishedForAccount(fixture.accounts[5]);
      // The controller lets go of the database before it is destroyed at the end of this round.
      ctrl->setOpenDatabaseManager(nullptr);
    }
  }
  // The overview's balance charts: accounts in three currencies, EUR the main one, at 700 points
  // (a chart per currency) and 500 (one chart in EUR). The curves are made up: the test
  // database has no balance analysers.
  db->setMainCurrency(QStringLiteral("EUR"));
  // These accounts are added after the sidebar loop, so they don't appear in its pictures.
  accounts->changeCurrencyForAccount(QStringLiteral("EUR"),
                                     accounts->addNewAccountToAccountList(nullptr));
  accounts->changeCurrencyForAccount(QStringLiteral("CHF"),
                                     accounts->addNewAccountToAccountList(nullptr));
  // Stands in for the analysis and ignores the dates and the currency it is asked for. It fills
  // one row for each of the first three accounts at most, over 90 days. On day 0 the rows start at
  // 1500, 2400 and 3300; each then swings by 400 at its own pace and falls by 6 a day, so the
  // curves are easy to tell apart.
  const auto madeUpBalances = [](const QList<KvCDAccount*>& members, const QDateTime&,
                                 const QDateTime&, const QString&) {
    const auto rows = qint64(std::min<qsizetype>(members.size(), 3));
    auto matrix = std::make_shared<KvCPlainChartDataMatrix>(rows, 90);
    for (qint64 row = 0; row < rows; ++row) {
      matrix->setRowLabelStringAtIndex(members[row]->title(), row);
      for (qint64 day = 0; day < 90; ++day)
        matrix->setFloatValueForRowColumn(
            float(1500 + 900 * row + 400 * std::sin(double(day) / (9 + 3 * row)) - 6 * day), row,
            day);
    }
    // Labels columns 0, 30 and 60. Column 89 is the last day, so these stand for 89, 59 and 29
    // days before it.
    for (qint64 day = 0; day < 90; day += 30)
      matrix->setColumnLabelStringAtIndex(QDate(2026, 3, 17).addDays(day - 89).toString("d MMM"),
                                          day);
    // chart is a plain pointer. The holder shares ownership of the matrix, which would otherwise
    // be destroyed when this function returns.
    KvOverviewAccountBalancesController::Analysis analysis;
    analysis.chart = matrix.get();
    analysis.holder = matrix;
    return analysis;
  };
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    for (double height : {700.0, 500.0}) {
      KvOverviewAccountBalancesController balances;
      // The source, the font and the frame are set before the database is opened below, so the
      // controller has the made-up curves when it first needs balances.
      balances.setAnalysisSource(madeUpBalances);
      balances.setTitleFont(kvp::FontTable::boldSystemFont(13));
      auto* area = static_cast<KvView*>(balances.view());
      area->setFrame(QRectF(0, 0, 420, height));
      balances.setOpenDatabaseManager(db.get());
      area->show();
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        const QImage picture = renderSidebar(*area, ratio);
        ASSERT_TRUE(picture.save(QStringLiteral("%1/overview_balances_%2_%3_%4x.png")
                                     .arg(out, theme)
                                     .arg(int(height))
                                     .arg(int(ratio))));
        ++count;
      }
      balances.setOpenDatabaseManager(nullptr);
    }
  }
  // Each theme gives 17 scenes at two ratios, 34 pictures, plus 2 of the context menu, 2 of the
  // top categories and 8 placeholders: 46, or 92 for both. The balance charts add 2 themes by 2
  // heights by 2 ratios, 8 more. A new scene raises the number by 4.
  EXPECT_EQ(count, 100);
  // Takes back what the test changed for the whole process. The colours are reloaded last, when
  // the theme key and the resource folder are already reset.
  kvp::Bundle::setResourcesFolderForTesting(QString());
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(KvAccountSectionCtrl::kCellSizeKey);
  KvColor::reloadKavaroColors();
}

}  // namespace
