#pragma once

#include <QtCore/QPointer>

#include "KvOrganizerEditBarInterface.h"

class KvOrganizerEditBar;

// The organizer's edit bar as the finances section sees it. The bar's view may
// be parented to the section's container; this object deletes it while it still
// exists. Main thread only.
class KvAppOrganizerEditBar : public KvOrganizerEditBarInterface {
 public:
  KvAppOrganizerEditBar();
  ~KvAppOrganizerEditBar() override;

  KvOrganizerEditBar* bar() const;

  QWidget* view() override;
  void setOpenDatabaseMngr(KvCOpenDatabaseManager* manager) override;
  void setAddButtonAction(Action action) override;
  void setRemoveButtonAction(Action action) override;
  void setInfoButtonAction(Action action) override;
  void setShowRemoveButton(bool show) override;
  void setShowInfoButton(bool show) override;
  bool showsRemoveButton() const override;
  bool showsInfoButton() const override;
  bool hasSyncButton() const override { return true; }
  void startSyncButtonRotation() override;
  void stopSyncButtonRotation() override;

 private:
  QPointer<KvOrganizerEditBar> bar_;
};
