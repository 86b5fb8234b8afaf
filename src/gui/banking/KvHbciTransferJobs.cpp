/*
 * Keeps the payment jobs in one constant table and looks rows up by a linear scan, handing out
 * pointers into that static table, which stay valid for the whole run and must not be deleted.
 */
#include "KvHbciTransferJobs.h"

#include <QtCore/QStringList>

#include <array>

namespace {

using Job = KvHbciTransferJob;

// Row order counts: a new order starts with the first row the sending account supports, so HKCCS
// wins over HKUEB where both are offered.
constexpr std::array<Job, 8> kJobs{{
    {"HKCCS", "_HBCI_SEPA_TRANSFER", Job::Family::Sepa, Job::Schedule::None, false, nullptr},
    {"HKUEB", "_HBCI_TRANSFER_INLAND", Job::Family::National, Job::Schedule::None, false, nullptr},
    {"HKUMB", "_HBCI_CROSS_TRANSFER", Job::Family::National, Job::Schedule::None, true, nullptr},
    {"HKCUM", "_HBCI_SEPA_CROSS_TRANSFER", Job::Family::Sepa, Job::Schedule::None, true, nullptr},
    {"HKTUE", "_HBCI_DATED_TRANSFER", Job::Family::National, Job::Schedule::Dated, false, "HKTUA"},
    {"HKDAE", "_HBCI_RECURRING_TRANSFER", Job::Family::National, Job::Schedule::Standing, false,
     "HKDAN"},
    {"HKCSE", "_HBCI_SEPA_DATED_TRANSFER", Job::Family::Sepa, Job::Schedule::Dated, false, "HKCSA"},
    {"HKCDE", "_HBCI_SEPA_RECURRING_TRANSFER", Job::Family::Sepa, Job::Schedule::Standing, false,
     "HKCDN"},
}};

}  // namespace

std::span<const KvHbciTransferJob> KvHbciTransferJob::all() { return kJobs; }

const KvHbciTransferJob* KvHbciTransferJob::forCode(const QString& code) {
  for (const Job& job : kJobs)
    if (code == QLatin1String(job.code)) return &job;
  return nullptr;
}

const KvHbciTransferJob* KvHbciTransferJob::forChangeCode(const QString& changeCode) {
  // The null test keeps an empty text from matching HKCCS, whose null change code would otherwise
  // compare as an empty string.
  for (const Job& job : kJobs)
    if (job.changeCode && changeCode == QLatin1String(job.changeCode)) return &job;
  return nullptr;
}

// Wider than the table: HKCDL, HKCSL, HKDAL and HKTUL have no row there, so a new scheduled or
// standing job has to be entered here by hand as well.
bool KvHbciTransferJob::touchesHeldOrders(const QString& code) {
  static const QStringList codes{
      QStringLiteral("HKCDE"), QStringLiteral("HKCDL"), QStringLiteral("HKCDN"),
      QStringLiteral("HKCSE"), QStringLiteral("HKCSA"), QStringLiteral("HKCSL"),
      QStringLiteral("HKTUE"), QStringLiteral("HKTUA"), QStringLiteral("HKDAE"),
      QStringLiteral("HKDAN"), QStringLiteral("HKDAL"), QStringLiteral("HKTUL")};
  return codes.contains(code);
}

bool KvHbciTransferJob::isChangeJob(const QString& code) { return forChangeCode(code) != nullptr; }
