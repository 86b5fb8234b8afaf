#pragma once

#include "KvHBCINationalTransfer.h"
#include "KvHBCISegment.h"

class KvHBCI_HKUEB_JobValues;
class KvHBCIUPDAccountObject;

// National single transfer HKUEB, versions 3-5 (3 without sub-account feature); eight elements,
// no trimming.
class HKUEB_Einzelueberweisung : public KvHBCISegment {
 public:
  HKUEB_Einzelueberweisung(quint32 version, const KvHBCI_HKUEB_JobValues& jobValues,
                           const KvHBCIUPDAccountObject& updAccount);

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  KvHBCINationalTransfer transfer_;
};
