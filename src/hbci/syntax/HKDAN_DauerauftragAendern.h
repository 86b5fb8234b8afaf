#pragma once

#include "KvHBCINationalTransfer.h"
#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class KvHBCI_HKDAN_JobValues;
class KvHBCIUPDAccountObject;

// Change a national standing order HKDAN, versions 2-5 (2-3 without sub-account feature). The
// execution date is written only when the bank accepts changes on a later date.
class HKDAN_DauerauftragAendern : public KvHBCISegment {
 public:
  HKDAN_DauerauftragAendern(quint32 version, const KvHBCI_HKDAN_JobValues& jobValues,
                            const KvHBCIUPDAccountObject& updAccount);
  ~HKDAN_DauerauftragAendern() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  KvHBCINationalTransfer transfer_;
  QString ausfuehrungsDatum_;
  QString auftragsidentifikation_;  // raw; escaped when written
  std::shared_ptr<const DEG_Dauerauftragdetails> details_;
  bool terminierbar_ = false;
};
