/*
 * Passes dictionary and segment version to the base class and reads no entries itself.
 */
#include "KvHBCIParameterObjectHKTUB.h"

KvHBCIParameterObjectHKTUB::KvHBCIParameterObjectHKTUB(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
}
