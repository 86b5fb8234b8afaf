#pragma once

#include <QtCore/QPointer>

#include "KvContentControllerProtocol.h"

class KvOrganizerEmptyFolderContentView;

namespace kvp {
class ManagedObject;
}

// The finances content pane of a folder without accounts. The section reuses one controller
// while successive empty folders are selected and only replaces the folder, which is kept for
// the section and not shown. The view exists while the GUI elements are loaded. Main thread
// only.
class KvOrganizerEmptyFolderCtrl : public KvContentControllerProtocol {
 public:
  KvOrganizerEmptyFolderCtrl();
  ~KvOrganizerEmptyFolderCtrl() override;
  KvOrganizerEmptyFolderCtrl(const KvOrganizerEmptyFolderCtrl&) = delete;
  KvOrganizerEmptyFolderCtrl& operator=(const KvOrganizerEmptyFolderCtrl&) = delete;

  kvp::ManagedObject* representetElement() const { return representetElement_; }
  void setRepresentetElement(kvp::ManagedObject* folder) { representetElement_ = folder; }
  bool guiElementsLoaded() const { return guiElementsLoaded_; }

  void addAsSubViewToContainerView(QWidget* container) override;
  void addAsSubViewToScrollView(KvScrollView* scrollView) override;
  void removeFromSuperView() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  QWidget* contentHeaderBarView() override { return nullptr; }
  // The view, or null while not loaded.
  KvOrganizerEmptyFolderContentView* contentView() const;

 private:
  QPointer<KvOrganizerEmptyFolderContentView> contentView_;
  kvp::ManagedObject* representetElement_ = nullptr;  // owned by the database's context
  bool guiElementsLoaded_ = false;
};
