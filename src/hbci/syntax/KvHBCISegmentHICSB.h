#pragma once

#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_KTI_KontoverbindungInternational;

// One scheduled SEPA transfer of the bank's list (HICSB, version 1): account, descriptor, order
// identification and what the bank permits; the order itself is the base class's SEPA document.
// A value holder filled by the answer parser; permissions start as no.
class KvHBCISegmentHICSB : public KvHBCISegment {
 public:
  KvHBCISegmentHICSB() : KvHBCISegment(QStringLiteral("HICSB")) { setSegmentVersion(1); }

  const std::shared_ptr<const DEG_KTI_KontoverbindungInternational>& kontoverbindungInternational()
      const {
    return kti_;
  }
  void setKontoverbindungInternational(
      std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti) {
    kti_ = std::move(kti);
  }
  const std::optional<QString>& sepaDescriptor() const { return sepaDescriptor_; }
  void setSepaDescriptor(const std::optional<QString>& d) { sepaDescriptor_ = d; }
  const std::optional<QString>& auftragsidentifikation() const { return auftragsidentifikation_; }
  void setAuftragsidentifikation(const std::optional<QString>& id) { auftragsidentifikation_ = id; }
  bool auftragLoeschbar() const { return auftragLoeschbar_; }
  void setAuftragLoeschbar(bool v) { auftragLoeschbar_ = v; }
  bool auftragAenderbar() const { return auftragAenderbar_; }
  void setAuftragAenderbar(bool v) { auftragAenderbar_ = v; }

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
  std::optional<QString> sepaDescriptor_;
  std::optional<QString> auftragsidentifikation_;
  bool auftragLoeschbar_ = false;
  bool auftragAenderbar_ = false;
};
