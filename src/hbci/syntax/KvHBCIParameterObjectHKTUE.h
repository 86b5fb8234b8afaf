#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKTUE.
class KvHBCIParameterObjectHKTUE : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
