#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>

#include <optional>

class QTimer;
class QWidget;

// Keeps the program's windows inside the available area of their screen (the screen less its
// panels), the window manager's decoration included: when a window shows, when the program
// resizes it (a preference pane taller than the last) and while the window manager frames and
// places it just after it shows (once the place it gave has held still for a look). A window
// larger than the area shrinks to it, its minimum lowered as far as needed. Menus, pop-overs and
// tool tips place themselves. Watches the whole application while it lives; main thread only.
class KvScreenKeeper : public QObject {
 public:
  explicit KvScreenKeeper(QObject* parent = nullptr);
  ~KvScreenKeeper() override;

  // How long after a window shows the window manager may still be placing and framing it: the
  // places the window system reports meanwhile are its steps, not a place the user chose.
  static constexpr qint64 kPlacingMs = 3000;

  // Fits `window` into the available area of its screen now; `givenPlace`, when set, is the
  // place the program gave the window (its frame's corner), fitted instead of where it stands.
  static void keepOnScreen(QWidget* window, std::optional<QPoint> givenPlace = std::nullopt);
  // The decoration the window manager draws around `window`; before it has framed the window,
  // the one it drew around another shown window of the program (none without such a window).
  static QMargins decorationOf(const QWidget* window);
  // Where the inside of `window` stands, or will stand once it is framed with `decoration`:
  // before framing, the position given is the frame's.
  static QPoint insideTopLeftOf(const QWidget* window, const QMargins& decoration);
  // The room a window has inside `visible` once its `decoration` is drawn around it.
  static QSize roomInside(const QRect& visible, const QMargins& decoration);
  // Moves `window`, whose inside stood at `at` and is now `size` large, as little as brings it
  // and its `decoration` inside `visible`.
  static void moveInside(QWidget* window, const QPoint& at, const QSize& size,
                         const QMargins& decoration, const QRect& visible);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scheduleFit(QWidget* window);
  void fitPending();
  bool isSettling(const QWidget* window);
  void fitSettling();

  struct Settling {
    QPointer<QWidget> window;
    QElapsedTimer since;
    std::optional<QRect> lastFrame;    // the frame at the settle poll's last look
    std::optional<QPoint> givenPlace;  // where the program placed it before it showed
  };
  QList<Settling> settling_;  // shown a moment ago: the window manager still places them
  QList<QPointer<QWidget>> pending_;
  bool fitQueued_ = false;
  QTimer* settlePoll_ = nullptr;  // a child; runs while windows settle
};
