#pragma once

#include <memory>

#include "KvContentControllerProtocol.h"
#include "KvFinancesContentCtrl.h"

class KvOrganizerNoSelectionCtrl;

// The finances section's pane while nothing is selected: the organizer's picture-and-hint
// placeholder, placed into the section's container and taken out again. Main thread only.
class KvAppOrganizerNoSelectionPane : public KvFinancesContentCtrl,
                                      public KvContentControllerProtocol {
 public:
  KvAppOrganizerNoSelectionPane();
  ~KvAppOrganizerNoSelectionPane() override;

  Kind kind() const override { return Kind::NoSelection; }
  KvContentControllerProtocol* contentController() override { return this; }
  QWidget* contentView() override;

  void addAsSubViewToContainerView(QWidget* container) override;
  void addAsSubViewToScrollView(KvScrollView* scrollView) override;
  void removeFromSuperView() override;
  void loadGuiElements() override {}
  void unloadGuiElements() override {}
  QWidget* contentHeaderBarView() override { return nullptr; }

 private:
  std::unique_ptr<KvOrganizerNoSelectionCtrl> ctrl_;
};
