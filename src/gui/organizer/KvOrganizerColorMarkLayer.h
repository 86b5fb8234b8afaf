#pragma once

#include "KvColor.h"
#include "KvLayer.h"

#include <QtGui/QImage>

#include <optional>

// The colour highlight behind a row's title: the account's or folder's colour as an even band
// with rounded ends over bounds wider than high; over upright bounds in the shape of the image
// "mark_line", stretched over them (the image's alpha is the mask).
class KvOrganizerColorMarkLayer : public KvLayer {
 public:
  KvOrganizerColorMarkLayer();

  const std::optional<KvColor>& markColor() const { return markColor_; }
  void setMarkColor(const std::optional<KvColor>& color);
  void drawInContext(QPainter& painter) override;

 private:
  std::optional<KvColor> markColor_;
  QImage mask_;
  bool maskLoaded_ = false;
};
