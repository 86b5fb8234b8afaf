#pragma once

#include <memory>

#include "KvView.h"

class KvButton;
class KvSegmentedControl;
class KvSortButton;
class KvTimePeriodContentBarCtrl;
class KvTimePeriodCtrlDelegateProtocol;
class SVGData;

// The bar above the transaction list: the switch between the single- and the multi-column list,
// the sort button, the period bar and the search button. It only creates, places and draws them;
// the list's controller connects them. The controls are its children. Main thread only.
class KvTransactionFilterBarView : public KvView {
 public:
  explicit KvTransactionFilterBarView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTransactionFilterBarView() override;

  KvSegmentedControl* listSwitch() const { return listSwitch_; }
  KvButton* searchButton() const { return searchButton_; }
  KvSortButton* sortButton() const { return sortButton_; }
  KvTimePeriodContentBarCtrl* timePeriodControl() const { return timePeriodControl_; }

  // The period bar's delegate (not owned); setting does nothing without a period bar.
  KvTimePeriodCtrlDelegateProtocol* timePeriodDelegate() const;
  void setTimePeriodDelegate(KvTimePeriodCtrlDelegateProtocol* delegate);
  bool enablePeriodInteraction() const;
  void setEnablePeriodInteraction(bool on);

  // Places the controls; runs on every size change (a move alone does not lay out).
  void layoutSubviews() override;
  // How often the controls were placed.
  int layoutCount() const { return layoutCount_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  KvSegmentedControl* listSwitch_ = nullptr;  // the controls: children of the bar
  KvButton* searchButton_ = nullptr;
  KvSortButton* sortButton_ = nullptr;
  KvTimePeriodContentBarCtrl* timePeriodControl_ = nullptr;
  std::shared_ptr<SVGData> searchSymbol_;
  int layoutCount_ = 0;
};
