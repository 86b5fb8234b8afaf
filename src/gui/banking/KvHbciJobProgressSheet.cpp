#include "KvHbciJobProgressSheet.h"

#include <QtGui/QKeyEvent>

#include "KvAlert.h"
#include "KvButton.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KvDeferredRelease.h"
#include "KvError.h"
#include "KvHBCIResultBankMessage.h"
#include "KvHBCIResultObject.h"
#include "KvHbciProgressView.h"
#include "KvHbciTanLengthRule.h"
#include "KvHelper.h"
#include "KvOrderInDoubtAlert.h"
#include "KvLabel.h"
#include "KvView.h"
#include "KvWorkWindow.h"
#include "Localization.h"
#include "NotificationCenter.h"

#include <QtCore/QEvent>
#include <QtCore/QUuid>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <cmath>
#include <utility>

namespace {
constexpr double kSheetWidth = 480;
constexpr double kSheetHeight = 100;
}  // namespace

QString KvHbciJobProgressSheet::willCloseNotification() {
  return QStringLiteral("KvHbciJobProgressSheetWillCloseNotification");
}

KvHbciJobProgressSheet::KvHbciJobProgressSheet(KvCOnlineManager* onlineManager,
                                               KvCDAccount* accountForJob)
    : onlineManager_(onlineManager), account_(accountForJob) {
  window_ = std::make_unique<QWidget>(nullptr,
                                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  windowGuard_ = window_.get();
  window_->resize(int(kSheetWidth), int(kSheetHeight));
  window_->installEventFilter(this);
  contentView_ = new KvView(QRectF(0, 0, kSheetWidth, kSheetHeight), window_.get());
  contentView_->setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor());
  contentView_->show();
  progressView_ = new KvHbciProgressView(QRectF(0, 0, kSheetWidth, kSheetHeight), contentView_);
  progressView_->setParentTanPromptResultTarget(this);
  progressView_->layoutComponents();
  progressView_->show();
  infoLabel_ = new KvLabel(QRectF(), contentView_);
  const double lineHeight =
      std::ceil(infoLabel_->currentNeededSizeForWidth(kSheetWidth - 20).height());
  infoLabel_->setFrame(QRectF(10, 10, kSheetWidth - 20, std::max(lineHeight, 17.0)));
  infoLabel_->show();
  infoLabel_->raise();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) {
        if (contentView_)
          contentView_->setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor());
      },
      this);
  viewShouldRelayout(progressView_);
  // Its database waits for the job, as for every window that runs one.
  database_ = onlineManager_ ? onlineManager_->openDatabaseManager() : nullptr;
  if (database_) database_->addObjectToCloseOnDatabaseClose(this);
}

KvHbciJobProgressSheet::~KvHbciJobProgressSheet() {
  unregisterFromDatabase();
  if (window_) window_->removeEventFilter(this);
  // A parent window that went first took the sheet's window with it.
  if (!windowGuard_) (void)window_.release();
}

void KvHbciJobProgressSheet::showInWindowWithInformation(QWidget* parent,
                                                         const QVariantMap& /*information*/) {
  if (closed_ || !windowGuard_) return;
  if (!self_) self_ = weak_from_this().lock();
  QWidget* window = window_.get();
  const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  parentWindow_ = KvWorkWindow::of(parent);
  if (parentWindow_) {
    window->setParent(parentWindow_, flags);
    window->setWindowModality(Qt::WindowModal);
    const QRect area = parentWindow_->frameGeometry();
    window->move(area.center().x() - window->width() / 2, area.top() + 30);
  } else {
    window->setWindowModality(Qt::ApplicationModal);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      window->move(screen->availableGeometry().center() -
                   QPoint(window->width() / 2, window->height() / 2));
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void KvHbciJobProgressSheet::setOrder(const KvCOrdersInDoubt::Order& order,
                                      const QString& identity) {
  order_ = order;
  order_.sentAt = KvHelper::actual_Kv_date();
  if (order_.id.isEmpty()) order_.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  orderIdentity_ = identity;
}

KvCOrdersInDoubt::Order KvHbciJobProgressSheet::orderInDoubtForJobID(quint64 /*jobID*/) {
  return order_;
}

bool KvHbciJobProgressSheet::isShown() const { return windowGuard_ && windowGuard_->isVisible(); }

void KvHbciJobProgressSheet::close() {
  if (closed_) return;
  closed_ = true;
  // The creator hears it first, while the sheet is still whole.
  kvp::NotificationCenter::defaultCenter().post(willCloseNotification(), this);
  if (windowGuard_) {
    closingByUs_ = true;
    windowGuard_->hide();
    if (windowGuard_->parentWidget()) windowGuard_->setParent(nullptr, windowGuard_->windowFlags());
    closingByUs_ = false;
  }
  // A job still running (its dialog with the bank being ended after a cancelled TAN) keeps the
  // sheet to hear its end, while its database waits for it.
  if (!runningJob_ || !database_) KvDeferredRelease::afterThisTurn(std::move(self_));
}

void KvHbciJobProgressSheet::jobEnded() {
  runningJob_.reset();
  if (closed_) KvDeferredRelease::afterThisTurn(std::move(self_));
}

bool KvHbciJobProgressSheet::eventFilter(QObject* watched, QEvent* event) {
  // No close box before an outcome: the window manager's close is refused until "OK" shows.
  if (watched == windowGuard_ && event->type() == QEvent::Close && !closingByUs_) {
    if (closeButton_ && closeButton_->isVisible()) {
      close();
    } else {
      event->ignore();
      return true;
    }
  }
  if (watched == windowGuard_ && event->type() == QEvent::KeyPress && closeButton_ &&
      closeButton_->isVisible()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && !(key->modifiers() & ~Qt::KeypadModifier) &&
        !key->isAutoRepeat()) {
      closeButton_->click();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void KvHbciJobProgressSheet::showAlertForError(const KvErrorPtr& error) {
  auto alert = std::make_shared<KvAlert>(error);
  if (parentWindow_) alert->setSheetHolderWindow(parentWindow_);
  alert->show();
}

// ---- Job target ----

void KvHbciJobProgressSheet::jobProgressUpdateJobID(float progress, quint64 jobID) {
  if (progressView_) progressView_->jobProgressUpdateJobID(progress, jobID);
}

bool KvHbciJobProgressSheet::
    presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
        const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
        std::function<void(const QString&)> action, std::function<void()> cancelAction,
        quint64 jobID) {
  if (closed_ || !progressView_) return false;
  tanAction_ = std::move(action);
  tanCancelAction_ = std::move(cancelAction);
  progressView_
      ->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
          challenge, hhdUcChallengeData, {}, {}, jobID);
  viewShouldRelayout(progressView_);
  return true;
}

void KvHbciJobProgressSheet::jobFinishedSuccessfullyWithResultJobID(
    const std::shared_ptr<KvHBCIResultObject>& result, quint64 /*jobID*/) {
  jobEnded();
  if (!orderIdentity_.isEmpty()) KvOrderInDoubtAlert::forget(orderIdentity_);
  if (const auto action = std::exchange(successAction_, nullptr)) action();
  if (closed_) return;
  // Carried out is carried out: what failed after the bank's verdict stands beside it.
  const QString note = KvOrderInDoubtAlert::laterFaultNote(result);
  infoLabel_->setText(note.isEmpty() ? kvp::tr("_HBCI_JOB_SUCCESSFUL")
                                     : kvp::tr("_HBCI_JOB_SUCCESSFUL") + QLatin1Char(' ') + note);
  infoLabel_->raise();
  addCloseButton();
}

void KvHbciJobProgressSheet::jobEndedWithErrorResultJobID(
    const KvErrorPtr& error, const std::shared_ptr<KvHBCIResultObject>& result, quint64 /*jobID*/) {
  jobEnded();
  const bool inDoubt = KvOrderInDoubtAlert::isOutcomeUnknown(error);
  // An order whose outcome is unknown is told even when the sheet went first (a quit's cancel),
  // and once.
  if ((closed_ && !inDoubt) || std::exchange(errorTold_, true)) return;
  KvErrorPtr shown = error;
  if (!shown)
    shown = KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_HBCI_JOB_FAILED"));
  addBankMessagesNotShown(shown, result);
  // Those who react to the close (the held orders' pane reloads, asking for the PIN) wait for the
  // alert about the unknown outcome: it comes first.
  if (inDoubt) afterOutcomeAlert_ = std::make_shared<std::function<void()>>();
  close();
  if (inDoubt)
    KvOrderInDoubtAlert::show(
        shown, onlineManager_ ? onlineManager_->openDatabaseManager() : nullptr, order_,
        orderIdentity_, parentWindow_, [after = afterOutcomeAlert_] {
          if (const std::function<void()> then = std::exchange(*after, nullptr)) then();
        });
  else
    showAlertForError(shown);
}

bool KvHbciJobProgressSheet::whenOutcomeAlertAnswered(std::function<void()> then) {
  if (!afterOutcomeAlert_) return false;
  *afterOutcomeAlert_ = std::move(then);
  return true;
}

void KvHbciJobProgressSheet::addBankMessagesNotShown(
    const KvErrorPtr& error, const std::shared_ptr<KvHBCIResultObject>& result) {
  if (!error || !result) return;
  // The bank's messages stand beneath the error, each once: taken out of the error's own texts
  // (a refused PIN or a bank error lists them there), with their heading.
  const QString heading = kvp::Localization::localizedString(QStringLiteral("_HBCI_MESSAGES"),
                                                             QStringLiteral("KvHBCI"));
  QList<KvErrorPtr> beneath;
  QStringList texts{error->title(), error->error_description(), error->solution()};
  for (const auto& message : result->messages_errors()) {
    if (!message) continue;
    const QString line = message->description();
    for (QString& text : texts) text.remove(QLatin1Char('\n') + line);
    beneath << KvError::errorWithTitleDescription(line, QString());
  }
  for (QString& text : texts) {
    text = text.trimmed();
    if (!heading.isEmpty() && text.endsWith(heading)) text = text.chopped(heading.size()).trimmed();
  }
  if (texts[0].isEmpty()) std::swap(texts[0], texts[1]);
  error->setTitle(texts[0]);
  error->setError_description(texts[1] == texts[0] ? QString() : texts[1]);
  error->setSolution(texts[2] == texts[0] || texts[2] == texts[1] ? QString() : texts[2]);
  for (const KvErrorPtr& sub : beneath) error->addSubError(sub);
}

void KvHbciJobProgressSheet::jobCanceledWithJobID(quint64 /*jobID*/) {
  jobEnded();
  close();
}

void KvHbciJobProgressSheet::communicationFinished() {
  // A late report after the sheet closed changes nothing.
  if (closed_) return;
  removeProgressView();
  // What is left is the result line and "OK": the sheet shrinks to them.
  const QRectF info = infoLabel_->frame();
  resizeWindowToContentFrameSize(
      QRectF(0, 0, contentView_->frame().width(),
             std::max(59.0, info.bottom() + info.y() + info.height() + info.y())));
  addCloseButton();
}

void KvHbciJobProgressSheet::removeProgressView() {
  if (!progressView_) return;
  KvHbciProgressView* view = progressView_;
  progressView_ = nullptr;
  view->hide();
  view->setParent(nullptr);
  view->deleteLater();
}

// ---- TAN prompt answers ----

std::optional<quint64> KvHbciJobProgressSheet::expectedMaxTanLength() {
  return onlineManager_ ? onlineManager_->maxTanLengthForAccount(account_) : std::nullopt;
}

bool KvHbciJobProgressSheet::acceptTan(const QString& tan) {
  return KvHbciTanLengthRule::acceptsTan(tan, expectedMaxTanLength());
}

void KvHbciJobProgressSheet::tanEntered(const QString& tan) {
  // The TAN carries the order out.
  order_.sentAt = KvHelper::actual_Kv_date();
  auto action = std::move(tanAction_);
  tanAction_ = nullptr;
  tanCancelAction_ = nullptr;
  if (action) action(tan);
  if (progressView_) viewShouldRelayout(progressView_);
}

void KvHbciJobProgressSheet::cancelTanPrompt() { cancelTanPromptTellingUser(true); }

void KvHbciJobProgressSheet::cancelTanPromptTellingUser(bool tellUser) {
  const std::shared_ptr<KvHbciJobProgressSheet> keep = self_;
  auto cancelAction = std::move(tanCancelAction_);
  tanAction_ = nullptr;
  tanCancelAction_ = nullptr;
  // The bank holds the order already: the dialog's own cancel ends the dialog with the bank
  // before the job ends; cancelling the job would drop the dialog unended. The job stays running
  // until it reports its end: the database waits for it.
  if (cancelAction) {
    cancelAction();
  } else if (runningJob_ && onlineManager_) {
    const quint64 jobID = *runningJob_;
    runningJob_.reset();
    onlineManager_->cancelJobWithID(jobID);
  }
  removeProgressView();
  close();
  if (!tellUser) return;
  showAlertForError(KvError::warningWithTitleDescription(
      kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED"), kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED_DESC")));
}

// ---- Closing the database ----

bool KvHbciJobProgressSheet::canBeCancelClosed(KvErrorPtr* error) {
  return KvHbciProgressView::allowsDatabaseClose(progressView_, runningJob_.has_value(), error);
}

bool KvHbciJobProgressSheet::performCancelClose(void* /*sender*/) {
  const std::shared_ptr<KvHbciJobProgressSheet> keep = self_;
  unregisterFromDatabase();
  close();
  return true;
}

void KvHbciJobProgressSheet::cancelPromptForQuit() {
  if (progressView_ && progressView_->waitingForTanInput()) cancelTanPromptTellingUser(false);
}

void KvHbciJobProgressSheet::openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) {
  if (manager != database_) return;
  database_ = nullptr;
  // Nobody is left to wait for the job's end: a closed sheet goes.
  if (closed_) KvDeferredRelease::afterThisTurn(std::move(self_));
}

void KvHbciJobProgressSheet::unregisterFromDatabase() {
  if (KvCOpenDatabaseManager* database = std::exchange(database_, nullptr))
    database->removeObjectToCloseOnDatabaseClose(this);
}

// ---- Layout ----

void KvHbciJobProgressSheet::viewShouldRelayout(QWidget* view) {
  if (!progressView_ || view != progressView_) return;
  const double height = double(progressView_->layoutComponents());
  const QRectF frame(progressView_->frame().topLeft(),
                     QSizeF(progressView_->frame().width(), height));
  progressView_->setFrame(frame);
  resizeWindowToContentFrameSize(frame);
}

void KvHbciJobProgressSheet::resizeWindowToContentFrameSize(const QRectF& frame) {
  if (!windowGuard_) return;
  const int width = int(std::ceil(frame.width()));
  const int height = int(std::ceil(frame.height()));
  windowGuard_->resize(width, height);
  contentView_->setFrame(QRectF(0, 0, width, height));
  if (closeButton_) {
    const QRectF info = infoLabel_->frame();
    closeButton_->setFrame(
        QRectF(width - 100 - info.x(), height - info.height() - info.y(), 100, info.height()));
  }
}

void KvHbciJobProgressSheet::addCloseButton() {
  if (!closeButton_) {
    closeButton_ = new KvButton(QRectF(), contentView_);
    closeButton_->setText(kvp::tr("_OK"));
    // The outcome's only button: Return and Escape both take it.
    closeButton_->setKeyEquivalent(QStringLiteral("\r"));
    closeButton_->setActionForTarget(QStringLiteral("close"), this,
                                     [this](const QVariant&) { close(); });
  }
  const QRectF info = infoLabel_->frame();
  const QSizeF size = contentView_->frame().size();
  closeButton_->setFrame(QRectF(size.width() - 100 - info.x(),
                                size.height() - info.height() - info.y(), 100, info.height()));
  closeButton_->show();
  closeButton_->raise();
}
