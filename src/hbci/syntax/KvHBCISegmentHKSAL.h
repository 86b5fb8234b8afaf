#pragma once

#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_KTO_Kontoverbindung;
class DEG_KTV_Kontoverbindung;
class KvHBCI_HKSAL_JobValues;
class KvHBCIUPDAccountObject;

// Balance request HKSAL, versions 3-6 (3-4 with the account without sub-account feature and an
// empty currency element). Limit and continuation reference are optional; trailing empty
// elements are dropped.
class KvHBCISegmentHKSAL : public KvHBCISegment {
 public:
  KvHBCISegmentHKSAL(quint32 version, const KvHBCI_HKSAL_JobValues& jobValues,
                     const KvHBCIUPDAccountObject& updAccount,
                     const std::optional<QString>& aufsetzpunkt);
  ~KvHBCISegmentHKSAL() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTV_Kontoverbindung> ktv_auftraggeber_;
  std::shared_ptr<const DEG_KTO_Kontoverbindung> kto_auftraggeber_;
  QString alleKonten_;
  QString waehrung_;
  qint64 maxEntries_;
  QString aufsetzpunkt_;
};
