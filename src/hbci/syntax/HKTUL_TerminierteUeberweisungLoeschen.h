#pragma once

#include "KvHBCINationalTransfer.h"
#include "KvHBCISegment.h"

#include <optional>

class KvHBCI_HKTUL_JobValues;
class KvHBCIUPDAccountObject;

// Delete a national scheduled transfer HKTUL, versions 1-3 (1 without sub-account feature):
// the eight transfer elements, execution date and order identification; no trimming.
class HKTUL_TerminierteUeberweisungLoeschen : public KvHBCISegment {
 public:
  HKTUL_TerminierteUeberweisungLoeschen(quint32 version, const KvHBCI_HKTUL_JobValues& jobValues,
                                        const KvHBCIUPDAccountObject& updAccount);
  ~HKTUL_TerminierteUeberweisungLoeschen() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  KvHBCINationalTransfer transfer_;
  QString ausfuehrungsdatum_;
  QString auftragsidentifikation_;  // raw; escaped when written
};
