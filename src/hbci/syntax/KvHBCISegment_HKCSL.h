#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class DEG_KTI_KontoverbindungInternational;
class KvHBCI_HKCSL_JobValues;
class KvHBCIUPDAccountObject;

// Delete a SEPA scheduled transfer HKCSL, version 1: account, descriptor and document of the
// order (only when the bank requires them, else two empty elements), order identification. No
// segment without SEPA formats.
class KvHBCISegment_HKCSL : public KvHBCISegment {
  struct Token {};

 public:
  // Made through create().
  explicit KvHBCISegment_HKCSL(Token) : KvHBCISegment(QStringLiteral("HKCSL")) {}
  // The segment, or null when it cannot be built (see above).
  static std::shared_ptr<KvHBCISegment_HKCSL> create(
      quint32 version, const KvHBCI_HKCSL_JobValues& jobValues,
      const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate);
  ~KvHBCISegment_HKCSL() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
  QString auftragsidentifikation_;  // raw; escaped when written
  bool sendDocument_ = false;
};
