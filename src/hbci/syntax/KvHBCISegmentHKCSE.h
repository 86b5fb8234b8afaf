#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class DEG_KTI_KontoverbindungInternational;
class KvHBCI_HKCSE_JobValues;
class KvHBCIUPDAccountObject;

// Submit a SEPA scheduled transfer HKCSE, version 1: account, descriptor, the document with the
// requested execution date. No segment when the bank names no format the writer knows.
class KvHBCISegmentHKCSE : public KvHBCISegment {
  struct Token {};

 public:
  // Made through create().
  explicit KvHBCISegmentHKCSE(Token) : KvHBCISegment(QStringLiteral("HKCSE")) {}
  // The segment, or null when it cannot be built (see above).
  static std::shared_ptr<KvHBCISegmentHKCSE> create(
      quint32 version, const KvHBCI_HKCSE_JobValues& jobValues,
      const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate);
  ~KvHBCISegmentHKCSE() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
};
