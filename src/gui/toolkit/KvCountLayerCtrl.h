#pragma once

#include "KvColor.h"
#include "LayerDelegate.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

class QFont;

namespace kvp {
class Layer;
}

// The controller of a rounded badge that shows a count: owns the badge layer (hidden while the
// count is 0) and draws it as its delegate. The owner sets font and colours before a count is
// shown and places the badge; a new count keeps the badge's left edge and y.
class KvCountLayerCtrl : public kvp::LayerDelegate {
 public:
  KvCountLayerCtrl();
  ~KvCountLayerCtrl() override;
  KvCountLayerCtrl(const KvCountLayerCtrl&) = delete;
  KvCountLayerCtrl& operator=(const KvCountLayerCtrl&) = delete;

  uint64_t count() const { return count_; }
  void setCount(uint64_t count);
  QSizeF neededSize() const { return neededSize_; }
  void calculateNeededSize();
  void setFrameFromNeededSize();
  QRectF frame() const;
  void setFrame(const QRectF& frame);  // also redraws
  const std::shared_ptr<kvp::Layer>& layer() const { return layer_; }

  const std::optional<KvColor>& color() const { return color_; }
  void setColor(const KvColor& color) { color_ = color; }
  const std::optional<KvColor>& fontColor() const { return fontColor_; }
  void setFontColor(const KvColor& color) { fontColor_ = color; }
  double fontSize() const { return fontSize_; }
  void setFontSize(double size) { fontSize_ = size; }
  const QString& fontName() const { return fontName_; }
  void setFontName(const QString& name) { fontName_ = name; }

  void drawLayerInContext(kvp::Layer& layer, QPainter& painter) override;

 private:
  QFont font() const;

  uint64_t count_ = 0;
  QString countString_ = QStringLiteral("0");
  QSizeF neededSize_{20, 18};
  std::shared_ptr<kvp::Layer> layer_;
  std::optional<KvColor> color_;
  std::optional<KvColor> fontColor_;
  double fontSize_ = 0;
  QString fontName_;
};
