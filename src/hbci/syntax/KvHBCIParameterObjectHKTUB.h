#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of the list of scheduled transfers (HKTUB).
class KvHBCIParameterObjectHKTUB : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKTUB(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);
};
