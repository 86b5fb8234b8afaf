#pragma once

#include "KvCOrdersInDoubt.h"
#include "KvError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class KvHBCIResultObject;

// What the starter of a FinTS job hears of it through the HBCI communicator, by the job ID the
// start returned. Every job ends with exactly one of finished, ended with error or cancelled,
// followed by `communicationFinished`; progress may come before. Main thread only. The
// communicator holds its targets weakly: a target destroyed while its job runs is not called.
class KvCHBCICommunicatorTargetProtocol {
 public:
  virtual ~KvCHBCICommunicatorTargetProtocol() = default;
  virtual void jobFinishedSuccessfullyWithResultJobID(
      const std::shared_ptr<KvHBCIResultObject>& result, quint64 jobID) = 0;
  virtual void jobProgressUpdateJobID(float progress, quint64 jobID) = 0;
  // `result` holds the bank's messages of the failed dialog, or is null.
  virtual void jobEndedWithErrorResultJobID(const KvErrorPtr& error,
                                            const std::shared_ptr<KvHBCIResultObject>& result,
                                            quint64 jobID) = 0;
  virtual void jobCanceledWithJobID(quint64 jobID) = 0;
  // True when a TAN prompt is shown that later calls exactly one of `action` (with the TAN) or
  // `cancelAction`; false when nobody can answer (the job then ends with a TAN error).
  virtual bool presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
      std::function<void(const QString& tan)> action, std::function<void()> cancelAction,
      quint64 jobID) = 0;
  // After the end of every job, following the message above.
  virtual void communicationFinished() {}
  // What the job's order is, as the user knows it, for the record written before it goes to the
  // bank (sentAt is set there; an id given is the record's, so the starter can confirm it later).
  // Empty by default: the record then names the job and the account only.
  virtual KvCOrdersInDoubt::Order orderInDoubtForJobID(quint64 /*jobID*/) { return {}; }
};
