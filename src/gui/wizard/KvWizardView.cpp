/*
 * Places the wizard's steps and buttons in a scrolled document and slides one step out while the
 * next comes in. All frames derive from the document's size and the card's frame, so the document
 * is sized first, then the card, then the buttons. A non-null slide_ marks a running slide: the
 * timer moves both steps by the clock, ordinary layout waits, and finishSlide() removes the old
 * step, lays out and hands over the keyboard focus. Button presses only pass on to the delegate,
 * which decides which step follows.
 */
#include "KvWizardView.h"

#include "BasicAnimation.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvScrollView.h"
#include "KvWizardContextView.h"
#include "KvWizardViewProtocol.h"
#include "Localization.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

// The two frames of a running slide and the step that leaves.
struct KvWizardView::Slide {
  kvp::BasicAnimation in{QStringLiteral("frame"), KvWizardView::kSlideDuration};
  kvp::BasicAnimation out{QStringLiteral("frame"), KvWizardView::kSlideDuration};
  QPointer<KvWizardContextView> incoming;
  QPointer<KvWizardContextView> outgoing;
};

namespace {

KvButton* newWizardButton(const char* title) {
  auto* button = new KvButton(QRectF());
  button->setButtonStyle(4);
  button->setDrawsBackground(false);
  button->setText(kvp::tr(title));
  return button;
}

// A value that holds no rectangle gives an empty one.
QRectF rectValue(const kvp::AnimationValue& value) {
  const QRectF* rect = std::get_if<QRectF>(&value);
  return rect ? *rect : QRectF();
}

}  // namespace

KvWizardView::KvWizardView(KvWizardViewProtocol* delegate) : delegate_(delegate) {
  backButton_ = newWizardButton("_PREVIOUS");
  cancelButton_ = newWizardButton("_CANCEL");
  nextButton_ = newWizardButton("_NEXT");
  // 0x1B is the Escape character, so Escape stands for Cancel as Return does for Next.
  cancelButton_->setKeyEquivalent(QString(QChar(0x1B)));
  nextButton_->setKeyEquivalent(QStringLiteral("\r"));
  backButton_->setActionForTarget(QStringLiteral("wizardBackAction:"), this,
                                  [this](const QVariant&) { backButtonAction(); });
  cancelButton_->setActionForTarget(QStringLiteral("wizardCancelAction:"), this,
                                    [this](const QVariant&) { cancelButtonAction(); });
  nextButton_->setActionForTarget(QStringLiteral("wizardNextAction:"), this,
                                  [this](const QVariant&) { nextButtonAction(); });
  // The buttons and the steps stand in a scrolled document: a step higher than the view (a
  // low window, ratio 2) scrolls instead of being cut.
  scroll_ = new KvScrollView(bounds());
  addSubview(scroll_);
  for (KvButton* button : {backButton_.data(), cancelButton_.data(), nextButton_.data()}) {
    button->setObjectName(button == nextButton_   ? QStringLiteral("wizardNext")
                          : button == backButton_ ? QStringLiteral("wizardBack")
                                                  : QStringLiteral("wizardCancel"));
    scroll_->addSubviewScrollable(button);
  }
  setAccessibleDescription(kvp::tr("_WIZARD", "KvAccessibilityLocalizable"));
  // The tab order runs Next, Cancel, Back; chainKeyViews() closes the ring through the current
  // step.
  QWidget::setTabOrder(nextButton_, cancelButton_);
  QWidget::setTabOrder(cancelButton_, backButton_);
  auto* timer = new QTimer(this);
  // About 60 ticks a second, some 19 for one slide. Positions come from the clock and not from a
  // count of ticks, so a late tick makes the slide coarser but not longer.
  timer->setInterval(16);
  connect(timer, &QTimer::timeout, this, [this] { advanceAnimation(); });
  timer_ = timer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  clock_ = [started] { return started->nsecsElapsed() / 1e9; };
}

// Defaulted here because slide_ can only be destroyed where Slide is a complete type, and the
// header merely declares it.
KvWizardView::~KvWizardView() = default;

void KvWizardView::setClock(Clock clock) { clock_ = std::move(clock); }

QSizeF KvWizardView::documentSize() const {
  const QSizeF document = scroll_ ? scroll_->contentSizeOfScrollableContent() : QSizeF();
  return document.isEmpty() ? frame().size() : document;
}

void KvWizardView::sizeDocument() {
  if (!scroll_) return;
  scroll_->setFrame(bounds());
  // As high as the view, or as the step with its 10-point margins where that is higher. The
  // width may lose a scroller once the height is set: measured again at the width it keeps.
  const double H = frame().height();
  for (int pass = 0; pass < 2; ++pass) {
    const double W = pass == 0 ? frame().width() : documentSize().width();
    const double w = std::ceil(std::min(500.0, W / 2));
    // A step needing 700 points in a view 600 high makes the document 720 high; without a step the
    // document is as high as the view.
    const double needed =
        currentContextView_ ? currentContextView_->neededContextHeightForWidth(w) + 20 : 0;
    scroll_->setScrollableContentSize(QSizeF(frame().width(), std::max(H, std::ceil(needed))));
  }
}

// The card takes half the document's width, at most 500, and stands in the centre. In a document
// of 900 by 600 a step needing 300 points gets x 225, y 150, width 450 and height 300.
QRectF KvWizardView::contextViewFrame() const {
  const double W = documentSize().width(), H = documentSize().height();
  const double w = std::ceil(std::min(500.0, W / 2));
  double h = currentContextView_ ? currentContextView_->neededContextHeightForWidth(w) : 0;
  // Without a step, or when it reports no height, the card takes half the document's height.
  if (h <= 0) h = std::ceil(H / 2);
  const double height = std::min(H - 20, h);
  return QRectF(std::round(W / 2 - w / 2), std::round((H - height) / 2), w, height);
}

// Centres the 80-point button in the space right of the card. With a document of 900 by 600 and
// the card ending at 675, x is 112.5 + 675 - 40, rounded to 748, and y is 270.
QRectF KvWizardView::nextButtonRect() const {
  const double W = documentSize().width(), H = documentSize().height();
  const double R = contextViewFrame().right();
  return QRectF(std::round((W - R) / 2 + R - 40), std::ceil(std::floor(H / 2) - 30), 80, 60);
}

QRectF KvWizardView::prevButtonRect() const {
  const double H = documentSize().height();
  const double x = std::round((contextViewFrame().x() - 80) / 2);
  const double y = std::ceil(std::floor(H / 2) - 30);
  // Back and Cancel share the space left of the card. With a middle y of 270, Back goes to 235 and
  // Cancel to 305, which leaves 10 points between them. On the first step both get 270, which
  // works because setIsFirstView() hides Back.
  return QRectF(x, isFirstView_ ? y : y - 35, 80, 60);
}

QRectF KvWizardView::cancelButtonRect() const {
  const double H = documentSize().height();
  const double x = std::round((contextViewFrame().x() - 80) / 2);
  const double y = std::ceil(std::floor(H / 2) - 30);
  return QRectF(x, isFirstView_ ? y : y + 35, 80, 60);
}

void KvWizardView::layoutSubviews() {
  // Has to come first: each frame below is computed from the document size set here.
  sizeDocument();
  if (currentContextView_) currentContextView_->setFrame(contextViewFrame());
  nextButton_->setFrame(nextButtonRect());
  backButton_->setFrame(prevButtonRect());
  cancelButton_->setFrame(cancelButtonRect());
}

void KvWizardView::layoutGUIElements() {
  // A layout in mid-slide would throw the incoming card to its final place; finishSlide() makes up
  // for the one skipped here.
  if (!isAnimatingContextViews()) layoutSubviews();
}

void KvWizardView::setFrame(const QRectF& frame) {
  // Compared before the base class takes over the new frame; afterwards the two would no longer
  // differ.
  const bool changed = frame != this->frame();
  KvView::setFrame(frame);
  if (changed) layoutGUIElements();
}

void KvWizardView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF bounds(QPointF(0, 0), frame().size());
  // A dark blurred-looking gradient in every theme: the buttons' white titles stand on it.
  QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
  gradient.setColorAt(0, QColor(58, 64, 78));
  gradient.setColorAt(0.55, QColor(40, 44, 56));
  gradient.setColorAt(1, QColor(28, 31, 40));
  painter.fillRect(bounds, gradient);
}

// Links Back to the step's first control and the step to Next, so that Tab passes through the card
// and returns to the buttons. It must run again for each new step.
void KvWizardView::chainKeyViews() {
  if (!currentContextView_) return;
  if (QWidget* first = currentContextView_->firstKeyView())
    QWidget::setTabOrder(backButton_, first);
  currentContextView_->setNextKeyView(nextButton_);
}

void KvWizardView::showViewWithAnimationForNextView(KvWizardContextView* step, bool animate,
                                                    bool forward) {
  if (!step) {
    if (currentContextView_) currentContextView_->setWizardCtrl(nullptr);
    return;
  }
  // This removes the earlier outgoing step and puts the current one in its final frame, which is
  // read below as the start of its way out. Replacing slide_ without it would leave the earlier
  // step in the document.
  if (slide_) finishSlide();
  step->setWizardMainView(this);
  // A new step is read from its top.
  scroll_->scrollToPoint(QPointF(0, 0));
  if (!animate) {
    scroll_->addSubviewScrollable(step);
    step->show();
    layoutGUIElements();
    return;
  }
  QPointer<KvWizardContextView> old = currentContextView_;
  currentContextView_ = step;
  scroll_->addSubviewScrollable(step);
  step->show();
  if (!old) {
    chainKeyViews();
    layoutGUIElements();
    // Without a slide the first step takes the keys at once, as later steps do after theirs.
    if (QWidget* first = step->firstKeyView()) first->setFocus();
    return;
  }
  // contextViewFrame() measures the new step here, since currentContextView_ already points to it;
  // the old step's frame has to come from the saved pointer.
  const QRectF target = contextViewFrame();
  const QRectF oldFrame = old->frame();
  const double H = documentSize().height();
  auto slide = std::make_unique<Slide>();
  slide->incoming = step;
  slide->outgoing = old;
  slide->in.timing = slide->out.timing = kvp::Animation::Timing::EaseIn;
  // With a document 600 high and both cards 300 high at y 150, going forward moves the new card
  // from -300 to 150 and the old one from 150 to 600. Going back moves the new card from 750 to
  // 150 and the old one from 150 to -300. The incoming card also changes from its starting size to
  // the target's.
  if (forward) {
    slide->in.fromValue = QRectF(oldFrame.x(), -target.height(), target.width(), target.height());
    slide->out.toValue = QRectF(oldFrame.x(), H, oldFrame.width(), oldFrame.height());
  } else {
    slide->in.fromValue =
        QRectF(oldFrame.x(), oldFrame.y() + H, oldFrame.width(), oldFrame.height());
    slide->out.toValue =
        QRectF(oldFrame.x(), -oldFrame.height(), oldFrame.width(), oldFrame.height());
  }
  slide->in.toValue = target;
  slide->out.fromValue = oldFrame;
  const double now = clock_ ? clock_() : 0;
  slide->in.beginTime = slide->out.beginTime = now;
  // The step is already shown, so it needs its starting frame now and not only at the first tick.
  step->setFrame(rectValue(slide->in.fromValue));
  slide_ = std::move(slide);
  if (timer_) timer_->start();
}

void KvWizardView::advanceAnimation() {
  if (!slide_) {
    if (timer_) timer_->stop();
    return;
  }
  const double now = clock_ ? clock_() : 0;
  // Both animations have the same start and duration, so asking one is enough.
  if (slide_->in.isFinishedAt(now)) {
    finishSlide();
    return;
  }
  // Either step may have been deleted during the slide; its pointer is then null and the other
  // moves on alone.
  if (slide_->incoming)
    slide_->incoming->setFrame(rectValue(slide_->in.valueAtTime(now, kvp::AnimationValue())));
  if (slide_->outgoing)
    slide_->outgoing->setFrame(rectValue(slide_->out.valueAtTime(now, kvp::AnimationValue())));
}

void KvWizardView::finishSlide() {
  // Emptying slide_ first ends the animating state before layout and focus changes run, and a
  // nested call finds nothing left to finish.
  std::unique_ptr<Slide> slide = std::move(slide_);
  if (timer_) timer_->stop();
  if (!slide) return;
  if (slide->outgoing) {
    slide->outgoing->hide();
    slide->outgoing->setParent(nullptr);
    // A step that has slid out is destroyed once control returns to the event loop, so the same
    // object must not be shown again.
    slide->outgoing->deleteLater();
  }
  layoutSubviews();
  chainKeyViews();
  if (currentContextView_)
    if (QWidget* first = currentContextView_->firstKeyView()) first->setFocus();
}

void KvWizardView::setIsFirstView(bool first) {
  isFirstView_ = first;
  backButton_->setVisible(!first);
  // isFirstView_ decides whether Back and Cancel are stacked, so the buttons need new frames.
  // During a slide these follow at its end.
  layoutGUIElements();
  if (currentContextView_ && first) {
    // With Back hidden, Cancel leads straight to the step's first control.
    if (QWidget* key = currentContextView_->firstKeyView())
      QWidget::setTabOrder(cancelButton_, key);
  } else {
    QWidget::setTabOrder(cancelButton_, backButton_);
  }
}

// Only the title changes: the button calls nextView() on the last step too, and the delegate has
// to tell finishing from going on.
void KvWizardView::setIsLastView(bool last) {
  isLastView_ = last;
  nextButton_->setText(kvp::tr(last ? "_DONE" : "_NEXT"));
}

void KvWizardView::nextButtonAction() {
  // The delegate is a plain pointer, so it must stay alive for as long as the buttons can be
  // pressed.
  if (!isAnimatingContextViews() && delegate_) delegate_->nextView();
}

void KvWizardView::backButtonAction() {
  if (!isAnimatingContextViews() && delegate_) delegate_->previousView();
}

void KvWizardView::cancelButtonAction() {
  if (delegate_) delegate_->cancelWizard();
}
