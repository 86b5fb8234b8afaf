/*
 * Shows the organizer's empty-folder placeholder as a finances pane. The pane owns the
 * placeholder's controller and passes requests for the view and the folder on to it, keeping no
 * state besides.
 */
#include "KvAppOrganizerEmptyFolderPane.h"

#include "KvOrganizerEmptyFolderContentView.h"
#include "KvOrganizerEmptyFolderCtrl.h"

KvAppOrganizerEmptyFolderPane::KvAppOrganizerEmptyFolderPane()
    : ctrl_(std::make_unique<KvOrganizerEmptyFolderCtrl>()) {}

KvAppOrganizerEmptyFolderPane::~KvAppOrganizerEmptyFolderPane() = default;

KvContentControllerProtocol* KvAppOrganizerEmptyFolderPane::contentController() {
  return ctrl_.get();
}

QWidget* KvAppOrganizerEmptyFolderPane::contentView() { return ctrl_->contentView(); }

void KvAppOrganizerEmptyFolderPane::setRepresentetElement(kvp::ManagedObject* element) {
  ctrl_->setRepresentetElement(element);
}
