#pragma once

#include "KvHBCINationalTransfer.h"
#include "KvHBCISegment.h"

class KvHBCI_HKUMB_JobValues;
class KvHBCIOnlineAccountSettings;

// Transfer between the customer's own accounts HKUMB, versions 1-2: the eight elements of HKUEB
// with sub-account feature; the ordering account comes from the online account settings.
class HKUMB_Umbuchung : public KvHBCISegment {
 public:
  HKUMB_Umbuchung(quint32 version, const KvHBCI_HKUMB_JobValues& jobValues,
                  const KvHBCIOnlineAccountSettings& accountSettings);

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  KvHBCINationalTransfer transfer_;
};
