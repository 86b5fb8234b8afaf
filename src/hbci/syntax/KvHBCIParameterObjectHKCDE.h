#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKCDE.
class KvHBCIParameterObjectHKCDE : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
