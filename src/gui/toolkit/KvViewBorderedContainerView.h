#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

// A container that draws a border on chosen sides inside its bounds around one content view,
// inset by the whole border width on every side. Owns its content view (as its Qt parent).
class KvViewBorderedContainerView : public KvView {
 public:
  explicit KvViewBorderedContainerView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);  // redraws; does not lay out again
  const KvColor& borderColor() const { return borderColor_; }
  void setBorderColor(const std::optional<KvColor>& color);  // none is ignored
  QWidget* contentView() const { return contentView_; }
  // Replaces (and destroys) the old content view; null leaves the container empty.
  void setContentView(QWidget* view);
  bool drawLeftBorder() const { return drawLeft_; }
  void setDrawLeftBorder(bool on);
  bool drawRightBorder() const { return drawRight_; }
  void setDrawRightBorder(bool on);
  bool drawTopBorder() const { return drawTop_; }
  void setDrawTopBorder(bool on);
  bool drawBottomBorder() const { return drawBottom_; }
  void setDrawBottomBorder(bool on);

  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  double borderWidth_ = 1.0;
  KvColor borderColor_ = KvColor::blackColor();
  QPointer<QWidget> contentView_;
  bool drawLeft_ = true;
  bool drawRight_ = true;
  bool drawTop_ = true;
  bool drawBottom_ = true;
};
