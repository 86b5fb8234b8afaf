/*
 * Answers two questions for the interpreter, the segment versions per job and a bank's directory
 * name, through one shared instance. `installed` hands out a shared pointer to that instance and
 * `install` exchanges it. Both take the same mutex, so the check for an empty slot and the filling
 * of it form one step.
 */
#include "KvHBCIControllerServices.h"

#include <mutex>

namespace {

std::mutex& installMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const KvHBCIControllerServices>& servicesSlot() {
  static std::shared_ptr<const KvHBCIControllerServices> services;
  return services;
}

}  // namespace

const QHash<QString, KvHBCIJobInfo>& KvHBCIControllerServices::jobsSupportedBySoftware() const {
  // Built once, on the first call, and kept for the rest of the program, so the returned reference
  // stays valid. A row such as HKTUE 2, 4 becomes an entry with minVersion 2 and maxVersion 4.
  static const QHash<QString, KvHBCIJobInfo> table = [] {
    const struct {
      const char* code;
      quint64 min, max;
    } rows[] = {{"HKUEB", 3, 5}, {"HKDAE", 2, 5}, {"HKTUE", 2, 4}, {"HKTUB", 1, 4}, {"HKTUL", 1, 3},
                {"DKKKS", 3, 3}, {"DKKKU", 1, 2}, {"HKSAL", 3, 6}, {"HKKAZ", 3, 6}, {"HKDAB", 1, 5},
                {"HKWPD", 2, 6}, {"HKDAN", 2, 5}, {"HKDAL", 1, 4}, {"HKTUA", 2, 4}, {"HKTAB", 1, 4},
                {"HKSPA", 1, 3}, {"HKCCS", 1, 1}, {"HKUMB", 1, 2}, {"HKCSE", 1, 1}, {"HKCSA", 1, 1},
                {"HKCSB", 1, 1}, {"HKCSL", 1, 1}, {"HKCDE", 1, 1}, {"HKCDN", 1, 1}, {"HKCDB", 1, 1},
                {"HKCDL", 1, 1}, {"HKCUM", 1, 1}, {"HKPAE", 1, 1}};
    QHash<QString, KvHBCIJobInfo> t;
    for (const auto& row : rows)
      t.insert(QString::fromLatin1(row.code), KvHBCIJobInfo{row.min, row.max});
    return t;
  }();
  return table;
}

std::optional<QString> KvHBCIControllerServices::getMainNameForBankIDAndCountry(
    const std::optional<QString>&, std::optional<qint64>) const {
  return std::nullopt;
}

std::shared_ptr<const KvHBCIControllerServices> KvHBCIControllerServices::installed() {
  const std::lock_guard lock(installMutex());
  // An empty slot is filled on demand, which also covers the time after `install` was given null.
  if (!servicesSlot()) servicesSlot() = std::make_shared<const KvHBCIControllerServices>();
  return servicesSlot();
}

void KvHBCIControllerServices::install(std::shared_ptr<const KvHBCIControllerServices> services) {
  const std::lock_guard lock(installMutex());
  servicesSlot() = std::move(services);
}
