#pragma once

#include "KvHBCINationalTransfer.h"
#include "KvHBCISegment.h"

#include <optional>

class KvHBCI_HKTUA_JobValues;
class KvHBCIUPDAccountObject;

// Change a national scheduled transfer HKTUA, versions 2-4 (2 without sub-account feature):
// the eight transfer elements, execution date and order identification; no trimming.
class HKTUA_TerminierteUeberweisungAendern : public KvHBCISegment {
 public:
  HKTUA_TerminierteUeberweisungAendern(quint32 version, const KvHBCI_HKTUA_JobValues& jobValues,
                                       const KvHBCIUPDAccountObject& updAccount);
  ~HKTUA_TerminierteUeberweisungAendern() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  KvHBCINationalTransfer transfer_;
  QString ausfuehrungsdatum_;
  QString auftragsidentifikation_;  // raw; escaped when written
};
