#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKUMB.
class KvHBCIParameterObjectHKUMB : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
