#pragma once

#include "KvHBCIJobInfo.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <optional>

// What the parameter data and the interpreter ask of the banking front controller: the segment
// versions the software builds per job, and the bank directory's name of a bank. The front
// controller of the dialog subsystem installs its own implementation with `install`; until then
// the installed instance answers the fixed job table and knows no bank names.
//
// `installed` may be called from any thread; `install` is meant for start-up (a caller holding
// the old instance keeps it alive).
class KvHBCIControllerServices {
 public:
  KvHBCIControllerServices() = default;
  virtual ~KvHBCIControllerServices() = default;
  KvHBCIControllerServices(const KvHBCIControllerServices&) = delete;
  KvHBCIControllerServices& operator=(const KvHBCIControllerServices&) = delete;

  // Job code → lowest and highest segment version the software builds ("HKSAL" 3-6, …). HKPSP
  // has no entry.
  virtual const QHash<QString, KvHBCIJobInfo>& jobsSupportedBySoftware() const;
  // The bank directory's main name for a bank code and numeric country; none when either is
  // none or the bank is unknown (always none here: the directory belongs to the dialog subsystem).
  virtual std::optional<QString> getMainNameForBankIDAndCountry(
      const std::optional<QString>& bankID, std::optional<qint64> country) const;

  // The installed instance, or the built-in one.
  static std::shared_ptr<const KvHBCIControllerServices> installed();
  // Replaces the shared instance; null brings back the built-in one.
  static void install(std::shared_ptr<const KvHBCIControllerServices> services);
};
