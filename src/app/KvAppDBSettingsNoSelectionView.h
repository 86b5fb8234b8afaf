#pragma once

#include <memory>

#include "KvView.h"

class KvDatabaseSettingsNoSelectionCtrl;

// Hands the database-settings placeholder to its section as one view: the section deletes the
// view it was given, so the placeholder's controller lives exactly as long as this view, and the
// controller's view fills it. Main thread only.
class KvAppDBSettingsNoSelectionView : public KvView {
 public:
  explicit KvAppDBSettingsNoSelectionView(const QRectF& frame);
  ~KvAppDBSettingsNoSelectionView() override;

  KvDatabaseSettingsNoSelectionCtrl* ctrl() const { return ctrl_.get(); }

 private:
  std::unique_ptr<KvDatabaseSettingsNoSelectionCtrl> ctrl_;
};
