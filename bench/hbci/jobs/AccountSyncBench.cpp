// The account sync of 5,000 bookings from the loopback test bank through the FinTS front
// controller and its job queue ("AccountSync/Ours": the balance and the statement dialogs, the
// MT940 read into bookings and balances), beside the same two dialogs run bare against the same
// bank ("AccountSync/Document"), in the same run. Parameter data and the system ID are fetched
// once before timing, so both sides run the same dialogs. Run from the source root, optimised.
#include "../dialog/DialogEndReport.h"
#include "../../../tests/hbci/jobs/JobsTestBank.h"

#include "KavaroHBCIController.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIDialogBase.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobStandardAccountSync.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvHBCI_HKSAL_JobValues.h"
#include "KvMT940Parser.h"

#include <benchmark/benchmark.h>

#include <QtCore/QJsonObject>

#include <chrono>
#include <memory>

namespace {

constexpr int kSyncBookings = 5000;

struct AccountSyncSetup {
  std::unique_ptr<JobsTestBank> bank;
  QTemporaryDir cacheDir;
  std::shared_ptr<KvHBCIJobsControllerBackend> backend;
  JobsRecorder recorder;
  bool ready = false;

  AccountSyncSetup() {
    bank = std::make_unique<JobsTestBank>(QJsonObject{{QStringLiteral("mt940_size"), kSyncBookings},
                                                      {QStringLiteral("page_bytes"), 64 * 1024}});
    if (bank->port <= 0) return;
    KavaroHBCIController& facade = KavaroHBCIController::defaultHBCIController();
    facade.setApplicationName(QStringLiteral("Kavaro"));
    facade.setApplicationVersion(QStringLiteral("4.2"));
    KvHBCIFormats::install();
    KvHBCICacheTanParameterSource::installShared();
    backend = std::make_shared<KvHBCIJobsControllerBackend>(
        bank->trusting(),
        std::make_shared<KvHBCIFileCacheDataController>(std::chrono::milliseconds(20)));
    facade.installBackend(backend);
    facade.registerContextKeyWithSavePath(QStringLiteral("bench-ctx"),
                                          cacheDir.filePath(QStringLiteral("cache")));
    // The first sync of a new user fetches parameter data and a system ID.
    ready = sync() >= kSyncBookings;
  }

  std::shared_ptr<KvHBCIOnlineAccountSettings> settings() const {
    auto s = std::make_shared<KvHBCIOnlineAccountSettings>(QStringLiteral("bench-ctx"));
    s->country = QStringLiteral("280");
    s->bank_id = QStringLiteral("12030000");
    s->user_id = QStringLiteral("user1");
    s->customer_id = QStringLiteral("user1");
    s->account_id = QStringLiteral("1234567");
    s->server_url = QStringLiteral("https://localhost:%1/fints").arg(bank->port);
    s->pin = kvp::SecureBuffer(u"Pa:5?");
    s->hbci_version = 300;
    s->use_base64 = true;
    s->securityProfile()->setDefaultTANmethod(QStringLiteral("942"));
    return s;
  }

  // The number of bookings the sync reported, or -1.
  qsizetype sync() {
    KvHBCIErrorPtr error;
    const quint64 id = KavaroHBCIController::defaultHBCIController()
                           .startJobWithAccountSettingsResultTargetTanDelegateError(
                               std::make_shared<KvHBCIJobStandardAccountSync>(), settings(),
                               &recorder, &recorder, &error);
    if (id == 0 || !jobsRunUntil([&] { return recorder.ended(id); }, 600000)) return -1;
    const auto it = recorder.results.find(id);
    if (recorder.errors.count(id) || it == recorder.results.end() || !it->second) return -1;
    const auto transactions =
        it->second->valueForKey<KvMT940Parser::TransactionList>(QStringLiteral("transactions"));
    return transactions ? transactions->size() : -1;
  }
};

AccountSyncSetup& accountSyncSetup() {
  static AccountSyncSetup setup;
  return setup;
}

// One bare dialog to its report; false when it failed.
bool runBareDialog(const std::shared_ptr<KvHBCIJobValues>& job, AccountSyncSetup& setup) {
  DialogEndReport report;
  KvHBCIDialogBase dialog(setup.bank->trusting());
  if (!dialog.startDialogAccountSettingsDelegate(job, setup.settings(), &report)) return false;
  return jobsRunUntil([&] { return report.done; }, 600000) && !report.failed;
}

void BM_AccountSyncOurs(benchmark::State& state) {
  AccountSyncSetup& setup = accountSyncSetup();
  if (!setup.ready) return state.SkipWithError("the test bank's sync failed");
  for (auto _ : state)
    if (setup.sync() < kSyncBookings) return state.SkipWithError("wrong sync result");
}

void BM_AccountSyncDocument(benchmark::State& state) {
  AccountSyncSetup& setup = accountSyncSetup();
  if (!setup.ready) return state.SkipWithError("the test bank's sync failed");
  for (auto _ : state) {
    if (!runBareDialog(std::make_shared<KvHBCI_HKSAL_JobValues>(), setup) ||
        !runBareDialog(std::make_shared<KvHBCI_HKKAZ_JobValues>(), setup))
      return state.SkipWithError("a bare dialog failed");
  }
}

}  // namespace

BENCHMARK(BM_AccountSyncDocument)
    ->Name("AccountSync/Document")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AccountSyncOurs)
    ->Name("AccountSync/Ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
