#pragma once

#include "LayerHostWidget.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>

#include <memory>
#include <optional>

class QTimer;

namespace kvp {
class ShapeLayer;
}

// The product name as thin grey line-art whose strokes draw themselves glyph after glyph each
// time the view is put into a window: glyph k (from 1) starts 0.3 s + 0.1 s × k after (the first
// at 0.3 s) and takes one second. Drawn by shape layers only, on the host's clock.
// Main thread only.
class KavaroTitleView : public kvp::LayerHostWidget {
 public:
  explicit KavaroTitleView(QWidget* parent = nullptr);
  ~KavaroTitleView() override;

  const QList<std::shared_ptr<kvp::ShapeLayer>>& glyphLayers() const { return glyphs_; }
  // The drawn share (0…1) of a glyph's stroke now.
  double strokeEndOfGlyph(qsizetype index) const;
  // Whether a glyph's stroke animation is still attached.
  bool hasStrokeAnimation(qsizetype index) const;
  // The time the last glyph is complete, on the host clock.
  double endTimeOfLastGlyph() const;

  void startAnimations();
  // Advances to the host clock: animations that ended are taken off with their glyph drawn.
  void advanceAnimations();
  // Stops every stroke animation; each glyph stays fully drawn.
  void stopAnimations();

  double layerTime() const override;
  // A fixed clock for tests and pictures; empty: real time.
  void setClockTime(std::optional<double> time);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Stroke {
    double begin = 0;
    bool running = false;
  };
  void loadLayers();
  void applyStrokeEnd(qsizetype index, double end);
  void animationDidStop(qsizetype index);

  QList<std::shared_ptr<kvp::ShapeLayer>> glyphs_;
  QList<double> lengths_;
  QList<double> strokeEnds_;
  QList<Stroke> strokes_;
  QTimer* ticker_ = nullptr;  // child
  QElapsedTimer clock_;
  std::optional<double> manualTime_;
};
