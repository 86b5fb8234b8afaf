#pragma once

#include <optional>

#include "KvView.h"

class KvButton;
class KvCOpenDatabaseManager;
class KvLabel;
class KvScrollView;

// The content of the WLAN pane's information popover: what WLAN synchronisation does and, when
// the database is synchronised over WLAN, the button that deletes that connection. The database
// is not owned. Main thread only.
class KvWLANSyncPrefPanePopoverView : public KvView {
 public:
  KvWLANSyncPrefPanePopoverView(const QRectF& frame, KvCOpenDatabaseManager* openDatabaseManager);
  ~KvWLANSyncPrefPanePopoverView() override;

  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;
  double neededWidth() const;
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;

  KvLabel* syncDescLabel() const { return syncDescLabel_; }
  KvButton* deleteWLANSyncInformationButton() const { return deleteButton_; }

 private:
  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  // Children of this view.
  KvScrollView* scrollView_ = nullptr;
  KvLabel* syncDescLabel_ = nullptr;
  KvButton* deleteButton_ = nullptr;  // only for a database synchronised over WLAN
};
