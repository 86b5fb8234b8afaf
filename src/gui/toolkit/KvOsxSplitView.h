#pragma once

#include "KvColor.h"
#include "SplitView.h"
#include "SplitViewDelegate.h"

// The side-by-side split of the database window: a 1-pt divider in a theme colour and a first
// pane held between min_width and max_width points that keeps its width when the window resizes.
class KvOsxSplitView : public kvp::SplitView, private kvp::SplitViewDelegate {
 public:
  explicit KvOsxSplitView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  int max_width() const { return maxWidth_; }
  void setMax_width(int width) { maxWidth_ = width; }
  int min_width() const { return minWidth_; }
  void setMin_width(int width) { minWidth_ = width; }
  // What the second pane needs: the first gives way to it, down to min_width, on a narrow window.
  int secondPaneMinimumWidth() const { return secondMinimum_; }
  void setSecondPaneMinimumWidth(int width) { secondMinimum_ = width; }
  const std::optional<KvColor>& dividerKvColor() const { return dividerColor_; }
  void setDividerKvColor(const std::optional<KvColor>& color);  // none: black
  double dividerThickness() const override { return 1.0; }
  QRectF firstDividerRect() const;
  bool mouseDownCanMoveWindow() const override { return false; }

 protected:
  void drawDividerInRect(QPainter& painter, const QRectF& rect) override;

 private:
  std::optional<double> constrainMinCoordinate(kvp::SplitView& view, double proposed,
                                               int index) override;
  std::optional<double> constrainMaxCoordinate(kvp::SplitView& view, double proposed,
                                               int index) override;
  bool resizeSubviewsWithOldSize(kvp::SplitView& view, const QSizeF& oldSize) override;

  int maxWidth_ = 300;
  int minWidth_ = 180;
  int secondMinimum_ = 0;
  std::optional<double> chosenWidth_;  // the first pane's width as last set or dragged
  double laidOutWidth_ = -1;           // its width as this view last laid it out
  std::optional<KvColor> dividerColor_;
};
