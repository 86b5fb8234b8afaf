#pragma once

class KvContactsSectionGuiCtrl;
class QWidget;

// A pane of the contacts section's right side (edit pane, merge hint, address-book import,
// placeholder). The section owns the pane and puts its view into the content container,
// telling it before and after. Main thread only.
class KvContactContentViewCtrlProtocol {
 public:
  virtual ~KvContactContentViewCtrlProtocol() = default;
  // The view to show; null shows nothing. Owned by the pane.
  virtual QWidget* contentView() = 0;
  virtual void contentViewWillMoveToContactsSectionGuiCtrl(KvContactsSectionGuiCtrl*) {}
  virtual void contentViewDidMoveToContactsSectionGuiCtrl(KvContactsSectionGuiCtrl*) {}
  virtual void contentViewWillRemoveFromContactsSectionGuiCtrl(KvContactsSectionGuiCtrl*) {}
  virtual void contentViewDidRemoveFromContactsSectionGuiCtrl(KvContactsSectionGuiCtrl*) {}
  // The edit pane (KvContactEditPaneCtrl) answers true and follows the edit button.
  virtual bool isEditPane() const { return false; }
  virtual bool isEditMode() const { return false; }
  virtual void setIsEditMode(bool /*on*/) {}
  virtual void setToEditableModeAndSelectFirstTextField() {}
};
