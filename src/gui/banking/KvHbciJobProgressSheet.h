#pragma once

#include "KvButton.h"
#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvCObjectToCloseOnDatabaseCloseProtocol.h"
#include "KvCOrdersInDoubt.h"
#include "KvHbciProgressView.h"
#include "KvHbciTanPromptResultProtocol.h"
#include "KvSheetQueueCtrlProtocol.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>

#include <functional>
#include <memory>
#include <optional>

class KvCDAccount;
class KvCOnlineManager;
class KvCOpenDatabaseManager;
class KvLabel;
class KvView;
class QWidget;

// A small window-modal sheet that runs one FinTS job started outside the payment-order window
// (a PIN change, the deletion of an order held at the bank): it is the job's target, shows its
// progress and TAN prompt, and then either the success line with "OK" or closes for an error
// (shown after it closed) or a cancel. It keeps itself alive while shown (make it with
// std::make_shared) and posts willCloseNotification() (object: the sheet) first whenever it
// closes, so its creator can let go of it. The window cannot be closed by the user before an
// outcome. Its database does not close (nor does the program quit) under a TAN prompt or a
// running job; a quit cancels the prompt as its Cancel does and waits for the job's end, for which
// the sheet stays alive after it closed. Main thread only; the online manager and account are not
// owned and must outlive it.
class KvHbciJobProgressSheet : public QObject,
                               public KvSheetQueueCtrlProtocol,
                               public KvCHBCICommunicatorTargetProtocol,
                               public KvCObjectToCloseOnDatabaseCloseProtocol,
                               public KvHbciTanPromptResultProtocol,
                               public std::enable_shared_from_this<KvHbciJobProgressSheet> {
 public:
  KvHbciJobProgressSheet(KvCOnlineManager* onlineManager, KvCDAccount* accountForJob);
  ~KvHbciJobProgressSheet() override;

  static QString willCloseNotification();  // "KvHbciJobProgressSheetWillCloseNotification"
  // Moves the bank's error messages of `result` beneath the error as its sub-errors, out of the
  // error's own texts, so that each shows once.
  static void addBankMessagesNotShown(const KvErrorPtr& error,
                                      const std::shared_ptr<KvHBCIResultObject>& result);

  // Runs once when the job succeeds (also after the sheet closed), before the sheet shows it.
  void setSuccessAction(std::function<void()> action) { successAction_ = std::move(action); }

  // The job moves money (or changes the bank's orders): `order` says what it is, `identity` which
  // order it acts on. Should its outcome stay unknown, the alert holds the database and the quit
  // as KvOrderInDoubtAlert says, and starting the same order again asks first.
  void setOrder(const KvCOrdersInDoubt::Order& order, const QString& identity);
  // While the sheet's job ended with its outcome unknown and the alert saying so is coming or
  // stands: `then` runs once the user has answered that alert (not when it went unanswered, with
  // its database or a system quit), and true. False otherwise, and `then` is dropped. Whoever
  // reacts to the sheet's close asks here first: nothing of theirs may stand over that alert.
  bool whenOutcomeAlertAnswered(std::function<void()> then);

  std::optional<quint64> runningJob() const { return runningJob_; }
  void setRunningJob(std::optional<quint64> jobID) { runningJob_ = jobID; }

  // ---- Showing and closing ----
  void showInWindowWithInformation(QWidget* window, const QVariantMap& information) override;
  void showInWindow(QWidget* window) { showInWindowWithInformation(window, {}); }
  // Posts the notification, ends the sheet and releases the self-hold; once only.
  void close();
  bool isShown() const;
  bool isClosed() const { return closed_; }

  // ---- Job target ----
  void jobFinishedSuccessfullyWithResultJobID(const std::shared_ptr<KvHBCIResultObject>& result,
                                              quint64 jobID) override;
  void jobProgressUpdateJobID(float progress, quint64 jobID) override;
  void jobEndedWithErrorResultJobID(const KvErrorPtr& error,
                                    const std::shared_ptr<KvHBCIResultObject>& result,
                                    quint64 jobID) override;
  void jobCanceledWithJobID(quint64 jobID) override;
  bool presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
      std::function<void(const QString& tan)> action, std::function<void()> cancelAction,
      quint64 jobID) override;
  void communicationFinished() override;
  KvCOrdersInDoubt::Order orderInDoubtForJobID(quint64 jobID) override;

  // ---- TAN prompt answers (as parent of the progress view) ----
  bool acceptTan(const QString& tan) override;
  void tanEntered(const QString& tan) override;
  void cancelTanPrompt() override;
  std::optional<quint64> expectedMaxTanLength() override;

  // ---- Closing the database ----
  bool canBeCancelClosed(KvErrorPtr* error) override;
  bool shouldBeCancelClosed(KvErrorPtr* error) override { return canBeCancelClosed(error); }
  bool performCancelClose(void* sender) override;
  void cancelPromptForQuit() override;
  void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) override;

  // ---- Layout ----
  void viewShouldRelayout(QWidget* view);
  void resizeWindowToContentFrameSize(const QRectF& frame);
  void addCloseButton();

  // ---- Parts (tests) ----
  QWidget* window() const { return windowGuard_; }
  KvView* contentView() const { return contentView_; }
  KvHbciProgressView* progressView() const { return progressView_; }
  KvLabel* infoLabel() const { return infoLabel_; }
  KvButton* closeButton() const { return closeButton_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The prompt's Cancel; the user's own is told that the order was cancelled, a quit's is not
  // (an alert then would hold the quit until answered).
  void cancelTanPromptTellingUser(bool tellUser);
  void removeProgressView();
  // The job reported its end: nothing holds the database any more, and a closed sheet goes.
  void jobEnded();
  void unregisterFromDatabase();
  // An alert of the sheet's parent window (or on its own without one).
  void showAlertForError(const KvErrorPtr& error);

  KvCOnlineManager* onlineManager_ = nullptr;   // not owned
  KvCDAccount* account_ = nullptr;              // not owned
  KvCOpenDatabaseManager* database_ = nullptr;  // registered with while set; not owned
  std::unique_ptr<QWidget> window_;
  QPointer<QWidget> windowGuard_;
  QPointer<QWidget> parentWindow_;
  KvView* contentView_ = nullptr;
  QPointer<KvHbciProgressView> progressView_;
  KvLabel* infoLabel_ = nullptr;
  QPointer<KvButton> closeButton_;
  std::function<void(const QString&)> tanAction_;
  std::function<void()> tanCancelAction_;
  std::optional<quint64> runningJob_;
  std::function<void()> successAction_;
  KvCOrdersInDoubt::Order order_;
  QString orderIdentity_;
  std::shared_ptr<KvHbciJobProgressSheet> self_;
  bool closed_ = false;
  bool closingByUs_ = false;
  bool errorTold_ = false;
  // Set from the report of an unknown outcome on: what runs once its alert was answered. Shared
  // with the alert, which outlives the sheet.
  std::shared_ptr<std::function<void()>> afterOutcomeAlert_;
};
