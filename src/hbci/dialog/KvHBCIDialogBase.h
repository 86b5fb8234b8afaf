#pragma once

#include "SecureBuffer.h"

#include "KvHBCIDialogNetworkBase.h"
#include "KvHBCIMessageCreatorProtocol.h"

#include "../syntax/KvHBCIOrderOutcome.h"

#include "../chipcard/KvHBCICardDDVProtocol.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KvHBCIDialogProtocol;
class KvHBCIJobValues;
class KvHBCIMessage;
class KvHBCIMessageCreator;
class KvHBCIMessageInterpreter;
class KvHBCIOnlineAccountSettings;
class KvHBCIResultBankMessage;
class KvHBCITanChallengeDelegateProtocol;
class QTimer;

// Runs one FinTS dialog with one bank for one job: dialog initialisation, the job (with its
// continuation pages), the two-step TAN procedure, the decryption of chip-card answers and the
// dialog end, then exactly one final report to its delegate (an error report followed by the
// cancellation report on the paths that cancel after an error). Where the bank or the card
// would leave it waiting without end it reports an error instead. A dialog the bank opened and
// has not ended is ended (HKEND) before an error report or the cancellation of a TAN is handed
// on, whatever the bank answers to the end; not after a failure of the transport itself, whose
// answer would not arrive either. The report of a job that moves money or changes the bank's
// orders follows the bank's verdict on that job alone (see orderVerdict): carried out is success,
// whatever fails after it (the dialog end, the connection, an answer to another message) being
// told beside it; refused is an error; and while the answer to a message that may carry it out is
// lost or cannot be read, the error report says that the bank may have carried the order out.
// Nothing that may carry out an order is sent twice, nor the dialog end after it.
//
// The state is `lastAction` with the finished flag and the open challenge record. A dialog
// object serves one dialog; afterwards every send and every later answer does nothing. Neither
// delegate is owned: both must outlive the dialog's run. PIN and TAN never reach the log texts or
// the reports. Lives on the thread of its event loop; nothing is locked.
class KvHBCIDialogBase : public KvHBCIDialogNetworkBase,
                         public KvHBCIMessageCreatorProtocol,
                         public KvHBCICardDDVProtocol {
 public:
  // How long a chip card may take to decrypt an answer's message key.
  static constexpr std::chrono::milliseconds kCardTimeout{60000};

  explicit KvHBCIDialogBase(const KvCTransportSettings& transport = KvCTransportSettings());
  ~KvHBCIDialogBase() override;

  // True when the dialog initialisation was created and handed to the transport. Refused (false,
  // no report) when the dialog is finished, the delegate, settings or server address are missing,
  // or a delegate or job was set before. Other failures give the error report and false.
  bool startDialogAccountSettingsDelegate(
      const std::shared_ptr<KvHBCIJobValues>& job,
      const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings, KvHBCIDialogProtocol* delegate);
  // The anonymous fetch of the bank parameter data (customer 9999999999); same refusals.
  bool startDialogUpdateBPDAnonymousFromBank_withOnlineAccountSettingsDelegate(
      const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings, KvHBCIDialogProtocol* delegate);
  // Ends the dialog at once; the delegate gets progress 1.0 and the cancellation report. While the
  // dialog end after a fault or a cancelled TAN is on its way, the cancellation report follows
  // that end's report instead.
  void cancelDialog();

  const std::shared_ptr<KvHBCIJobValues>& runningJob() const { return runningJob_; }
  std::optional<QString> runningJobID() const;
  KvHBCITanChallengeDelegateProtocol* tanChallangeDelegate() const { return tanDelegate_; }
  void setTanChallangeDelegate(KvHBCITanChallengeDelegateProtocol* delegate) {
    tanDelegate_ = delegate;
  }
  // The TAN of the challenge shown; without an open challenge nothing happens.
  void addTanToDict(const QString& tan);

  const QString& lastAction() const { return lastAction_; }
  quint64 messageCount() const { return messageCount_; }
  quint64 totalMessagesToSend() const { return totalMessagesToSend_; }
  const std::optional<QString>& dialogID() const { return dialogID_; }
  static QString orderOutcomeUnknownDomain() { return KvHBCIOrderOutcome::unknownDomain(); }
  bool jobRequiresTAN() const { return jobRequiresTAN_; }
  bool waitsForTan() const {
    return challenge_ != nullptr && !dialogIsFinished() && !endingAfterFault_;
  }
  const QList<std::shared_ptr<KvHBCIResultBankMessage>>& hbciMessagesArray() const {
    return hbciMessages_;
  }
  QString createLogStringFromCommunicationMessagesArray() const;

  // For tests: a shorter wait for the chip card.
  void setCardTimeout(std::chrono::milliseconds timeout) { cardTimeout_ = timeout; }

  // KvHBCIMessageCreatorProtocol
  void messageCreatorDidCreateMessage(KvHBCIMessageCreator* creator,
                                      const std::shared_ptr<KvHBCIMessage>& message) override;
  void messageCreatorFailedWithError(KvHBCIMessageCreator* creator,
                                     const KvHBCIErrorPtr& error) override;
  // KvHBCICardDDVProtocol
  void ddvCardDidDecryptKey(KvHBCICardDDV* card, const QByteArray& key) override;
  void ddvCardRequestFailedWithError(KvHBCICardDDV* card, const QString& error) override;

 protected:
  void analyseAnswer(const QByteArray& answer) override;
  void handleError(const KvHBCIErrorPtr& error) override;
  // A failure after the message went out: reported as an answer that did not come (see
  // orderOutcomeOf).
  void handleAnswerLost(const KvHBCIErrorPtr& error) override;
  // Hands the bytes to the transport (HTTPS for PIN/TAN, TCP for the chip card); `mayRepeat`
  // when the message carries no order and may go to the bank twice. A test replaces it to answer
  // without network.
  virtual void transmit(const QByteArray& data, bool tcp, bool mayRepeat);

 private:
  struct TanChallenge;

  bool sendDialogInit(KvHBCIErrorPtr* error);
  bool sendDialogClose(KvHBCIErrorPtr* error = nullptr);
  bool sendAnonymousInitDialog();
  bool sendAnonymousDialogCloseWithMessageNumber();
  bool sendJobSegmentWithAufsetzpunktError(const std::optional<QString>& point,
                                           KvHBCIErrorPtr* error);
  bool sendTANRequestProcess1WithError(KvHBCIErrorPtr* error);
  bool sendTANsRequestWithErrorTansAndReferences(KvHBCIErrorPtr* error,
                                                 const QMap<QString, kvp::SecureBuffer>& tans);
  bool sendTanProcess1MessageWithErrorTansAndReferencesSetLastAction(
      KvHBCIErrorPtr* error, const QMap<QString, kvp::SecureBuffer>& tans, const QString& action);
  bool sendMessage(const std::shared_ptr<KvHBCIMessage>& message);
  bool sendRaw(const QByteArray& data, const QString& logText);

  void startDecryptData(const QByteArray& data);
  void finishAnalyseAnswer_logAnswer(const QByteArray& answer);
  void answer_resultInterpretation();
  bool standardInterpretationChecks(const KvHBCIMessageInterpreter& interpreter);
  bool doWeHaveAPINError(const KvHBCIMessageInterpreter& interpreter);
  void standardErrorHandling(const KvHBCIMessageInterpreter& interpreter);
  bool checkForAndProcessTanChallenges(const std::shared_ptr<KvHBCIMessageInterpreter>& interpreter,
                                       std::function<void()> callback);
  bool showNextChallenge();
  void continueAfterProcessingTanChallenges(
      const std::shared_ptr<KvHBCIMessageInterpreter>& interpreter);
  bool collectResults(const KvHBCIMessageInterpreter& interpreter);
  void handleStandardDialogClosedResponseFromBank();
  bool isJobAvailableForAccountSettings(const QString& jobCode) const;
  bool isIgnoreErrorIfSucessfull() const;
  bool tanVersionUnsupported() const;

  void sendDelegateProgressUpdate();
  void sendDelegateSucessfullyFinishedJob();
  void sendDelegateDialogErrorWithError(const KvHBCIErrorPtr& error);
  void sendDelegateDialogErrorWithTypeDescriptionReason(const QString& type,
                                                        const QString& description,
                                                        const QString& reason);
  void sendTargetUnknownError();
  // The report of an answer the parser refused (`message`: the bytes it was given).
  void handleParserError(const KvHBCIErrorPtr& error, const QByteArray& message);
  // The error report of an order by its verdict: in doubt, `cause` becomes the error saying that
  // the bank may have carried the order out (with `cause` beneath it); otherwise `cause` as it is.
  // (An executed order is reported as carried out instead, see reportOrderCarriedOut.)
  KvHBCIErrorPtr orderOutcomeOf(const KvHBCIErrorPtr& cause) const;
  // The bank's verdict on the running order in `interpreter`, the read answer to a message that
  // carried its segment or its TAN: the return codes referring to the job's segment or to HKTAN
  // decide (an error code refuses, 0010 or 0020 carries out, 0030 asks for the TAN); without
  // any, an error code for the whole message refuses it and a success code for it carries it out.
  // A contradicting answer leaves it in doubt.
  KvHBCIOrderVerdict verdictOfAnswer(const KvHBCIMessageInterpreter& interpreter) const;
  // Every change of orderVerdict_ passes here. Executed and Refused stay. Leaving InDoubt tells
  // the delegate that the order's outcome is known.
  void settleOrderVerdict(KvHBCIOrderVerdict verdict);
  // The final report of an order the bank carried out: success, with `laterFault` (what failed
  // after the verdict; may be null) handed on beside it.
  void reportOrderCarriedOut(const KvHBCIErrorPtr& laterFault);
  // The failure of the transport, after (`handleAnswerLost`) or before (`handleError`) the
  // message went out.
  void reportTransportFailure(const KvHBCIErrorPtr& error);
  // True when the answer's head names the dialog and the message last sent (its number, and as
  // reference that message's dialog and number); otherwise the error report, and false.
  bool answersMessageSent(const KvHBCIMessageInterpreter& interpreter);
  void reportSendFailure(const KvHBCIErrorPtr& error);
  QString bankMessagesReason(const QList<std::shared_ptr<KvHBCIResultBankMessage>>& earlier,
                             const QList<std::shared_ptr<KvHBCIResultBankMessage>>& now) const;
  void insertLogEntry(const QString& entry);
  // Opens `room` characters where the next entry goes (before the bank messages' block) and
  // answers their start; closing keeps the `written` first of them.
  char16_t* openLogRoom(qsizetype room);
  void closeLogRoom(qsizetype room, qsizetype written);
  void addLog(const QString& entry);
  // An entry of the heading and the answer's readable characters.
  void addAnswerLog(QLatin1StringView heading, const QByteArray& answer);
  // The TAN delegate's cancellation: ends the bank's dialog first when it is open.
  void tanCanceled();
  // True when the bank opened the dialog, has not ended it and no end was sent or tried.
  bool dialogEndOwed() const;
  // Sends the end owed before the reports held back; its answer or failure hands them on.
  void endDialogBeforeReport();
  // Hands on the reports held back while the dialog end was on its way.
  void finishAfterDialogEnd();

  quint64 messageCount_ = 1;
  quint64 totalMessagesToSend_ = 0;
  std::optional<QString> dialogID_;
  std::shared_ptr<KvHBCIJobValues> runningJob_;
  // The log is handed to the delegate after every message, and a statement's pages make it
  // megabytes long: it is appended to, never rebuilt. The bank messages' block stands after the
  // entries from logEntriesEnd_ on and is cut off when the next entry comes.
  mutable QString log_;
  mutable qsizetype logEntriesEnd_ = 0;
  mutable qsizetype logMessagesWritten_ = -1;  // -1: the block is not written
  QList<std::shared_ptr<KvHBCIResultBankMessage>> hbciMessages_;
  std::shared_ptr<KvHBCIOnlineAccountSettings> settings_;
  std::unique_ptr<KvHBCIMessageCreator> messageCreator_;
  bool jobRequiresTAN_ = false;
  KvHBCITanChallengeDelegateProtocol* tanDelegate_ = nullptr;
  std::unique_ptr<TanChallenge> challenge_;
  std::shared_ptr<KvHBCIMessage> tanProcess1Message_;
  QString lastAction_;
  std::shared_ptr<KvHBCIMessage> lastSentHbciMessage_;
  bool runningJobWasSuccessful_ = false;
  std::any runningJobResult_;
  bool foundErrors_ = false;
  bool jobRefused_ = false;
  QList<std::shared_ptr<KvHBCIResultBankMessage>> foundMessagesOnError_;
  QVariantMap resultDict_;
  KvHBCIDialogProtocol* delegate_ = nullptr;
  QByteArray receivedTransactionsData_;
  bool finalReportSent_ = false;
  // The dialog end sent before a report: whether it was tried, whether it is on its way, and the
  // reports it holds back (an error report, then the cancellation report).
  bool faultEndTried_ = false;
  bool endingAfterFault_ = false;
  bool transportFailed_ = false;
  // What the bank said about the running order (None for a job that moves no money).
  KvHBCIOrderVerdict orderVerdict_ = KvHBCIOrderVerdict::None;
  // The first fault after an order was carried out, told beside its success.
  KvHBCIErrorPtr laterFault_;
  // The number and dialog ID of the message last sent.
  qint64 sentMessageNumber_ = 0;
  QString sentDialogID_;
  // The bank refused the PIN or the authentication: nothing more goes out signed with it, not
  // even the dialog's end (each signed message counts as another wrong PIN at the bank).
  bool authenticationRefused_ = false;
  std::optional<KvHBCIErrorPtr> heldError_;
  bool heldCancel_ = false;
  std::unique_ptr<QTimer> cardTimer_;
  std::chrono::milliseconds cardTimeout_ = kCardTimeout;
  // Callables handed to the TAN delegate hold this weakly: a late answer after the dialog is
  // gone does nothing.
  std::shared_ptr<KvHBCIDialogBase*> alive_;
};
