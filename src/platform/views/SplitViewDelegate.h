#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <optional>

namespace kvp {

class SplitView;

// The questions a split view asks while the user drags a divider and when it is resized. An
// answer of none means "not answered": the split view then does its own thing.
class SplitViewDelegate {
 public:
  virtual ~SplitViewDelegate() = default;
  // The smallest and largest position of a divider (in the split view's coordinates).
  virtual std::optional<double> constrainMinCoordinate(SplitView& /*view*/, double /*proposed*/,
                                                       int /*dividerIndex*/) {
    return std::nullopt;
  }
  virtual std::optional<double> constrainMaxCoordinate(SplitView& /*view*/, double /*proposed*/,
                                                       int /*dividerIndex*/) {
    return std::nullopt;
  }
  // Lays the panes out after the split view's size changed; false lets the split view do it.
  virtual bool resizeSubviewsWithOldSize(SplitView& /*view*/, const QSizeF& /*oldSize*/) {
    return false;
  }
  // Where a drawn divider reacts to the mouse.
  virtual QRectF effectiveRectForDrawnRect(SplitView& /*view*/, const QRectF& drawn,
                                           int /*dividerIndex*/) {
    return drawn;
  }
  // A further area (in the split view's coordinates, possibly over another view) that drags
  // the divider; empty for none.
  virtual QRectF additionalEffectiveRectOfDividerAtIndex(SplitView& /*view*/, int /*index*/) {
    return QRectF();
  }
};

}  // namespace kvp
