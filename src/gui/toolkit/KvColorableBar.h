#pragma once

#include <QtCore/QPointer>

#include <optional>

#include "KvColor.h"
#include "KvGradient.h"
#include "KvView.h"

class KvTitleLabel;

// A flipped strip painting a flat colour or a vertical gradient, 1-point lines on chosen edges,
// optionally rounded corners and a title; paler (or the theme's inactive title-bar colour) while
// its window is not active. Main thread only.
class KvColorableBar : public KvView {
 public:
  explicit KvColorableBar(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvColorableBar() override;

  bool acceptsFirstMouse() const override { return true; }
  bool mouseDownCanMoveWindow() const override;

  const KvColor& bgColor() const { return bgColor_; }
  void setBarBackgroundColor(const KvColor& color);  // switches the gradient off
  const std::optional<KvGradient>& barBackgroundGradient() const { return gradient_; }
  void setBarBackgroundGradient(const KvGradient& gradient);  // switches the gradient on
  bool useGradient() const { return useGradient_; }
  const KvColor& lineColor() const { return lineColor_; }
  void setLineColor(const KvColor& color) { lineColor_ = color; }
  bool lineAtTop() const { return lineAtTop_; }
  void setLineAtTop(bool on) { lineAtTop_ = on; }
  bool lineAtBottom() const { return lineAtBottom_; }
  void setLineAtBottom(bool on) { lineAtBottom_ = on; }
  bool lineAtLeftSide() const { return lineAtLeftSide_; }
  void setLineAtLeftSide(bool on) { lineAtLeftSide_ = on; }
  bool lineAtRightSide() const { return lineAtRightSide_; }
  void setLineAtRightSide(bool on) { lineAtRightSide_ = on; }
  // Bits: 1 top left, 2 top right, 4 bottom left, 8 bottom right.
  quint64 drawCornerMask() const { return cornerMask_; }
  void setDrawCornerMask(quint64 mask);
  bool roundCornersAtTop() const { return (cornerMask_ & 3) != 0; }
  void setRoundCornersAtTop(bool on);
  bool windowIsFocused() const { return windowIsFocused_; }
  void setWindowIsFocused(bool focused);
  bool useInactiveWindowColor() const { return useInactiveWindowColor_; }
  void setUseInactiveWindowColor(bool on);
  bool barCanMoveWindow() const { return canMoveWindow(); }

  KvTitleLabel* barTitleField();
  void setTitle(const std::optional<QString>& title);
  void setTitelColor(const std::optional<KvColor>& color);
  bool adjustTitlePosition() const { return adjustTitlePosition_; }
  void setAdjustTitlePosition(bool on) { adjustTitlePosition_ = on; }
  void adjustTitleFieldPosition();
  // The colour painted now: the background, or its inactive form.
  KvColor currentFillColor() const;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  bool event(QEvent* event) override;

 private:
  KvColor bgColor_;
  KvColor lineColor_;
  std::optional<KvGradient> gradient_;
  bool useGradient_ = false;
  bool lineAtTop_ = false;
  bool lineAtBottom_ = false;
  bool lineAtLeftSide_ = false;
  bool lineAtRightSide_ = false;
  quint64 cornerMask_ = 0;
  QPointer<KvTitleLabel> titleField_;
  bool adjustTitlePosition_ = false;
  bool windowIsFocused_ = true;
  bool useInactiveWindowColor_ = false;
};
