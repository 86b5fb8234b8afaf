#pragma once

#include "../dialog/KvHBCIDialogProtocol.h"
#include "../dialog/KvHBCITanChallengeDelegateProtocol.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class KvHBCICommunicationController;
class KvHBCICommunicationResultProtocol;
class KvHBCIDialogBase;
class KvHBCIJobTanChallengeDelegateProtocol;
class KvHBCIJobValues;
class KvHBCIOnlineAccountSettings;
class KvHBCIResultObject;

// The queue's record of one accepted job: its settings, result target and TAN delegate (both not
// owned), the parameter-data versions it started with, its progress, its log and the result
// object that collects every dialog's results. It is the delegate of each dialog that runs for
// the job and hands the dialog's reports to the queue. Owned by the queue's lists; owns its
// running dialog. Main thread only.
class KvHBCIJobStatusObject : public KvHBCIDialogProtocol,
                              public KvHBCITanChallengeDelegateProtocol {
 public:
  KvHBCIJobStatusObject(std::shared_ptr<KvHBCIJobValues> job, quint64 jobID,
                        KvHBCICommunicationController* communicationController);
  ~KvHBCIJobStatusObject() override;
  KvHBCIJobStatusObject(const KvHBCIJobStatusObject&) = delete;
  KvHBCIJobStatusObject& operator=(const KvHBCIJobStatusObject&) = delete;

  quint64 jobID() const { return jobID_; }
  const QString& jobLog() const { return jobLog_; }
  const std::shared_ptr<KvHBCIResultObject>& resultObject() const { return resultObject_; }

  std::shared_ptr<KvHBCIOnlineAccountSettings> accountSettings;
  KvHBCICommunicationResultProtocol* delegate = nullptr;
  KvHBCIJobTanChallengeDelegateProtocol* tanDelegate = nullptr;
  std::optional<qint64> bpdStartVersion;
  std::optional<qint64> updStartVersion;
  std::optional<QString> usedTANSecureFunction;
  std::optional<QString> usedSystemID;
  bool updWasUpdatedBeforeInThisJob = false;
  bool systemIDWasUpdatedBeforeInThisJob = false;
  std::shared_ptr<KvHBCIDialogBase> runningDialog;
  KvHBCICommunicationController* communicationCtrl = nullptr;  // not owned
  std::shared_ptr<KvHBCIJobValues> jobValues;
  double startValue = 0;
  double currentValue = 0;
  quint64 dialogesToRun = 1;
  QStringList tanMediaClassesToUpdate;
  // Set when the running dialog sent its final report (a dialog that refuses to start sends
  // none).
  bool dialogReported = false;

  void appendDialogLog(const QString& log);

  // KvHBCIDialogProtocol
  void dialogResultLogHbciMessages(
      const std::any& result, const QString& log,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages) override;
  // The fault goes into the job's result (KvHBCIOrderOutcome::laterFaultKey).
  void dialogCarriedOutOrderBeforeFault(const KvHBCIErrorPtr& fault) override;
  void dialogProgressUpdateLog(float progress, const QString& log) override;
  void dialogEndedWithErrorLogHbciMessages(
      const KvHBCIErrorPtr& error, const QString& log,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages) override;
  void dialogCanceled_log(const QString& log) override;
  bool dialogOrderWillBeSent() override;
  void dialogOrderOutcomeKnown() override;
  // KvHBCITanChallengeDelegateProtocol: the job's TAN delegate, with the job ID.
  bool tanForChallengeHHD_UC_ChallengeDataTargetActionCancelAction(
      const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
      std::function<void(const QString& tan)> action, std::function<void()> cancelAction) override;
  // Whether an untrusted server may be used: the result target's answer, NO without one.
  bool acceptAuthenticationChallenge(const QString& host);

 private:
  quint64 jobID_;
  QString jobLog_ = QStringLiteral("HBCI Job:\n");
  std::shared_ptr<KvHBCIResultObject> resultObject_;
};
