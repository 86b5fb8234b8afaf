#pragma once

#include "KvHBCIParameterObjectHKUEB.h"

// The bank's parameters of a transfer between own accounts; its own values replace the single
// transfer's (HKUMB).
class KvHBCIParameterObjectHKUMB : public KvHBCIParameterObjectHKUEB {
 public:
  KvHBCIParameterObjectHKUMB(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);
};
