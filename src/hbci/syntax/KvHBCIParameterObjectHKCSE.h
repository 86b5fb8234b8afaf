#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKCSE.
class KvHBCIParameterObjectHKCSE : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
