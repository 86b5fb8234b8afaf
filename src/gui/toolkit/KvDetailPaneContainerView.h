#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvScrollView;

// A view whose content scrolls: every view added goes into the scrollable content of one
// KvScrollView filling the container. Base of the inspectors. Main thread only.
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
  // The width the content may take: the scrolled document's, which leaves out a scroller that
  // takes room beside it; the bounds' without a scroll view. A layout that reads it runs again
  // when that width changes (a scroller comes or goes), so nothing lies under the scroller.
  double contentWidth() const;
  void layoutSubviews() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchDocument();

  QPointer<KvScrollView> scrollView_;
  QPointer<QWidget> watchedDocument_;
  double neededInspectorHeight_ = 26.0;
  // The width the last layout read, and the layouts run again for a new width in a row (a
  // scroller that a narrower layout makes go and a wider one come back stops after two).
  mutable double laidOutWidth_ = -1;
  mutable int widthRelayouts_ = 0;
  bool relayoutQueued_ = false;
  bool relayingOut_ = false;
};

// The name the transaction and stock detail panes derive from.
using KvInspectorContainerView = KvDetailPaneContainerView;
