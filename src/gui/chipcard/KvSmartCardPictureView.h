#pragma once

#include "LayerHostWidget.h"

#include <QtCore/QElapsedTimer>

#include <functional>
#include <memory>

class KvSmartCardPictureLayer;
class QTimer;

// The layer-backed picture of the chip-card windows: hosts a layer tree (y up) and shows its
// looping animations on a clock, repainting about 30 times a second while it is shown. The clock
// answers seconds; it is injectable so that a test can stop time. Main thread only.
class KvSmartCardPictureView : public kvp::LayerHostWidget {
 public:
  using Clock = std::function<double()>;

  // `clock` null: seconds since the view was made.
  explicit KvSmartCardPictureView(const QRect& frame, QWidget* parent, Clock clock = {});
  ~KvSmartCardPictureView() override;

  double layerTime() const override;
  // The named picture of the resources, decoded once and kept for the life of the program: the
  // PIN window opens for every PIN entry.
  static QImage sharedPicture(const QString& name);
  // A layer showing the named picture of the resources at `frame` (in the root's y-up space),
  // anchored at its lower left corner when `anchorAtOrigin`.
  std::shared_ptr<KvSmartCardPictureLayer> addPictureLayer(const QString& name, const QRectF& frame,
                                                           bool anchorAtOrigin);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Clock clock_;
  QElapsedTimer elapsed_;
  std::unique_ptr<QTimer> ticker_;
};
