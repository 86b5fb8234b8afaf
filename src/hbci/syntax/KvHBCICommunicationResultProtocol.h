#pragma once

#include "KvHBCIError.h"

#include <QtCore/QString>

#include <memory>

class KvHBCIResultObject;

// The result target of a FinTS job: progress while its dialogs run, then exactly one outcome —
// success, error or cancellation (a job cancelled while still waiting is never reported). Called
// on the thread that started the job. The library does not own the target: it must outlive its
// jobs or have them cancelled first.
class KvHBCICommunicationResultProtocol {
 public:
  virtual ~KvHBCICommunicationResultProtocol() = default;
  // The job ended successfully; `result` collects every dialog's results and bank messages.
  virtual void jobFinishedSuccessfullyWithResultLogJobID(
      const std::shared_ptr<KvHBCIResultObject>& result, const QString& log, quint64 jobID) = 0;
  // Progress 0..1 during every dialog; 1.0 with the whole job log before a failure or cancel.
  virtual void jobProgressUpdateLogJobID(float progress, const QString& log, quint64 jobID) = 0;
  // The job failed. `result` holds the failed dialog's bank messages, or is null for the
  // errors the queue makes itself.
  virtual void jobEndedWithErrorLogResultJobID(const KvHBCIErrorPtr& error, const QString& log,
                                               const std::shared_ptr<KvHBCIResultObject>& result,
                                               quint64 jobID) = 0;
  // A running dialog of the job was cancelled (by the user's TAN cancel or by the queue).
  virtual void jobWasCanceledWithJobIDCommunicationLog(quint64 jobID, const QString& log) = 0;
  // Whether an untrusted bank server may be used anyway. The transport never asks (it only
  // verifies), so this is never called; a target answers NO.
  virtual bool acceptAuthenticationChallenge(const QString& /*host*/) { return false; }
  // The job's order (its segment, or its TAN) is about to go to the bank: the message leaves
  // once this returns true; false keeps it back and the job ends with an error, the order not
  // sent. Synchronous: what must be on the disk before the bank may carry it out is written here.
  virtual bool jobOrderWillBeSentJobID(quint64 /*jobID*/) { return true; }
  // The bank's answer to the job's order was read, or nothing of it reached the bank: its outcome
  // is known, whatever the job reports later.
  virtual void jobOrderOutcomeKnownJobID(quint64 /*jobID*/) {}
};
