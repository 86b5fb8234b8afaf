#pragma once

#include "KvAlert.h"
#include "KvTransactionListOnlineServices.h"
#include "SecureBuffer.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class KvCDAccount;
class KvCDHBCIProvider;
class KvCOnlineManager;
class KvHBCIJobHKPAE_ChangePIN;
class KvHbciJobProgressSheet;
class KvMultiPopUpAlert;

// The change of a FinTS access's PIN: asks for the old PIN and twice for the new one, for the TAN
// method (and medium) of a PIN/TAN access, forgets the PIN saved in the keychain and runs the
// job in a job progress sheet. One change at a time: a start while a dialog or the sheet is open
// does nothing. A new PIN that differs from its repetition, is empty, or breaks the bank's PIN
// lengths is refused with an error before anything is sent or the keychain touched. The PINs
// are wiped once handed on. Main thread only; the online manager, provider and account are not
// owned and must outlive the controller.
class KvHBCIAdministrationJobGuiCtrl : public QObject,
                                       public KvAlertProtocol,
                                       public KvTransactionListAdministrationJob {
 public:
  enum class State { Idle, PinDialog, TanMethodDialog, Sheet };

  KvHBCIAdministrationJobGuiCtrl(KvCOnlineManager* onlineManager, KvCDHBCIProvider* hbciProvider,
                                 KvCDAccount* account);
  ~KvHBCIAdministrationJobGuiCtrl() override;

  void startJobChangePIN() override;
  void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                               const QVariant& contextInfo) override;
  void askForTanMethodOrContinueWithJobPin(std::shared_ptr<KvHBCIJobHKPAE_ChangePIN> jobValues,
                                           kvp::SecureBuffer oldPin);
  void startJobWithOldPinTanMethodTanMedium(std::shared_ptr<KvHBCIJobHKPAE_ChangePIN> jobValues,
                                            kvp::SecureBuffer oldPin, quint64 tanMethod,
                                            const std::optional<QString>& tanMedium);
  void progressViewWillClose();

  // The user default that keeps the account's preferred TAN method.
  static QString tanMethodPrefKeyForAccount(const KvCDAccount* account);
  // Why a new PIN cannot be sent (a localised text); empty when it can. `lengths` are the bank's
  // shortest and longest PIN (0: not named).
  static QString newPinRefusal(const QString& newPin,
                               std::optional<std::pair<quint64, quint64>> lengths);

  // The window the dialogs and the sheet belong to; by default the active work window.
  void setParentWindow(QWidget* window) { parentWindow_ = window; }

  State state() const { return state_; }
  KvAlert* jobValuesAlert() const { return pinAlert_.get(); }
  KvMultiPopUpAlert* selectTanMethodAlert() const;
  KvHbciJobProgressSheet* progressSheet() const { return sheet_.get(); }

 private:
  QWidget* parentWindow() const;
  void presentError(const KvErrorPtr& error);
  void pinDialogClosed(int32_t result, const QVariant& userInput);
  void tanMethodDialogClosed(int32_t result, const QVariant& userInput,
                             const QVariant& contextInfo);

  KvCOnlineManager* onlineManager_ = nullptr;  // not owned
  KvCDHBCIProvider* provider_ = nullptr;       // not owned
  KvCDAccount* account_ = nullptr;             // not owned
  QPointer<QWidget> parentWindow_;
  State state_ = State::Idle;
  std::shared_ptr<KvAlert> pinAlert_;
  std::shared_ptr<KvAlert> tanMethodAlert_;
  std::shared_ptr<KvHbciJobProgressSheet> sheet_;
  quint64 sheetObserver_ = 0;
  // The job and old PIN while the TAN-method dialog is open (wiped when it closes).
  std::shared_ptr<KvHBCIJobHKPAE_ChangePIN> pendingJob_;
  kvp::SecureBuffer pendingOldPin_;  // while the TAN method is asked for
};
