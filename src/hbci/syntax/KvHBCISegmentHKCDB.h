#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class DEG_KTI_KontoverbindungInternational;
class KvHBCI_HKCDB_JobValues;
class KvHBCIUPDAccountObject;

// List SEPA standing orders HKCDB, version 1: account, the bank's credit-transfer formats,
// order identification, limit (where the bank allows one), continuation reference; trimmed.
class KvHBCISegmentHKCDB : public KvHBCISegment {
  struct Token {};

 public:
  // Made through create().
  explicit KvHBCISegmentHKCDB(Token) : KvHBCISegment(QStringLiteral("HKCDB")) {}
  // The segment, or null when it cannot be built (see above).
  static std::shared_ptr<KvHBCISegmentHKCDB> create(
      quint32 version, const KvHBCI_HKCDB_JobValues& jobValues,
      const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate,
      const std::optional<QString>& aufsetzpunkt);
  ~KvHBCISegmentHKCDB() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
  QString unterstuetzteSepaPainMessages_;  // escaped, joined by ":"
  QString auftragsidentifikation_;         // raw; escaped when written
  QString maximaleAnzahlEintraege_;
  QString aufsetzpunkt_;  // raw; escaped when written
};
