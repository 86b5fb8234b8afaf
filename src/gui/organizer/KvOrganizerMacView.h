#pragma once

#include "LayerHostWidget.h"

#include <optional>

class KvOrganizerGuiCtrl;
class KvScrollView;
class QTimer;

// The organizer view: hosts the organizer's layer tree (its root is the main layer, y down),
// runs the animation clock and turns clicks into the controller's selection and folder
// operations. The controller (not owned) owns this view. Main thread only.
class KvOrganizerMacView : public kvp::LayerHostWidget {
 public:
  explicit KvOrganizerMacView(KvOrganizerGuiCtrl* orgGuiCtrl, QWidget* parent = nullptr);
  ~KvOrganizerMacView() override;

  KvOrganizerGuiCtrl* orgGuiCtrl() const { return orgGuiCtrl_; }
  // The clock in seconds; a set time replaces the running clock (tests, gallery).
  double layerTime() const override;
  void setClockTime(std::optional<double> time);
  // Repaints and runs due completions on every frame while anything animates.
  void startTicker();
  void applyContentsScale(double scale) override;
  // Scrolls the enclosing scroll view (when there is one) so the rectangle (view coordinates)
  // shows.
  void scrollRectToVisible(const QRectF& rect, KvScrollView* scrollView);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void tick();

  KvOrganizerGuiCtrl* orgGuiCtrl_;  // not owned
  std::optional<double> clockTime_;
  QTimer* ticker_;
};
