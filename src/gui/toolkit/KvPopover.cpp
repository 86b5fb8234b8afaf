#include "KvPopover.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <vector>

#include "KvPopoverDelegate.h"
#include "KvPopoverFrame.h"
#include "KvView.h"

namespace {

// Popovers that closed and wait to be let go once the event that closed them is over. The list,
// not a queued call, holds them: a queued call still pending when the application ends would be
// destroyed while Qt holds its event-queue lock, and a popup destroyed then locks it again.
std::vector<std::shared_ptr<KvPopover>>& closedPopovers() {
  static std::vector<std::shared_ptr<KvPopover>> list;
  return list;
}

void releaseClosedPopovers() {
  const std::vector<std::shared_ptr<KvPopover>> released = std::move(closedPopovers());
  closedPopovers().clear();
}

}  // namespace

KvPopover::KvPopover(KvView* contentView) : popup_(std::make_unique<KvPopoverFrame>()) {
  popup_->installEventFilter(this);
  if (contentView) {
    if (const std::optional<double> height = contentView->neededHeight()) {
      contentView->setFrameSize(QSizeF(contentView->frame().width(), *height));
    }
  }
  setContentView(contentView);
  if (contentView_) setContentSizeAnimated(contentView_->frame().size(), false);
}

KvPopover::~KvPopover() {
  popup_->removeEventFilter(this);  // no callbacks while the popup goes
}

KvPopover::Edge KvPopover::preferredEdgeForArrowDirection(int arrowDirection) {
  switch (arrowDirection) {
    case 0:
    case 4:
      return Edge::MaxX;
    case 1:
      return Edge::MaxY;
    case 3:
      return Edge::MinY;
    default:
      return Edge::MinX;
  }
}

void KvPopover::showAtPositionOfViewWithArrowDirectionAnimated(const QRectF& rect, QWidget* view,
                                                               int arrowDirection, bool animated) {
  positionView_ = view;
  rectInPositionView_ = rect;
  lastArrowDirection_ = arrowDirection;
  animates_ = animated;
  if (!showing_) {
    self_ = weak_from_this().lock();
    showing_ = true;
    if (delegate_) delegate_->popoverWillShow(*this);
  }
  // Where the rectangle lies on screen (Qt counts y downwards).
  QRectF area = rect;
  bool maxYIsBottom = true;
  if (const auto* platformView = view ? kvp::ViewInterface::viewOf(view) : nullptr) {
    area = platformView->convertToWidget(rect);
    maxYIsBottom = platformView->isFlipped();
  }
  const Edge edge = preferredEdgeForArrowDirection(arrowDirection);
  const bool below = (edge == Edge::MaxY) == maxYIsBottom;
  // The arrow is on the bubble's side that faces the rectangle.
  using Side = KvPopoverFrame::ArrowSide;
  switch (edge) {
    case Edge::MaxX:
      popup_->setArrowSide(Side::Left);
      break;
    case Edge::MinX:
      popup_->setArrowSide(Side::Right);
      break;
    case Edge::MinY:
    case Edge::MaxY:
      popup_->setArrowSide(below ? Side::Top : Side::Bottom);
      break;
  }
  placeContent();
  const QSizeF size = QSizeF(popup_->size());
  QPointF topLeft;
  switch (edge) {
    case Edge::MaxX:
      topLeft = QPointF(area.right(), area.center().y() - size.height() / 2);
      break;
    case Edge::MinX:
      topLeft = QPointF(area.left() - size.width(), area.center().y() - size.height() / 2);
      break;
    case Edge::MinY:
    case Edge::MaxY:
      topLeft = QPointF(area.center().x() - size.width() / 2,
                        below ? area.bottom() : area.top() - size.height());
      break;
  }
  const QPoint onScreen = view ? view->mapToGlobal(topLeft.toPoint()) : topLeft.toPoint();
  popup_->move(onScreen);  // the arrow's tip on the middle of the edge
  popup_->show();
  isOpen_ = true;
  if (delegate_) delegate_->popoverDidShow(*this);
}

void KvPopover::close() {
  isOpen_ = false;
  if (popup_->isVisible()) popup_->close();
}

void KvPopover::performClose(QObject* /*sender*/) { close(); }

void KvPopover::setContentSizeAnimated(const QSizeF& size, bool /*animated*/) {
  contentSize_ = size;
  placeContent();
}

void KvPopover::placeContent() {
  popup_->resize(popup_->frameSizeForContentSize(contentSize_));
  if (contentView_) contentView_->setFrame(QRectF(QPointF(popup_->contentOrigin()), contentSize_));
}

QWidget* KvPopover::popupWindow() const { return popup_.get(); }

KvView* KvPopover::contentView() const { return contentView_; }

QWidget* KvPopover::positionView() const { return positionView_; }

void KvPopover::setContentView(KvView* view) {
  if (view == contentView_) return;
  if (contentView_) contentView_->deleteLater();  // it may be handling the event that replaces it
  contentView_ = view;
  if (!view) return;
  view->setParent(popup_.get());
  view->setFrameOrigin(QPointF(popup_->contentOrigin()));
  view->show();
}

bool KvPopover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == popup_.get() && showing_) {
    if (event->type() == QEvent::Close) {
      // The popover always agrees to close.
      if (delegate_) delegate_->popoverWillClose(*this);
    } else if (event->type() == QEvent::Hide) {
      popupDidHide();
    }
  }
  return QObject::eventFilter(watched, event);
}

void KvPopover::popupDidHide() {
  showing_ = false;
  isOpen_ = false;
  if (delegate_) delegate_->popoverDidClose(*this);
  if (!self_) return;
  // Let go after the current event (the popup's own hide is still on the stack), or when the
  // application ends before that.
  static const bool releasedAtExit = (qAddPostRoutine(releaseClosedPopovers), true);
  (void)releasedAtExit;
  if (closedPopovers().empty()) QTimer::singleShot(0, qApp, &releaseClosedPopovers);
  closedPopovers().push_back(std::move(self_));
}
