#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKTUA.
class KvHBCIParameterObjectHKTUA : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
