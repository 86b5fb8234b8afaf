#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvCObjectToCloseOnDatabaseCloseProtocol.h"
#include "KvCOnlineGuiProtocol.h"
#include "KvCOrdersInDoubt.h"
#include "KvHbciTanPromptResultProtocol.h"
#include "KvHbciTransferView.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>

class KvAlert;
class KvCDAccount;
class KvCDHBCIProvider;
class KvCOnlineManager;
class KvCOpenDatabaseManager;
class KvCUserDialogManager;
class KvHBCIJobValues;
class KvHbciProgressView;
class KvOsxStandardWindow;
class KvScrollView;
class KvUnsentFormGuard;
class KvView;

// The payment-order window: shows the payment-order form, asks for the PIN when the form sends,
// starts the job through the online manager, swaps the form for the job progress view with its
// TAN prompt and ends with a result alert. It keeps itself alive while its window is shown and
// while a job runs (make it with std::make_shared and call showGUI); the registrations with the
// open database, its accounts manager and online manager are undone exactly once by close().
// The TAN length rule, the provider information of errors and the refresh of held orders use
// the account the job was sent from. An order whose outcome is unknown (the job's error says so)
// leaves its form marked as possibly sent: its questions say so, and Send Order asks before it
// goes again. Its alert holds a quit the user asked for until answered; a quit by the system
// keeps the order in the database for the next opening (KvCOrdersInDoubt). Main thread only; the
// open database must outlive it.
class KvHbciTransferGuiCtrl : public QObject,
                              public KvCHBCICommunicatorTargetProtocol,
                              public KvCObjectToCloseOnDatabaseCloseProtocol,
                              public KvCAccountsGuiProtocol,
                              public KvCOnlineGuiProtocol,
                              public KvHbciTanPromptResultProtocol,
                              public std::enable_shared_from_this<KvHbciTransferGuiCtrl> {
 public:
  enum class State { Editing, PinAsked, JobRunning, Result, Closed };

  // Without an open database the controller is bare and does nothing further.
  KvHbciTransferGuiCtrl(KvCOpenDatabaseManager* openDatabaseMgr, KvCDAccount* preselectedAccount,
                        KvHbciTransferView::HeldOrder editModeFor = {},
                        KvHbciTransferView::Clock clock = {});
  ~KvHbciTransferGuiCtrl() override;

  // "defaultTanMethod.<bank code>.<account number>": the account's preferred TAN method.
  static QString tanMethodPrefKeyForAccount(const KvCDAccount* account);

  void showGUI();
  void close();
  void fillInPayeeDataFromAccountRelationChangeJobToSepaIfPossible(
      KvCDAccountRelationship* relation, bool changeJobToSepa);
  void fillInPayeeDataFromEntry(KvCDEntry* entry);

  // ---- Called by the form ----
  // Validates the values, asks for the PIN and starts the job (errors are shown).
  void startJobWithValuesAccountTanMethodTanMedium(const QString& jobCode,
                                                   const std::shared_ptr<KvHBCIJobValues>& values,
                                                   KvCDAccount* account, quint64 tanMethod,
                                                   const std::optional<QString>& tanMedium);
  void showError(const KvErrorPtr& error);
  void relayout();
  void setGuiTitle(const QString& title);
  KvCOpenDatabaseManager* openDatabaseMgr() const { return openDatabaseMgr_; }
  KvCOnlineManager* onlineManager() const;

  // The PIN answer for the pending order; an empty PIN for a PIN/TAN login sends nothing and
  // says so.
  void performJobWithPIN(const std::optional<QString>& pin);
  void cancelStartJob();

  // ---- KvCHBCICommunicatorTargetProtocol ----
  void jobFinishedSuccessfullyWithResultJobID(const std::shared_ptr<KvHBCIResultObject>& result,
                                              quint64 jobID) override;
  void jobProgressUpdateJobID(float progress, quint64 jobID) override;
  void jobEndedWithErrorResultJobID(const KvErrorPtr& error,
                                    const std::shared_ptr<KvHBCIResultObject>& result,
                                    quint64 jobID) override;
  void jobCanceledWithJobID(quint64 jobID) override;
  KvCOrdersInDoubt::Order orderInDoubtForJobID(quint64 jobID) override;
  bool presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
      std::function<void(const QString& tan)> action, std::function<void()> cancelAction,
      quint64 jobID) override;

  // ---- KvHbciTanPromptResultProtocol ----
  bool acceptTan(const QString& tan) override;
  void tanEntered(const QString& tan) override;
  void cancelTanPrompt() override;
  std::optional<quint64> expectedMaxTanLength() override;

  // ---- KvCAccountsGuiProtocol / KvCOnlineGuiProtocol ----
  void accountsListUpdated() override { updateHBCIAccounts(); }
  void updateAccountKeyPath(KvCDAccount* account, const QString& keyPath) override;
  void updateAccountListKeyPath(KvCDAccountList*, const QString&) override {}
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>&, const QString&) override {}
  void accountsManagerWillDeallocate(KvCAccountsManager*) override {}
  void onlineProviderAddedOrDeleted() override { updateHBCIAccounts(); }
  void updateHBCIProviderKeyPath(KvCDHBCIProvider*, const QString&) override {
    updateHBCIAccounts();
  }
  void updateOFXProviderKeyPath(KvCDOFXProvider*, const QString&) override {}
  void onlineManagerWillDeallocate(KvCOnlineManager*) override {}

  // ---- KvCObjectToCloseOnDatabaseCloseProtocol ----
  bool canBeCancelClosed(KvErrorPtr* error) override;
  bool shouldBeCancelClosed(KvErrorPtr*) override { return false; }
  bool performCancelClose(void* sender) override;
  // A TAN prompt is cancelled as its Cancel button does: no TAN goes out and the dialog with the
  // bank is ended; the close then waits for the job's end.
  // An alert of an order whose outcome is unknown stays for a quit the user asked for (the quit
  // waits for its answer); for the system's the order is kept in the database for its next
  // opening and the alert goes.
  void cancelPromptForQuit() override;
  void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) override;

  // ---- The window ----
  void resizeWindowToContentFrameSize(const QRectF& frame);
  // Whether the window may close now (not while the TAN prompt waits).
  bool windowShouldClose() const;

  // ---- Parts (tests) ----
  QWidget* window() const;
  KvHbciTransferView* transferView() const { return transferView_; }
  KvHbciProgressView* progressView() const;
  State state() const;
  bool isClosed() const { return closed_; }
  std::optional<quint64> runningJob() const { return runningJob_; }
  const QString& runningJobType() const { return runningJobType_; }
  KvAlert* currentAlert() const { return alert_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Closes the window the user chose to discard.
  void closeDiscarding();
  // The form's order may have gone out: asks whether to send it again (not sending is the
  // default); `sendAgain` runs on the user's word.
  void askBeforeSendingAgain(std::function<void()> sendAgain);
  // The prompt's Cancel; the user's own is told that the order was cancelled, a quit's is not
  // (an alert then would hold the quit until answered).
  void cancelTanPromptTellingUser(bool tellUser);
  void updateHBCIAccounts();
  void showProgressView();
  void hideProgressView();
  void jobHoldEnded();
  void successAlertClosed(bool closeWindow);
  QWidget* alertWindow() const;
  KvCDHBCIProvider* providerOf(KvCDAccount* account) const;

  // Not owned; the database may close while this controller's windows are still shown.
  QPointer<KvCOpenDatabaseManager> openDatabaseMgr_;
  KvCDAccount* jobAccount_ = nullptr;  // the account the last job went from
  std::unique_ptr<KvOsxStandardWindow> window_;
  QPointer<QWidget> windowGuard_;
  KvView* containerView_ = nullptr;
  KvScrollView* scrollView_ = nullptr;
  QPointer<KvHbciTransferView> transferView_;
  QPointer<KvHbciProgressView> progressView_;
  std::unique_ptr<KvCUserDialogManager> dialogManager_;
  std::shared_ptr<KvAlert> alert_;
  std::function<void(const QString&)> tanAction_;
  std::function<void()> tanCancelAction_;
  bool tanUsed_ = false;
  // When the running order last went to the bank (its job started, its TAN went out), and what
  // it was, for the database to keep should its outcome stay unknown to the user.
  QDateTime orderSentAt_;
  KvCOrdersInDoubt::Order order_;
  // The alert of an order whose outcome is unknown, until the user answered it.
  std::shared_ptr<KvAlert> inDoubtAlert_;
  // The user chose to send a possibly sent order again: for the send that asked.
  bool resendConfirmed_ = false;
  std::optional<quint64> runningJob_;
  QString runningJobType_;
  bool pinAsked_ = false;
  // The order waiting for its PIN.
  struct PendingJob {
    QString jobCode;
    std::shared_ptr<KvHBCIJobValues> values;
    KvCDAccount* account = nullptr;
    quint64 tanMethod = 0;
    std::optional<QString> tanMedium;
  };
  std::optional<PendingJob> pending_;
  std::shared_ptr<KvHbciTransferGuiCtrl> showHold_;
  QList<std::shared_ptr<KvHbciTransferGuiCtrl>> jobHolds_;
  bool registered_ = false;
  bool closed_ = false;
  // Asks before typed, unsent content goes with the window.
  std::unique_ptr<KvUnsentFormGuard> unsent_;
};
