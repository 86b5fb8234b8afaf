/*
 * Fits the general folder popover to analyses folders. The base does the showing, editing and
 * closing; the code here supplies its texts and measures, turns its folder and manager back into
 * their concrete types and links it to the charts manager. Calls run both ways: the base asks for
 * observing to start or stop, and the manager's notices are handed on to the base.
 */
#include "KvAnalysesFolderSettingsGuiCtrl.h"

#include "KvChartSettingsGuiCtrl.h"

#include "KvAnalyserDialogGuiSettings.h"
#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"

namespace {

// The popover's code for the anchor's minimum-y edge.
constexpr int kArrowBelowAnchor = 3;

}  // namespace

KvAnalysesFolderSettingsGuiCtrl::KvAnalysesFolderSettingsGuiCtrl()
    : KvAnalyserFolderSettingsPopoverCtrl(
          {.titleLabelKey = "_ANALYSES_FOLDER_TITLE_LABEL",
           .colorMarkedKey = "_ANALYSES_FOLDER_COLOR_MARKED",
           .colorAction = KvChartSettingsGuiCtrl::kChangeChartColorAction,
           .initialHeight = 350,
           .bottomInset = KvAnalyserDialogGuiSettings::defaultSettings().sectionDistance(),
           .untitledPlaceholderKey = "_FOLDER_WITHOUT_TITLE",
           .keepsTypedName = true}) {}

KvAnalysesFolderSettingsGuiCtrl::~KvAnalysesFolderSettingsGuiCtrl() {
  // The delegate may be going itself; it is told nothing from here.
  setDelegate(nullptr);
  // Closing has to happen in this destructor. It unregisters through stopObservingManager, and
  // once the base's destructor runs, a virtual call no longer reaches the override in this class.
  closeSettings();
}

void KvAnalysesFolderSettingsGuiCtrl::showSettingsForViewForAnalysesListWithChartsManager(
    QWidget* anchor, KvCDAnalysesList* list, KvCChartsManager* manager) {
  showSettingsForViewForAnalysesListWithChartsManagerArrowDirection(anchor, list, manager,
                                                                    kArrowBelowAnchor);
}

void KvAnalysesFolderSettingsGuiCtrl::
    showSettingsForViewForAnalysesListWithChartsManagerArrowDirection(QWidget* anchor,
                                                                      KvCDAnalysesList* list,
                                                                      KvCChartsManager* manager,
                                                                      int arrowDirection) {
  showSettingsForFolder(anchor, list, manager, arrowDirection);
}

// The base holds only what this controller gave it: an analyses folder and the charts manager.
KvCDAnalysesList* KvAnalysesFolderSettingsGuiCtrl::currentList() const {
  // The cast is unchecked, so showSettingsForFolder must never be given another kind of folder.
  // Null stays null.
  return static_cast<KvCDAnalysesList*>(currentFolder());
}

KvCChartsManager* KvAnalysesFolderSettingsGuiCtrl::chartsMgr() const {
  return static_cast<KvCChartsManager*>(folderManager());
}

void KvAnalysesFolderSettingsGuiCtrl::startObservingManager() {
  // Needs the manager to be set already, as the pointer is used unchecked; the same holds for
  // stopObservingManager.
  chartsMgr()->addChartsGuiController(this);
}

void KvAnalysesFolderSettingsGuiCtrl::stopObservingManager() {
  chartsMgr()->removeChartsGuiController(this);
}

void KvAnalysesFolderSettingsGuiCtrl::analysesListsUpdated() { dropGoneFolder(); }

void KvAnalysesFolderSettingsGuiCtrl::updateAnalysesListKeyPath(KvCDAnalysesList* list,
                                                                const QString& /*keyPath*/) {
  // Passed on without comparing it to currentList(), so the notice may concern a folder other than
  // the one shown.
  folderDidChange(list);
}

void KvAnalysesFolderSettingsGuiCtrl::chartManagerWillDeallocate(KvCChartsManager* manager) {
  managerWillDeallocate(manager);
}
