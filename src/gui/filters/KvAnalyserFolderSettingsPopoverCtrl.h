#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

#include "KvPopoverDelegate.h"
#include "KvView.h"  // QPointer needs the complete view
#include "KvViewDelegateProtocol.h"

class KvAnalyserObjectGuiDelegateProtocol;
class KvCAnalyserObjectManagerProtocol;
class KvCDAnalyserListObject;
class KvCheckbox;
class KvColorChooserButton;
class KvLabel;
class KvPopover;
class KvTextField;
class QWidget;

// The life cycle of the settings popover of one folder of analyser objects (a budget folder or
// an analyses folder): its name, colour and colour mark, each stored through the folder's manager
// at once; the manager's notices about the folder refill the controls. One popover at a time:
// showing closes what shows. Closing in any way ends a pending name edit first (so the name is
// stored once), unregisters from the manager, drops the views and tells the delegate; a folder
// deleted meanwhile closes it. A subclass names its texts in its Form, registers with its kind
// of manager in startObservingManager/stopObservingManager and passes the manager's notices on;
// its destructor must call closeSettings() itself, since the base destructor can no longer reach
// the subclass's registration. Folder, manager and delegate are not owned. Main thread only.
class KvAnalyserFolderSettingsPopoverCtrl : public QObject,
                                            public KvPopoverDelegate,
                                            public KvViewDelegateProtocol {
 public:
  ~KvAnalyserFolderSettingsPopoverCtrl() override;
  KvAnalyserFolderSettingsPopoverCtrl(const KvAnalyserFolderSettingsPopoverCtrl&) = delete;
  KvAnalyserFolderSettingsPopoverCtrl& operator=(const KvAnalyserFolderSettingsPopoverCtrl&) =
      delete;

  // Safe when nothing shows; tells the delegate in any case.
  void closeSettings();

  bool isShowing() const { return isShowing_; }
  KvAnalyserObjectGuiDelegateProtocol* delegate() const { return delegate_; }
  void setDelegate(KvAnalyserObjectGuiDelegateProtocol* delegate) { delegate_ = delegate; }
  double neededHeight() const { return neededHeight_; }
  KvView* contentView() const { return contentView_.data(); }
  KvPopover* popover() const { return popover_.get(); }
  KvTextField* titleTextField() const { return titleTextField_; }
  KvColorChooserButton* colorChooser() const { return colorChooser_; }
  KvCheckbox* markColoredCheckbox() const { return markColoredCheckbox_; }

  // Fills the controls from the folder and fits the popover to them.
  void updateFromFolder();
  // The control actions: one manager change each.
  void nameChangeAction();
  void changeFolderColor();
  void changeColorMarked();
  // Ends a text edit inside the content (its value is stored).
  void finishFirstResponder();

  // ---- KvPopoverDelegate
  void popoverDidClose(KvPopover& popover) override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 protected:
  // What differs between the kinds of folder.
  struct Form {
    const char* titleLabelKey;   // the caption above the name field
    const char* colorMarkedKey;  // the check box's title
    const char* colorAction;     // the colour chooser's action name
    double initialHeight;        // the content's height before its first layout
    double bottomInset;          // below the check box
    // The name field's placeholder for a folder without name; none without a key.
    const char* untitledPlaceholderKey = nullptr;
    // A name being typed survives: a refill leaves it as typed, the check box ends its editing
    // before storing the mark, and a close ends the field itself (a popup the platform has
    // closed already no longer names it as its window's first responder).
    bool keepsTypedName = false;
  };
  explicit KvAnalyserFolderSettingsPopoverCtrl(const Form& form);

  // Closes what shows (telling the delegate), then opens at the anchor with the arrow direction;
  // nothing at all without anchor, live folder or manager.
  void showSettingsForFolder(QWidget* anchor, KvCDAnalyserListObject* folder,
                             KvCAnalyserObjectManagerProtocol* manager, int arrowDirection);
  KvCDAnalyserListObject* currentFolder() const { return currentFolder_; }
  KvCAnalyserObjectManagerProtocol* folderManager() const { return folderManager_; }

  // The manager's notices: a folder's setting changed (the own folder refills, any other closes
  // the popover when the own one is gone), the tree changed, the manager goes.
  void folderDidChange(const KvCDAnalyserListObject* folder);
  // Closes the popover when its folder is gone; answers whether it did.
  bool dropGoneFolder();
  void managerWillDeallocate(const KvCAnalyserObjectManagerProtocol* manager);

  // Registration with the manager's GUI notices, right after the manager is set and right
  // before it is forgotten.
  virtual void startObservingManager() = 0;
  virtual void stopObservingManager() = 0;

 private:
  std::unique_ptr<KvView> loadGui();
  void unloadGui();
  void layoutContent(const QRectF& bounds);
  template <typename Change>
  void apply(Change change);

  const Form form_;
  KvCAnalyserObjectManagerProtocol* folderManager_ = nullptr;
  KvCDAnalyserListObject* currentFolder_ = nullptr;
  KvAnalyserObjectGuiDelegateProtocol* delegate_ = nullptr;
  std::shared_ptr<KvPopover> popover_;
  std::unique_ptr<KvView> pendingContent_;  // until the popover takes it
  QPointer<KvView> contentView_;
  KvLabel* titleLabel_ = nullptr;
  KvTextField* titleTextField_ = nullptr;
  KvLabel* colorLabel_ = nullptr;
  KvColorChooserButton* colorChooser_ = nullptr;
  KvCheckbox* markColoredCheckbox_ = nullptr;
  double neededHeight_;
  bool isShowing_ = false;
  bool closing_ = false;
};
