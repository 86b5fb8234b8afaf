// The transaction list model on a saved store of 100,000 entries (or KV_BENCH_LIST_ENTRIES) in 5
// accounts: the header objects in date mode without filters and in amount mode beside the raw fetch
// of the same rows (a fetch request with the account predicate alone), and one search keystroke (a
// new search text, then the number of headers) beside a plain case-insensitive contains over the
// same entries' five text fields held in memory. The list view shown (controller, header objects,
// row array, first paint at 1000 × 700) beside the same raw fetch, and one page of it scrolled
// and painted beside a toolkit table of simple cells with the same row heights. The
// multi-column list with every column, one page scrolled and painted, beside the toolkit's
// multi-column table of text-field cells with the same columns and row heights; its rows built
// again (as after a save), with the date and amount columns fitted to their texts, beside the
// raw fetch.

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "FetchRequest.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"
#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableColumn.h"
#include "KvTableView.h"
#include "KvTextFieldCellView.h"
#include "UserDefaults.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "UndoManager.h"

namespace {

// KV_BENCH_LIST_ENTRIES sets another count of entries (the growth from 1,000 to 1,000,000 is
// measured by one run per count).
int entryCount() {
  // Read once and then kept, so the count can't change between filling the store and a later call.
  // A value that isn't a number converts to 0 and gives a store without entries.
  static const int count = qEnvironmentVariableIsSet("KV_BENCH_LIST_ENTRIES")
                               ? qEnvironmentVariableIntValue("KV_BENCH_LIST_ENTRIES")
                               : 100000;
  return count;
}
// Entry i goes to account i % 5 and day i % 365. As 365 is a multiple of 5, a day's entries all
// fall in one account: entries 7 and 372 both land on day 7 and in account 2. Each account so has
// 73 distinct days, and 100,000 entries make about 274 a day.
constexpr int kAccounts = 5;
constexpr int kDays = 365;

// The store that the benchmarks share, built once. Members are destroyed in reverse order, so the
// temporary folder, declared first, outlasts the database whose file it holds. The manager and the
// accounts are bare pointers obtained through db and must not be used once it is closed.
struct TxWorld {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCTransactionsManager* tm = nullptr;
  QList<KvCDAccount*> accounts;
  std::unique_ptr<KvTransactionListCtrl> list;
  QStringList texts;  // the five text fields of every entry, in memory

  TxWorld() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath("B3 - List.kvdb")),
        std::make_shared<KvCLedgerEntityManagerFactory>());
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
    auto* accountsManager = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accountsManager->transactionsManager());
    for (int i = 0; i < kAccounts; ++i) {
      KvCDAccount* account = accountsManager->addNewAccountToAccountList(nullptr);
      account->setTitle(QStringLiteral("Account %1").arg(i));
      accounts << account;
    }
    // Comes before the bulk insert, so that the undo manager doesn't record a step for every entry
    // and field set below.
    db->managedObjectContext()->undoManager()->disableUndoRegistration();
    const QStringList titles = {"Rent", "Groceries Müller", "Bäckerei", "Salary", "Insurance",
                                "Fuel", "Pharmacy",         "Books",    "Coffee", "Transfer"};
    const QStringList comments = {"", "monthly", "paid cash", "refund", "gift"};
    const QStringList tags = {"", "food", "car", "home"};
    const QStringList partners = {"", "Shop", "Landlord", "Employer", "Café Central"};
    // The fixed seed makes runs of the same build work on the same amounts and texts. Adding,
    // dropping or reordering a draw in the loop changes all the data after it, and with it the
    // comparison with earlier results.
    std::mt19937 rng(58);
    const QDateTime first(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
    tm->beginBatchImport();
    for (int i = 0; i < entryCount(); ++i) {
      // Whole cents shifted by two places give exact amounts from -500.00 to 500.00: 12345 becomes
      // 123.45.
      const qint64 cents = std::uniform_int_distribution<qint64>(-50000, 50000)(rng);
      KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
          KvHelper::helper()->addOneDayRecurrences(first, quint64(i % kDays)),
          kvp::Decimal(cents).multiplyingByPowerOf10(-2), accounts[i % kAccounts]);
      // The number appended makes up to 970 different titles out of ten words; entry 100 may
      // become "Rent3". "Groceries Müller" is the one text in these lists that the search
      // benchmarks match, so about a tenth of the entries are hits.
      const QString title = titles[int(rng() % titles.size())] + QString::number(i % 97);
      const QString comment = comments[int(rng() % comments.size())];
      const QString tag = tags[int(rng() % tags.size())];
      // Every fiftieth entry gets a check number, such as 1100 for entry 100; that is 2,000 of
      // 100,000.
      const QString check = i % 50 ? QString() : QString::number(1000 + i);
      const QString partner = partners[int(rng() % partners.size())];
      entry->setTitle(title);
      // Empty values aren't set on the entry, whose field stays as it was created. They still go
      // into texts below, which therefore holds exactly five strings per entry, 500,000 for the
      // usual count.
      if (!comment.isEmpty()) entry->setComment(comment);
      if (!tag.isEmpty()) entry->setTags(tag);
      if (!check.isEmpty()) entry->setCheck_number(check);
      if (!partner.isEmpty()) entry->setTransfer_text(partner);
      texts << title << comment << tag << check << partner;
    }
    // The batch is closed before the save, and the save is waited for before the list controller
    // is built on the manager, so the benchmarks start from a finished store.
    tm->endBatchImport();
    db->saveChanges(nullptr);
    db->waitForCryptAndSyncThread();
    list = std::make_unique<KvTransactionListCtrl>(tm);
    list->setAccounts(accounts);
  }
  // The order matters: the list lets go of the transaction manager and is destroyed while the
  // database is still open, and the database is closed after that.
  ~TxWorld() {
    list->setTransaction_manager(nullptr);
    list.reset();
    db->closeDatabase();
  }
};

// Points to the TxWorld local to main and doesn't own it. It is set before any benchmark is
// registered and cleared after the run, so the benchmark functions use it without a null check.
TxWorld* theTxWorld = nullptr;

// Serves as the baseline of four comparisons. Building the request and its predicate is part of
// the timing. A failed fetch counts as an empty list, so the rows counter reveals it: it should
// equal the entry count, since every entry belongs to one of the five accounts.
void BM_RawFetch(benchmark::State& state) {
  TxWorld& w = *theTxWorld;
  qsizetype rows = 0;
  for (auto _ : state) {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    request.setPredicate(
        kvp::Predicate::format(QStringLiteral("day_balance.account IN %@"), w.accounts));
    rows = w.db->managedObjectContext()
               ->executeFetchRequest(request)
               .value_or(QList<kvp::ManagedObject*>())
               .size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(rows);
}

void BM_Headers(benchmark::State& state, int mode) {
  TxWorld& w = *theTxWorld;
  // The list is shared with the search benchmark and the other sort mode, so search text and mode
  // are both set here instead of relying on what ran before. Neither is timed.
  w.list->setSearchString(QString());
  w.list->setSortModeAscending(mode, false);
  qsizetype headers = 0;
  for (auto _ : state) {
    w.list->updateInternalDataAndNotifyGUIs();
    headers = w.list->numOfHeaderObjects();
    benchmark::DoNotOptimize(headers);
  }
  state.counters["headers"] = double(headers);
}

void BM_SearchKeystroke(benchmark::State& state) {
  TxWorld& w = *theTxWorld;
  // The amount mode may still be set from an earlier BM_Headers run; 0 brings back the date mode.
  w.list->setSortModeAscending(0, false);
  bool longer = false;
  qsizetype headers = 0;
  for (auto _ : state) {
    // Alternates two texts so that each iteration sets one that differs from the last. Both match
    // the same entries, as "Müller" contains "mül" as well as "müll", so the work on the result
    // stays equal. Asking for the number of headers belongs to the timed step.
    w.list->setSearchString(longer ? QStringLiteral("müll") : QStringLiteral("mül"));
    headers = w.list->numOfHeaderObjects();
    longer = !longer;
    benchmark::DoNotOptimize(headers);
  }
  // Takes the filter off the shared list, so that benchmarks run later see all entries again.
  w.list->setSearchString(QString());
  state.counters["headers"] = double(headers);
}

void BM_ContainsOverTexts(benchmark::State& state) {
  TxWorld& w = *theTxWorld;
  bool longer = false;
  qsizetype hits = 0;
  for (auto _ : state) {
    const QString text = longer ? QStringLiteral("müll") : QStringLiteral("mül");
    // Starts anew in each iteration, so the counter reports one pass. It counts fields, not
    // entries: an entry matching in two fields would count twice.
    hits = 0;
    for (const QString& field : w.texts)
      if (field.contains(text, Qt::CaseInsensitive)) ++hits;
    longer = !longer;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = double(hits);
}

// Filled white once per benchmark; the frames are then painted over each other, and clearing is
// not part of the timing. The size is the frame given to the list view.
QImage txListCanvas() {
  QImage image(QSize(1000, 700), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

void BM_ListShown(benchmark::State& state) {
  TxWorld& w = *theTxWorld;
  QImage image = txListCanvas();
  for (auto _ : state) {
    // A new controller for each iteration, so building it and tearing it down are timed with the
    // filling and the paint. The period is set before the accounts, as in the other list set-ups
    // here, so that they all show the same entries.
    KvTransactionListGuiCtrl ctrl(w.tm);
    ctrl.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    ctrl.listView()->setFrame(QRectF(0, 0, 1000, 700));
    ctrl.setAccounts(w.accounts);
    ctrl.listView()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(ctrl.tableViewContents().size());
  }
}

// A table of simple cells with the list's row heights.
struct TxHeightsSource : KvTableViewDataSource {
  // One height per row, and also the row count. It must be filled before reloadData, as the
  // lookups below don't check the index.
  std::vector<double> heights;
  int numberOfRowsInTableView(KvTableView&) override { return int(heights.size()); }
  std::optional<double> heightOfRow(KvTableView&, int row) override { return heights[size_t(row)]; }
  QWidget* viewForRow(KvTableView& table, int row) override {
    auto* cell = static_cast<KvSimpleTableViewCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("cell")));
    if (!cell) {
      // The height is that of the row the cell is first made for; on reuse, this method changes
      // the title alone.
      cell = new KvSimpleTableViewCellView(QRectF(0, 0, 668, heights[size_t(row)]));
      cell->setObjectName(QStringLiteral("cell"));
    }
    cell->setTitle(QStringLiteral("Row %1").arg(row));
    return cell;
  }
};

void BM_ListScrollPage(benchmark::State& state) {
  TxWorld& w = *theTxWorld;
  KvTransactionListGuiCtrl ctrl(w.tm);
  ctrl.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
  ctrl.listView()->setFrame(QRectF(0, 0, 1000, 700));
  ctrl.setAccounts(w.accounts);
  QImage image = txListCanvas();
  KvOsxTableView* inner = ctrl.tableView()->osxTableView();
  // The first paint of the whole list view stays outside the timing; the loop paints just the
  // table inside it.
  ctrl.listView()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  double offset = 0;
  for (auto _ : state) {
    // Steps of 700 run up to 1,999,900 and then start again at 0, a round of 2,858 pages.
    // BM_TableScrollPage uses the same step and limit, so both sides go through the same offsets.
    offset += 700;
    if (offset > 2000000) offset = 0;
    inner->setScrollOffset(offset);
    ctrl.tableView()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  }
}

void BM_TableScrollPage(benchmark::State& state) {
  TxWorld& w = *theTxWorld;
  TxHeightsSource source;
  {
    // This controller exists just to supply the row heights and is gone before the timing starts.
    // heightOfRow returns an optional that is dereferenced directly, so it has to give a value for
    // every row of tableViewContents.
    KvTransactionListGuiCtrl ctrl(w.tm);
    ctrl.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    ctrl.setAccounts(w.accounts);
    for (int row = 0; row < int(ctrl.tableViewContents().size()); ++row)
      source.heights.push_back(*ctrl.heightOfRow(*ctrl.tableView(), row));
  }
  KvTableView table(QRectF(0, 24, 668, 640));
  table.setDataSource(&source);
  table.reloadData();
  QImage image = txListCanvas();
  table.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  double offset = 0;
  for (auto _ : state) {
    // The step is larger than the table's height of 640, so each page moves past everything shown
    // before.
    offset += 700;
    if (offset > 2000000) offset = 0;
    table.osxTableView()->setScrollOffset(offset);
    table.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  }
}

// The multi-column list of every account with all thirteen columns.
struct TxMultiColumnList {
  // Switches the process-wide defaults to the multi-column form for as long as the object lives.
  // The keys are written before the controller is constructed, so they are in place from its first
  // read, and a stored column order is removed so that it can't affect the layout. Two of these
  // must not overlap: the first one destroyed would take the keys from the other.
  std::unique_ptr<KvTransactionListGuiCtrl> ctrl;
  explicit TxMultiColumnList(TxWorld& w) {
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.setBoolForKey(true, QStringLiteral("isTransactionMultiColumnMode"));
    defaults.setBoolForKey(true, QStringLiteral("ReconcilingAvailabilityKey"));
    defaults.removeObjectForKey(QStringLiteral("transactionListColumnOrder"));
    ctrl = std::make_unique<KvTransactionListGuiCtrl>(w.tm);
    ctrl->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    ctrl->listView()->setFrame(QRectF(0, 0, 1000, 700));
    ctrl->setAccounts(w.accounts);
  }
  ~TxMultiColumnList() {
    // The controller goes first, while the keys are still set. Removing them afterwards lets the
    // benchmarks of the ordinary list, which share the defaults, run without the multi-column
    // setting.
    ctrl.reset();
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(QStringLiteral("isTransactionMultiColumnMode"));
    defaults.removeObjectForKey(QStringLiteral("ReconcilingAvailabilityKey"));
  }
};

void BM_MultiColumnScrollPage(benchmark::State& state) {
  TxMultiColumnList list(*theTxWorld);
  KvTransactionListGuiCtrl& ctrl = *list.ctrl;
  QImage image = txListCanvas();
  KvOsxTableView* inner = ctrl.tableView()->osxTableView();
  ctrl.listView()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  double offset = 0;
  for (auto _ : state) {
    // The offsets end at 999,600, the last multiple of 700 within the limit, and then restart at
    // 0; BM_TextCellTableScrollPage repeats the same round.
    offset += 700;
    if (offset > 1000000) offset = 0;
    inner->setScrollOffset(offset);
    ctrl.tableView()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  }
}

// The multi-column list's rows built again, as after a save or a synchronisation.
void BM_MultiColumnRebuild(benchmark::State& state) {
  TxMultiColumnList list(*theTxWorld);
  KvTransactionListGuiCtrl& ctrl = *list.ctrl;
  for (auto _ : state) {
    // Nothing is painted here: the controller and its first filling lie outside the loop, so just
    // the rebuild of the rows is timed.
    ctrl.updateTransactionListVisualization();
    benchmark::DoNotOptimize(ctrl.tableViewContents().size());
  }
}

// Text-field cells with a row's text in every column.
struct TxTextCellSource : KvTableViewDataSource {
  std::vector<double> heights;
  int numberOfRowsInTableView(KvTableView&) override { return int(heights.size()); }
  std::optional<double> heightOfRow(KvTableView&, int row) override { return heights[size_t(row)]; }
  // All columns share the identifier "text", so a cell made for one column may come back for
  // another; its first width is that of the column it was made for. The text is therefore set on
  // every call, as "x 7" for a column x in row 7.
  QWidget* viewForTableColumnRow(KvTableView& table, KvTableColumn& column, int row) override {
    auto* cell = static_cast<KvTextFieldCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("text")));
    if (!cell) {
      cell = new KvTextFieldCellView(QRectF(0, 0, column.width(), heights[size_t(row)]));
      cell->setObjectName(QStringLiteral("text"));
    }
    cell->setText(QStringLiteral("%1 %2").arg(column.identifier()).arg(row));
    return cell;
  }
};

void BM_TextCellTableScrollPage(benchmark::State& state) {
  TxTextCellSource source;
  std::vector<std::pair<QString, double>> columns;
  {
    // Heights, identifiers and widths are copied as values because the list and its columns are
    // gone at the end of this block. Leaving it also removes the multi-column defaults before the
    // plain table is built.
    TxMultiColumnList list(*theTxWorld);
    KvTransactionListGuiCtrl& ctrl = *list.ctrl;
    for (int row = 0; row < int(ctrl.tableViewContents().size()); ++row)
      source.heights.push_back(*ctrl.heightOfRow(*ctrl.tableView(), row));
    for (const auto& column : ctrl.tableView()->osxTableView()->tableColumns())
      columns.emplace_back(column->identifier(), column->width());
  }
  std::unique_ptr<KvTableView> table =
      KvTableView::initForMultiColumnWithFrame(QRectF(0, 24, 1000, 640));
  for (const auto& [id, width] : columns) {
    auto column = std::make_unique<KvTableColumn>(id, width);
    // Has to come before the move below, which hands the column to the table and leaves this
    // pointer null.
    column->setEditable(false);
    table->addTableColumn(std::move(column));
  }
  // The columns are already in place here, so the reload finds both the columns and the source it
  // needs.
  table->setDataSource(&source);
  table->reloadData();
  QImage image = txListCanvas();
  table->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  double offset = 0;
  for (auto _ : state) {
    offset += 700;
    if (offset > 1000000) offset = 0;
    table->osxTableView()->setScrollOffset(offset);
    table->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Declared before the application and the store, and so destroyed after both; the user defaults
  // are first used later than this.
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  // Made after the application object and therefore destroyed before it. Filling the store is the
  // slow part of the start.
  TxWorld w;  // the store before any timing
  theTxWorld = &w;
  // The two halves of a comparison share the name before the slash and end in Ours or Baseline,
  // the suffix handed to runWithRatios below. The last argument is the sort mode passed to
  // BM_Headers: 0 for the date headers here, 3 for the amount headers.
  benchmark::RegisterBenchmark("DateHeaders_vs_fetch/Ours", BM_Headers, 0)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DateHeaders_vs_fetch/Baseline", BM_RawFetch)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("AmountHeaders_vs_fetch/Ours", BM_Headers, 3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("AmountHeaders_vs_fetch/Baseline", BM_RawFetch)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("SearchKeystroke_vs_contains/Ours", BM_SearchKeystroke)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("SearchKeystroke_vs_contains/Baseline", BM_ContainsOverTexts)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ListShown_vs_fetch/Ours", BM_ListShown)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ListShown_vs_fetch/Baseline", BM_RawFetch)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ListScrollPage_vs_table/Ours", BM_ListScrollPage)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ListScrollPage_vs_table/Baseline", BM_TableScrollPage)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MultiColumnScrollPage_vs_textcells/Ours", BM_MultiColumnScrollPage)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MultiColumnScrollPage_vs_textcells/Baseline",
                               BM_TextCellTableScrollPage)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MultiColumnRebuild_vs_fetch/Ours", BM_MultiColumnRebuild)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MultiColumnRebuild_vs_fetch/Baseline", BM_RawFetch)
      ->Unit(benchmark::kMillisecond);
  // The result becomes the exit code of the program. The pointer is cleared while the store still
  // exists, since w is destroyed on leaving main.
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  theTxWorld = nullptr;
  return result;
}
