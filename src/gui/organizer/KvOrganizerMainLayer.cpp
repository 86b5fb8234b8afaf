/*
 * Forwards the root layer's layout to the controller's animated pass instead of placing sublayers
 * here.
 */
#include "KvOrganizerMainLayer.h"

#include "KvOrganizerGuiCtrl.h"

KvOrganizerMainLayer::KvOrganizerMainLayer(KvOrganizerGuiCtrl* guiCtrl) : guiCtrl_(guiCtrl) {
  setGeometryFlipped(true);
}

void KvOrganizerMainLayer::layoutSublayers() {
  if (guiCtrl_) guiCtrl_->updateLayoutAnimated(true);
}
