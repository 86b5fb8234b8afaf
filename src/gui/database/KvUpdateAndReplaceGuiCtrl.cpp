/*
 * Builds and drives a fixed-size progress window for a cloud update or replace. showGui creates
 * the window with its picture and status label, while the progress bar and the cancel button are
 * added on demand and removed again. The window's existence is the state that matters: while it is
 * absent, the show methods do nothing. Whenever the bar or the button is added, or the button is
 * removed, layoutSubviews places the parts again.
 */
#include "KvUpdateAndReplaceGuiCtrl.h"

#include "KvButton.h"
#include "KvColor.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvView.h"
#include "Localization.h"
#include "ThemePalette.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {
constexpr double kWidth = 400;
constexpr double kHeight = 300;
}  // namespace

KvUpdateAndReplaceGuiCtrl::KvUpdateAndReplaceGuiCtrl() = default;

KvUpdateAndReplaceGuiCtrl::~KvUpdateAndReplaceGuiCtrl() { unloadGui(); }

void KvUpdateAndReplaceGuiCtrl::showGui() {
  // A second call leaves the open window as it is, including its status text and progress.
  if (window_) return;
  loadGui();
}

void KvUpdateAndReplaceGuiCtrl::closeGui() { unloadGui(); }

void KvUpdateAndReplaceGuiCtrl::loadGui() {
  // Customising the hints and asking only for the title gives a title bar without a close button,
  // so the window is closed through closeGui and not by the user's click there.
  window_ = std::make_unique<QWidget>(nullptr,
                                      Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  window_->setObjectName(QStringLiteral("KvUpdateAndReplaceWindow"));
  window_->setWindowTitle(kvp::tr("_ICLOUD_UPDATE_WINDOW_NAME"));
  window_->setFixedSize(int(kWidth), int(kHeight));
  mainView_ = new KvView(QRectF(0, 0, kWidth, kHeight), window_.get());
  // The theme's background: the window's own would not follow a dark theme, whose light texts
  // would then stand on a light ground.
  mainView_->setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor());
  // The frames given here and to the picture are provisional; the layoutSubviews call below
  // replaces them before the window is shown.
  statusLabel_ = new KvLabel(QRectF(8, 200, kWidth - 16, 100), mainView_);
  statusLabel_->setObjectName(QStringLiteral("statusLabel"));
  statusLabel_->setText(QString());
  statusLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  statusLabel_->setLineBreakMode(0);  // a long status wraps instead of being cut
  statusLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  cloudImageView_ = new KvImageView(QRectF(8, 0, kWidth - 16, 150), mainView_);
  cloudImageView_->setImage(KvImage::imageNamed(QStringLiteral("cloud_big")));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Half the window's size is taken off the centre of the available area: a centre of (960, 540)
    // puts the window at (760, 390).
    window_->move(area.center() - QPoint(int(kWidth) / 2, int(kHeight) / 2));
  }
  layoutSubviews();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void KvUpdateAndReplaceGuiCtrl::unloadGui() {
  // The destructor also comes through here, so after closeGui there is nothing left to do.
  if (!window_) return;
  window_->close();
  if (progressIndicator_) delete progressIndicator_.data();
  // The views are children of the window.
  window_.reset();
  // Dropping the action also releases whatever its closure captured.
  cancelAction_ = nullptr;
}

// In the content of 400 by 300 the status runs from y 208 to 292 without a cancel button. With
// one, the button takes y 208 to 230 and the status moves down to 238 and runs to the bottom edge.
void KvUpdateAndReplaceGuiCtrl::layoutSubviews() {
  if (!mainView_) return;
  const QRectF b = mainView_->bounds();
  const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
  if (cloudImageView_) cloudImageView_->setFrame(QRectF(x + 8, y + 8, w - 16, 134));
  if (progressIndicator_)
    progressIndicator_->setGeometry(QRectF(x + 8, y + 158, w - 16, 20).toRect());
  if (cancelButton_) {
    cancelButton_->setFrame(QRectF(x + 8, y + 208, w - 16, 22));
    if (statusLabel_) statusLabel_->setFrame(QRectF(x + 8, y + 238, w - 16, h - 238));
  } else if (statusLabel_) {
    statusLabel_->setFrame(QRectF(x + 8, y + 208, w - 16, h - 216));
  }
}

void KvUpdateAndReplaceGuiCtrl::createProgressIndicator() {
  if (progressIndicator_ || !mainView_) return;
  progressIndicator_ = new QProgressBar(mainView_);
  progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
  progressIndicator_->setTextVisible(false);
  progressIndicator_->setRange(0, 1000);
  // The style draws the track in the palette's base colour: the theme's, not the system's white.
  kvp::ThemePalette::follow(progressIndicator_);
  progressIndicator_->show();
  layoutSubviews();
}

void KvUpdateAndReplaceGuiCtrl::showProgress(double fraction) {
  if (!window_) return;
  createProgressIndicator();
  // showIndeterminateProgress may have left the range at zero to zero, so it is set again before
  // the value.
  progressIndicator_->setRange(0, 1000);
  // The fraction is limited to 0 to 1 and rounded to thousandths: 0.3337 becomes 334, and 1.2
  // becomes 1000.
  progressIndicator_->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000 + 0.5));
}

void KvUpdateAndReplaceGuiCtrl::showIndeterminateProgress() {
  if (!window_) return;
  createProgressIndicator();
  // A range of zero makes the bar move without a value.
  progressIndicator_->setRange(0, 0);
}

void KvUpdateAndReplaceGuiCtrl::hideProgress() {
  // The guarded pointer becomes null with the deletion, so the next progress call makes a new bar.
  // No new layout is needed because no other part's frame depends on the bar.
  if (progressIndicator_) delete progressIndicator_.data();
}

void KvUpdateAndReplaceGuiCtrl::showStatusString(const QString& status) {
  if (statusLabel_) statusLabel_->setText(status);
}

void KvUpdateAndReplaceGuiCtrl::showCancelButtonWithAction(std::function<void()> action) {
  if (!window_) return;
  // The button's handler looks up the stored action at the click, so a further call changes what
  // an existing button does without rebuilding it.
  cancelAction_ = std::move(action);
  if (!cancelButton_) {
    cancelButton_ = new KvButton(QRectF(8, 208, kWidth - 16, 22), mainView_);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setControlType(0);
    cancelButton_->setText(kvp::tr("_CANCEL"));
    cancelButton_->setActionForTarget(QStringLiteral("cancelUpdateAndReplace:"), this,
                                      [this](const QVariant&) {
                                        // The action may close this window: it runs from a copy.
                                        if (auto action = cancelAction_) action();
                                      });
    // A child added to a window that is already visible stays hidden until it is shown explicitly.
    cancelButton_->show();
    layoutSubviews();
  }
}

void KvUpdateAndReplaceGuiCtrl::hideCancelButton() {
  if (!cancelButton_) return;
  // This may be called from the button's own action, so deletion waits for the event loop. Until
  // then the button is hidden, and the cleared pointer lets layoutSubviews move the status up and
  // a later call create a new button.
  cancelButton_->deleteLater();
  cancelButton_->hide();
  cancelButton_ = nullptr;
  cancelAction_ = nullptr;
  layoutSubviews();
}

KvView* KvUpdateAndReplaceGuiCtrl::mainView() const { return mainView_; }

KvImageView* KvUpdateAndReplaceGuiCtrl::cloudImageView() const { return cloudImageView_; }

KvLabel* KvUpdateAndReplaceGuiCtrl::statusLabel() const { return statusLabel_; }

QProgressBar* KvUpdateAndReplaceGuiCtrl::progressIndicator() const { return progressIndicator_; }

KvButton* KvUpdateAndReplaceGuiCtrl::cancelButton() const { return cancelButton_; }
