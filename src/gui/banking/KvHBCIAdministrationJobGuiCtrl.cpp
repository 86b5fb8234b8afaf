/*
 * Runs a PIN change as a chain of callbacks: startJobChangePIN shows the PIN dialog,
 * alertDidCloseWithResult routes the closed alert to its handler, and the job starts either
 * directly or after a second dialog for the TAN method. state_ and the alert and sheet pointers
 * record which step is open, while pendingJob_ and pendingOldPin_ carry the values across the
 * second dialog. The chain ends when the progress sheet announces its closing; a cancelled dialog
 * or a refused PIN ends it sooner.
 */
#include "KvHBCIAdministrationJobGuiCtrl.h"

#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDeferredRelease.h"
#include "KvError.h"
#include "KvHBCIJobHKPAE_ChangePIN.h"
#include "KvHBCITanMedium.h"
#include "KvHbciJobProgressSheet.h"
#include "KvKeychainController.h"
#include "KvPasswordController.h"
#include "KvMultiPopUpAlert.h"
#include "KvSheetQueueCtrl.h"
#include "KvWorkWindow.h"
#include "Localization.h"
#include "LocalizedCount.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"
#include "SecureBuffer.h"

#include <QtWidgets/QLineEdit>

#include <utility>

namespace {

// Travels with the PIN dialog and is compared when it closes; with another context the input is
// dropped and the answer is handled like a cancelled one.
const QString kChangePinContext = QStringLiteral("HKPAE");

// Keeps a missing value apart from a stored 0; a null provider counts as missing. The callers here
// fold both into 0 with value_or.
std::optional<qint64> numberOf(const KvCDHBCIProvider* provider, const char* key) {
  const QVariant value = provider ? provider->valueForKey(QString::fromLatin1(key)) : QVariant();
  return value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
}

}  // namespace

KvHBCIAdministrationJobGuiCtrl::KvHBCIAdministrationJobGuiCtrl(KvCOnlineManager* onlineManager,
                                                               KvCDHBCIProvider* hbciProvider,
                                                               KvCDAccount* account)
    : onlineManager_(onlineManager), provider_(hbciProvider), account_(account) {}

KvHBCIAdministrationJobGuiCtrl::~KvHBCIAdministrationJobGuiCtrl() {
  // The observer's callback captures this, and the alerts hold this as their delegate, so both
  // ties are cut before the object goes.
  if (sheetObserver_) kvp::NotificationCenter::defaultCenter().removeObserver(sheetObserver_);
  for (const auto& alert : {pinAlert_, tanMethodAlert_})
    if (alert) alert->setDelegate(nullptr);
}

QString KvHBCIAdministrationJobGuiCtrl::tanMethodPrefKeyForAccount(const KvCDAccount* account) {
  return KvCOnlineManager::tanMethodPrefKeyForAccount(account);
}

// Checks for emptiness first, then the length, where a limit of 0 is not applied. With limits 5
// and 6 a PIN of 4 characters is refused with the numbers 4, 5 and 6; with limits 0 and 6 a PIN of
// 7 is refused and the minimum is shown as 1.
QString KvHBCIAdministrationJobGuiCtrl::newPinRefusal(
    const QString& newPin, std::optional<std::pair<quint64, quint64>> lengths) {
  if (newPin.isEmpty()) return kvp::tr("_HBCI_NEW_PIN_EMPTY");
  const quint64 length = quint64(newPin.size());
  const quint64 minimum = lengths ? lengths->first : 0;
  const quint64 maximum = lengths ? lengths->second : 0;
  if ((minimum > 0 && length < minimum) || (maximum > 0 && length > maximum)) {
    if (maximum > 0)
      return kvp::trCount("_HBCI_NEW_PIN_LENGTH", qint64(length))
          .arg(length)
          .arg(std::max<quint64>(minimum, 1))
          .arg(maximum);
    // Reached only without a maximum, so it was the minimum that the PIN missed.
    return kvp::trCount("_HBCI_NEW_PIN_MIN_LENGTH", qint64(length)).arg(length).arg(minimum);
  }
  return QString();
}

QWidget* KvHBCIAdministrationJobGuiCtrl::parentWindow() const {
  // The QPointer turns null when the window is destroyed, and the active work window then takes
  // over.
  return parentWindow_ ? parentWindow_.data() : KvWorkWindow::active();
}

KvMultiPopUpAlert* KvHBCIAdministrationJobGuiCtrl::selectTanMethodAlert() const {
  // The cast holds because tanMethodAlert_ is only ever assigned a KvMultiPopUpAlert; a null
  // pointer stays null.
  return static_cast<KvMultiPopUpAlert*>(tanMethodAlert_.get());
}

void KvHBCIAdministrationJobGuiCtrl::presentError(const KvErrorPtr& error) {
  if (!error) return;
  auto alert = std::make_shared<KvAlert>(error);
  if (QWidget* window = parentWindow()) alert->setSheetHolderWindow(window);
  alert->show();
}

void KvHBCIAdministrationJobGuiCtrl::startJobChangePIN() {
  if (state_ != State::Idle) return;
  pinAlert_ =
      std::make_shared<KvAlert>(kvp::tr("_HBCI_CHANGE_PIN_TITLE"), QString(), true, this,
                                QVariant(kChangePinContext), 3, QList<bool>{true, true, true});
  pinAlert_->setDescriptionStringForTextField(kvp::tr("_HBCI_ENTER_OLD_PIN"), 0);
  pinAlert_->setDescriptionStringForTextField(kvp::tr("_HBCI_ENTER_NEW_PIN"), 1);
  pinAlert_->setDescriptionStringForTextField(kvp::tr("_HBCI_ENTER_NEW_PIN_AGAIN"), 2);
  if (QWidget* window = parentWindow()) pinAlert_->setSheetHolderWindow(window);
  // Set before the dialog is shown, so that an answer arriving during show() has the last word on
  // the state.
  state_ = State::PinDialog;
  pinAlert_->show();
}

void KvHBCIAdministrationJobGuiCtrl::alertDidCloseWithResult(KvAlert& alert, int32_t result,
                                                             const QVariant& userInput,
                                                             const QVariant& contextInfo) {
  if (&alert == pinAlert_.get()) {
    // The PINs leave the dialog with this answer, however it was given.
    for (const QPointer<QLineEdit>& field : alert.textFields())
      if (field) field->setText(QString());
    // The alert is still in the middle of this call, so its release waits until the current turn
    // is over.
    KvDeferredRelease::afterThisTurn(std::move(pinAlert_));
    // Idle must be set before the handler runs, because the handler may open the next dialog or
    // the sheet and set its own state, which a later assignment would overwrite.
    state_ = State::Idle;
    pinDialogClosed(result, contextInfo == QVariant(kChangePinContext) ? userInput : QVariant());
  } else if (&alert == tanMethodAlert_.get()) {
    KvDeferredRelease::afterThisTurn(std::move(tanMethodAlert_));
    state_ = State::Idle;
    tanMethodDialogClosed(result, userInput, contextInfo);
  }
}

void KvHBCIAdministrationJobGuiCtrl::pinDialogClosed(int32_t result, const QVariant& userInput) {
  QStringList texts = userInput.toStringList();
  // Result 0 is the confirming answer. The texts follow the field order of the dialog: 0 the old
  // PIN, 1 the new one, 2 its repetition.
  if (result != 0 || texts.size() < 3) {
    kvp::SecureBuffer::wipe(texts);
    return;
  }
  KvErrorPtr refusal;
  // The first failing check decides the message: with an empty old PIN and two different new ones
  // the user reads about the mismatch.
  if (texts[1] != texts[2]) {
    refusal =
        KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_HBCI_PINS_DONT_MATCH"));
  } else if (texts[0].isEmpty()) {
    refusal = KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_HBCI_OLD_PIN_EMPTY"));
  } else {
    const QString why = newPinRefusal(
        texts[1],
        onlineManager_ ? onlineManager_->pinLengthsForHBCIProvider(provider_) : std::nullopt);
    if (!why.isEmpty()) refusal = KvError::errorWithTitleDescription(kvp::tr("_ERROR"), why);
  }
  if (refusal) {
    kvp::SecureBuffer::wipe(texts);
    presentError(refusal);
    return;
  }
  auto job = std::make_shared<KvHBCIJobHKPAE_ChangePIN>();
  job->setNewPIN(kvp::SecureBuffer(texts[1]));
  kvp::SecureBuffer oldPin(texts[0]);
  // Wiping has to follow the creation of both buffers, which are filled from these strings.
  kvp::SecureBuffer::wipe(texts);
  askForTanMethodOrContinueWithJobPin(std::move(job), std::move(oldPin));
}

void KvHBCIAdministrationJobGuiCtrl::askForTanMethodOrContinueWithJobPin(
    std::shared_ptr<KvHBCIJobHKPAE_ChangePIN> jobValues, kvp::SecureBuffer oldPin) {
  // Medium 1 needs no TAN method and starts at once with method 0; medium 0, which also stands for
  // a missing value, leads to the TAN method dialog. With another number nothing is started.
  const qint64 medium = numberOf(provider_, "hbci_medium").value_or(0);
  if (medium == 1) {
    startJobWithOldPinTanMethodTanMedium(std::move(jobValues), std::move(oldPin), 0, std::nullopt);
    return;
  }
  if (medium != 0 || !onlineManager_) return;
  KvErrorPtr error;
  const auto methods = onlineManager_->tanMethodsForAccountError(account_, &error);
  if (!methods || methods->isEmpty()) {
    // An error reported by the manager takes precedence; the general text only covers an empty or
    // absent list that came without one.
    if (!error)
      error =
          KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_HBCI_NO_TAN_METHODS"));
    if (auto* database = onlineManager_->openDatabaseManager())
      database->presentError(error);
    else
      presentError(error);
    return;
  }
  // Turns the map round, from method number to name into name to number, since the pop-up shows
  // the key and hands back the value. Methods with the same name share one entry, the last one
  // inserted.
  QVariantMap methodItems;
  for (auto it = methods->begin(); it != methods->end(); ++it)
    methodItems.insert(it.value(), it.key());
  const qint64 preferred =
      kvp::UserDefaults::standardUserDefaults().integerForKey(tanMethodPrefKeyForAccount(account_));
  QVariantMap mediaItems;
  // A failure to read the media is not reported: without named media the dialog just has no second
  // pop-up. The name serves as both label and value, so the answer is the name itself.
  if (const auto media = onlineManager_->tanMediaForAccountError(account_, nullptr))
    for (const auto& item : *media)
      if (item && item->bezeichnung_des_tan_mediums())
        mediaItems.insert(*item->bezeichnung_des_tan_mediums(),
                          *item->bezeichnung_des_tan_mediums());
  QList<QVariantMap> popUps{methodItems};
  QStringList labels{QString()};
  if (!mediaItems.isEmpty()) {
    popUps << mediaItems;
    labels << kvp::tr("_HBCI_SPECIFY_TAN_MEDIUM");
  }
  // The answer comes later through alertDidCloseWithResult, so the job and the old PIN have to
  // wait in members.
  pendingJob_ = std::move(jobValues);
  pendingOldPin_ = std::move(oldPin);
  auto alert = std::make_shared<KvMultiPopUpAlert>(kvp::tr("_HBCI_SPECIFY_TAN_METHOD"), QString(),
                                                   popUps, labels, this, QVariant());
  // The method last used for the account, else the first one: never an empty choice.
  const QString preselected = methods->contains(QString::number(preferred))
                                  ? QString::number(preferred)
                                  : methods->firstKey();
  alert->popUpButtonAtIndexShouldSelectItemWithRepresentedObject(0, QVariant(preselected));
  if (!mediaItems.isEmpty())
    alert->popUpButtonAtIndexShouldSelectItemWithRepresentedObject(1, mediaItems.first());
  if (QWidget* window = parentWindow()) alert->setSheetHolderWindow(window);
  tanMethodAlert_ = alert;
  state_ = State::TanMethodDialog;
  alert->show();
}

void KvHBCIAdministrationJobGuiCtrl::tanMethodDialogClosed(int32_t result,
                                                           const QVariant& userInput,
                                                           const QVariant& /*contextInfo*/) {
  // Both values leave the members before the answer is examined, so a cancelled dialog does not
  // leave the old PIN behind.
  auto job = std::move(pendingJob_);
  kvp::SecureBuffer oldPin = std::exchange(pendingOldPin_, kvp::SecureBuffer());
  pendingJob_.reset();
  const QVariantList chosen = userInput.toList();
  // The answer is read in the order of the pop-ups: entry 0 is the method, entry 1, if there is
  // one, the medium.
  if (result != 0 || chosen.isEmpty() || !job || chosen[0].toString().isEmpty()) return;
  const quint64 method = chosen[0].toULongLong();
  // The choice becomes the account's preselection for next time, even if the job then fails.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(qint64(method),
                                                             tanMethodPrefKeyForAccount(account_));
  std::optional<QString> medium;
  if (chosen.size() > 1 && chosen[1].isValid() && !chosen[1].toString().isEmpty())
    medium = chosen[1].toString();
  startJobWithOldPinTanMethodTanMedium(std::move(job), std::move(oldPin), method, medium);
}

void KvHBCIAdministrationJobGuiCtrl::startJobWithOldPinTanMethodTanMedium(
    std::shared_ptr<KvHBCIJobHKPAE_ChangePIN> jobValues, kvp::SecureBuffer oldPin,
    quint64 tanMethod, const std::optional<QString>& tanMedium) {
  if (!onlineManager_ || sheet_) return;
  sheet_ = std::make_shared<KvHbciJobProgressSheet>(onlineManager_, account_);
  // Registered before anything can close the sheet, for progressViewWillClose is what gives up
  // sheet_; while sheet_ is set, no further job starts.
  sheetObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvHbciJobProgressSheet::willCloseNotification(), sheet_.get(),
      [this](const kvp::Notification&) { progressViewWillClose(); }, this);
  state_ = State::Sheet;
  KvSheetQueueCtrl::stdSheetCtrl().showWindowInParentWindow(sheet_.get(), parentWindow());
  // The saved PIN is the old one whatever the outcome: it goes now, and a changed PIN takes its
  // place where the user had saved one.
  if (provider_) {
    const QString userID = provider_->user_id();
    const QString bankID = provider_->bank_id();
    const QString country = QString::number(numberOf(provider_, "country_id").value_or(0));
    // Read only to learn whether the user had saved a PIN, and therefore before the entry is
    // deleted below.
    QString saved = KvKeychainController::getPasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(),
        KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(userID, bankID,
                                                                            country));
    if (!saved.isEmpty())
      sheet_->setSuccessAction([jobValues, userID, bankID, country] {
        // The action shares ownership of the job and takes the new PIN from it only when it runs,
        // so no plain copy of the PIN is kept in the closure.
        const auto& newPin = jobValues->getNewPIN();
        QString changed = newPin ? newPin->toString() : QString();
        // A keychain that refuses leaves the user to type the new PIN next time.
        KvPasswordController::savePasswordKeyChainServiceKeyChainAccount(
            changed, KvKeychainController::hbciPinServiceName(),
            KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(userID, bankID,
                                                                                country));
        kvp::SecureBuffer::wipe(changed);
      });
    kvp::SecureBuffer::wipe(saved);
    KvKeychainController::deleteHBCIPasswordForUserIDBankIDCountryID(userID, bankID, country);
  }
  KvErrorPtr error;
  // This second owner keeps the sheet usable through close(), whose notification makes
  // progressViewWillClose give up the member.
  const std::shared_ptr<KvHbciJobProgressSheet> sheet = sheet_;
  const auto jobID =
      onlineManager_->startJobForProviderAccountIDTargetJobValuesPINTAN_methodTAN_mediumError(
          provider_, std::nullopt, sheet, jobValues,
          oldPin.isEmpty() ? std::nullopt : std::optional<kvp::SecureBuffer>(std::move(oldPin)),
          tanMethod, tanMedium, &error);
  if (jobID) {
    sheet->setRunningJob(jobID);
    return;
  }
  // A sheet without close button would block its window for ever: it goes before the alert.
  sheet->close();
  // The general text stands in when the start failed without giving an error.
  if (!error)
    error = KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_HBCI_JOB_FAILED"));
  presentError(error);
}

void KvHBCIAdministrationJobGuiCtrl::progressViewWillClose() {
  if (sheetObserver_) kvp::NotificationCenter::defaultCenter().removeObserver(sheetObserver_);
  // Cleared so that the destructor does not remove the same observer again.
  sheetObserver_ = 0;
  // The sheet is still announcing its closing at this point, so it must outlive the current turn.
  KvDeferredRelease::afterThisTurn(std::move(sheet_));
  state_ = State::Idle;
}
