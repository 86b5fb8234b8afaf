#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKDAB.
class KvHBCIParameterObjectHKDAB : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
