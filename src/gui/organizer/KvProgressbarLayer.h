#pragma once

#include "KvColor.h"
#include "KvLayer.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

class QPainterPath;

// A horizontal progress bar in a rounded frame with an optional centred caption made of a text
// and the progress as a percentage ("Cash 45.0%"). The bar layer exists only while the value is
// above 0, the caption layer only while a caption is wanted. Main thread only.
class KvProgressbarLayer : public KvLayer {
 public:
  KvProgressbarLayer();
  ~KvProgressbarLayer() override;

  double progressValue() const { return progressValue_; }
  // Values above 1 are stored as 1, not a number as 0; others unchanged.
  void setProgressValue(double value);
  bool showText() const { return showText_; }
  void setShowText(bool show);
  bool showPercent() const { return showPercent_; }
  void setShowPercent(bool show);
  const QString& text() const { return text_; }
  void setText(const QString& text);
  // The caption drawn now; null when there is none.
  const QString& displayText() const { return displayText_; }
  kvp::Layer* barLayer() const { return barLayer_.get(); }
  kvp::Layer* textLayer() const { return textLayer_.get(); }
  const KvColor& borderColor() const { return borderColor_; }

  void setFrame(const QRectF& frame);
  void setContentsScale(double scale) override;
  void reloadTheme();
  void layoutSublayers() override;
  void layoutSublayersAnimated(bool animated);
  void drawInContext(QPainter& painter) override;
  // Appends a rounded rectangle (radius limited to half the height); nothing without a path.
  static void addRoundedRectWithCornerRadiusToPath(const QRectF& rect, double radius,
                                                   QPainterPath* path);

  // Drawing of the two sublayers (the layer draws them itself).
  void drawBar(kvp::Layer& layer, QPainter& painter) const;
  void drawCaption(kvp::Layer& layer, QPainter& painter) const;

 private:
  void updateText();
  QFont captionFont() const;

  double progressValue_ = 0;
  bool showText_ = false;
  bool showPercent_ = false;
  QString text_;
  QString displayText_;
  std::shared_ptr<kvp::Layer> barLayer_;
  std::shared_ptr<kvp::Layer> textLayer_;
  KvColor borderColor_;
  QObject observerContext_;
};
