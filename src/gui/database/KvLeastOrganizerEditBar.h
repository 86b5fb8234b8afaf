#pragma once

#include <QtCore/QPointer>

#include "KvOrganizerEditBarInterface.h"

class KvButton;
class KvView;

// The organizer's edit bar until the sidebar subsystem installs its own: a 36-point bar with the
// add, remove and info buttons in a row from the left, no sync button. Main thread only.
class KvLeastOrganizerEditBar : public KvOrganizerEditBarInterface {
 public:
  KvLeastOrganizerEditBar();
  ~KvLeastOrganizerEditBar() override;

  QWidget* view() override;
  void setOpenDatabaseMngr(KvCOpenDatabaseManager* manager) override { manager_ = manager; }
  void setAddButtonAction(Action action) override { add_ = std::move(action); }
  void setRemoveButtonAction(Action action) override { remove_ = std::move(action); }
  void setInfoButtonAction(Action action) override { info_ = std::move(action); }
  void setShowRemoveButton(bool show) override;
  void setShowInfoButton(bool show) override;
  bool showsRemoveButton() const override;
  bool showsInfoButton() const override;

  KvButton* addButton() const;
  KvButton* removeButton() const;
  KvButton* infoButton() const;

 private:
  void layoutButtons();

  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  QPointer<KvView> bar_;
  QPointer<KvButton> addButton_, removeButton_, infoButton_;
  Action add_, remove_, info_;
};
