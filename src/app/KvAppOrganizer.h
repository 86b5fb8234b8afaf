#pragma once

#include <memory>

#include "KvOrganizerGuiCtrlInterface.h"

class KvOrganizerGuiCtrl;
class KvScrollView;
class QObject;

// The organizer sidebar as the finances section sees it: owns the sidebar's controller, turns
// its selection notifications (sender: the controller) into the interface's (sender: this
// interface) and answers the controller's settings questions from the section. Main thread only.
class KvAppOrganizer : public KvOrganizerGuiCtrlInterface {
 public:
  explicit KvAppOrganizer(KvScrollView* scrollView);
  ~KvAppOrganizer() override;
  KvAppOrganizer(const KvAppOrganizer&) = delete;
  KvAppOrganizer& operator=(const KvAppOrganizer&) = delete;

  KvOrganizerGuiCtrl* organizerCtrl() const { return ctrl_.get(); }

  void setFinancesSection(KvAccountsSectionGuiCtrl* section) override;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  void updateStructure() override;
  QList<KvOrganizerElement> selectedElements() const override;
  void selectElement(const KvOrganizerElement& element) override;
  void addSelectionForElement(const KvOrganizerElement& element) override;
  void scrollElementVisible(const KvOrganizerElement& element) override;
  void restoreSelection() override;

 private:
  class SettingsHost;
  void postSelectionChanged();

  // The controller's settings host speaks for the section; both go with this adapter.
  std::unique_ptr<SettingsHost> settingsHost_;
  std::unique_ptr<KvOrganizerGuiCtrl> ctrl_;
  // Context of the relay observer: destroyed before the controller.
  std::unique_ptr<QObject> context_;
};
