#include "KvAttachedWindow.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

#include <cmath>

#include "KvAttachedWindowDelegate.h"
#include "KvView.h"

namespace {

// The screen with y growing upwards, as the placement formulas count, against Qt's y-down
// screen: the one conversion between them. Any fixed line works as the mirror.
constexpr double kMirror = 100000.0;
QRectF downFromUp(const QRectF& up) {
  return QRectF(up.x(), kMirror - up.y() - up.height(), up.width(), up.height());
}
double upFromDownY(double y) { return kMirror - y; }

// Draws the box's border over whatever the owner put into the box.
class BorderOverlay : public QWidget {
 public:
  BorderOverlay(KvAttachedWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (window_.borderWidth() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = window_.borderWidth();
    painter.setPen(QPen(window_.borderColor().systemColor(), w));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2),
                            window_.cornerRadius(), window_.cornerRadius());
  }

 private:
  KvAttachedWindow& window_;
};

// The window's content view counts y upwards, so the box keeps its distance from the bottom
// when the window grows, as the placement formulas expect.
class UpwardView : public KvView {
 public:
  using KvView::KvView;
  bool isFlipped() const override { return false; }
};

}  // namespace

KvAttachedWindow::KvAttachedWindow(QWidget* attachmentTarget)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      borderColor_(KvColor::blueColor()) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setWindowOpacity(0.95);
  const double width = attachmentTarget ? attachmentTarget->width() : 0;
  frame_ = QRectF(0, 0, width, 100);
  setGeometry(frame_.toAlignedRect());
  setAttachmentTarget(attachmentTarget);
  container_ = new UpwardView(QRectF(QPointF(0, 0), frame_.size()), this);
  box_ = new KvView(QRectF(h(), v(), std::max(0.0, width - 2 * h()), std::max(0.0, 100 - 2 * v())),
                    container_);
  box_->installEventFilter(this);
  border_ = new BorderOverlay(*this, box_);
  container_->show();
  box_->show();
  border_->show();
  positionWindowRelativeToAttachmentTarget();
}

KvAttachedWindow::~KvAttachedWindow() {
  stopObserving();
  delegate_ = nullptr;
  if (box_) box_->removeEventFilter(this);
}

KvView* KvAttachedWindow::containerView() const { return container_; }
KvView* KvAttachedWindow::contentContainerView() const { return box_; }

void KvAttachedWindow::stopObserving() {
  for (const QPointer<QWidget>& widget : observed_) {
    if (widget) widget->removeEventFilter(this);
  }
  observed_.clear();
  if (scrollView_) scrollView_->verticalScrollBar()->disconnect(this);
  if (scrollView_) scrollView_->horizontalScrollBar()->disconnect(this);
  scrollView_ = nullptr;
}

void KvAttachedWindow::setAttachmentTarget(QWidget* target) {
  stopObserving();
  target_ = target;
  if (!target) return;
  // The target, every widget above it and its window: a move of any of them moves the target
  // on the screen.
  for (QWidget* widget = target; widget; widget = widget->parentWidget()) {
    widget->installEventFilter(this);
    observed_.append(widget);
  }
}

QAbstractScrollArea* KvAttachedWindow::observedScrollView() const { return scrollView_; }

void KvAttachedWindow::setObservedScrollView(QAbstractScrollArea* scrollView) {
  if (scrollView_) {
    scrollView_->verticalScrollBar()->disconnect(this);
    scrollView_->horizontalScrollBar()->disconnect(this);
  }
  scrollView_ = scrollView;
  if (!scrollView) return;
  const auto changed = [this] {
    if (delegate_ && scrollView_)
      delegate_->attachedWindowNeedsPositioningInScrollView(*this, *scrollView_);
  };
  QObject::connect(scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, changed);
  QObject::connect(scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this, changed);
}

void KvAttachedWindow::setWindowFrame(const QRectF& frame) {
  frame_ = frame;
  setGeometry(frame.toAlignedRect());
  if (container_) container_->setFrame(QRectF(QPointF(0, 0), frame.size()));
}

void KvAttachedWindow::setHeight(double height) {
  setWindowFrame(QRectF(frame_.x(), frame_.y(), frame_.width(), height + 2 * v()));
  positionWindowRelativeToAttachmentTarget();
}

void KvAttachedWindow::setWidth(double width) {
  setWindowFrame(QRectF(frame_.x(), frame_.y(), width, frame_.height()));
  positionWindowRelativeToAttachmentTarget();
}

QRectF KvAttachedWindow::contentViewFrame() const {
  const QRectF bounds = container_ ? container_->bounds() : QRectF(QPointF(0, 0), frame_.size());
  const QPointF o = shadowOffset_;
  return QRectF(bounds.x() + s() + o.x(), bounds.y() + s() - o.y(),
                bounds.width() - 2 * (s() + o.x()), bounds.height() - 2 * s() - 4);
}

void KvAttachedWindow::positionWindowRelativeToAttachmentTarget() {
  if (!target_ || !container_ || !box_) return;
  // The target's top left corner on the screen, y upwards.
  const QPointF corner = target_->mapToGlobal(QPointF(0, 0));
  const double X = corner.x();
  const double Y = upFromDownY(corner.y());
  const double targetHeight = target_->height();
  const double height = frame_.height();
  // The box's current y in the window, counted upwards from the window's bottom.
  const double boxY = box_->frame().y();
  double width = target_->width() + 2 * h();
  if (minimumWidth_ && *minimumWidth_ > width) width = *minimumWidth_;
  const QRectF up(X - h(), Y - height + boxY - targetHeight - distance_, width, height);
  setWindowFrame(downFromUp(up));
  placeBox();
  keepOnScreen(corner.y());
  update();
}

void KvAttachedWindow::keepOnScreen(double targetTop) {
  const QScreen* screen = target_->screen();
  if (!screen) return;
  const QRectF area = screen->availableGeometry();
  QRectF frame = frame_;
  const QRectF box = QRectF(box_->geometry()).translated(frame.topLeft());
  // A box running past the screen's foot hangs above its target instead (a date field near the
  // bottom of a low screen), when there is more room there.
  if (box.bottom() > area.bottom()) {
    // The same gap as below the target.
    const double gap = box.top() - (targetTop + target_->height());
    const double boxBottomInWindow = box.bottom() - frame.top();
    const double above = targetTop - gap - area.top();
    if (above >= box.height() || above > area.bottom() - (targetTop + target_->height())) {
      frame.moveTop(targetTop - gap - boxBottomInWindow);
    }
  }
  if (box.right() > area.right()) frame.translate(area.right() - box.right(), 0);
  if (frame.left() + (box.left() - frame_.left()) < area.left())
    frame.translate(area.left() - (frame.left() + (box.left() - frame_.left())), 0);
  if (frame != frame_) setWindowFrame(frame);
}

void KvAttachedWindow::placeBox() {
  if (!box_) return;
  const QRectF frame = contentViewFrame();
  box_->setFrame(frame);
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), frame.size()), cornerRadius_, cornerRadius_);
  box_->setMask(QRegion(path.toFillPolygon().toPolygon()));
  // Without a compositor the X server shows every pixel of the window, the translucent ones as
  // black: the shadow margins would frame the box in black. Only under Wayland is there always a
  // compositor; elsewhere the window shows the box alone.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    clearMask();
  else
    setMask(box_->mask().translated(box_->geometry().topLeft()));
  if (border_) {
    border_->setGeometry(QRect(QPoint(0, 0), frame.size().toSize()));
    border_->raise();
  }
}

void KvAttachedWindow::show() {
  if (target_) {
    QWidget* parentWindow = target_->window();
    winId();
    if (parentWindow && parentWindow->windowHandle() && windowHandle()) {
      windowHandle()->setTransientParent(parentWindow->windowHandle());
    }
  }
  QWidget::show();
  raise();
}

void KvAttachedWindow::close() {
  setAttachmentTarget(nullptr);
  QWidget::close();
}

void KvAttachedWindow::setCornerRadius(double radius) {
  cornerRadius_ = radius;
  placeBox();
  update();
}

void KvAttachedWindow::setBorderWidth(double width) {
  borderWidth_ = width;
  if (border_) border_->update();
}

void KvAttachedWindow::setBorderColor(const KvColor& color) {
  borderColor_ = color;
  if (border_) border_->update();
}

void KvAttachedWindow::setShadowRadius(double radius) {
  shadowRadius_ = radius;
  positionWindowRelativeToAttachmentTarget();
}

void KvAttachedWindow::setShadowOffset(const QPointF& offset) {
  shadowOffset_ = offset;
  update();
}

void KvAttachedWindow::setShadowOpacity(double opacity) {
  shadowOpacity_ = opacity;
  update();
}

void KvAttachedWindow::paintEvent(QPaintEvent* /*event*/) {
  if (!box_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The soft shadow: rings around the box fading out over the shadow radius, moved by the
  // offset (counted upwards, like the margins that make room for it).
  const QRectF box = QRectF(box_->geometry()).translated(shadowOffset_.x(), -shadowOffset_.y());
  const int steps = std::max(1, int(std::ceil(shadowRadius_ * 2)));
  painter.setPen(Qt::NoPen);
  for (int i = steps; i >= 1; --i) {
    const double grow = shadowRadius_ * i / steps;
    QColor color(0, 0, 0);
    color.setAlphaF(std::clamp(shadowOpacity_ / (steps + 1), 0.0, 1.0));
    painter.setBrush(color);
    painter.drawRoundedRect(box.adjusted(-grow, -grow, grow, grow), cornerRadius_ + grow,
                            cornerRadius_ + grow);
  }
}

bool KvAttachedWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_) {
    // What the owner adds goes under the border.
    if (event->type() == QEvent::ChildAdded && border_) border_->raise();
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
    for (const QPointer<QWidget>& widget : observed_) {
      if (widget == watched) {
        positionWindowRelativeToAttachmentTarget();
        break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}
