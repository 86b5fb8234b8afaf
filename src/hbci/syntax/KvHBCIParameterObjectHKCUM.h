#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKCUM.
class KvHBCIParameterObjectHKCUM : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
