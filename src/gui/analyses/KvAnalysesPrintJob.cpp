/*
 * Stops a print job on behalf of one printing object, whether or not its print operation is
 * already running.
 */
#include "KvAnalysesPrintJob.h"

#include "KvPrintController.h"
#include "KvPrintOperation.h"

void cancelPrintJobOfPrintingObject(const std::shared_ptr<KvPrintControllerProtocol>& printer) {
  KvPrintController* controller = KvPrintController::getSharedPrintCtrl();
  // A null printer is refused first, as it would compare equal to a controller without a printing
  // object.
  if (!printer || !controller || controller->printingObj() != printer) return;
  if (KvPrintOperation* running = controller->runningOperation()) {
    // As the print panel's cancel button ends a job.
    running->setCancelled(true);
    controller->printOperationDidRunSuccessContextInfo(running, false);
  } else {
    controller->printJobDidCanceld();
  }
}
