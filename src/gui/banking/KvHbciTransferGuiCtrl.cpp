/*
 * Takes one order from the filled-in form to its reported outcome. The start method checks the
 * values and parks them in pending_ while the PIN is asked; performJobWithPIN takes them out,
 * swaps the form for the progress view and starts the job. The job's TAN actions stay here while
 * the prompt's answer comes back through the progress view. Each finishing callback clears
 * runningJob_ and restores the form. showHold_ keeps the controller alive while its window is
 * open, jobHolds_ until a started job's outcome has been dealt with.
 */
#include "KvHbciTransferGuiCtrl.h"

#include "BreloraStats.h"
#include "KvAlert.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDateFormatter.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCQuitRequest.h"
#include "KvCUserDialogManager.h"
#include "KvColor.h"
#include "KvDeferredRelease.h"
#include "KvError.h"
#include "KvHBCIError.h"
#include "KvHBCIJobValues.h"
#include "KvHBCIOrderOutcome.h"
#include "KvHBCIResultBankMessage.h"
#include "KvHBCIResultObject.h"
#include "KvHelper.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciProgressView.h"
#include "KvHbciTanLengthRule.h"
#include "KvHbciTransferJobs.h"
#include "KvHbciTransferView.h"
#include "KvMultiPartTextField.h"
#include "KvAmountEditorTextField.h"
#include "KvAmountEditorView.h"
#include "KvOrderInDoubtAlert.h"
#include "KvOsxStandardWindow.h"
#include "KvScreenKeeper.h"
#include "KvPasswordController.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "KvUnsentFormGuard.h"
#include "KvView.h"
#include "Localization.h"
#include "SecureBuffer.h"

#include <QtCore/QEvent>
#include <QtCore/QUuid>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// This is both the minimum and the maximum width, so the window changes in height alone.
// kMaxHeight serves when there is no screen to measure.
constexpr double kWidth = 564;
constexpr double kMinHeight = 300;
constexpr double kMaxHeight = 600;

// The tallest the window may grow: its whole form where the screen has room (the send button
// in sight without scrolling), else the screen's available height less the decoration.
double maxHeightOnScreen(const QWidget* window) {
  const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return kMaxHeight;
  const QMargins frame = window ? KvScreenKeeper::decorationOf(window) : QMargins();
  const int decoration = frame.top() + frame.bottom();
  // Before the window manager framed it, a title bar's worth is kept free.
  const double room = screen->availableGeometry().height() - (decoration > 0 ? decoration : 40);
  // An available height of 1040 without a known decoration gives 1000; 320 would give 280 and is
  // raised to the minimum of 300.
  return std::max(kMinHeight, room);
}

void countStat(const QString& key) { BreloraStats::sharedStats().incrementCounterForStatsKey(key); }
}  // namespace

QString KvHbciTransferGuiCtrl::tanMethodPrefKeyForAccount(const KvCDAccount* account) {
  return KvCOnlineManager::tanMethodPrefKeyForAccount(account);
}

KvHbciTransferGuiCtrl::KvHbciTransferGuiCtrl(KvCOpenDatabaseManager* openDatabaseMgr,
                                             KvCDAccount* preselectedAccount,
                                             KvHbciTransferView::HeldOrder editModeFor,
                                             KvHbciTransferView::Clock clock)
    : openDatabaseMgr_(openDatabaseMgr) {
  // Without a manager the controller stays without window and form, so the other methods test
  // their pointers.
  if (!openDatabaseMgr_) return;
  openDatabaseMgr_->addObjectToCloseOnDatabaseClose(this);
  if (auto* accounts = dynamic_cast<KvCAccountsManager*>(openDatabaseMgr_->accountsManager()))
    accounts->addAccountsGuiController(this);
  if (KvCOnlineManager* online = onlineManager()) online->addOnlineSettingsGuiController(this);
  // Remembers that the registrations above have to be undone, once, by close or else by the
  // destructor.
  registered_ = true;

  window_ = std::make_unique<KvOsxStandardWindow>();
  // window_ owns the window, while this guarded pointer shows whether it still exists; the
  // destructor relies on that.
  windowGuard_ = window_.get();
  window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint);
  window_->setSupportsFullscreenMode(false);
  window_->setMinimumSize(int(kWidth), int(kMinHeight));
  window_->setMaximumSize(int(kWidth), int(maxHeightOnScreen(window_.get())));
  window_->resize(int(kWidth), int(kMinHeight));
  window_->setWindowTitle(kvp::tr("_HBCI_TRANSFER_INLAND"));
  // The filter sees the window's close event first and can refuse it, see eventFilter.
  window_->installEventFilter(this);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window_->move(screen->availableGeometry().center() -
                  QPoint(window_->width() / 2, window_->height() / 2));

  const QRectF frame(0, 0, kWidth, kMinHeight);
  containerView_ = new KvView(frame, window_.get());
  scrollView_ = new KvScrollView(frame, containerView_);
  scrollView_->setScrollableContentSize(frame.size());
  transferView_ = new KvHbciTransferView(preselectedAccount, this, frame, std::move(editModeFor),
                                         std::move(clock));
  containerView_->setBackgroundColor(transferView_->backgroundColor());
  scrollView_->addSubviewScrollable(transferView_);
  containerView_->show();
  scrollView_->show();
  transferView_->show();
  // The guard gets a way to read the form's texts, not a copy of them. A missing field adds an
  // empty text instead of being left out, so the fields after it keep their places in the list.
  unsent_ = std::make_unique<KvUnsentFormGuard>([view = transferView_]() {
    QStringList texts;
    if (!view) return texts;
    const QList<KvTextField*> fields{view->empfaengerTextField(), view->ibanTextField(),
                                     view->empfKontoTextField(), view->bicTextField(),
                                     view->blzTextField()};
    // Each field's text() is what it shows, an open editor's typing included.
    for (const KvTextField* field : fields) texts << (field ? field->text() : QString());
    const KvTextField* amount =
        view->amountEditor() ? view->amountEditor()->amountTextField() : nullptr;
    texts << (amount ? amount->text() : QString());
    for (const KvMultiPartTextField* line : view->verwendungszweckTextFields())
      texts << (line ? line->text() : QString());
    return texts;
  });
  relayout();
}

KvHbciTransferGuiCtrl::~KvHbciTransferGuiCtrl() {
  if (window_) window_->removeEventFilter(this);
  if (registered_) {
    // Never closed: the registrations go with the controller.
    registered_ = false;
    if (openDatabaseMgr_) {
      openDatabaseMgr_->removeObjectToCloseOnDatabaseClose(this);
      if (auto* accounts = dynamic_cast<KvCAccountsManager*>(openDatabaseMgr_->accountsManager()))
        accounts->removeAccountsGuiController(this);
      if (KvCOnlineManager* online = onlineManager())
        online->removeOnlineSettingsGuiController(this);
    }
  }
  // A window that has already been deleted elsewhere must not be deleted again, so the owning
  // pointer lets go of it.
  if (!windowGuard_) (void)window_.release();
}

KvCOnlineManager* KvHbciTransferGuiCtrl::onlineManager() const {
  return openDatabaseMgr_ ? dynamic_cast<KvCOnlineManager*>(openDatabaseMgr_->onlineManager())
                          : nullptr;
}

QWidget* KvHbciTransferGuiCtrl::window() const { return windowGuard_; }

KvHbciProgressView* KvHbciTransferGuiCtrl::progressView() const { return progressView_; }

// The state is derived on each call, and the order of the tests decides: a closed controller is
// Closed whatever else holds, and waiting for a TAN is part of JobRunning because the progress
// view is up. An alert counts as Result only when no job is shown.
KvHbciTransferGuiCtrl::State KvHbciTransferGuiCtrl::state() const {
  if (closed_) return State::Closed;
  if (pinAsked_) return State::PinAsked;
  if (progressView_) return State::JobRunning;
  if (alert_ && alert_->isShown()) return State::Result;
  return State::Editing;
}

// ---- Showing and closing ----

void KvHbciTransferGuiCtrl::showGUI() {
  if (closed_ || !windowGuard_) return;
  // The hold doubles as the mark of the first showing. A later call just brings the window to the
  // front and keeps the typed texts and the focus as they are.
  const bool first = !showHold_;
  if (!showHold_) showHold_ = shared_from_this();
  // What the program filled in before the window first showed is nothing the user typed.
  if (first && unsent_) unsent_->markAtRest();
  windowGuard_->show();
  windowGuard_->raise();
  windowGuard_->activateWindow();
  relayout();
  // The keys go to the form's first empty field (the payee's in a new form), not to the
  // account list that comes first in the window.
  if (first && transferView_) transferView_->makeNextEmptyTextFieldFirstResponder();
}

// May be called repeatedly: hiding the window is repeated, everything after the closed_ test
// happens once. A job that is still running is not cancelled here; its own hold keeps the
// controller for the outcome.
void KvHbciTransferGuiCtrl::close() {
  if (windowGuard_) {
    window_->removeEventFilter(this);
    windowGuard_->hide();
  }
  if (closed_) return;
  // Set before the parts are taken down, so that a PIN answer or a start request arriving later is
  // turned away.
  closed_ = true;
  if (transferView_) {
    transferView_->hide();
    transferView_->deleteLater();
    transferView_ = nullptr;
  }
  if (registered_) {
    registered_ = false;
    if (openDatabaseMgr_) {
      openDatabaseMgr_->removeObjectToCloseOnDatabaseClose(this);
      if (auto* accounts = dynamic_cast<KvCAccountsManager*>(openDatabaseMgr_->accountsManager()))
        accounts->removeAccountsGuiController(this);
      if (KvCOnlineManager* online = onlineManager())
        online->removeOnlineSettingsGuiController(this);
    }
  }
  // This may be the last reference, and members are still in use further up the call stack, so it
  // is dropped after the current turn of the event loop.
  KvDeferredRelease::afterThisTurn(std::move(showHold_));
}

// A job that runs without waiting for a TAN does not keep the window open.
bool KvHbciTransferGuiCtrl::windowShouldClose() const {
  return !(progressView_ && progressView_->waitingForTanInput());
}

bool KvHbciTransferGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowGuard_ && event->type() == QEvent::Close) {
    // The question about unsent entries comes up in the Editing state alone; with a job running or
    // an alert open the form is not what the user is leaving. closeDiscarding is passed along as
    // the way to close after that question.
    if (!windowShouldClose() ||
        (state() == State::Editing && unsent_ &&
         !unsent_->allowsClose(windowGuard_, [this] { closeDiscarding(); }))) {
      // Ignoring the event keeps the window open, and returning true keeps the event from reaching
      // the window's own handler.
      event->ignore();
      return true;
    }
    close();
  }
  return QObject::eventFilter(watched, event);
}

void KvHbciTransferGuiCtrl::closeDiscarding() {
  // Keeps the controller alive until close has returned, whoever calls this.
  const auto keep = shared_from_this();
  close();
}

void KvHbciTransferGuiCtrl::fillInPayeeDataFromAccountRelationChangeJobToSepaIfPossible(
    KvCDAccountRelationship* relation, bool changeJobToSepa) {
  if (transferView_)
    transferView_->fillInPayeeDataFromAccRelObjChangeJobToSepaIfPossible(relation, changeJobToSepa);
}

void KvHbciTransferGuiCtrl::fillInPayeeDataFromEntry(KvCDEntry* entry) {
  if (transferView_) transferView_->fillInPayeeDataFromEntry(entry);
}

// ---- Layout ----

void KvHbciTransferGuiCtrl::relayout() {
  // While a job runs both views exist, the form hidden; the progress view then decides colour and
  // height.
  KvView* shown = progressView_ ? static_cast<KvView*>(progressView_.data())
                                : static_cast<KvView*>(transferView_.data());
  if (!shown || !scrollView_) return;
  // Below a shorter view the window shows the container: it follows the shown view's colour (and
  // so the theme, which may have changed since the window opened).
  if (containerView_) containerView_->setBackgroundColor(shown->backgroundColor());
  double height = 0;
  if (progressView_)
    height = double(progressView_->layoutComponents());
  else
    height = transferView_->layoutComponents();
  const QRectF frame = shown->frame();
  // The scrolled content gets the full height the view needs, even when the window cannot grow
  // that far.
  scrollView_->setScrollableContentSize(QSizeF(frame.width(), height));
  resizeWindowToContentFrameSize(QRectF(frame.x(), frame.y(), frame.width(), height));
}

// With room for 1000, a form needing 250.4 gets the minimum of 300, one needing 720 gets 720, and
// one needing 1200 gets 1000 and is scrolled.
void KvHbciTransferGuiCtrl::resizeWindowToContentFrameSize(const QRectF& frame) {
  if (!windowGuard_) return;
  const double highest = maxHeightOnScreen(windowGuard_);
  // Renewed before resizing, because a widget cannot grow beyond its maximum and the window may be
  // on another screen by now.
  windowGuard_->setMaximumHeight(int(highest));
  const int height = int(std::clamp(std::ceil(frame.height()), kMinHeight, highest));
  windowGuard_->resize(windowGuard_->width(), height);
  // Grown downwards from where it opened (a standing order is taller than a transfer): it moves
  // up as far as its bottom needs to stay on the screen.
  KvScreenKeeper::keepOnScreen(windowGuard_);
  const QRectF content(0, 0, windowGuard_->width(), height);
  containerView_->setFrame(content);
  scrollView_->setFrame(content);
  KvView* shown = progressView_ ? static_cast<KvView*>(progressView_.data())
                                : static_cast<KvView*>(transferView_.data());
  if (shown)
    shown->setFrame(QRectF(0, 0, content.width(), std::max(content.height(), frame.height())));
}

void KvHbciTransferGuiCtrl::setGuiTitle(const QString& title) {
  if (windowGuard_ && !title.isEmpty()) windowGuard_->setWindowTitle(title);
}

// ---- Sending ----

KvCDHBCIProvider* KvHbciTransferGuiCtrl::providerOf(KvCDAccount* account) const {
  // The result is null for a missing account, for one without an online relation and for a
  // provider of another kind.
  if (!account || !account->online_relation()) return nullptr;
  return dynamic_cast<KvCDHBCIProvider*>(account->online_relation()->online_provider());
}

// The checks run from cheap to costly: a possible repeat first, then the values, then the
// provider, and the PIN is asked last. The form stays in view meanwhile, so a refusal at any of
// these points leaves the order there for editing.
void KvHbciTransferGuiCtrl::startJobWithValuesAccountTanMethodTanMedium(
    const QString& jobCode, const std::shared_ptr<KvHBCIJobValues>& values, KvCDAccount* account,
    quint64 tanMethod, const std::optional<QString>& tanMedium) {
  if (closed_ || !values) return;
  // An order that may have gone out already is not sent again without the user's word.
  if (unsent_ && unsent_->possiblySentAt().isValid() && !resendConfirmed_) {
    askBeforeSendingAgain([=, this] {
      // True just for the nested call, so the user's consent covers this one order; the next start
      // asks again.
      resendConfirmed_ = true;
      startJobWithValuesAccountTanMethodTanMedium(jobCode, values, account, tanMethod, tanMedium);
      resendConfirmed_ = false;
    });
    return;
  }
  KvCDHBCIProvider* provider = providerOf(account);
  KvHBCIErrorPtr hbciError;
  // A refusal without a reason still ends in a general error.
  if (!values->validValues(&hbciError)) {
    showError(hbciError ? KvError::errorWithKvHBCIError(hbciError)
                        : KvError::errorWithTitleDescription(kvp::tr("_ERROR"), QString()));
    return;
  }
  if (!provider) return;
  // Parked before the PIN is asked, because performJobWithPIN finds its order here and may be
  // called before the request below returns.
  pending_ = PendingJob{jobCode, values, account, tanMethod, tanMedium};
  QWidget* pinWindow = windowGuard_ && windowGuard_->isVisible()
                           ? windowGuard_.data()
                           : (transferView_ ? transferView_->window() : nullptr);
  KvPasswordController::Answer answer;
  answer.target = this;
  answer.result = [this](const QString& pin, const QVariant&) { performJobWithPIN(pin); };
  answer.cancel = [this](const QVariant&) { cancelStartJob(); };
  // Set before the request: an answer given during the call clears it, and setting it afterwards
  // would leave the controller in PinAsked.
  pinAsked_ = true;
  KvErrorPtr error;
  // The controller may be gone when the PIN request returns, so this local weak pointer is checked
  // before members are touched again.
  const std::weak_ptr<KvHbciTransferGuiCtrl> alive = weak_from_this();
  KvPasswordController::startHbciPinForHBCIProvider(provider, onlineManager(), pinWindow, QImage(),
                                                    &error, answer);
  if (alive.expired()) return;
  if (error) {
    // No PIN answer is expected after an error, so flag and parked order are undone here and the
    // state returns to Editing.
    pinAsked_ = false;
    pending_.reset();
    showError(error);
  }
}

// The form was never hidden for the PIN question, so nothing has to be shown again.
void KvHbciTransferGuiCtrl::cancelStartJob() {
  pinAsked_ = false;
  pending_.reset();
}

void KvHbciTransferGuiCtrl::performJobWithPIN(const std::optional<QString>& pinIn) {
  pinAsked_ = false;
  if (!pending_ || closed_) return;
  // Taken out before anything starts: a second answer to the same question finds nothing pending
  // and cannot start the order twice.
  PendingJob job = std::move(*pending_);
  pending_.reset();
  // Held masked from here to the job's message; the prompt wipes its text.
  std::optional<kvp::SecureBuffer> pin = kvp::SecureBuffer::fromText(pinIn);
  KvCDHBCIProvider* provider = providerOf(job.account);
  if (!provider) return;
  const qint64 medium = provider->hbci_medium();
  // With 1 the job starts without a PIN, and one passed in is dropped. With 0 a PIN that is not
  // empty is required. Other values start nothing.
  if (medium == 1) {
    pin.reset();
  } else if (medium != 0) {
    return;
  } else if (!pin || pin->isEmpty()) {
    // Sending nothing without a word would leave the user waiting for a bank answer.
    showError(KvError::errorWithTitleDescription(kvp::tr("_HBCI_EMPTY_PIN"),
                                                 kvp::tr("_HBCI_EMPTY_PIN_DESC")));
    return;
  }
  // These fields are filled before the job starts, so that a callback arriving during the start
  // call already finds them.
  runningJobType_ = job.jobCode;
  jobAccount_ = job.account;
  tanUsed_ = false;
  // A provisional time: if the bank asks for a TAN, tanEntered replaces it with the moment the TAN
  // was entered.
  orderSentAt_ = KvHelper::actual_Kv_date();
  // Emptied first, so that a field whose source is missing below does not keep the previous
  // order's value.
  order_ = KvCOrdersInDoubt::Order();
  // The record written before the order goes out; the user's OK on its outcome drops it.
  order_.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (windowGuard_) order_.what = windowGuard_->windowTitle();
  if (job.account) order_.from = job.account->title();
  if (transferView_) {
    const auto text = [](const KvTextField* field) { return field ? field->text() : QString(); };
    // The IBAN field has priority; the account number field stands in when it is empty.
    const QString account = text(transferView_->ibanTextField()).isEmpty()
                                ? text(transferView_->empfKontoTextField())
                                : text(transferView_->ibanTextField());
    order_.to =
        QStringList{text(transferView_->empfaengerTextField()), account}.join(QStringLiteral(", "));
    if (const KvAmountEditorView* amount = transferView_->amountEditor())
      order_.amount = text(amount->amountTextField()) + QLatin1Char(' ') +
                      (job.account ? job.account->currency() : QString());
  }
  // Up before the job starts, so that early progress or a TAN request has a view to go to.
  showProgressView();
  countStat(QStringLiteral("hbci_transfer_job_%1").arg(job.jobCode));
  runningJob_.reset();
  KvErrorPtr error;
  KvCOnlineManager* online = onlineManager();
  std::optional<quint64> id;
  if (online)
    id = online->startJobForProviderAccountIDTargetJobValuesPINTAN_methodTAN_mediumError(
        provider, job.account->account_id(), shared_from_this(), job.values, pin, job.tanMethod,
        job.tanMedium, &error);
  // This copy of the PIN is dropped as soon as the start call is over, whatever its result.
  pin.reset();
  runningJob_ = id;
  // Each started job adds one hold, so the controller can outlive its window until the outcome
  // arrives; jobHoldEnded takes one back.
  if (id) jobHolds_ << shared_from_this();
  if (error || !id) {
    // The job counts as not started. The form comes back with its entries before the error is
    // shown, so the user can correct them and send again.
    runningJob_.reset();
    runningJobType_.clear();
    hideProgressView();
    showError(
        error ? error
              : KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_HBCI_JOB_FAILED")));
  }
}

// ---- Progress view ----

void KvHbciTransferGuiCtrl::showProgressView() {
  if (!scrollView_) return;
  // A progress view that already exists is used again, along with its bar and a prompt it may
  // show.
  if (!progressView_) {
    const QSizeF size = transferView_ ? transferView_->frame().size() : QSizeF(kWidth, kMinHeight);
    progressView_ = new KvHbciProgressView(QRectF(0, 0, size.width(), size.height()));
    // The theme's background, as the form's middle has: plain white left the dark theme's
    // light texts unreadable.
    progressView_->setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor());
    // TAN answers and the question whether a TAN is acceptable reach the controller by this route.
    progressView_->setParentTanPromptResultTarget(this);
  }
  // Hidden, not deleted: its entries are needed again after an error, a cancel or for a similar
  // order.
  if (transferView_) transferView_->hide();
  scrollView_->addSubviewScrollable(progressView_);
  progressView_->show();
  relayout();
}

void KvHbciTransferGuiCtrl::hideProgressView() {
  if (progressView_) {
    KvHbciProgressView* view = progressView_;
    // Cleared before anything else, so that state and relayout already see the form as the shown
    // view.
    progressView_ = nullptr;
    view->hide();
    // The view lives on until the event loop deletes it; without its target it can no longer
    // deliver an answer here. Deleting it at once would be wrong when the call comes from its own
    // prompt's cancel button.
    view->setParentTanPromptResultTarget(nullptr);
    view->setParent(nullptr);
    view->deleteLater();
  }
  // After close there is no form to restore, and relayout then finds nothing to show and returns.
  if (transferView_ && !closed_) {
    scrollView_->addSubviewScrollable(transferView_);
    transferView_->show();
  }
  relayout();
}

void KvHbciTransferGuiCtrl::jobProgressUpdateJobID(float progress, quint64 jobID) {
  if (progressView_) progressView_->jobProgressUpdateJobID(progress, jobID);
}

// ---- TAN ----

bool KvHbciTransferGuiCtrl::
    presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
        const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
        std::function<void(const QString&)> action, std::function<void()> cancelAction,
        quint64 jobID) {
  // The job's two actions are kept here and the progress view gets empty ones: its prompt answers
  // through the result protocol, which ends in tanEntered or cancelTanPrompt.
  tanAction_ = std::move(action);
  tanCancelAction_ = std::move(cancelAction);
  if (!progressView_) showProgressView();
  progressView_
      ->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
          challenge, hhdUcChallengeData, {}, {}, jobID);
  // The prompt makes the progress view taller, so content and window are measured again.
  relayout();
  return true;
}

std::optional<quint64> KvHbciTransferGuiCtrl::expectedMaxTanLength() {
  KvCOnlineManager* online = onlineManager();
  // None without an online manager or a job account; acceptTan then checks the minimum length
  // alone.
  return online && jobAccount_ ? online->maxTanLengthForAccount(jobAccount_) : std::nullopt;
}

bool KvHbciTransferGuiCtrl::acceptTan(const QString& tan) {
  return KvHbciTanLengthRule::acceptsTan(tan, expectedMaxTanLength());
}

void KvHbciTransferGuiCtrl::tanEntered(const QString& tan) {
  tanUsed_ = true;
  // The TAN carries the order out.
  orderSentAt_ = KvHelper::actual_Kv_date();
  // Moved out and cleared before it runs: the action may lead straight to another challenge, whose
  // new actions would be lost if the members were cleared afterwards.
  auto action = std::move(tanAction_);
  tanAction_ = nullptr;
  tanCancelAction_ = nullptr;
  if (action) action(tan);
  // The progress view has dropped its prompt by now, so the window can shrink again.
  relayout();
}

void KvHbciTransferGuiCtrl::cancelTanPrompt() { cancelTanPromptTellingUser(true); }

// A user's cancel passes true and gets a warning afterwards. Quitting passes false, because a new
// alert would only stand in the way.
void KvHbciTransferGuiCtrl::cancelTanPromptTellingUser(bool tellUser) {
  // Ending the job may release its hold during this call, so the controller keeps itself alive to
  // the end.
  const auto keep = shared_from_this();
  countStat(QStringLiteral("hbci_transfer_job_tan_cancel"));
  tanAction_ = nullptr;
  // Taken out first for the same reason as in tanEntered: what the call sets off must not find the
  // old action.
  auto cancelAction = std::move(tanCancelAction_);
  tanCancelAction_ = nullptr;
  // The bank holds the order already: the dialog's own cancel ends the dialog with the bank
  // before the job ends; cancelling the job would drop the dialog unended.
  KvCOnlineManager* online = onlineManager();
  if (cancelAction)
    cancelAction();
  else if (runningJob_ && online)
    online->cancelJobWithID(*runningJob_);
  hideProgressView();
  if (!tellUser) return;
  showError(KvError::warningWithTitleDescription(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED"),
                                                 kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED_DESC")));
}

// ---- Outcomes ----

void KvHbciTransferGuiCtrl::jobHoldEnded() {
  // One hold goes per finished job. An empty list is normal when performCancelClose has released
  // the holds already. The release waits for the end of the turn because it may be the last
  // reference.
  if (jobHolds_.isEmpty()) return;
  KvDeferredRelease::afterThisTurn(jobHolds_.takeFirst());
}

void KvHbciTransferGuiCtrl::jobFinishedSuccessfullyWithResultJobID(
    const std::shared_ptr<KvHBCIResultObject>& result, quint64 /*jobID*/) {
  // Copied because the member is cleared before the alert is shown, while the button choice below
  // still depends on the code.
  const QString jobCode = runningJobType_;
  runningJob_.reset();
  hideProgressView();
  // Sent: the form holds nothing the bank has not got.
  if (unsent_) unsent_->markAtRest();
  // This is the time at which success was reported, not orderSentAt_.
  const QString when = KvCDateFormatter::standardDateFormatterWithShortTime()->stringFromDate(
      KvHelper::actual_Kv_date());
  QString description = kvp::tr("_HBCI_JOB_SENT_AT_DATE").replace(QStringLiteral("%@"), when);
  // The TAN itself stays out: the texts of information alerts go to the error log.
  if (tanUsed_) description += QStringLiteral("\n") + kvp::tr("_HBCI_USED_TAN");
  // Carried out is carried out: what failed after the bank's verdict stands beside it.
  if (const QString note = KvOrderInDoubtAlert::laterFaultNote(result); !note.isEmpty())
    description += QStringLiteral("\n\n") + note;
  tanUsed_ = false;
  KvErrorPtr info =
      KvError::informationWithTitleDescription(kvp::tr("_HBCI_JOB_SUCCESSFUL"), description);
  // The job's hold is not released here but in successAlertClosed, so the controller exists as
  // long as the alert's buttons can call it.
  info->addButtonWithNameTargetActionParameterObject(
          kvp::tr("_CLOSE"), this, [this](QObject*, const QVariant&) { successAlertClosed(true); },
          QVariant(true))
      ->setKeyEquivalent(QStringLiteral("\r"));
  countStat(QStringLiteral("hbci_transfer_job_success_%1").arg(jobCode));
  KvCOnlineManager* online = onlineManager();
  // The list of held orders has changed at the bank and is fetched again. This never asks for a
  // PIN: with medium 1 none is passed, otherwise a saved one is used, and without a saved one the
  // fetch is skipped.
  if (KvHbciTransferJob::touchesHeldOrders(jobCode) && online) {
    if (KvCDHBCIProvider* provider = providerOf(jobAccount_)) {
      if (provider->hbci_medium() == 1) {
        online->startAccountOrdersSyncForPinError(jobAccount_, QString(), nullptr);
      } else {
        QString pin = KvPasswordController::getPinIfSavedForHBCIProvider(provider);
        if (!pin.isEmpty()) online->startAccountOrdersSyncForPinError(jobAccount_, pin, nullptr);
        kvp::SecureBuffer::wipe(pin);
      }
    }
  }
  // This button leaves the window open with the form still filled in, as the start for another
  // order. It is not offered for a change job.
  if (transferView_ && !KvHbciTransferJob::isChangeJob(jobCode))
    info->addButtonWithNameTargetActionParameterObject(
        kvp::tr("_HBCI_SIMILAR_ORDER"), this,
        [this](QObject*, const QVariant&) { successAlertClosed(false); }, QVariant(false));
  runningJobType_.clear();
  showError(info);
}

// With true both the job's hold and the window's are given up, which can end the controller. With
// false the window's hold stays and the form can be used again.
void KvHbciTransferGuiCtrl::successAlertClosed(bool closeWindow) {
  const auto keep = shared_from_this();
  jobHoldEnded();
  if (closeWindow) close();
}

void KvHbciTransferGuiCtrl::jobEndedWithErrorResultJobID(
    const KvErrorPtr& error, const std::shared_ptr<KvHBCIResultObject>& result, quint64 /*jobID*/) {
  countStat(QStringLiteral("hbci_transfer_job_error_%1").arg(runningJobType_));
  // The form keeps the order: every question about it now says that it may have gone out.
  const bool inDoubt = error && error->domain() == KvHBCIOrderOutcome::unknownDomain();
  if (inDoubt && unsent_) unsent_->markPossiblySent(orderSentAt_);
  // If a TAN was entered, this is the time of the TAN, otherwise the time the job was started.
  order_.sentAt = orderSentAt_;
  runningJob_.reset();
  runningJobType_.clear();
  hideProgressView();
  // Without an error there is no alert whose button could release the hold later, so it is
  // released now.
  if (!error) {
    jobHoldEnded();
    return;
  }
  // The user read that the order's outcome is unknown: its record is no longer needed.
  error->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_OK"), this,
      [this, id = inDoubt ? order_.id : QString()](QObject*, const QVariant&) {
        inDoubtAlert_.reset();
        if (openDatabaseMgr_) KvCOrdersInDoubt::settle(*openDatabaseMgr_, id);
        jobHoldEnded();
      },
      QVariant());
  KvHbciJobProgressSheet::addBankMessagesNotShown(error, result);
  if (KvCDHBCIProvider* provider = providerOf(jobAccount_))
    if (KvErrorPtr info = KvCOnlineManager::onlineProviderInfoAsErrorFor(provider))
      error->addSubErrorOnFirstPlace(info);
  showError(error);
  // Kept apart from alert_, which the next showError replaces, so that closing and quitting still
  // recognise this alert.
  if (inDoubt) inDoubtAlert_ = alert_;
}

void KvHbciTransferGuiCtrl::jobCanceledWithJobID(quint64 /*jobID*/) {
  countStat(QStringLiteral("hbci_transfer_job_cancel"));
  runningJob_.reset();
  runningJobType_.clear();
  // No alert follows a cancel, so the hold ends at once. Its release is deferred, which keeps the
  // members usable for the next line.
  jobHoldEnded();
  hideProgressView();
}

KvCOrdersInDoubt::Order KvHbciTransferGuiCtrl::orderInDoubtForJobID(quint64 /*jobID*/) {
  // One order record is kept, the one performJobWithPIN filled in, so the job's number is not
  // needed to find it.
  return order_;
}

void KvHbciTransferGuiCtrl::askBeforeSendingAgain(std::function<void()> sendAgain) {
  // The caller must have made sure that unsent_ exists and holds a valid time.
  showError(KvOrderInDoubtAlert::sendAgainQuestion(unsent_->possiblySentAt(), this,
                                                   std::move(sendAgain)));
}

// ---- Alerts ----

QWidget* KvHbciTransferGuiCtrl::alertWindow() const {
  if (windowGuard_ && windowGuard_->isVisible()) return windowGuard_;
  return transferView_ ? transferView_->window() : nullptr;
}

void KvHbciTransferGuiCtrl::showError(const KvErrorPtr& error) {
  if (!error) return;
  // The manager is created with the first alert and used for the later ones.
  if (!dialogManager_) dialogManager_ = std::make_unique<KvCUserDialogManager>();
  // Errors, warnings, questions and success messages alike end up here. The newest replaces the
  // one before, and it is the one that state and performCancelClose look at.
  alert_ = std::make_shared<KvAlert>(error);
  if (QWidget* holder = alertWindow()) alert_->setSheetHolderWindow(holder);
  alert_->runWithDialogManager(dialogManager_.get());
}

// ---- Accounts ----

void KvHbciTransferGuiCtrl::updateAccountKeyPath(KvCDAccount* account, const QString&) {
  // The changed property does not matter: any change to the selected account refreshes the menu,
  // changes to others are ignored.
  if (transferView_ && account && account == transferView_->selectedHbciAccount())
    transferView_->updateAccountsMenu();
}

// If the selected account still exists, its menu is refreshed; if it is gone, the first remaining
// one takes its place. With none left a visible window closes, while a hidden one merely loses its
// selection. A form without a selection is left alone.
void KvHbciTransferGuiCtrl::updateHBCIAccounts() {
  if (!transferView_ || !transferView_->selectedHbciAccount() || !openDatabaseMgr_) return;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(openDatabaseMgr_->accountsManager());
  // A missing manager or a missing list counts as no accounts.
  const QList<KvCDAccount*> all = accounts
                                      ? accounts->allHBCIAccounts().value_or(QList<KvCDAccount*>())
                                      : QList<KvCDAccount*>();
  if (all.contains(transferView_->selectedHbciAccount())) {
    transferView_->updateAccountsMenu();
  } else if (!all.isEmpty()) {
    transferView_->setSelectedHbciAccount(all.first());
  } else if (windowGuard_ && windowGuard_->isVisible()) {
    close();
  } else {
    transferView_->setSelectedHbciAccount(nullptr);
  }
}

// ---- Closing the database ----

bool KvHbciTransferGuiCtrl::canBeCancelClosed(KvErrorPtr* error) {
  // After a cancelled TAN runningJob_ stays set until the job reports its end, so the database
  // stays open while the dialog with the bank is being ended.
  if (!KvHbciProgressView::allowsDatabaseClose(progressView_, runningJob_.has_value(), error))
    return false;
  // The user has not read that the bank may have carried out the order.
  if (inDoubtAlert_ && inDoubtAlert_->isShown()) {
    KvError::chainError(
        error, KvError::errorWithTitleDescription(kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE"),
                                                  kvp::tr("_QUIT_AWAITS_ORDER_IN_DOUBT")));
    return false;
  }
  return true;
}

void KvHbciTransferGuiCtrl::cancelPromptForQuit() {
  // Cancelling the TAN does not end the job at once: canBeCancelClosed goes on refusing until its
  // outcome has come in.
  if (progressView_ && progressView_->waitingForTanInput()) cancelTanPromptTellingUser(false);
  // When the user asked to quit, someone is there to read the alert: it stays, and
  // canBeCancelClosed refuses until it has been answered.
  if (KvCQuitRequest::isAskedByUser() || !inDoubtAlert_ || !inDoubtAlert_->isShown()) return;
  // Nobody may be there to read it: the order's record, written before it went out, stays for
  // the next opening to tell.
  const std::shared_ptr<KvAlert> alert = std::exchange(inDoubtAlert_, nullptr);
  // The member is already empty, so canBeCancelClosed no longer refuses because of it; the local
  // pointer keeps the alert alive while it closes.
  alert->closeDialogWithoutResult();
}

bool KvHbciTransferGuiCtrl::performCancelClose(void* /*sender*/) {
  // The window goes with its database (a quit, a close): an alert shown on it goes too, instead
  // of staying on screen, modal, for a window that is gone; so do the holds of an ended job.
  if (alert_ && alert_->isShown()) alert_->closeDialogWithoutResult();
  close();
  // A job still running will report later and needs its hold until then. Otherwise all holds go,
  // since the closed alert's button can no longer release them.
  if (!runningJob_)
    while (!jobHolds_.isEmpty()) jobHoldEnded();
  return true;
}

// The manager takes its registrations with it. Clearing flag and pointer keeps close and the
// destructor from calling into it; a different manager changes nothing.
void KvHbciTransferGuiCtrl::openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) {
  if (manager == openDatabaseMgr_) {
    registered_ = false;
    openDatabaseMgr_ = nullptr;
  }
}
