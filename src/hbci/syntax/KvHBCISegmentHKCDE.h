#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class DEG_KTI_KontoverbindungInternational;
class KvHBCI_HKCDE_JobValues;
class KvHBCIUPDAccountObject;

// Set up a SEPA standing order HKCDE, version 1: account, descriptor, document, details; no
// trimming. No segment when the bank names no format the writer knows.
class KvHBCISegmentHKCDE : public KvHBCISegment {
  struct Token {};

 public:
  // Made through create().
  explicit KvHBCISegmentHKCDE(Token) : KvHBCISegment(QStringLiteral("HKCDE")) {}
  // The segment, or null when it cannot be built (see above).
  static std::shared_ptr<KvHBCISegmentHKCDE> create(
      quint32 version, const KvHBCI_HKCDE_JobValues& jobValues,
      const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate);
  ~KvHBCISegmentHKCDE() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
  std::shared_ptr<const DEG_Dauerauftragdetails> dauerauftragdetails_;
};
