/*
 * Turns job callbacks into a small stacked view and passes the user's answer back up. A challenge
 * creates a prompt with this view as its result target, so the answer returns through tanEntered
 * or cancelTanPrompt, which clear the waiting flag and drop the prompt before calling the parent.
 * Presenting a prompt does not lay this view out again: the owner calls layoutComponents
 * afterwards and takes the new height from it.
 */
#include "KvHbciProgressView.h"

#include "KvAlert.h"
#include "KvHbciTANChallengeView.h"
#include "KvLabel.h"
#include "Localization.h"

#include <QtWidgets/QProgressBar>

#include <cmath>

namespace {
constexpr int kBarSteps = 1000;
}

KvHbciProgressView::KvHbciProgressView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const double width = frame.width();
  infoLabel_ = new KvLabel(QRectF(10, 10, width - 20, 22), this);
  infoLabel_->setText(kvp::tr("_HBCI_JOB_IS_BEING_PROCESSED"));
  infoLabel_->show();
  progressBar_ = new QProgressBar(this);
  progressBar_->setRange(0, kBarSteps);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
  progressBar_->setGeometry(QRectF(10, 42, width - 20, 22).toRect());
  progressBar_->show();
}

KvHbciProgressView::~KvHbciProgressView() = default;

// With padding 10 and element height 22 the label starts at 5, the bar at 27 and the next free
// line is 49. Without a prompt the result is 59; with a prompt 200 high it is 249.
quint64 KvHbciProgressView::layoutComponents() {
  const double width = frame().width();
  const double pad = double(padding_);
  const double element = double(elementHeight_);
  double y = std::ceil(pad / 2);
  infoLabel_->setFrame(QRectF(pad, y, width - 2 * pad, element));
  y += element;
  progressBar_->setGeometry(QRectF(pad, y, width - 2 * pad, element).toRect());
  y += element;
  if (tanChallengeView_) {
    // The prompt wraps its text to its frame's width, so it gets the new width before it is asked
    // for its height.
    tanChallengeView_->setFrame(QRectF(0, y, width, tanChallengeView_->frame().height()));
    const double h = double(tanChallengeView_->layoutComponents());
    tanChallengeView_->setFrame(QRectF(0, y, width, h));
    neededHeight_ = y + h;
  } else {
    neededHeight_ = y + pad;
  }
  return quint64(neededHeight_);
}

void KvHbciProgressView::jobProgressUpdateJobID(float progress, quint64 /*jobID*/) {
  // QProgressBar ignores a value outside its range, so the fraction is clamped first: 1.2 fills
  // the bar.
  progressBar_->setValue(int(std::lround(std::clamp(double(progress), 0.0, 1.0) * kBarSteps)));
}

bool KvHbciProgressView::
    presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
        const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
        std::function<void(const QString&)> /*action*/, std::function<void()> /*cancelAction*/,
        quint64 /*jobID*/) {
  removePrompt();
  const double top = progressBar_->geometry().bottom() + 1;
  // This view is both result target and parent widget. A null challenge becomes an empty one,
  // because the prompt builds no TAN field for a null text.
  auto* prompt = new KvHbciTANChallengeView(QRectF(0, top, frame().width(), frame().height()), this,
                                            challenge.isNull() ? QStringLiteral("") : challenge,
                                            hhdUcChallengeData, this);
  prompt->show();
  tanChallengeView_ = prompt;
  prompt->makeTanTextFieldFirstResponder();
  waitingForTanInput_ = true;
  return true;
}

void KvHbciProgressView::removePrompt() {
  if (!tanChallengeView_) return;
  KvHbciTANChallengeView* prompt = tanChallengeView_;
  tanChallengeView_ = nullptr;
  prompt->hide();
  prompt->setParent(nullptr);
  // Deleted later: the prompt may be in the middle of its own button's click.
  prompt->deleteLater();
}

bool KvHbciProgressView::acceptTan(const QString& tan) {
  return parent_ ? parent_->acceptTan(tan) : true;
}

std::optional<quint64> KvHbciProgressView::expectedMaxTanLength() {
  return parent_ ? parent_->expectedMaxTanLength() : std::nullopt;
}

// The prompt goes first, so that a layout done by the parent no longer counts it. Its deletion is
// deferred, which keeps `tan` valid during the parent's call.
void KvHbciProgressView::tanEntered(const QString& tan) {
  waitingForTanInput_ = false;
  removePrompt();
  if (parent_) parent_->tanEntered(tan);
}

void KvHbciProgressView::cancelTanPrompt() {
  waitingForTanInput_ = false;
  removePrompt();
  if (parent_) parent_->cancelTanPrompt();
}

// When both reasons apply, the error names the waiting TAN.
bool KvHbciProgressView::allowsDatabaseClose(const KvHbciProgressView* view, bool jobRunning,
                                             KvErrorPtr* error) {
  const bool waitingForTan = view && view->waitingForTanInput();
  if (!waitingForTan && !jobRunning) return true;
  KvError::chainError(error,
                      KvError::errorWithTitleDescription(
                          kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE"),
                          waitingForTan ? kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE_TAN_PROMPT")
                                        : kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE_BANK_DIALOG")));
  return false;
}
