#pragma once

#include "KvHBCIJobValues.h"

// The values of a PIN change: the new PIN.
class KvHBCIJobHKPAE_ChangePIN : public KvHBCIJobValues {
 public:
  const QString& getNewPIN() const { return newPIN; }

  QString newPIN;
};
