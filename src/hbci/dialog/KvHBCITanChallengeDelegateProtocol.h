#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <optional>

// Asked by a dialog for the TAN of a challenge. A delegate that takes the challenge answers YES
// and later calls exactly one of the two callables on the dialog's thread: `action` with the TAN,
// or `cancelAction`. Both do nothing once the dialog is gone. NO means nobody can answer.
class KvHBCITanChallengeDelegateProtocol {
 public:
  virtual ~KvHBCITanChallengeDelegateProtocol() = default;
  virtual bool tanForChallengeHHD_UC_ChallengeDataTargetActionCancelAction(
      const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
      std::function<void(const QString& tan)> action, std::function<void()> cancelAction) = 0;
};
