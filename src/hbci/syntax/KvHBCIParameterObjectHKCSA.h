#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKCSA.
class KvHBCIParameterObjectHKCSA : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
