#pragma once

#include <QtCore/QTimer>
#include <QtCore/QVariant>

#include <memory>
#include <optional>

#include "LayerHostWidget.h"

class KvInfoBackgroundLayer;
class KvInfoContextLayer;
class KvInfoContextMessageLayer;
class KvInfoForegroundLayer;

// The information ticker's display in the database window: a rounded panel presenting one
// message (still or scrolling) or one picture at a time, drawn with layers. Its clock drives the
// scroll; frames are painted while a message scrolls. Main thread only.
class KvInfoView : public kvp::LayerHostWidget {
 public:
  explicit KvInfoView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvInfoView() override;

  void presentMessageAsTickerDuration(const QString& message, bool ticker, double seconds);
  void presentMessageAsTickerCalculateDuration(const QString& message, bool ticker, bool calculate);
  // A string is presented as a still message; a QImage as a picture scaled to fit.
  void presentStandardObject(const QVariant& object);
  std::shared_ptr<KvInfoContextMessageLayer> standardMessageLayer() const;
  void removePresentingLayer();
  double neededDurationFromCurrentLayer() const;
  const std::shared_ptr<KvInfoContextLayer>& currentShowingLayer() const { return current_; }
  // The presented layer as a message, or null.
  KvInfoContextMessageLayer* currentMessageLayer() const;
  const std::shared_ptr<kvp::Layer>& containerLayer() const { return container_; }
  const std::shared_ptr<KvInfoBackgroundLayer>& backgroundLayer() const { return background_; }
  const std::shared_ptr<KvInfoForegroundLayer>& foregroundLayer() const { return foreground_; }
  void colorThemeDidChange();

  // The clock in seconds; a set time replaces the running clock (tests, benchmarks).
  double layerTime() const override;
  void setClockTime(std::optional<double> time);
  // Moves a scrolling message on to the clock's time (before each painted frame).
  void advanceAnimations();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void presentMessageLayer(const std::shared_ptr<KvInfoContextMessageLayer>& layer);
  void updateFrameTimer();

  std::shared_ptr<kvp::Layer> container_;
  std::shared_ptr<KvInfoBackgroundLayer> background_;
  std::shared_ptr<KvInfoForegroundLayer> foreground_;
  std::shared_ptr<KvInfoContextLayer> current_;
  std::optional<double> clockTime_;
  QTimer frameTimer_;
};
