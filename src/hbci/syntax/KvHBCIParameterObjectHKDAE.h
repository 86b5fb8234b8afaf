#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKDAE.
class KvHBCIParameterObjectHKDAE : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;
};
