#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

#include "KvCBudgetsGuiProtocol.h"
#include "KvPopoverDelegate.h"
#include "KvView.h"  // QPointer needs the complete view
#include "KvViewDelegateProtocol.h"

class KvAnalyserObjectGuiDelegateProtocol;
class KvCAnalyserObjectManagerProtocol;
class KvCDAnalyserObject;
class KvCheckbox;
class KvColorChooserButton;
class KvPopover;
class QWidget;

// The life cycle of a settings popover of one analyser object (a budget, chart or report):
// shown only for an object with the manager that keeps its kind, every change stored at once
// through that manager and followed by a refresh, closed by the owner, an outside click, a
// second show or a gone object, the delegate told once per close. The views exist only while
// the popover shows; the content keeps the light palette in every theme unless the subclass
// follows the theme (keepsLightContent). A subclass builds its views in loadGui, drops them in
// unloadGui, fills them in updateFromCurrentAnalyserObject and lays them out in layoutContent; its
// destructor must call closeSettings() itself, since the base destructor can no longer reach the
// subclass's views. Main thread only.
class KvAnalyserSettingsPopoverCtrl : public QObject,
                                      public KvViewDelegateProtocol,
                                      public KvPopoverDelegate,
                                      public KvCBudgetsGuiProtocol {
 public:
  // The action name of the period button on the bars of the budget, chart and report panes,
  // which open these popovers from the same bar.
  static constexpr const char* kShowTimeSettingsAction = "showTimeSettings:";

  KvAnalyserSettingsPopoverCtrl();
  ~KvAnalyserSettingsPopoverCtrl() override;
  KvAnalyserSettingsPopoverCtrl(const KvAnalyserSettingsPopoverCtrl&) = delete;
  KvAnalyserSettingsPopoverCtrl& operator=(const KvAnalyserSettingsPopoverCtrl&) = delete;

  // A budget with the budget manager, a chart with the charts manager, a report with the reports
  // manager; the object live (not deleted, still in a context).
  static bool objectMatchesManager(const KvCDAnalyserObject* object,
                                   const KvCAnalyserObjectManagerProtocol* manager);

  // Closes what shows (telling the delegate) and opens the popover for the object below the
  // anchor; does nothing at all for a mismatched or missing object or manager.
  void showSettingsForViewForAnalyserObjectWithAnalyserManager(
      QWidget* anchor, KvCDAnalyserObject* object, KvCAnalyserObjectManagerProtocol* manager);
  // The same with the popover's arrow direction (3 points it from below the anchor).
  void showSettingsForViewForAnalyserObjectWithAnalyserManagerArrowDirection(
      QWidget* anchor, KvCDAnalyserObject* object, KvCAnalyserObjectManagerProtocol* manager,
      int arrowDirection);
  // Ends the editing inside first (a typed value is stored once), then closes, forgets object
  // and manager, drops the views and tells the delegate. Safe when nothing shows.
  void closeSettings();

  bool isShowing() const { return isShowing_; }
  KvAnalyserObjectGuiDelegateProtocol* delegate() const { return delegate_; }
  void setDelegate(KvAnalyserObjectGuiDelegateProtocol* delegate) { delegate_ = delegate; }
  KvCDAnalyserObject* currentAnalyserObject() const { return currentAnalyserObject_; }
  KvCAnalyserObjectManagerProtocol* analyserObjectMgr() const { return analyserObjectMgr_; }
  KvView* contentView() const { return contentView_.data(); }
  KvPopover* popover() const { return popover_.get(); }

  // Re-reads every value from the object (closing when it is gone).
  void refresh();

  // ---- KvPopoverDelegate
  void popoverDidClose(KvPopover& popover) override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  // ---- KvCBudgetsGuiProtocol
  void budgetListsUpdated() override;
  void updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) override;
  void updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) override;
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

 protected:
  // The content view with its controls (the controller is made its view delegate).
  virtual std::unique_ptr<KvView> loadGui() = 0;
  // Forgets the controls: the content view goes with the popover right after.
  virtual void unloadGui() {}
  virtual void updateFromCurrentAnalyserObject() = 0;
  virtual void layoutContent(const QRectF& /*bounds*/) {}
  // Whether the content keeps the light palette in every theme (lists of light rows with dark
  // texts); a popover of plain controls answers false and shows the theme's bubble.
  virtual bool keepsLightContent() const { return true; }
  // Registration with the manager's notices of a kind the base does not follow (charts,
  // reports): right after the manager is known and right before it is forgotten.
  virtual void startObservingManager() {}
  virtual void stopObservingManager() {}
  // The manager announced its end: forget it without unregistering.
  void forgetManager();

  // Stores one change through the manager and refreshes, also after a refused change (the
  // popover then shows the stored value again). False, doing nothing, without a manager or
  // object. With `refreshWhenStored` off only a refused change refreshes (a text stored as it
  // stands in its own field).
  bool applyChange(
      const std::function<bool(KvCAnalyserObjectManagerProtocol&, KvCDAnalyserObject*)>& change,
      bool refreshWhenStored = true);
  // A check box's new state stored through one of the manager's on/off changes; nothing for a
  // sender that is no check box.
  using OnOffChange = bool (KvCAnalyserObjectManagerProtocol::*)(bool, KvCDAnalyserObject*);
  bool applyCheckboxChange(QObject* sender, OnOffChange change);
  // The name, colour and colour mark every kind of object has, each stored as its control shows
  // it (only a refused change refreshes). The name arrives as typed, at the end of its editing.
  void applyNameChange(const QString& name);
  // The colour panel reports every colour it passes while the chooser is the sender: the name
  // field keeps its editing then. Nothing without a chooser, manager or object.
  void applyColorChange(QObject* sender, const KvColorChooserButton* chooser);
  // Ends the name's editing first. Nothing without a check box, manager or object.
  void applyColorMarkedChange(const KvCheckbox* checkbox);

  // Ends a text edit inside the content: the field's own end-of-editing action stores it.
  void finishEditing();
  // Gives the content the height its controls need, animated while the popover shows; nothing
  // when it has that height already.
  void fitContentToHeight(double height);

 private:
  bool dropGoneObject();

  KvCDAnalyserObject* currentAnalyserObject_ = nullptr;
  KvCAnalyserObjectManagerProtocol* analyserObjectMgr_ = nullptr;
  KvCBudgetManager* budgetManager_ = nullptr;  // the same manager while it keeps budgets
  KvAnalyserObjectGuiDelegateProtocol* delegate_ = nullptr;
  std::shared_ptr<KvPopover> popover_;
  std::unique_ptr<KvView> pendingContent_;  // until the popover takes it
  QPointer<KvView> contentView_;
  bool isShowing_ = false;
  bool guiLoaded_ = false;
  bool closing_ = false;
};
