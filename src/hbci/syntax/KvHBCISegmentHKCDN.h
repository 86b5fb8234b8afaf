#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class DEG_KTI_KontoverbindungInternational;
class KvHBCI_HKCDN_JobValues;
class KvHBCIUPDAccountObject;

// Change a SEPA standing order HKCDN, version 1: account, descriptor, document, the date of the
// change (when the bank accepts one), order identification, details; trimmed. No segment when
// the bank names no format the writer knows.
class KvHBCISegmentHKCDN : public KvHBCISegment {
  struct Token {};

 public:
  // Made through create().
  explicit KvHBCISegmentHKCDN(Token) : KvHBCISegment(QStringLiteral("HKCDN")) {}
  // The segment, or null when it cannot be built (see above).
  static std::shared_ptr<KvHBCISegmentHKCDN> create(
      quint32 version, const KvHBCI_HKCDN_JobValues& jobValues,
      const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate);
  ~KvHBCISegmentHKCDN() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
  QString ausfuehrungsdatum_;
  QString auftragsidentifikation_;  // raw; escaped when written
  std::shared_ptr<const DEG_Dauerauftragdetails> dauerauftragdetails_;
};
