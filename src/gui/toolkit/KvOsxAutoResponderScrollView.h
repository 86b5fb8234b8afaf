#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>

#include <memory>

#include "View.h"

namespace kvp {
class FocusedControlWatch;
}

// A scroll view that scrolls whichever view inside its document becomes first responder (the
// window's focus widget) into sight, so a field reached by Tab is never hidden. It watches the
// first responder exactly while it lies in a window. The document view is owned and keeps its
// own size. Main thread only.
class KvOsxAutoResponderScrollView : public kvp::View<QScrollArea> {
 public:
  explicit KvOsxAutoResponderScrollView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvOsxAutoResponderScrollView() override;

  void setDocumentView(QWidget* view);  // takes ownership; replaces (and destroys) the old one
  QWidget* documentView() const { return QScrollArea::widget(); }
  // Whether the view currently follows its window's first responder.
  bool isObservingFirstResponder() const { return bool(connection_); }

 protected:
  bool event(QEvent* event) override;
  // A notch scrolls lines of text: the themed scrollers replacing the scroll area's own ones
  // step by a pixel, and Qt's wheel handling moved three of them.
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Stops watching the old window and starts watching the new one (viewWillMoveToWindow and
  // viewDidMoveToWindow in one step).
  void windowMayHaveChanged();
  void firstResponderDidChange(QWidget* responder);

  QPointer<QWidget> observedWindow_;
  QMetaObject::Connection connection_;
  double wheelCarried_ = 0;  // the part of a point the wheel has not scrolled yet
  // Reveals the first responder's control again when it grows.
  std::unique_ptr<kvp::FocusedControlWatch> focusWatch_;
};
