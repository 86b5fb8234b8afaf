#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class DEG_KTI_KontoverbindungInternational;
class KvHBCI_HKCSA_JobValues;
class KvHBCIUPDAccountObject;

// Change a SEPA scheduled transfer HKCSA, version 1: as HKCSE, then the order identification.
class KvHBCISegment_HKCSA : public KvHBCISegment {
  struct Token {};

 public:
  // Made through create().
  explicit KvHBCISegment_HKCSA(Token) : KvHBCISegment(QStringLiteral("HKCSA")) {}
  // The segment, or null when it cannot be built (see above).
  static std::shared_ptr<KvHBCISegment_HKCSA> create(
      quint32 version, const KvHBCI_HKCSA_JobValues& jobValues,
      const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate);
  ~KvHBCISegment_HKCSA() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
  QString auftragsidentifikation_;  // raw; escaped when written
};
