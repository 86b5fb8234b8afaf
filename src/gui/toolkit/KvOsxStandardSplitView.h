#pragma once

#include <QtCore/QPointer>

#include "SplitView.h"
#include "SplitViewDelegate.h"

// The stacked split of the log pane: an invisible divider, a top pane at least 250 pt tall, a
// bottom pane that keeps its height and collapses under 20 pt, and a bar whose divider area
// (a rectangle over the bar) drags the divider.
class KvOsxStandardSplitView : public kvp::SplitView, private kvp::SplitViewDelegate {
 public:
  explicit KvOsxStandardSplitView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  double dividerThickness() const override { return thickness_; }
  void setDividerThickness(double thickness) { thickness_ = thickness; }
  QWidget* collapsableSubView() const { return collapsable_; }
  void setCollapsableSubView(QWidget* view) { collapsable_ = view; }
  // The bar and its divider area in the bar's coordinates (the function bar's divider rect).
  void setFunctionBarWithDivider(QWidget* bar, const QRectF& dividerArea);

 private:
  std::optional<double> constrainMinCoordinate(kvp::SplitView& view, double proposed,
                                               int index) override;
  std::optional<double> constrainMaxCoordinate(kvp::SplitView& view, double proposed,
                                               int index) override;
  QRectF effectiveRectForDrawnRect(kvp::SplitView& view, const QRectF& drawn, int index) override;
  QRectF additionalEffectiveRectOfDividerAtIndex(kvp::SplitView& view, int index) override;
  bool resizeSubviewsWithOldSize(kvp::SplitView& view, const QSizeF& oldSize) override;

  double thickness_ = 0;
  QPointer<QWidget> collapsable_;
  QPointer<QWidget> bar_;
  QRectF barDividerArea_;
};
