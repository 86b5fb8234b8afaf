#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

#include "KvCChartsGuiProtocol.h"
#include "KvPopoverDelegate.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"

class KvAnalyserObjectGuiDelegateProtocol;
class KvCChartsManager;
class KvCDAnalysesList;
class KvCheckbox;
class KvColorChooserButton;
class KvLabel;
class KvPopover;
class KvTextField;

// The settings popover of one analyses folder: its name, colour and colour mark, each stored
// through the charts manager at once; the manager's notices about the folder refill the controls
// (a name being typed is left as it stands, so a live colour change loses nothing). One popover
// at a time: showing closes what shows. Closing in any way ends a pending name edit first (so
// the name is stored once), unregisters from the manager, drops the views and tells the delegate;
// a folder deleted meanwhile closes it. Folder, manager and delegate are not owned. Main thread
// only.
class KvAnalysesFolderSettingsGuiCtrl : public QObject,
                                        public KvCChartsGuiProtocol,
                                        public KvPopoverDelegate,
                                        public KvViewDelegateProtocol {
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
  // Safe when nothing shows; tells the delegate in any case.
  void closeSettings();

  bool isShowing() const { return isShowing_; }
  KvCDAnalysesList* currentList() const { return currentList_; }
  KvCChartsManager* chartsMgr() const { return chartsMgr_; }
  KvAnalyserObjectGuiDelegateProtocol* delegate() const { return delegate_; }
  void setDelegate(KvAnalyserObjectGuiDelegateProtocol* delegate) { delegate_ = delegate; }
  double neededHeight() const { return neededHeight_; }
  KvView* contentView() const { return contentView_.data(); }
  KvPopover* popover() const { return popover_.get(); }
  KvTextField* titleTextField() const { return titleTextField_; }
  KvColorChooserButton* colorChooser() const { return colorChooser_; }
  KvCheckbox* markColoredCheckbox() const { return markColoredCheckbox_; }

  // Fills the controls from the folder and fits the popover to them.
  void updateFromList();
  // The control actions: one manager change each.
  void nameChangeAction();
  void changeChartColor();
  void changeColorMarked();
  // Ends a text edit inside the content (its value is stored).
  void finishFirstResponder();

  // ---- KvPopoverDelegate
  void popoverDidClose(KvPopover& popover) override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  // ---- KvCChartsGuiProtocol
  void analysesListsUpdated() override;
  void updateAnalysesListKeyPath(KvCDAnalysesList* list, const QString& keyPath) override;
  void chartManagerWillDeallocate(KvCChartsManager* manager) override;

 private:
  std::unique_ptr<KvView> loadGui();
  void unloadGui();
  void layoutContent(const QRectF& bounds);
  bool dropGoneFolder();
  template <typename Change>
  void apply(Change change);

  KvCChartsManager* chartsMgr_ = nullptr;
  KvCDAnalysesList* currentList_ = nullptr;
  KvAnalyserObjectGuiDelegateProtocol* delegate_ = nullptr;
  std::shared_ptr<KvPopover> popover_;
  std::unique_ptr<KvView> pendingContent_;
  QPointer<KvView> contentView_;
  KvLabel* titleLabel_ = nullptr;
  KvTextField* titleTextField_ = nullptr;
  KvLabel* colorLabel_ = nullptr;
  KvColorChooserButton* colorChooser_ = nullptr;
  KvCheckbox* markColoredCheckbox_ = nullptr;
  double neededHeight_ = 350;
  bool isShowing_ = false;
  bool closing_ = false;
};
