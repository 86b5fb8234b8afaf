#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of the list of standing orders (HKDAB).
class KvHBCIParameterObjectHKDAB : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKDAB(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);
};
