#pragma once

#include "KvHBCINationalTransfer.h"
#include "KvHBCISegment.h"

#include <optional>

class KvHBCI_HKTUE_JobValues;
class KvHBCIUPDAccountObject;

// Submit a national scheduled transfer HKTUE, versions 2-4 (2 without sub-account feature):
// the eight transfer elements and the execution date; no trimming.
class HKTUE_TerminierteUeberweisungEinreichen : public KvHBCISegment {
 public:
  HKTUE_TerminierteUeberweisungEinreichen(quint32 version, const KvHBCI_HKTUE_JobValues& jobValues,
                                          const KvHBCIUPDAccountObject& updAccount);
  ~HKTUE_TerminierteUeberweisungEinreichen() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  KvHBCINationalTransfer transfer_;
  QString ausfuehrungsdatum_;
};
