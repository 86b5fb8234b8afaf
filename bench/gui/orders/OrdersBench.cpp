// The orders pane beside a bare table of the same rows.
// Goal: 400 orders over four accounts, the list rebuilt and painted ≤ 3 × a bare KvTableView of
// the same rows (simple cells, the same heights).
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "DEG_Betrag.h"
#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "DEG_Kreditinstitutskennung.h"
#include "KvAccountOrdersOnline.h"
#include "KvAccountOrdersStockGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "KvOsxTableView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"

namespace {

// Times rebuilding and painting the orders pane against a table of plain cells with the same
// number of rows. main fills one World, a temporary database whose accounts hold cached recurring
// orders, and publishes it through theWorld before the benchmarks run. The pane benchmark reads
// the accounts from there and is given an Offline object, so its rows come from the caches and no
// bank job starts. The table benchmark needs no database: SimpleRows derives its count and heights
// from the two constants here. Both render a 900 by 700 window into an image, so painting is part
// of both timings.
constexpr int kAccounts = 4;
// Each account adds one row beyond its orders, so both benchmarks count with kPerAccount + 1: 4 *
// 101 = 404 rows in all.
constexpr int kPerAccount = 100;

// No online banking: the pane only shows the caches.
class Offline : public KvAccountOrdersOnline {
 public:
  KvCOnlineManager* onlineManager() const override { return nullptr; }
  bool isHBCIJobSupportedForAccount(const QString&, KvCDAccount*) override { return false; }
  bool isImportingForAccount(KvCDAccount*) override { return false; }
  bool askPinForProvider(KvCDHBCIProvider*, QWidget*, const QObject*, PinAnswer,
                         std::function<void()>, KvErrorPtr*) override {
    return false;
  }
  void startAccountOrdersSyncForPinError(KvCDAccount*, const QString&, KvErrorPtr*) override {}
  std::optional<TanMethods> tanMethodsForAccountError(KvCDAccount*, KvErrorPtr*) override {
    return std::nullopt;
  }
  std::optional<TanMedia> tanMediaForAccount(KvCDAccount*) override { return std::nullopt; }
  std::shared_ptr<KvHBCIParameterObject> parameterForJobAccountError(const QString&, KvCDAccount*,
                                                                     KvErrorPtr*) override {
    return nullptr;
  }
  std::optional<quint64> startJob(KvCDHBCIProvider*, const QString&,
                                  const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>&,
                                  const std::shared_ptr<KvHBCIJobValues>&,
                                  const std::optional<QString>&, qint64,
                                  const std::optional<QString>&, KvErrorPtr*) override {
    return std::nullopt;
  }
};

// dir is declared before db, so it is destroyed after it and the folder still exists while the
// database goes away.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  QList<kvp::ManagedObject*> accounts;
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Ledger.kvdb"))),
        std::make_shared<KvCLedgerEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    auto* manager = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    // Held orders come from a bank: each account is connected to a banking provider, so the
    // pane shows its list (not the hint about a missing connection).
    auto* provider = KvCDHBCIProvider::insertNewObjectInContext(db->managedObjectContext());
    provider->setBank_id(QStringLiteral("12030000"));
    for (int a = 0; a < kAccounts; ++a) {
      KvCDAccount* account = manager->addNewAccountToAccountList(nullptr);
      account->setTitle(QStringLiteral("Account %1").arg(a));
      account->setBank_id(QStringLiteral("12030000"));
      auto* relation =
          KvCDOnlineProviderRelation::insertNewObjectInContext(db->managedObjectContext());
      relation->setAccount(account);
      relation->setOnline_provider(provider);
      QVariantList orders;
      for (int i = 0; i < kPerAccount; ++i) {
        auto order = std::make_shared<KvHBCI_ResultObject_HIDAB>();
        // The account index keeps identifiers distinct across accounts: order 17 of account 2 is
        // "2-17", of account 3 "3-17".
        order->setAuftragsidentifikation(QStringLiteral("%1-%2").arg(a).arg(i));
        order->setVerwendungszweck(QStringList{QStringLiteral("Order %1").arg(i)});
        order->setNameEmpfaenger1(QStringLiteral("Payee %1").arg(i));
        order->setKontoverbindungEmpfaenger(std::make_shared<DEG_KTV_Kontoverbindung>(
            QStringLiteral("1234567"), QString(),
            std::make_shared<DEG_Kreditinstitutskennung>(280, QStringLiteral("12030000"))));
        // The amount is text with a decimal comma: i = 7 gives "7,50".
        order->setBetrag(
            std::make_shared<DEG_Betrag>(QStringLiteral("%1,50").arg(i), QStringLiteral("EUR")));
        // The last number runs from 1 to 28 and then wraps: i = 27 gives 28, i = 28 gives 1 again.
        order->setDauerauftragdetails(std::make_shared<DEG_Dauerauftragdetails>(
            QStringLiteral("20260101"), QStringLiteral("M"), 1, 1 + i % 28, QString()));
        // QVariant remembers the exact type stored, so the conversion to a pointer to const
        // matters: code that reads the cache has to ask for this same pointer type.
        orders << QVariant::fromValue(std::shared_ptr<const KvHBCI_ResultObject_HIDAB>(order));
      }
      account->cached_HBCI_RecurringTransactions = orders;
      accounts << account;
    }
  }
  // Waits for the background thread before closing, so that the close does not run beside its
  // work. This body runs before the members are destroyed, so the files are still in place.
  ~World() {
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
};

// Benchmark functions receive nothing but the state, so they reach the data through this pointer.
// It does not own the World, which lives in main.
World* theWorld = nullptr;

void BM_PaneRebuilt(benchmark::State& state) {
  QWidget window;
  window.resize(900, 700);
  QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
  KvAccountOrdersStockGuiCtrl pane(theWorld->db.get(), std::make_shared<Offline>());
  pane.addAsSubViewToContainerView(&window);
  pane.setAccounts(theWorld->accounts);
  // A label here means the pane shows its hint in place of the list. Reporting the error before
  // the loop keeps the loop from running, so no time is reported for an empty pane.
  if (pane.noOnlineProviderLabel()) state.SkipWithError("the accounts lack their bank");
  for (auto _ : state) {
    pane.recreateDataObjects();
    window.render(&image);
    // Guards against a good time earned by showing too few rows: 404 are expected.
    if (pane.rows().size() != kAccounts * (kPerAccount + 1)) state.SkipWithError("rows missing");
  }
}

class SimpleRows : public KvTableViewDataSource {
 public:
  int numberOfRowsInTableView(KvTableView&) override { return kAccounts * (kPerAccount + 1); }
  std::optional<double> heightOfRow(KvTableView&, int row) override {
    // Rows 0, 101, 202 and 303 get height 24, the others 60. One account thus takes 24 + 100 * 60
    // = 6024, the whole table 24096.
    return row % (kPerAccount + 1) == 0 ? 24 : 60;
  }
  QWidget* viewForRow(KvTableView& table, int row) override {
    // Asks the table for a reusable cell first. The cast also turns a null or a view of another
    // class into null, and then a new cell is made, named with the same string as this lookup.
    auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("simple")));
    if (!cell) {
      cell = new KvSimpleTableViewCellView(QRectF(0, 0, 200, 60));
      cell->setObjectName(QStringLiteral("simple"));
    }
    // Set on every call, because a reused cell still carries the title of its former row.
    cell->setTitle(QStringLiteral("Row %1").arg(row));
    return cell;
  }
};

void BM_BareTable(benchmark::State& state) {
  QWidget window;
  window.resize(900, 700);
  QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
  // Declared before the table, so the source outlives the table that points to it.
  SimpleRows rows;
  KvTableView table(QRectF(0, 0, 900, 664), &window);
  table.setDataSource(&rows);
  table.show();
  for (auto _ : state) {
    table.reloadData();
    window.render(&image);
  }
  table.setDataSource(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, whose constructor chooses the platform plugin; with
  // "offscreen" no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  // Created after the application and therefore destroyed before it; home, declared first, goes
  // last.
  World world;
  theWorld = &world;
  benchmark::RegisterBenchmark("Orders400/Ours", BM_PaneRebuilt)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Orders400/Baseline", BM_BareTable)->Unit(benchmark::kMillisecond);
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  theWorld = nullptr;
  return result;
}
