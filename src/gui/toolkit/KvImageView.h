#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>

#include "View.h"

class QPainter;

class SVGData;
class SVGView;

// Shows a bitmap (scaled down to fit, aligned, rotated, faded) or an SVG icon (through an SVG
// view inside it, optionally limited to a maximum size and centred), never both. Unflipped by
// default. A bitmap's size in points is its device-independent size. Main thread only.
class KvImageView : public kvp::View<QWidget> {
 public:
  explicit KvImageView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImageView() override;

  bool isFlipped() const override { return flipped_; }
  void setFlipped(bool flipped) { flipped_ = flipped; }
  bool acceptsFirstMouse() const override { return acceptFirstMouse_; }
  void setAcceptFirstMouse(bool on) { acceptFirstMouse_ = on; }

  const QImage& image() const { return image_; }
  virtual void setImage(const QImage& image);  // drops the SVG
  std::shared_ptr<SVGData> svgData() const;
  virtual void setSvgData(std::shared_ptr<SVGData> svgData);  // drops the bitmap
  SVGView* svgView() const { return svgView_.get(); }
  QSizeF svgMaxSize() const { return svgMaxSize_; }
  void setSvgMaxSize(const QSizeF& size);
  int alignmentHorizontal() const { return alignmentHorizontal_; }
  void setAlignmentHorizontal(int alignment);  // 0 centre, 1 left, 2 right; others ignored
  int alignmentVertical() const { return alignmentVertical_; }
  void setAlignmentVertical(int alignment);  // 0 centre, 3 top, 4 bottom; others ignored
  double alpha_image() const { return alpha_; }
  void setAlpha_image(double alpha);  // clamped to 0…1
  bool keepAspectRatio() const { return keepAspectRatio_; }
  void setKeepAspectRatio(bool on);
  double angle() const { return angle_; }
  void setAngle(double degrees);
  // The bitmap's size in points, else the SVG's view-box size, else zero.
  QSizeF imageSize() const;
  // Where the bitmap is drawn, in the view's coordinates (y up when unflipped).
  QRectF imageRect() const;
  // Draws `image` at `alpha` as a view of default settings (unflipped, keeping the aspect
  // ratio, centred, upright) of `frame` paints it, in a painter of its flipped superview: at
  // the frame's whole-pixel place and clipped to it. For a row that draws its icons itself.
  static void drawImageAsSubview(QPainter& painter, const QRectF& frame, const QImage& image,
                                 double alpha);

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  virtual void layoutSubviews();

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void drawRect(QPainter& painter, const QRectF& dirty);

 private:
  QImage image_;
  std::unique_ptr<SVGView> svgView_;  // a child widget, destroyed before the base
  QSizeF svgMaxSize_;
  int alignmentHorizontal_ = 0;
  int alignmentVertical_ = 0;
  double alpha_ = 1.0;
  double angle_ = 0.0;
  bool keepAspectRatio_ = true;
  bool acceptFirstMouse_ = false;
  bool flipped_ = false;
};
