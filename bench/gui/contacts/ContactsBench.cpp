// The contacts list and the property lists under load. Goals: 5,000 contacts shown and first
// painted within 3 times a bare table of 5,000 simple cells of the same heights; a two-word
// search with its reload within 1.5 times the manager's search alone; a property list of 50 bank
// accounts rebuilt after one change within 0.3 times its first build (controls moved, not made).
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "Bundle.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppServices.h"
#include "KvCContactManager.h"
#include "KvCDAccountRelationship.h"
#include "KvCDContact.h"
#include "KvCOpenDatabaseManager.h"
#include "KvContactDatasourceCtrl.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxParameterList.h"
#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"

namespace {

constexpr int kContacts = 5000;

// One open database and its window, built once and used by all three benchmarks. Members are
// destroyed in reverse order, so the database object goes before the temporary folder that holds
// its file.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  KvCContactManager* contacts = nullptr;
  KvCDContact* banker = nullptr;
  World() {
    KvAppServices::installServices();
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("Contacts.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QStringLiteral("bench"), &wrong);
    db->setLastRunningSetupVersion(2);
    contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
    // Each first name is unique, while last names repeat after 97 contacts: contacts 3 and 100 are
    // both Family3. Every last name is thus shared by 51 or 52 people.
    for (int i = 0; i < kContacts; ++i) {
      KvCDContact* contact = contacts->addNewContact();
      contact->setFirst_name(QStringLiteral("Person%1").arg(i));
      contact->setLast_name(QStringLiteral("Family%1").arg(i % 97));
    }
    // This extra contact stays unnamed and carries the 50 bank accounts for the property list
    // benchmark. Their numbers rise together, from 37040000 with 532013000 to 37040049 with
    // 532013049, so no two accounts are alike.
    banker = contacts->addNewContact();
    for (int i = 0; i < 50; ++i)
      contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QString::number(37040000 + i), QString::number(532013000 + i), QStringLiteral("Bank"),
          QString(), QString(), KvCContactCountry{QStringLiteral("DE"), 280}, QString(), banker);
    // The reload comes after all contacts and accounts exist and before the window opens, so the
    // list starts from the full set.
    contacts->reloadContactsFromMOC();
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openContactsGui(nullptr);
    // Runs the events queued by opening the window now, so that they don't fall into the first
    // timed span.
    QApplication::processEvents();
  }
  // Takes things down in the reverse order of the constructor: the window closes while the
  // database is still open, the database lets go of the controller, and background work is waited
  // for before closing.
  ~World() {
    controller->closeOpenDatabaseMainGUI();
    db->setOpenDatabaseGuiCtrl(nullptr);
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
  // Gives null unless the contacts section is the current one. The constructor opens that section,
  // and the benchmarks rely on it staying open.
  KvContactsSectionGuiCtrl* section() const {
    return dynamic_cast<KvContactsSectionGuiCtrl*>(controller->currentSectionGuiController());
  }
};

// Benchmark functions receive only their state, so they reach the shared world through this
// pointer. It is valid only while main runs the benchmarks.
World* theWorld = nullptr;

// A bare list of simple cells with the contacts list's heights.
class BareList : public KvTableViewDataSource {
 public:
  int numberOfRowsInTableView(KvTableView&) override { return kContacts + 1; }
  // Row 0 is 20 high and the other 5,000 are 40, which makes 200,020 in total.
  std::optional<double> heightOfRow(KvTableView&, int row) override { return row ? 40 : 20; }
  QWidget* viewForRow(KvTableView& table, int row) override {
    auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("simple")));
    // A new cell is made only when the table has none to hand back. The object name repeats the
    // string used in the lookup, so change both together.
    if (!cell) {
      cell = new KvSimpleTableViewCellView(QRectF(0, 0, 200, 40));
      cell->setObjectName(QStringLiteral("simple"));
    }
    // Set on every call, because a reused cell still shows the text of its earlier row. Row 100
    // becomes "Person100 Family3".
    cell->setTitle(QStringLiteral("Person%1 Family%2").arg(row).arg(row % 97));
    return cell;
  }
};

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// Each pass times three things in turn: the whole contacts list, its table alone and the bare
// table. Taking them in the same pass exposes them to the same machine load.
void BM_ContactsListShownAndPainted(benchmark::State& state) {
  KvTableView* table = theWorld->section()->contactsTableView();
  KvContactDatasourceCtrl* list =
      dynamic_cast<KvContactDatasourceCtrl*>(theWorld->section()->contactDatasourceCtrl());
  // The bare table takes the contacts table's frame, so both paint an area of the same size.
  KvTableView bare(table->frame());
  BareList bareSource;
  bare.setDataSource(&bareSource);
  bare.show();
  double listTotal = 0, bareTotal = 0, tableTotal = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // Dropping the manager first means the next call hands it over anew, so every pass fills the
    // list from nothing.
    list->setContactManager(nullptr);
    list->setContactManager(theWorld->contacts);
    // grab() paints into a pixmap before it returns, so the paint lies inside the timed span
    // without a turn of the event loop.
    table->grab();
    listTotal += seconds(timer);
    // The table part alone, the sorted lists kept: what the list adds to a bare table's work
    // besides reading and sorting the 5,000 names.
    timer.restart();
    table->reloadData();
    table->grab();
    tableTotal += seconds(timer);
    timer.restart();
    bare.reloadData();
    bare.grab();
    bareTotal += seconds(timer);
    state.SetIterationTime(listTotal / double(state.iterations() + 1));
  }
  // The ratio is taken from the totals of all passes: 0.9 s against 0.3 s gives 3, the limit of
  // the goal. The check avoids dividing by zero.
  state.counters["list/bare"] = bareTotal > 0 ? listTotal / bareTotal : 0;
  state.counters["table/bare"] = bareTotal > 0 ? tableTotal / bareTotal : 0;
}

void BM_TwoWordSearch(benchmark::State& state) {
  KvContactDatasourceCtrl* list =
      dynamic_cast<KvContactDatasourceCtrl*>(theWorld->section()->contactDatasourceCtrl());
  double searchTotal = 0, managerTotal = 0;
  int i = 0;
  for (auto _ : state) {
    // The number changes with every pass, from 1 to 20 in the 20 passes registered, so no search
    // repeats an earlier text.
    const QString text = QStringLiteral("Person%1 Family").arg(++i % 50);
    QElapsedTimer timer;
    timer.start();
    list->setSearchString(text);
    searchTotal += seconds(timer);
    timer.restart();
    // The same text goes straight to the manager, so the ratio shows what the list adds.
    // DoNotOptimize keeps the unused result from being optimised away.
    benchmark::DoNotOptimize(theWorld->contacts->searchDatabaseContacts(text));
    managerTotal += seconds(timer);
    // Clears the search outside both timed spans, so the next pass starts from the unfiltered list
    // again.
    list->setSearchString(QString());
  }
  state.counters["search/manager"] = managerTotal > 0 ? searchTotal / managerTotal : 0;
}

void BM_PropertyListRebuild(benchmark::State& state) {
  double firstTotal = 0, againTotal = 0;
  for (auto _ : state) {
    // A new list in every pass, so that the first update has no controls to take over and must
    // build them all.
    KvOsxParameterList parameterList(QRectF(0, 0, 400, 600));
    parameterList.setMode(3);
    parameterList.setContactManager(theWorld->contacts);
    parameterList.setContact(theWorld->banker);
    parameterList.show();
    QElapsedTimer timer;
    timer.start();
    parameterList.perfomUpdateNow();
    firstTotal += seconds(timer);
    auto* relation = dynamic_cast<KvCDAccountRelationship*>(parameterList.values().value(10));
    theWorld->contacts->changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
        relation, QString(), QString(), QStringLiteral("Bank %1").arg(state.iterations()),
        QString(), QString(), std::nullopt, QString());
    // The timer restarts only after the account was changed, so the cost of the change itself is
    // in neither total.
    timer.restart();
    parameterList.perfomUpdateNow();
    againTotal += seconds(timer);
    // The manager outlives this list, so the two are parted before the list is destroyed at the
    // end of the pass.
    parameterList.setContactManager(nullptr);
  }
  state.counters["rebuild/first"] = firstTotal > 0 ? againTotal / firstTotal : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this variable while the application object is constructed, so it has to be set before
  // that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  // Built after the application object because it creates widgets, and destroyed before it for the
  // same reason.
  World world;
  theWorld = &world;
  benchmark::RegisterBenchmark("ContactsList5000_ShownAndPainted", BM_ContactsListShownAndPainted)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ContactsList5000_TwoWordSearch", BM_TwoWordSearch)
      ->Iterations(20)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PropertyList50BankAccounts_Rebuild", BM_PropertyListRebuild)
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows. Anything left over ends the program with 1 before a
  // benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theWorld = nullptr;
  return 0;
}
