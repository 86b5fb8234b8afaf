#pragma once

#include <QtCore/QPointer>

class KvButton;
class KvCOpenDatabaseManager;
class KvView;

// The controller of the new-database set-up sequence, as far as the first-run set-up section
// needs it: the pane container the sequence's panes go into and the optional skip button. Until
// the sequence is built the container shows only the set-up title and there is no skip button.
// Main thread only.
class KvDBSetupCtrl {
 public:
  KvDBSetupCtrl();
  virtual ~KvDBSetupCtrl();
  KvDBSetupCtrl(const KvDBSetupCtrl&) = delete;
  KvDBSetupCtrl& operator=(const KvDBSetupCtrl&) = delete;

  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }
  virtual void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) { manager_ = manager; }
  // Owned by the controller; null once deleted by its holder.
  KvView* paneContainerView() const { return paneContainer_; }
  // The button that skips the set-up; null when the sequence offers none.
  virtual KvButton* skipButton() const { return nullptr; }

 private:
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  QPointer<KvView> paneContainer_;
};
