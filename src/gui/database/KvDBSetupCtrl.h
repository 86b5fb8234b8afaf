#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

#include "KvViewDelegateProtocol.h"

class KvButton;
class KvCOpenDatabaseManager;
class KvDBSetupPaneProtocol;
class KvView;

namespace kvp {
class ManagedObject;
}

// The controller of the new-database set-up: at most two steps, the password pane and the
// online-provider pane, shown one at a time in its pane container, and the skip button. The step
// reached is stored in the database (the user record's last_running_setup_version: 0 nothing
// done, 1 password step done, 2 finished), so a reopened database goes on where it stopped.
// When the set-up is done it clears the undo stack and switches the window to the finances
// section. Owns its container, button and current pane; the hosting section places them. Main
// thread only.
class KvDBSetupCtrl : public QObject, public KvViewDelegateProtocol {
 public:
  KvDBSetupCtrl();
  ~KvDBSetupCtrl() override;
  KvDBSetupCtrl(const KvDBSetupCtrl&) = delete;
  KvDBSetupCtrl& operator=(const KvDBSetupCtrl&) = delete;

  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }
  // Kept without ownership. A new database whose password pane is on show although it already
  // has a password finishes the password step at once.
  virtual void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  // Owned by the controller; null once deleted by its holder.
  KvView* paneContainerView() const;
  virtual KvButton* skipButton() const;
  KvDBSetupPaneProtocol* currentSetupPane() const { return currentPane_.get(); }
  // The provider the wizard created (not owned); null until then.
  kvp::ManagedObject* createdProvider() const { return createdProvider_; }
  void setCreatedProvider(kvp::ManagedObject* provider) { createdProvider_ = provider; }

  // The stored set-up version (0 without a database or value).
  qint64 currentSetupVersion() const;
  // Stores `version` (below 1 clears it); nothing without a database.
  void setCurrentSetupVersion(qint64 version = 2);
  void loadFirstSetupPane();
  void loadNextSetupPane();
  void finishCurrentSetupAndLoadNextSetupPane();
  // True unless the database holds an online provider.
  bool isOnlineProviderPaneUsefull() const;
  void showAccountsForOnlineProvider(kvp::ManagedObject* provider);
  void skipButtonAction();

  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 private:
  void showPane(std::unique_ptr<KvDBSetupPaneProtocol> pane);

  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  QPointer<KvView> paneContainer_;
  QPointer<KvButton> skipButton_;
  kvp::ManagedObject* createdProvider_ = nullptr;  // not owned: the context's
  std::unique_ptr<KvDBSetupPaneProtocol> currentPane_;
};
