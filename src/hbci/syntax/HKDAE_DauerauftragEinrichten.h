#pragma once

#include "KvHBCINationalTransfer.h"
#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class KvHBCI_HKDAE_JobValues;
class KvHBCIUPDAccountObject;

// Set up a national standing order HKDAE, versions 2-5 (2-3 without sub-account feature). The
// ordering account carries the UPD account's sub-account feature. Versions 2-4 write two empty
// elements before the details; no trimming.
class HKDAE_DauerauftragEinrichten : public KvHBCISegment {
 public:
  HKDAE_DauerauftragEinrichten(quint32 version, const KvHBCI_HKDAE_JobValues& jobValues,
                               const KvHBCIUPDAccountObject& updAccount);
  ~HKDAE_DauerauftragEinrichten() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  KvHBCINationalTransfer transfer_;
  std::shared_ptr<const DEG_Dauerauftragdetails> details_;
};
