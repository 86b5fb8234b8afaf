#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKUEB.
class KvHBCIParameterObjectHKUEB : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
