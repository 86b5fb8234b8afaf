#pragma once

#include <QtCore/QPointer>

#include <memory>

#include "KvSectionGuiControllerProtocol.h"

class KvDBSetupCtrl;
class KvOpenDatabaseGuiCtrl;
class KvView;

// The section shown while a database's first-run set-up is unfinished: the set-up sequence's
// pane container fills the main area; a skip button, when the sequence offers one, sits at the
// right end of the section title bar. Main thread only.
class KvInitialSetupSectionGuiCtrl : public KvSectionGuiControllerProtocol {
 public:
  explicit KvInitialSetupSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl);
  ~KvInitialSetupSectionGuiCtrl() override;

  KvDBSetupCtrl* dbSetupCtrl() const { return setupCtrl_.get(); }

  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  void loadOrganizerGuiElements() override;
  void unloadOrganizerGuiElements() override;
  QWidget* currentOrganizerView() override;
  // A 300 × 22 bar holding the skip button at its right end; null without one.
  QWidget* currentOrganizerBar() override;
  // Shows the welcome text in the window's ticker (with a manager).
  void organizerViewIsVisibleNow() override;
  std::optional<KvColor> sectionBorderColor() override;
  bool hasContentViews() override { return false; }
  void loadContentGuiElements() override {}
  void unloadContentGuiElements() override {}
  void fireFirstResponderActionsBeforeUnload() override;
  QWidget* currentContentView() override { return nullptr; }
  QWidget* currentContentBarView() override { return nullptr; }

  // The welcome text for the program's name and version.
  static QString welcomeMessage();

 protected:
  // The set-up sequence's controller (a subclass may offer another).
  virtual std::unique_ptr<KvDBSetupCtrl> newDBSetupCtrl();

 private:
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  std::unique_ptr<KvDBSetupCtrl> setupCtrl_;
  QPointer<KvView> bar_;
};
