#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>

#include <functional>

class QWidget;
class QWindow;

namespace kvp {

// Follows one press in a title or bar area until its release: once the pointer has gone the
// drag distance with the button held, the window system moves the window; a release before
// that leaves the press a click. Lives as a child of the pressed view and goes at the release
// or the move. Main thread only.
class WindowDragTracker : public QObject {
  Q_OBJECT

 public:
  WindowDragTracker(QWidget* view, const QPointF& pressGlobal);
  ~WindowDragTracker() override;

  // Called in place of the window system's move (the tests watch moves here).
  void setMoveStarter(std::function<void(QWindow&)> starter) { starter_ = std::move(starter); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish();

  QPointer<QWidget> view_;
  QPointF pressGlobal_;
  std::function<void(QWindow&)> starter_;
  bool done_ = false;
};

}  // namespace kvp
