#pragma once

#include "KvAmountDrawingObject.h"
#include "LayerDelegate.h"

#include <QtCore/QObject>

#include <memory>

namespace kvp {
class Layer;
}

// A shown amount drawn into a layer of a layer-drawn view (the organizer sidebar): the
// controller owns the layer (flipped geometry) and draws it as its delegate, keeping the layer's
// size equal to what the text needs and its right edge in place. Main thread only.
class KvAmountLayerCtrl : public kvp::LayerDelegate {
 public:
  KvAmountLayerCtrl();
  ~KvAmountLayerCtrl() override;
  KvAmountLayerCtrl(const KvAmountLayerCtrl&) = delete;
  KvAmountLayerCtrl& operator=(const KvAmountLayerCtrl&) = delete;

  const std::shared_ptr<kvp::Layer>& layer() const { return layer_; }
  const KvAmountDrawingObject& drawingObject() const { return drawing_; }
  QRectF frame() const;
  void setFrame(const QRectF& frame);  // redraws
  QSizeF neededSize() const { return drawing_.neededSize(); }
  void setFrameFromNeededSize();
  const std::optional<kvp::Decimal>& numValue() const { return drawing_.numValue(); }
  void setNumValue(const std::optional<kvp::Decimal>& value);
  const QString& currencySymbol() const { return drawing_.currencySymbol(); }
  void setCurrencySymbol(const QString& code);
  const QString& substituteText() const { return drawing_.substituteText(); }
  void setSubstituteText(const QString& text);
  bool isCircaValue() const { return drawing_.isCircaValue(); }
  void setIsCircaValue(bool circa);
  const std::optional<KvColor>& color() const { return drawing_.color(); }
  void setColor(const std::optional<KvColor>& color);
  const std::optional<KvColor>& fontColor() const { return drawing_.fontColor(); }
  void setFontColor(const std::optional<KvColor>& color);
  bool showWarning() const { return drawing_.showWarning(); }
  void setShowWarning(bool show);
  double fontSize() const { return drawing_.staticFontSize(); }
  void setFontSize(double size);  // sizes of 0 and below are ignored
  const QString& fontName() const { return drawing_.fontName(); }
  void setFontName(const QString& name);
  bool hideBackground() const { return drawing_.hideBackground(); }
  void setHideBackground(bool hide);
  void setContentsScale(double scale);
  // A point in the layer's own coordinates.
  bool isPointInsideWarningSign(const QPointF& point) const;
  // Rebuilds the text after the currency display settings changed.
  void currencyRepresentationDidChange();

  void drawLayerInContext(kvp::Layer& layer, QPainter& painter) override;

 private:
  void resizeAndRedraw();
  // Starts observing colour and currency display changes, once.
  void observeOnce();

  KvAmountDrawingObject drawing_;
  std::shared_ptr<kvp::Layer> layer_;
  std::unique_ptr<QObject> observerContext_;  // made by observeOnce
};
