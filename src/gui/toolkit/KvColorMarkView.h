#pragma once

#include <QtGui/QImage>

#include "KvView.h"

// A coloured mark: the view's background, then its colour painted through the shape of the mask
// image "mark_line" stretched over the bounds (only the shape takes the colour). The colour
// defaults to red on first drawing; the mask is loaded on first drawing and dropped when the
// mark is switched off. With drawFlipped (the default) the mask stands upright; without it, it
// is drawn upside down. Main thread only.
class KvColorMarkView : public KvView {
 public:
  explicit KvColorMarkView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvColorMarkView() override;

  const std::optional<KvColor>& color() const { return color_; }
  void setColor(const std::optional<KvColor>& color);  // redraws on a change
  bool drawMark() const { return drawMark_; }
  void setDrawMark(bool on);
  bool drawFlipped() const { return drawFlipped_; }
  void setDrawFlipped(bool on);
  // The cached mask (null before the first drawing and after the mark was switched off).
  const QImage& maskImage() const { return mask_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  std::optional<KvColor> color_;
  QImage mask_;
  bool drawMark_ = true;
  bool drawFlipped_ = true;
};
