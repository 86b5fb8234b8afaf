#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

#include "KvCBudgetsGuiProtocol.h"
#include "KvPopoverDelegate.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"

class KvAnalyserObjectGuiDelegateProtocol;
class KvCBudgetManager;
class KvCDBudgetList;
class KvCheckbox;
class KvColorChooserButton;
class KvLabel;
class KvPopover;
class KvTextField;

// The settings of one budget folder: name, colour and its marking in the organizer, each stored
// through the budget manager at once; the manager's notices about the folder refill the fields.
// Closing in any way ends a pending name edit first (so it is stored once), unregisters, drops
// the views and tells the delegate; a folder deleted meanwhile closes the popover. Main thread
// only.
class KvBudgetFolderSettingsGuiCtrl : public QObject,
                                      public KvCBudgetsGuiProtocol,
                                      public KvPopoverDelegate,
                                      public KvViewDelegateProtocol {
 public:
  KvBudgetFolderSettingsGuiCtrl();
  ~KvBudgetFolderSettingsGuiCtrl() override;

  void showSettingsForViewForBudgetListWithBudgetManager(QWidget* anchor, KvCDBudgetList* list,
                                                         KvCBudgetManager* manager);
  void closeSettings();
  bool isShowing() const { return isShowing_; }
  KvAnalyserObjectGuiDelegateProtocol* delegate() const { return delegate_; }
  void setDelegate(KvAnalyserObjectGuiDelegateProtocol* delegate) { delegate_ = delegate; }
  KvCDBudgetList* currentBudgetList() const { return currentBudgetList_; }
  double neededHeight() const { return neededHeight_; }
  KvView* contentView() const { return contentView_.data(); }
  KvPopover* popover() const { return popover_.get(); }
  KvTextField* titleTextField() const { return titleTextField_; }
  KvColorChooserButton* colorChooser() const { return colorChooser_; }
  KvCheckbox* markColoredCheckbox() const { return markColoredCheckbox_; }

  void updateFromBudgetList();
  void nameChangeAction();
  void changeBudgetListColor();
  void changeColorMarked();

  // ---- KvPopoverDelegate
  void popoverDidClose(KvPopover& popover) override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  // ---- KvCBudgetsGuiProtocol
  void budgetListsUpdated() override;
  void updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) override;
  void updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) override;
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

 private:
  std::unique_ptr<KvView> loadGui();
  void unloadGui();
  void layoutContent(const QRectF& bounds);
  bool dropGoneFolder();
  template <typename Change>
  void apply(Change change);

  KvCBudgetManager* budgetMgr_ = nullptr;
  KvCDBudgetList* currentBudgetList_ = nullptr;
  KvAnalyserObjectGuiDelegateProtocol* delegate_ = nullptr;
  std::shared_ptr<KvPopover> popover_;
  std::unique_ptr<KvView> pendingContent_;
  QPointer<KvView> contentView_;
  KvLabel* titleLabel_ = nullptr;
  KvTextField* titleTextField_ = nullptr;
  KvLabel* colorLabel_ = nullptr;
  KvColorChooserButton* colorChooser_ = nullptr;
  KvCheckbox* markColoredCheckbox_ = nullptr;
  double neededHeight_ = 200;
  bool isShowing_ = false;
  bool closing_ = false;
};
