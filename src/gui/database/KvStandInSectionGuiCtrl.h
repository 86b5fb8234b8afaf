#pragma once

#include <QtCore/QPointer>

#include "KvStandInSectionView.h"
#include "KvView.h"

class KvCOpenDatabaseManager;
class KvOpenDatabaseGuiCtrl;

// A section that is not built yet, keeping the section contract of `Interface` (one of the
// section interfaces): a page with the section's title over its border colour filling the main
// area, no content views, no bar, every command of the interface unavailable. Main thread only.
template <class Interface>
class KvStandInSectionGuiCtrl : public Interface {
 public:
  KvStandInSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl, const QString& title,
                          const std::optional<KvColor>& borderColor)
      : openDBGuiCtrl_(openDBGuiCtrl), title_(title), borderColor_(borderColor) {}
  ~KvStandInSectionGuiCtrl() override {
    unloadContentGuiElements();
    unloadOrganizerGuiElements();
  }

  KvOpenDatabaseGuiCtrl* openDBGuiCtrl() const { return openDBGuiCtrl_; }
  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override { manager_ = manager; }
  void loadOrganizerGuiElements() override {
    if (page_) return;
    page_ = new KvStandInSectionView(QRectF(0, 0, 300, 300), title_, borderColor_);
  }
  void unloadOrganizerGuiElements() override { delete page_.data(); }
  QWidget* currentOrganizerView() override { return page_; }
  QWidget* currentOrganizerBar() override { return nullptr; }
  void organizerViewIsVisibleNow() override {}
  std::optional<KvColor> sectionBorderColor() override { return borderColor_; }
  bool hasContentViews() override { return false; }
  void loadContentGuiElements() override {}
  void unloadContentGuiElements() override {}
  void fireFirstResponderActionsBeforeUnload() override {
    if (page_) KvView::finishFirstResponderOfView(page_);
  }
  QWidget* currentContentView() override { return nullptr; }
  QWidget* currentContentBarView() override { return nullptr; }

 private:
  KvOpenDatabaseGuiCtrl* openDBGuiCtrl_;       // not owned
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  QString title_;
  std::optional<KvColor> borderColor_;
  QPointer<KvStandInSectionView> page_;
};
