#include "KvPopover.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

#include "KvPopoverDelegate.h"
#include "KvPopoverFrame.h"
#include "KvView.h"
#include "KvWorkWindow.h"

namespace {

// The bubble is a window of its own: tied to the window it points into, the dialogs, sheets
// and alerts started in it find the window the user works in (KvWorkWindow).
void tieToWindowOf(QWidget* popup, QWidget* view) {
  QWidget* owner = view ? KvWorkWindow::of(view) : nullptr;
  QWindow* ownerHandle = owner ? owner->windowHandle() : nullptr;
  if (!ownerHandle) return;
  popup->winId();
  if (QWindow* handle = popup->windowHandle()) handle->setTransientParent(ownerHandle);
}

// Popovers that closed and wait to be let go once the event that closed them is over. The list,
// not a queued call, holds them: a queued call still pending when the application ends would be
// destroyed while Qt holds its event-queue lock, and a popup destroyed then locks it again.
std::vector<std::shared_ptr<KvPopover>>& closedPopovers() {
  static std::vector<std::shared_ptr<KvPopover>> list;
  return list;
}

void releaseAllClosedPopovers() {
  const std::vector<std::shared_ptr<KvPopover>> released = std::move(closedPopovers());
  closedPopovers().clear();
}

// One whose closing click is still held stays: the rest of that click may yet be reported to
// its window, which hands it on (a window let go drops what arrives for it).
void releaseClosedPopovers() {
  std::vector<std::shared_ptr<KvPopover>> kept;
  std::vector<std::shared_ptr<KvPopover>> released;
  for (std::shared_ptr<KvPopover>& popover : closedPopovers())
    (popover->popupFrame()->handsOnAClick() ? kept : released).push_back(std::move(popover));
  closedPopovers() = std::move(kept);
  released.clear();
  if (!closedPopovers().empty()) QTimer::singleShot(20, qApp, &releaseClosedPopovers);
}

std::function<void()>& whileClosingHook() {
  static std::function<void()> hook;
  return hook;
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
  // The side of the rectangle the bubble lies on, on screen.
  enum Place { Right, Left, Below, Above };
  Place place = edge == Edge::MaxX                     ? Right
                : edge == Edge::MinX                   ? Left
                : (edge == Edge::MaxY) == maxYIsBottom ? Below
                                                       : Above;
  const QRectF target = view ? QRectF(view->mapToGlobal(area.topLeft()), area.size()) : area;
  popup_->setAnchorOnScreen(target.toAlignedRect());
  QRectF screen;
  if (QScreen* on = QGuiApplication::screenAt(target.center().toPoint()))
    screen = on->availableGeometry();
  else if (QScreen* own = view ? view->screen() : QGuiApplication::primaryScreen())
    screen = own->availableGeometry();
  // Never taller than the screen: on a small screen (or at a large scale) the content gets the
  // height there is instead of running off it.
  maxBubbleHeight_ = screen.isEmpty() ? 0 : screen.height();
  // The arrow is on the bubble's side that faces the rectangle.
  const auto placeBubble = [this](Place side) {
    using Side = KvPopoverFrame::ArrowSide;
    popup_->setArrowSide(side == Right   ? Side::Left
                         : side == Left  ? Side::Right
                         : side == Below ? Side::Top
                                         : Side::Bottom);
    placeContent();
    return QSizeF(popup_->size());
  };
  QSizeF size = placeBubble(place);
  // The bubble stays within the window it belongs to where it fits there on some side, as the
  // window is what the user looks at; else within the screen.
  QRectF bounds = screen;
  if (QWidget* window = view ? view->window() : nullptr) {
    const QRectF frame = QRectF(window->frameGeometry());
    bounds = screen.isEmpty() ? frame : frame.intersected(screen);
  }
  const auto across = [](Place side) { return side == Right || side == Left; };
  const auto oppositeOf = [](Place side) {
    return side == Right ? Left : side == Left ? Right : side == Below ? Above : Below;
  };
  const auto roomIn = [&target](const QRectF& area, Place side) {
    const double room[4] = {area.right() - target.right(), target.left() - area.left(),
                            area.bottom() - target.bottom(), target.top() - area.top()};
    return room[side];
  };
  const auto fits = [&](const QRectF& area, Place side, const QSizeF& bubble) {
    return across(side) ? roomIn(area, side) >= bubble.width() && area.height() >= bubble.height()
                        : roomIn(area, side) >= bubble.height() && area.width() >= bubble.width();
  };
  // A side without room for the bubble gives way to the opposite one, then to the two sides
  // across; the bubble goes where it shows whole (along the edge it shifts into the area).
  const auto placeWithin = [&](const QRectF& area) {
    if (fits(area, place, size)) return true;
    const Place first = place;
    const Place sideways = across(first) ? Below : Right;
    for (const Place other : {oppositeOf(first), sideways, oppositeOf(sideways)}) {
      const QSizeF otherSize = placeBubble(other);
      if (fits(area, other, otherSize)) {
        place = other;
        size = otherSize;
        return true;
      }
    }
    size = placeBubble(first);
    return false;
  };
  // A rectangle outside the window's visible part (scrolled or moved off the screen) leaves the
  // window nothing to hold the bubble beside it.
  if (bounds.isEmpty() || !bounds.contains(target.center()) || !placeWithin(bounds)) {
    bounds = screen;
    // When no side has room on the screen either, the wider of the first two keeps it.
    if (!screen.isEmpty() && !placeWithin(screen)) {
      const Place opposite = oppositeOf(place);
      if (roomIn(screen, opposite) > roomIn(screen, place)) place = opposite;
      size = placeBubble(place);
    }
  }
  QPointF topLeft;
  switch (place) {
    case Right:
      topLeft = QPointF(target.right(), target.center().y() - size.height() / 2);
      break;
    case Left:
      topLeft = QPointF(target.left() - size.width(), target.center().y() - size.height() / 2);
      break;
    case Below:
      topLeft = QPointF(target.center().x() - size.width() / 2, target.bottom());
      break;
    case Above:
      topLeft = QPointF(target.center().x() - size.width() / 2, target.top() - size.height());
      break;
  }
  // Shifted along the rectangle's edge to stay in the window or on the screen; the arrow keeps
  // pointing at the middle of the edge.
  double offset = 0;
  if (!bounds.isEmpty()) {
    const auto shift = [](double start, double length, double low, double high) {
      return std::max(low, std::min(start, high - length));
    };
    if (place == Right || place == Left) {
      const double y = shift(topLeft.y(), size.height(), bounds.top(), bounds.bottom());
      offset = topLeft.y() - y;
      topLeft.setY(y);
    } else {
      const double x = shift(topLeft.x(), size.width(), bounds.left(), bounds.right());
      offset = topLeft.x() - x;
      topLeft.setX(x);
    }
  }
  popup_->setArrowOffset(offset);
  popup_->move(topLeft.toPoint());  // the arrow's tip on the middle of the edge
  tieToWindowOf(popup_.get(), view);
  popup_->show();
  isOpen_ = true;
  if (delegate_) delegate_->popoverDidShow(*this);
}

void KvPopover::close() {
  isOpen_ = false;
  if (popup_->isVisible()) popup_->close();
}

void KvPopover::performClose(QObject* /*sender*/) { close(); }

void KvPopover::setWhileClosingForTesting(std::function<void()> hook) {
  whileClosingHook() = std::move(hook);
}

void KvPopover::setContentSizeAnimated(const QSizeF& size, bool /*animated*/) {
  contentSize_ = size;
  placeContent();
}

void KvPopover::placeContent() {
  QSizeF shown = contentSize_;
  const double excess = popup_->frameSizeForContentSize(shown).height() - maxBubbleHeight_;
  if (maxBubbleHeight_ > 0 && excess > 0)
    shown.setHeight(std::max(0.0, shown.height() - std::ceil(excess)));
  popup_->resize(popup_->frameSizeForContentSize(shown));
  if (contentView_) contentView_->setFrame(QRectF(QPointF(popup_->contentOrigin()), shown));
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
      if (whileClosingHook()) whileClosingHook()();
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
  static const bool releasedAtExit = (qAddPostRoutine(releaseAllClosedPopovers), true);
  (void)releasedAtExit;
  if (closedPopovers().empty()) QTimer::singleShot(0, qApp, &releaseClosedPopovers);
  closedPopovers().push_back(std::move(self_));
}
