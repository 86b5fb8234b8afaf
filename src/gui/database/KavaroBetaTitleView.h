#pragma once

#include "LayerHostWidget.h"

#include <QtCore/QElapsedTimer>

#include <memory>
#include <optional>

class KvImageLayer;
class QTimer;

// The stamp beside the product title: 2.5 s after the view is put into a window the picture
// "beta_stamp" lands within 0.4 s, shrinking from 1.5 times its size while turning from almost
// upright to −18° and fading in to 70 % opacity, and stays so. Drawn by an image layer with
// layer animations on the host's clock. Main thread only.
class KavaroBetaTitleView : public kvp::LayerHostWidget {
 public:
  static constexpr double kLandingDelay = 2.5;
  static constexpr double kLandingDuration = 0.4;

  explicit KavaroBetaTitleView(QWidget* parent = nullptr);
  ~KavaroBetaTitleView() override;

  KvImageLayer* betaImage() const { return betaImage_.get(); }
  // The stamp's model values (what it shows when no animation runs).
  double stampOpacity() const;
  QTransform stampTransform() const;
  // The shown opacity now (model or animation).
  double presentedOpacity();

  void startAnimations();
  // Advances to the host clock: once the animations began the model takes their end values.
  void advanceAnimations();

  double layerTime() const override;
  void setClockTime(std::optional<double> time);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeStamp();

  std::shared_ptr<KvImageLayer> betaImage_;
  QTimer* ticker_ = nullptr;  // child
  QElapsedTimer clock_;
  std::optional<double> manualTime_;
  double landingBegin_ = -1;
  bool landingStarted_ = false;
};
