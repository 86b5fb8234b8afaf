#pragma once

#include <QtCore/QPointer>

#include <memory>

#include "KvOsxScrollView.h"

class KvOsxScroller;
namespace kvp {
class FocusedControlWatch;
}
class KvView;

// The scroll view of panes and sheets: creates its document view (a flipped KvView, owned) on
// the first scrollable subview, keeps it exactly as wide as the visible area (less a legacy
// scroller's width) and can switch scrolling off, handing wheel events on. Main thread only.
class KvScrollView : public KvOsxScrollView {
 public:
  explicit KvScrollView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvScrollView() override;

  // Adds the view to the document view, creating that first.
  void addSubviewScrollable(QWidget* view);
  KvView* documentView() const;
  // Sets the document's size (keeping its origin), then applies the width rule.
  void setScrollableContentSize(const QSizeF& size);
  QSizeF contentSizeOfScrollableContent() const;
  // The width rule: the document is as wide as the bounds less a legacy vertical scroller.
  void updateDocumentViewFrame();
  bool stretchDocumentViewWidth() const { return stretch_; }
  void setStretchDocumentViewWidth(bool on);
  bool scrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool on) { scrollEnabled_ = on; }
  virtual void layoutSubviews() {}
  KvOsxScroller* verticalScroller() const;
  KvOsxScroller* horizontalScroller() const;
  // The visible part of the document, in its coordinates.
  QRectF documentVisibleRect() const;
  void scrollToPoint(const QPointF& point);
  // Scrolls as little as shows `widget` (a view in the document) whole, or its top-left part
  // when it is larger than the visible area. Done for every view that gets the focus.
  void scrollWidgetToVisible(const QWidget* widget);

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void updateScrollBars();
  void placeDocument();

  QMetaObject::Connection focusConnection_;
  QPointer<KvView> documentView_;
  // Reveals the focused control again when it grows.
  std::unique_ptr<kvp::FocusedControlWatch> focusWatch_;
  bool stretch_ = true;
  bool scrollEnabled_ = true;
};
