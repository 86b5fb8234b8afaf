#pragma once

#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>

#include <utility>

#include "ViewInterface.h"

namespace kvp {

// Mixes the platform view behaviour (ViewInterface) into a Qt widget class. Base is QWidget or
// one of its subclasses; its constructor arguments are passed through.
template <class Base>
class View : public Base, public ViewInterface {
 public:
  template <class... Args>
  explicit View(Args&&... args) : Base(std::forward<Args>(args)...) {}

  QWidget* widget() override { return this; }
  const QWidget* widget() const override { return this; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    Base::resizeEvent(event);
    syncFrameFromWidget();
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (handleWindowDragPress(event)) return;
    Base::mousePressEvent(event);
  }
};

}  // namespace kvp
