#pragma once

#include <QtCore/QPointer>

#include "KvOrganizerGuiCtrlInterface.h"

class KvScrollView;
class KvView;

// The organizer until the sidebar subsystem installs its own: an empty document in the scroll
// view with the first-use hint over it, and a selection kept in memory only (nothing is saved,
// so restoring selects nothing). Posts the selection notification on every change. Main thread
// only.
class KvLeastOrganizerGuiCtrl : public KvOrganizerGuiCtrlInterface {
 public:
  explicit KvLeastOrganizerGuiCtrl(KvScrollView* scrollView);
  ~KvLeastOrganizerGuiCtrl() override;

  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override { manager_ = manager; }
  void updateStructure() override;
  QList<KvOrganizerElement> selectedElements() const override { return selection_; }
  void selectElement(const KvOrganizerElement& element) override;
  void addSelectionForElement(const KvOrganizerElement& element) override;
  void scrollElementVisible(const KvOrganizerElement& /*element*/) override {}
  void restoreSelection() override;

 private:
  void postSelectionChanged();

  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  QPointer<KvScrollView> scrollView_;
  QPointer<KvView> document_;
  QList<KvOrganizerElement> selection_;
};
