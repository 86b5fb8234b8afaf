#pragma once

#include <memory>

#include "KvFinancesContentCtrl.h"

class KvOrganizerEmptyFolderCtrl;

// The finances section's pane of a folder without accounts: the organizer's empty-folder
// placeholder, fed with the folder. Main thread only.
class KvAppOrganizerEmptyFolderPane : public KvFinancesContentCtrl {
 public:
  KvAppOrganizerEmptyFolderPane();
  ~KvAppOrganizerEmptyFolderPane() override;

  Kind kind() const override { return Kind::EmptyFolder; }
  KvContentControllerProtocol* contentController() override;
  QWidget* contentView() override;
  void setRepresentetElement(kvp::ManagedObject* element) override;

 private:
  std::unique_ptr<KvOrganizerEmptyFolderCtrl> ctrl_;
};
