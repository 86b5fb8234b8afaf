#pragma once

#include "KvOFXJob.h"

// Sets up an OFX connection: a profile job, then an account-list job, in one dialog.
class KvOFXJobGetFIProfileAndAccounts : public KvOFXJob {
 public:
  KvOFXJobGetFIProfileAndAccounts();
};
