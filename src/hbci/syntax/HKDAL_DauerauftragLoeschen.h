#pragma once

#include "KvHBCINationalTransfer.h"
#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class KvHBCI_HKDAL_JobValues;
class KvHBCIUPDAccountObject;

// Delete a national standing order HKDAL, versions 1-4 (1-2 without sub-account feature):
// the eight transfer elements, execution date, order identification and details.
class HKDAL_DauerauftragLoeschen : public KvHBCISegment {
 public:
  HKDAL_DauerauftragLoeschen(quint32 version, const KvHBCI_HKDAL_JobValues& jobValues,
                             const KvHBCIUPDAccountObject& updAccount);
  ~HKDAL_DauerauftragLoeschen() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  KvHBCINationalTransfer transfer_;
  QString ausfuehrungsdatum_;
  QString auftragsidentifikation_;  // raw; escaped when written
  std::shared_ptr<const DEG_Dauerauftragdetails> details_;
};
