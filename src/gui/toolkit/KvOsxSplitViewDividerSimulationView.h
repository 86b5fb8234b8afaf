#pragma once

#include <QtWidgets/QWidget>

#include "View.h"

// A small flipped view painted like a title-bar divider: the title bar's border colour 40 pt
// below the top edge (and everywhere below that) blending into its second background colour at
// the top edge. A click in it never drags the window. Main thread only.
class KvOsxSplitViewDividerSimulationView : public kvp::View<QWidget> {
 public:
  explicit KvOsxSplitViewDividerSimulationView(const QRectF& frame = QRectF(),
                                               QWidget* parent = nullptr);
  ~KvOsxSplitViewDividerSimulationView() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
