#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvScrollView;

// A view whose content scrolls: every view added goes into the scrollable content of one
// KvScrollView filling the container. Base of the inspectors.
class KvDetailPaneContainerView : public KvView {
 public:
  // Creates its own scroll view over the bounds.
  explicit KvDetailPaneContainerView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  // Keeps the given scroll view (may be null: views are then added to the container itself).
  KvDetailPaneContainerView(const QRectF& frame, KvScrollView* scrollView,
                            QWidget* parent = nullptr);

  KvScrollView* scrollView() const;
  void addSubview(QWidget* view);
  double neededInspectorHeight() const { return neededInspectorHeight_; }
  void setNeededInspectorHeight(double height);
  std::optional<double> neededHeight() const override { return neededInspectorHeight_; }
  QRectF inspectorBounds() const;
  void layoutSubviews() override;

 private:
  QPointer<KvScrollView> scrollView_;
  double neededInspectorHeight_ = 26.0;
};

// The name the transaction and stock detail panes derive from.
using KvInspectorContainerView = KvDetailPaneContainerView;
