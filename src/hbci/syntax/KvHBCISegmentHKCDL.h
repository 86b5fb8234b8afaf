#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_Dauerauftragdetails;
class DEG_KTI_KontoverbindungInternational;
class KvHBCI_HKCDL_JobValues;
class KvHBCIUPDAccountObject;

// Delete a SEPA standing order HKCDL, version 1: account, descriptor and document of the order
// (only when the bank requires them), deletion date (when the bank allows one), order
// identification, details; trimmed. No segment without SEPA formats.
class KvHBCISegmentHKCDL : public KvHBCISegment {
  struct Token {};

 public:
  // Made through create().
  explicit KvHBCISegmentHKCDL(Token) : KvHBCISegment(QStringLiteral("HKCDL")) {}
  // The segment, or null when it cannot be built (see above).
  static std::shared_ptr<KvHBCISegmentHKCDL> create(
      quint32 version, const KvHBCI_HKCDL_JobValues& jobValues,
      const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate);
  ~KvHBCISegmentHKCDL() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
  QString ausfehrungsDatum_;
  QString auftragsidentifikation_;  // raw; escaped when written
  std::shared_ptr<const DEG_Dauerauftragdetails> dauerauftragdetails_;
  bool sendDocument_ = false;
};
