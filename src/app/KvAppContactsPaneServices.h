#pragma once

#include "KvContactsPaneServices.h"

// The contacts section's parts the application installs: the contacts list's data source, the
// no-selection pane and the merge-conflict sheet. Main thread only.
class KvAppContactsPaneServices : public KvContactsPaneServices {
 public:
  std::unique_ptr<KvContactDatasourceCtrlInterface> newDataSource(
      KvContactsSectionGuiCtrl* section) override;
  std::unique_ptr<KvContactContentViewCtrlProtocol> newNoSelectionPane() override;
  void openMergeSheet(qint32 type, const QVariantList& values, QWidget* window,
                      KvContactMergeSheetTargetProtocol* target) override;
};
