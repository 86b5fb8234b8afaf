#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWindow;

// Keeps a double click to the window that had its first click. The toolkit counts clicks for
// the whole program, not per window: when the first click opens a window under the pointer
// (a button, a menu entry, a row that opens an editor), the second press reaches the new window
// as a double click, and a view there would act on a click the user aimed elsewhere (select a
// row, start renaming it, open its settings). Such a double click, the moves with its button held
// and its release are dropped; a double click whose first press went to the same window passes
// as ever. Watches the whole application while it lives; main thread only.
class KvForeignDoubleClickGuard : public QObject {
 public:
  explicit KvForeignDoubleClickGuard(QObject* parent = nullptr);
  ~KvForeignDoubleClickGuard() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWindow> lastPressWindow_;      // the window of the latest press
  QPointer<QWindow> previousPressWindow_;  // the window of the press before it
  QPointer<QWindow> droppingIn_;           // a dropped double click's window until its release
  Qt::MouseButton droppingButton_ = Qt::NoButton;
};
