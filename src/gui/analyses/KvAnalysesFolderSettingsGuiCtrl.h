#pragma once

#include "KvAnalyserFolderSettingsPopoverCtrl.h"
#include "KvCChartsGuiProtocol.h"

class KvCChartsManager;
class KvCDAnalysesList;

// The settings popover of one analyses folder: its name, colour and colour mark, each stored
// through the charts manager at once; the manager's notices about the folder refill the controls
// (a name being typed is left as it stands, so a live colour change loses nothing). One popover
// at a time: showing closes what shows. Closing in any way ends a pending name edit first (so
// the name is stored once), unregisters from the manager, drops the views and tells the delegate;
// a folder deleted meanwhile closes it. Folder, manager and delegate are not owned. Main thread
// only.
class KvAnalysesFolderSettingsGuiCtrl : public KvAnalyserFolderSettingsPopoverCtrl,
                                        public KvCChartsGuiProtocol {
 public:
  KvAnalysesFolderSettingsGuiCtrl();
  ~KvAnalysesFolderSettingsGuiCtrl() override;

  // Closes what shows (telling the delegate), then opens below the anchor (arrow direction 3) or
  // at the given direction; nothing at all without anchor, live folder or manager.
  void showSettingsForViewForAnalysesListWithChartsManager(QWidget* anchor, KvCDAnalysesList* list,
                                                           KvCChartsManager* manager);
  void showSettingsForViewForAnalysesListWithChartsManagerArrowDirection(QWidget* anchor,
                                                                         KvCDAnalysesList* list,
                                                                         KvCChartsManager* manager,
                                                                         int arrowDirection);

  KvCDAnalysesList* currentList() const;
  KvCChartsManager* chartsMgr() const;

  void updateFromList() { updateFromFolder(); }
  void changeChartColor() { changeFolderColor(); }

  // ---- KvCChartsGuiProtocol
  void analysesListsUpdated() override;
  void updateAnalysesListKeyPath(KvCDAnalysesList* list, const QString& keyPath) override;
  void chartManagerWillDeallocate(KvCChartsManager* manager) override;

 protected:
  void startObservingManager() override;
  void stopObservingManager() override;
};
