#pragma once

#include <QtCore/QElapsedTimer>

#include <memory>
#include <optional>

#include "LayerHostWidget.h"

class KvQRScanOverlayLayer;
class QTimer;

// Hosts the scanner's overlay layer above the live picture, on a clock of its own that keeps
// the glow moving; clicks pass through to the views beneath. Main thread only.
class KvQRScanOverlayView : public kvp::LayerHostWidget {
 public:
  explicit KvQRScanOverlayView(QWidget* parent = nullptr);
  ~KvQRScanOverlayView() override;

  KvQRScanOverlayLayer* overlayLayer() const { return overlay_.get(); }
  double layerTime() const override;
  // A fixed clock time (for pictures of the view); nullopt runs the clock again.
  void setClockTime(std::optional<double> time);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<KvQRScanOverlayLayer> overlay_;
  QElapsedTimer clock_;
  QTimer* ticker_;
  std::optional<double> manualTime_;
};
