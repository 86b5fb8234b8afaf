#pragma once

#include <QtCore/QPointer>

class KvOrganizerNoSelectionContentView;
class QWidget;

// The finances content pane while nothing is selected: owns its content view (300 × 300 at
// first, following its container in both directions) and has no header bar. Main thread only.
class KvOrganizerNoSelectionCtrl {
 public:
  KvOrganizerNoSelectionCtrl();
  ~KvOrganizerNoSelectionCtrl();
  KvOrganizerNoSelectionCtrl(const KvOrganizerNoSelectionCtrl&) = delete;
  KvOrganizerNoSelectionCtrl& operator=(const KvOrganizerNoSelectionCtrl&) = delete;

  KvOrganizerNoSelectionContentView* contentView() const;
  QWidget* contentHeaderBarView() const { return nullptr; }

 private:
  // Deleted with the controller, also while a container holds it.
  QPointer<KvOrganizerNoSelectionContentView> contentView_;
};
