#pragma once

#include "KvError.h"

class KvCOpenDatabaseManager;

// A window that holds unsaved input or a running dialogue with the bank and therefore must
// agree before its database closes. Registered with the open database
// (`addObjectToCloseOnDatabaseClose`), which holds it without owning it.
class KvCObjectToCloseOnDatabaseCloseProtocol {
 public:
  virtual ~KvCObjectToCloseOnDatabaseCloseProtocol() = default;

  // May the database be closed now; a refusal should add a KvError saying why.
  virtual bool canBeCancelClosed(KvErrorPtr* error) = 0;
  // May a background operation (an iCloud replacement) close the database now.
  virtual bool shouldBeCancelClosed(KvErrorPtr* error) = 0;
  // Close yourself now; unregister (`removeObjectToCloseOnDatabaseClose`) before answering true.
  virtual bool performCancelClose(void* sender) = 0;
  // The program is to quit: end what waits for the user's answer as its Cancel would (a TAN
  // prompt: no TAN goes out and the dialog with the bank is ended). The quit then waits until
  // canBeCancelClosed agrees. The default has nothing to end.
  virtual void cancelPromptForQuit() {}
  // The database handle goes away: forget every reference to it.
  virtual void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) = 0;
};
