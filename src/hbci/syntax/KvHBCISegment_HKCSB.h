#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class DEG_KTI_KontoverbindungInternational;
class KvHBCI_HKCSB_JobValues;
class KvHBCIUPDAccountObject;

// List SEPA scheduled transfers HKCSB, version 1: account, the bank's credit-transfer formats,
// the period and limit where the bank allows them, continuation reference; trimmed.
class KvHBCISegment_HKCSB : public KvHBCISegment {
  struct Token {};

 public:
  // Made through create().
  explicit KvHBCISegment_HKCSB(Token) : KvHBCISegment(QStringLiteral("HKCSB")) {}
  // The segment, or null when it cannot be built (see above).
  static std::shared_ptr<KvHBCISegment_HKCSB> create(
      quint32 version, const KvHBCI_HKCSB_JobValues& jobValues,
      const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate,
      const std::optional<QString>& aufsetzpunkt);
  ~KvHBCISegment_HKCSB() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
  QString formats_;  // escaped, joined by ":"
  QString vonDatum_;
  QString bisDatum_;
  QString maximaleAnzahlEintraege_;
  QString aufsetzpunkt_;  // raw; escaped when written
};
