#include "KvScreenKeeper.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <utility>

#include "KvWorkWindow.h"

namespace {

// How long after showing a window the window manager's placing and framing are followed, and
// how often the frame is looked at meanwhile: the frame's size comes as a property of its own,
// often after the move that placed the window, and no event tells the window of it.
constexpr qint64 kSettleMs = KvScreenKeeper::kPlacingMs;
constexpr int kSettlePollMs = 100;

bool isDecorated(const QWidget* window) {
  if (window->windowFlags() & Qt::FramelessWindowHint) return false;
  const Qt::WindowType type = window->windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

// The frame the window system reports for the window now: the widget's own frame geometry lags
// (it is taken on a move, and the frame may be drawn after it).
QMargins reportedFrameOf(const QWidget* window) {
  if (const QWindow* handle = window->windowHandle()) {
    const QMargins margins = handle->frameMargins();
    if (!margins.isNull()) return margins;
  }
  const QRect inner = window->geometry();
  const QRect outer = window->frameGeometry();
  return QMargins(std::max(0, inner.left() - outer.left()), std::max(0, inner.top() - outer.top()),
                  std::max(0, outer.right() - inner.right()),
                  std::max(0, outer.bottom() - inner.bottom()));
}

bool isKeptWindow(const QWidget* widget) {
  if (!widget || !widget->isWindow() || !widget->isVisible()) return false;
  if (KvWorkWindow::isTransient(widget) || widget->windowType() == Qt::Desktop ||
      widget->windowType() == Qt::SplashScreen)
    return false;
  return !(widget->windowState() &
           (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

}  // namespace

KvScreenKeeper::KvScreenKeeper(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KvScreenKeeper::~KvScreenKeeper() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void KvScreenKeeper::keepOnScreen(QWidget* window, std::optional<QPoint> givenPlace) {
  if (!isKeptWindow(window)) return;
  const QScreen* screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect visible = screen->availableGeometry();
  const QMargins decoration = decorationOf(window);
  QPoint at = givenPlace ? *givenPlace + QPoint(decoration.left(), decoration.top())
                         : insideTopLeftOf(window, decoration);
  // A place given while the window was not yet framed can go to its inside instead of its
  // frame (the window manager frames it around where it stands): framed so, the frame reaches a
  // decoration's height above the place given, past the top of a low screen.
  if (givenPlace && !reportedFrameOf(window).isNull() &&
      window->geometry().topLeft() == *givenPlace)
    at = *givenPlace;
  const QSize room = roomInside(visible, decoration);
  if (room.width() <= 0 || room.height() <= 0) return;
  QSize size = window->size();
  if (size.width() > room.width() || size.height() > room.height()) {
    const QSize minimum = window->minimumSize();
    if (minimum.width() > room.width() || minimum.height() > room.height())
      window->setMinimumSize(minimum.boundedTo(room));
    size = size.boundedTo(room);
    window->resize(size);
    size = window->size();  // a layout may keep it larger
  }
  moveInside(window, at, size, decoration, visible);
}

QMargins KvScreenKeeper::decorationOf(const QWidget* window) {
  const QMargins own = reportedFrameOf(window);
  if (!own.isNull() || !isDecorated(window)) return own;
  // Not framed yet: the frame another shown window of the program got is the one it will get.
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other == window || !other->isVisible() || !isDecorated(other)) continue;
    const QMargins margins = reportedFrameOf(other);
    if (!margins.isNull()) return margins;
  }
  return own;
}

QPoint KvScreenKeeper::insideTopLeftOf(const QWidget* window, const QMargins& decoration) {
  const QPoint at = window->geometry().topLeft();
  if (!reportedFrameOf(window).isNull()) return at;
  return at + QPoint(decoration.left(), decoration.top());
}

QSize KvScreenKeeper::roomInside(const QRect& visible, const QMargins& decoration) {
  return QSize(visible.width() - decoration.left() - decoration.right(),
               visible.height() - decoration.top() - decoration.bottom());
}

void KvScreenKeeper::moveInside(QWidget* window, const QPoint& at, const QSize& size,
                                const QMargins& decoration, const QRect& visible) {
  const int left = decoration.left();
  const int top = decoration.top();
  const int x = std::clamp(
      at.x(), visible.left() + left,
      std::max(visible.left() + left, visible.right() - decoration.right() - size.width() + 1));
  const int y = std::clamp(
      at.y(), visible.top() + top,
      std::max(visible.top() + top, visible.bottom() - decoration.bottom() - size.height() + 1));
  // A window's position is its decoration's.
  if (QPoint(x, y) != at) window->move(x - left, y - top);
}

bool KvScreenKeeper::isSettling(const QWidget* window) {
  settling_.removeIf([](const Settling& s) { return !s.window || s.since.elapsed() > kSettleMs; });
  return std::any_of(settling_.cbegin(), settling_.cend(),
                     [window](const Settling& s) { return s.window == window; });
}

bool KvScreenKeeper::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move)
    return QObject::eventFilter(watched, event);
  if (!watched->isWidgetType()) return QObject::eventFilter(watched, event);
  auto* widget = static_cast<QWidget*>(watched);
  if (!widget->isWindow()) return QObject::eventFilter(watched, event);
  if (type == QEvent::Show) {
    if (!isSettling(widget)) {
      Settling s{widget, {}, {}, {}};
      if (widget->testAttribute(Qt::WA_Moved)) s.givenPlace = widget->pos();
      s.since.start();
      settling_.append(s);
    }
    scheduleFit(widget);
    if (!settlePoll_) {
      settlePoll_ = new QTimer(this);
      settlePoll_->setInterval(kSettlePollMs);
      connect(settlePoll_, &QTimer::timeout, this, [this] { fitSettling(); });
    }
    if (!settlePoll_->isActive()) settlePoll_->start();
  } else if (type == QEvent::Resize && !event->spontaneous()) {
    // The program's own resizes; the user's are the user's.
    scheduleFit(widget);
  } else if (type == QEvent::Move && !event->spontaneous()) {
    // The program placing a settling window anew gives it that place.
    for (Settling& s : settling_)
      if (s.window == widget && s.givenPlace) s.givenPlace = widget->pos();
  }
  // What the window manager does while the window settles is looked at by the settle poll,
  // once it holds: mapping a window again, it reports a passing place at the screen's corner
  // before the real one, and a move for that place would win over the real one.
  return QObject::eventFilter(watched, event);
}

void KvScreenKeeper::fitSettling() {
  QList<std::pair<QPointer<QWidget>, std::optional<QPoint>>> windows;
  // A window is fitted once its frame held still since the last look. A window the program
  // placed is fitted at that place: the window manager puts it there in the end, and the passing
  // place at the screen's corner it reports while it frames the window may hold still for a look
  // on a busy machine, where a move for it would win over the real one.
  for (Settling& s : settling_) {
    if (!s.window || s.since.elapsed() > kSettleMs) continue;
    const QRect frame = s.window->frameGeometry();
    if (s.lastFrame == frame) windows.append({s.window, s.givenPlace});
    s.lastFrame = frame;
  }
  settling_.removeIf([](const Settling& s) { return !s.window || s.since.elapsed() > kSettleMs; });
  if (settling_.isEmpty() && settlePoll_) settlePoll_->stop();
  for (const auto& [window, given] : windows)
    if (window) keepOnScreen(window, given);
}

void KvScreenKeeper::scheduleFit(QWidget* window) {
  if (!pending_.contains(window)) pending_.append(window);
  if (fitQueued_) return;
  fitQueued_ = true;
  QTimer::singleShot(0, this, [this] { fitPending(); });
}

void KvScreenKeeper::fitPending() {
  fitQueued_ = false;
  const QList<QPointer<QWidget>> windows = std::exchange(pending_, {});
  for (const QPointer<QWidget>& window : windows) {
    if (!window) continue;
    // A window shown a moment ago may already have reported a passing place: the place the
    // program gave it is the one fitted.
    std::optional<QPoint> given;
    if (isSettling(window))
      for (const Settling& s : settling_)
        if (s.window == window) given = s.givenPlace;
    keepOnScreen(window, given);
  }
}
