#pragma once

#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_KTO_Kontoverbindung;
class DEG_KTV_Kontoverbindung;
class KvHBCI_HKTUB_JobValues;
class KvHBCIUPDAccountObject;

// List national scheduled transfers HKTUB, versions 1-4 (1 without sub-account feature):
// account, from and to date, limit, continuation reference; trailing empty elements dropped.
class HKTUB_BestandTerminierterUeberweisungenAnfordern : public KvHBCISegment {
 public:
  HKTUB_BestandTerminierterUeberweisungenAnfordern(quint32 version,
                                                   const KvHBCI_HKTUB_JobValues& jobValues,
                                                   const KvHBCIUPDAccountObject& updAccount,
                                                   const std::optional<QString>& aufsetzpunkt);
  ~HKTUB_BestandTerminierterUeberweisungenAnfordern() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTV_Kontoverbindung> ktv_;
  std::shared_ptr<const DEG_KTO_Kontoverbindung> kto_;
  QString vonDatum_;
  QString bisDatum_;
  QString maxEntries_;
  QString aufsetzpunkt_;
};
