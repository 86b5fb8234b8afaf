#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class DEG_KTI_KontoverbindungInternational;
class KvHBCI_HKCCS_JobValues;
class KvHBCIUPDAccountObject;

// SEPA single transfer HKCCS, version 1: ordering account, descriptor and the credit-transfer
// document. No segment when the bank names no format the document writer knows.
class KvHBCISegmentHKCCS : public KvHBCISegment {
  struct Token {};

 public:
  // Made through create().
  explicit KvHBCISegmentHKCCS(Token) : KvHBCISegment(QStringLiteral("HKCCS")) {}
  // The segment, or null when it cannot be built (see above).
  static std::shared_ptr<KvHBCISegmentHKCCS> create(
      quint32 version, const KvHBCI_HKCCS_JobValues& jobValues,
      const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate);
  ~KvHBCISegmentHKCCS() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
};
