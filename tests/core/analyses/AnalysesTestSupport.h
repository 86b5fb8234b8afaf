/*
 * Provides test fixtures that open a headless ledger database and build small accounting data sets
 * in it. One fixture puts a stand-alone analyser manager on top of the ledger's own managers. A
 * second one closes that database and opens it again through a factory that creates the analyser,
 * charts and reports managers, with services that pass report clean-up on to the database.
 * Exchange rates come from the recording services in both set-ups, so a test steers conversions by
 * changing them there.
 */
#pragma once

#include "../transactions/LedgerTestSupport.h"

#include "KvAnalyserUserObjectProtocol.h"
#include "KvCAnalyserManager.h"
#include "KvCDCategory.h"
#include "KvCDChart.h"
#include "KvCDContact.h"
#include "KvCChartsManager.h"
#include "KvCExpensesAnalyser.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCReportsManager.h"
#include "KvCPlainChartDataMatrix.h"

#include "Bundle.h"
#include "UndoManager.h"
#include "UserDefaults.h"

namespace analysestest {

using namespace ledgertest;

class User : public KvAnalyserUserObjectProtocol {};

// A headless database with the ledger's managers and an analyser manager whose rates are the
// recording services' (USD→EUR 0.9, EUR→USD 1.1 unless a test changes them).
class AnalysesFixture : public LedgerFixture {
 protected:
  // The resources folder and the first weekday are set before the database opens, so code that
  // reads them while it opens already sees the test values. The manager comes last because it
  // needs db.
  void SetUp() override {
    kvp::Bundle::setResourcesFolderForTesting(
        QDir(QStringLiteral(KV_RESOURCES_DIR)).absolutePath());
    // The value 2 means Monday and 1 means Sunday, so 15 June 2026, a Monday, starts its own week.
    kvp::UserDefaults::standardUserDefaults().setIntegerForKey(2, QStringLiteral("first_weekday"));
    LedgerFixture::SetUp();
    makeManager();
  }
  void TearDown() override {
    // The manager keeps a plain pointer to the database, so it has to go before the base class
    // tears the database down.
    manager.reset();
    LedgerFixture::TearDown();
  }
  void makeManager() {
    // The callback reads services through the fixture at call time, so a test that changes the
    // rates later needs no new manager.
    manager = std::make_unique<KvCAnalyserManager>(
        db.get(), [this](const QString& from, const QString& to) {
          return services->currentExchangeRateFromTo(from, to);
        });
  }
  KvCDEntry* entry(KvCDAccount* account, const QDateTime& date, const char* amount) {
    return entry(account, date, dec(amount));
  }
  KvCDEntry* entry(KvCDAccount* account, const QDateTime& date, const kvp::Decimal& amount) {
    return tm->addNewTransactionWithDateAmountToAccount(date, amount, account);
  }
  KvCDSplitEntry* split(KvCDEntry* entry, const char* amount) { return split(entry, dec(amount)); }
  KvCDSplitEntry* split(KvCDEntry* entry, const kvp::Decimal& amount) {
    // The split is created without an amount and gets it in a second call, so the transactions
    // manager handles two separate changes.
    KvCDSplitEntry* s = tm->addNewSplitToTransaction(entry);
    tm->changeAmountToForSplit(amount, s);
    return s;
  }
  // Scales by powers of ten instead of dividing: cents(1234) is exactly 12.34.
  static kvp::Decimal cents(qint64 count) { return kvp::Decimal(count).multiplyingByPowerOf10(-2); }
  KvCDCategory* category(const QString& name, KvCDCategory* parent = nullptr) {
    auto* c = context()->insertNewObject<KvCDCategory>(QStringLiteral("Category"));
    c->setName(name);
    if (parent) c->setSuper_category(parent);
    return c;
  }
  KvCDContact* contact(const QString& name) {
    auto* c = context()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
    c->setCompany_name(name);
    return c;
  }
  // Inserts the chart straight into the context, past the charts manager, so that manager's
  // defaults and callbacks play no part. The two dates are widened to whole days.
  KvCDChart* chart(const QDateTime& start, const QDateTime& end, qint64 mode = 2,
                   qint64 resultMode = 1) {
    auto* c = context()->insertNewObject<KvCDChart>(QStringLiteral("Chart"));
    c->setName(QStringLiteral("Chart"));
    c->setCurrency(QStringLiteral("EUR"));
    c->setStart_date(KvHelper::helper()->getFirstDayTimeOfDay(start));
    c->setEnd_date(KvHelper::helper()->getLastDayTimeOfDay(end));
    c->setIs_auto_active_accounts(true);
    c->setChart_pack_data_modus(mode);
    c->setChart_result_mode(resultMode);
    c->setChart_type(0);
    return c;
  }
  // Gives null for a null matrix or one of another type; ownership does not change.
  static KvCPlainChartDataMatrix* plain(KvCChartDataMatrixInterface* matrix) {
    return dynamic_cast<KvCPlainChartDataMatrix*>(matrix);
  }
  // The amounts of the lines, in their order, as text.
  static QStringList amounts(const QList<KvCAnalyserEntryWrapper>& lines) {
    QStringList result;
    for (const KvCAnalyserEntryWrapper& line : lines) result << line.amount.toString();
    return result;
  }

  User user;
  std::unique_ptr<KvCAnalyserManager> manager;
};

// Services that hand the ledger's report clean-up to the database's reports manager.
class ForwardingServices : public RecordingServices {
 public:
  // Stays null until the fixture has constructed the database; up to then clean-up calls are
  // merely recorded.
  KvCOpenDatabaseManager* database = nullptr;
  void cleanUpManagedReports() override {
    RecordingServices::cleanUpManagedReports();
    if (auto* reports =
            database ? dynamic_cast<KvCReportsManager*>(database->reportsManager()) : nullptr)
      reports->cleanUpManagedReports();
  }
};

// The ledger's managers plus this folder's analyser, charts and reports managers.
class ManagersFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCAnalyserManagerInterface> newAnalyserManager(
      KvCOpenDatabaseManager* manager) override {
    auto rates = services;
    // The lambda holds its own shared pointer, so the services live as long as the manager. They
    // must be set on the factory before a manager is made, or the copy is null.
    return std::make_unique<KvCAnalyserManager>(manager,
                                                [rates](const QString& from, const QString& to) {
                                                  return rates->currentExchangeRateFromTo(from, to);
                                                });
  }
  std::unique_ptr<KvCChartsManagerInterface> newChartsManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCChartsManager>(manager);
  }
  std::unique_ptr<KvCReportsManagerInterface> newReportsManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCReportsManager>(manager);
  }
  std::shared_ptr<RecordingServices> services;
};

// A database whose factory makes the analyses managers.
class ManagersFixture : public AnalysesFixture {
 protected:
  void SetUp() override {
    AnalysesFixture::SetUp();
    // This manager points into the database about to be closed. It stays null in this fixture;
    // tests take the analyser manager from db instead.
    manager.reset();
    close();
    auto forwarding = std::make_shared<ForwardingServices>();
    forwarding->currentRates = services->currentRates;
    services = forwarding;
    auto factory = std::make_shared<ManagersFactory>(services);
    factory->services = services;
    db = std::make_unique<KvCOpenDatabaseManager>(url(), factory);
    // Possible only now, because the services had to exist before the database that they point
    // back to.
    forwarding->database = db.get();
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    // The pointers from the base set-up belonged to the closed database, so they are fetched again
    // and the gui is registered anew.
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    tm->addTransactionsGuiController(&gui);
    context()->undoManager()->setGroupsByEvent(false);
  }
};

}  // namespace analysestest
