/*
 * Passes a dialog object straight to its own show method with empty information; a null object is
 * ignored.
 */
#include "KvSheetQueueCtrl.h"

#include "KvSheetQueueCtrlProtocol.h"

KvSheetQueueCtrl& KvSheetQueueCtrl::stdSheetCtrl() {
  static KvSheetQueueCtrl shared;
  return shared;
}

void KvSheetQueueCtrl::showWindowInParentWindow(KvSheetQueueCtrlProtocol* object,
                                                QWidget* parentWindow) {
  if (object) object->showInWindowWithInformation(parentWindow, {});
}
