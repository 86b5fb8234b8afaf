#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <optional>

// Asked for the TAN of a job's challenge. A delegate that takes the challenge answers YES and
// later calls exactly one of the callables on the job's thread: `action` with the TAN or
// `cancelAction`; both do nothing once the dialog is gone. NO means nobody can answer. Not owned
// by the library.
class KvHBCIJobTanChallengeDelegateProtocol {
 public:
  virtual ~KvHBCIJobTanChallengeDelegateProtocol() = default;
  virtual bool tanForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
      std::function<void(const QString& tan)> action, std::function<void()> cancelAction,
      quint64 jobID) = 0;
};
