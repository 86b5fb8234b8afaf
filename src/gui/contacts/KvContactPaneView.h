#pragma once

#include <functional>

#include "KvView.h"

// The view of a contact pane whose controller lays it out: a size change (never a move alone)
// calls the layout function. Flipped; main thread only.
class KvContactPaneView : public KvView {
 public:
  explicit KvContactPaneView(const QRectF& frame = QRectF(), QWidget* parent = nullptr)
      : KvView(frame, parent) {}

  void setLayoutFunction(std::function<void()> layout) { layout_ = std::move(layout); }
  void setFrame(const QRectF& frame) override {
    const bool resized = frame.size() != this->frame().size();
    KvView::setFrame(frame);
    if (resized && layout_) layout_();
  }
  void setFrameSize(const QSizeF& size) override { setFrame(QRectF(frame().topLeft(), size)); }
  void layoutSubviews() override {
    if (layout_) layout_();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    const QSizeF old = frame().size();
    KvView::resizeEvent(event);
    if (frame().size() != old && layout_) layout_();
  }

 private:
  std::function<void()> layout_;
};
