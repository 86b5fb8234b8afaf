#pragma once

#include <QtCore/QVariantList>

#include <memory>

class KvContactContentViewCtrlProtocol;
class KvContactDatasourceCtrlInterface;
class KvContactMergeSheetTargetProtocol;
class KvContactsSectionGuiCtrl;
class QWidget;

// Makes what the contacts section hosts of the contact panes: the list's data source, the
// placeholder pane and the merge-conflict sheet. This base makes the least ones: an empty list
// with nothing selected, a placeholder pane with the section's title and no sheet. The contact
// panes' subsystem installs a subclass. Main thread only.
class KvContactsPaneServices {
 public:
  virtual ~KvContactsPaneServices();

  // The installed services, or the least default (never null).
  static std::shared_ptr<KvContactsPaneServices> installed();
  // Replaces the installed services; null brings back the least default.
  static void install(std::shared_ptr<KvContactsPaneServices> services);

  virtual std::unique_ptr<KvContactDatasourceCtrlInterface> newDataSource(
      KvContactsSectionGuiCtrl* section);
  virtual std::unique_ptr<KvContactContentViewCtrlProtocol> newNoSelectionPane();
  // Opens the sheet for a conflict of `type` between `values` over `window`; it answers
  // `target` (kept without ownership). The sheet owns itself; the base opens none.
  virtual void openMergeSheet(qint32 type, const QVariantList& values, QWidget* window,
                              KvContactMergeSheetTargetProtocol* target);
};
