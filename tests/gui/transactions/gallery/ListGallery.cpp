// Pictures of the transaction list on a small ledger: the whole list with a selection, expanded
// splits, day warnings and the search bar; its rows in every image mode, selected and not; the
// warning popover's content and the read-only placeholder of an empty list. Two themes, ratio 1
// and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvCDSplitEntry.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvDayBalanceCellView.h"
#include "KvDayBalanceWarningInfoView.h"
#include "KvEntryCell.h"
#include "KvExternalTransactionListView.h"
#include "KvOsxTableView.h"
#include "KvSplitCell.h"
#include "KvSplitRemainderCell.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListRowView.h"
#include "LedgerTestSupport.h"
#include "UserDefaults.h"
#include <gtest/gtest.h>

namespace {

// Gives a picture with the ratio's full resolution: the 1000 x 600 list becomes 2000 x 1200 at
// ratio 2. The ratio is set on the image before drawing, so the widget is scaled up to fill it.
QImage listGalleryRender(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  // With DrawChildren alone the window background isn't drawn; the transparent fill shows through
  // wherever the widgets paint nothing.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Holds a small ledger in which the entries differ in the things a row can show: flags, a kind,
// splits, an inactive entry, a missing title. The test picks them by position, so the order in
// entries and splits is part of the contract.
class ListGallery : public ledgertest::LedgerFixture {
 protected:
  void SetUp() override {
    ledgertest::LedgerFixture::SetUp();
    giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"), "1000");
    savings = newAccount(QStringLiteral("Savings"), QStringLiteral("EUR"), "5000");
    const auto add = [&](KvCDAccount* account, int d, const char* amount, const char* title,
                         const char* partner) {
      KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
          ledgertest::day(2026, 6, d), ledgertest::dec(amount), account);
      entry->setTitle(QString::fromUtf8(title));
      entry->setTransfer_text(QString::fromUtf8(partner));
      return entry;
    };
    KvCDEntry* rent = add(giro, 1, "-850.00", "Rent June", "Haus & Grund GmbH");
    rent->setKind(QStringLiteral("Dauerauftrag"));
    rent->setFlag(1);
    KvCDEntry* shop = add(giro, 3, "-123.45", "Weekly shopping", "Markt");
    // The splits, 80.00 and 25.00, don't add up to the entry's 123.45, so the remainder row in the
    // test has something to show.
    KvCDSplitEntry* food = tm->addNewSplitToTransaction(shop);
    food->setTitle(QStringLiteral("Food"));
    food->setAmount(ledgertest::dec("80.00"));
    KvCDSplitEntry* drugstore = tm->addNewSplitToTransaction(shop);
    drugstore->setTitle(QStringLiteral("Drugstore"));
    drugstore->setAmount(ledgertest::dec("25.00"));
    KvCDEntry* salary = add(giro, 3, "2500.00", "Salary", "Employer AG");
    salary->setFlag(10);
    KvCDEntry* old = add(giro, 4, "-9.99", "", "Streaming");
    // Made inactive so that the pictures include an entry in that state.
    tm->changeActiveStateToForTransaction(false, old);
    // The line break in the title and the empty partner are layout cases. This entry isn't kept in
    // entries, so it appears in the list scenes but not among the single rows.
    add(giro, 5, "-4.20", "Coffee\nand cake", "");
    add(savings, 3, "100.00", "Interest", "Bank");
    // Giro has two entries on 3 June, shop and salary, while the online count is set to 3, and the
    // online balance is set to 1.00. These figures are there for the day warning, which the last
    // scene opens through shop's day.
    tm->changeOnlineEndBalanceForDayBalance(ledgertest::dec("1.00"), shop->day_balance());
    tm->changeOnlineEntriesCountForDayBalance(3, shop->day_balance());
    // Index 1 must stay the entry with the splits: the test expands it, builds the remainder row
    // from it and takes the day header and the warning from its day.
    entries = {rent, shop, salary, old};
    splits = {food, drugstore};
  }
  KvCDAccount* giro = nullptr;
  KvCDAccount* savings = nullptr;
  QList<KvCDEntry*> entries;
  QList<KvCDSplitEntry*> splits;
};

}  // namespace

TEST_F(ListGallery, WritesPicturesOfTheList) {
  QTemporaryDir temporary;
  // The fallback folder is removed when the test ends, so the variable is needed to look at the
  // pictures afterwards.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  // Has to outlive the theme loop, because the bundle reads from it during the second turn.
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // The scene name becomes part of the file name together with theme and ratio, so it must be
  // unique within a theme or a later picture replaces an earlier one.
  const auto save = [&](QWidget& widget, const char* scene, const QString& theme) {
    widget.show();
    QApplication::processEvents();
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    for (double ratio : {1.0, 2.0}) {
      const QString file = QStringLiteral("%1/transactions_%2_%3_%4x.png")
                               .arg(out, QString::fromLatin1(scene), theme)
                               .arg(int(ratio));
      // A failed save ends this lambda, not the test, so the later scenes are still attempted.
      ASSERT_TRUE(listGalleryRender(widget, ratio).save(file)) << file.toStdString();
    }
  };
  // NightTheme comes last because its folder override stays on until the end of the test.
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      // Linked before the override is set, as the regular folder is asked for here by
      // resourcesFolder().
      for (const char* folder : {"/svg", "/images", "/localization"})
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    {
      // The list of both accounts, the shopping entry expanded, two entries selected.
      KvTransactionListGuiCtrl ctrl(tm);
      ctrl.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
      ctrl.listView()->setFrame(QRectF(0, 0, 1000, 600));
      ctrl.setAccounts({giro, savings});
      // The splits get their rows here. The selection in the next step includes splits[0], so
      // expanding has to come first.
      ctrl.showSplitsForEntry(entries[1], false);
      ctrl.osx_selectRowsInIndexSet(ctrl.indexSetForEntries({entries[0], splits[0]}));
      // Selecting may have scrolled the table; the picture starts at the top.
      ctrl.tableView()->osxTableView()->setScrollOffset(0);
      save(*ctrl.listView(), "list", theme);
      // One account with the search bar open.
      ctrl.setAccounts({giro});
      ctrl.searchButtonAction();
      // Two separate steps: the first puts the text into the bar, the second hands it to the
      // controller as a change. The text occurs in "Weekly shopping".
      ctrl.searchBar()->setSearchString(QStringLiteral("sh"));
      ctrl.searchStringDidChange(QStringLiteral("sh"));
      save(*ctrl.listView(), "list_search", theme);
      // No entries in the period.
      ctrl.searchButtonAction();
      ctrl.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(ledgertest::day(2020, 1, 1),
                                                                    ledgertest::day(2020, 1, 2));
      // The period was changed on the model directly, so the table is told to rebuild its rows.
      // The ledger's entries are from June 2026, so two days in January 2020 leave none.
      ctrl.recalculateTableViewContents();
      save(*ctrl.listView(), "list_empty", theme);
    }
    // The rows in every image mode, unselected and selected.
    for (int mode : {0, 1, 100}) {
      // Set before the cells of this turn are created, so they are built with the mode.
      defaults.setObjectForKey(mode, QStringLiteral("TransactionListCellShownImageKey"));
      // The height is a start value, 384 + 76 + 40 + 6 = 506. The rows below decide the real one,
      // and root is cut to it before the picture.
      KvView root(QRectF(0, 0, 500, 6 * 64 + 2 * 38 + 2 * 20 + 6));
      root.setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
      double y = 0;
      // Wraps a cell in a row view and stacks it at y. Row view and cell become children of root,
      // which deletes them with itself. The cell gets the row's full size through ViewInterface,
      // and y moves on for the next row.
      const auto row = [&](QWidget* cell, double height, bool selected) {
        auto* rowView = new KvTransactionListRowView(QRectF(0, y, 500, height), &root);
        cell->setParent(rowView);
        if (auto* view = dynamic_cast<kvp::ViewInterface*>(cell))
          view->setFrame(QRectF(0, 0, 500, height));
        rowView->setSelected(selected);
        y += height;
      };
      // Day headers sit directly on root without a row view, so y has to be advanced by hand.
      auto* day = new KvDayBalanceCellView(QRectF(0, y, 500, 20), &root);
      day->setDayBalance(entries[1]->day_balance());
      day->setDrawAccountName(true);
      day->setDrawInspectorBorder(true);
      y += 20;
      for (int i = 0; i < 4; ++i) {
        auto* cell = new KvEntryCell(QRectF(0, 0, 500, 64));
        cell->setEntry(entries[i]);
        // Dates show on rows 0 and 2, and the separator from row 1 on, so the pictures hold cells
        // with and without them. Row 1, the entry with splits, is the selected one.
        cell->setShowDateField(i % 2 == 0);
        cell->setShowSeperatorAbove(i > 0);
        cell->setDrawInspectorBorder(true);
        row(cell, 64, i == 1);
      }
      for (int i = 0; i < 2; ++i) {
        auto* cell = new KvSplitCell(QRectF(0, 0, 500, 38));
        cell->setSplit(splits[i]);
        cell->setDrawInspectorBorder(true);
        row(cell, 38, i == 1);
      }
      auto* remainder = new KvSplitRemainderCell(QRectF(0, 0, 500, 38));
      remainder->setRemainderObj(std::make_shared<KvSplitRemainderDummyObject>(entries[1]));
      remainder->setDrawInspectorBorder(true);
      row(remainder, 38, false);
      auto* future = new KvDayBalanceCellView(QRectF(0, y, 500, 20), &root);
      // A day of its own, 1 July, gives the second header and a row below it. The entry is made
      // anew for each mode.
      KvCDEntry* later = tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 7, 1),
                                                                      ledgertest::dec("-1"), giro);
      future->setDayBalance(later->day_balance());
      y += 20;
      auto* entry = new KvEntryCell(QRectF(0, 0, 500, 64));
      entry->setEntry(later);
      row(entry, 64, false);
      // y is now 20 + 4 * 64 + 2 * 38 + 38 + 20 + 64 = 474, so the picture ends right below the
      // last row.
      root.setFrame(QRectF(0, 0, 500, y));
      root.resize(500, int(y));
      // The temporary byte array lives until the call returns, long enough for save() to read the
      // name from it.
      save(root, QStringLiteral("rows_mode%1").arg(mode).toLatin1().constData(), theme);
      // Removed after the picture, so that the next mode and the read-only list start from the
      // ledger of SetUp.
      tm->deleteTransactionDeleteTransferPartner(later, 0);
    }
    // The scenes after the loop must not inherit the last image mode.
    defaults.removeObjectForKey(QStringLiteral("TransactionListCellShownImageKey"));
    {
      // The read-only list of the overview, and its empty case.
      KvExternalTransactionListView list(QRectF(0, 0, 420, 360));
      list.setInsetTop(10);
      list.setTitle(QStringLiteral("Newest transactions"));
      // A set carries no order, so the order of the rows in this picture is decided by the view.
      list.setTransactions(QSet<KvCDEntry*>(entries.cbegin(), entries.cend()));
      save(list, "readonly_list", theme);
      KvExternalTransactionListView empty(QRectF(0, 0, 420, 120));
      empty.setTransactions({});
      save(empty, "readonly_list_empty", theme);
    }
    {
      KvDayBalanceCellView day(QRectF(0, 0, 500, 20));
      day.setDayBalance(entries[1]->day_balance());
      std::unique_ptr<KvDayBalanceWarningInfoView> info = day.warningInfoView();
      // The view is used below without further checks, so a missing one ends the test here.
      ASSERT_NE(info, nullptr);
      info->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
      // The width is fixed at 300 while the height stays what the view has given itself.
      info->resize(300, int(info->frame().height()));
      save(*info, "day_warning_popover", theme);
    }
  }
  // Puts back what other tests in the same process would see: the key, the resources folder and,
  // after both, the colours.
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}
