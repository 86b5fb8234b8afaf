#pragma once

#include "KvCDAccountListObjectBase.h"

// An element of the account tree (an account or a folder); gives sync identity at insertion for
// both.
class KvCDAccountListObject : public KvCDAccountListObjectBase {
 public:
  using KvCDAccountListObjectBase::KvCDAccountListObjectBase;
};
