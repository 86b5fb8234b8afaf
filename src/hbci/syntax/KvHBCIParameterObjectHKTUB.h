#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKTUB.
class KvHBCIParameterObjectHKTUB : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
