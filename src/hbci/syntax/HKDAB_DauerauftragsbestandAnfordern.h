#pragma once

#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_KTO_Kontoverbindung;
class DEG_KTV_Kontoverbindung;
class KvHBCI_HKDAB_JobValues;
class KvHBCIUPDAccountObject;

// List national standing orders HKDAB, versions 1-5 (1-2 without sub-account feature): account,
// then order identification, limit and continuation reference up to the last one given.
class HKDAB_DauerauftragsbestandAnfordern : public KvHBCISegment {
 public:
  HKDAB_DauerauftragsbestandAnfordern(quint32 version, const KvHBCI_HKDAB_JobValues& jobValues,
                                      const KvHBCIUPDAccountObject& updAccount,
                                      const std::optional<QString>& aufsetzpunkt);
  ~HKDAB_DauerauftragsbestandAnfordern() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTV_Kontoverbindung> ktv_;
  std::shared_ptr<const DEG_KTO_Kontoverbindung> kto_;
  QString auftragsidentifikation_;
  QString maxEntries_;
  QString aufsetzpunkt_;
};
