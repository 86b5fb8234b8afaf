#pragma once

#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_Aussetzung;
class DEG_Dauerauftragdetails;
class DEG_KTI_KontoverbindungInternational;

// One SEPA standing order of the bank's list (HICDB, version 1): account, descriptor, order
// identification, execution details, an optional suspension and what the bank permits; the
// order itself is the base class's SEPA document. A value holder filled by the answer parser;
// permissions start as no.
class KvHBCISegmentHICDB : public KvHBCISegment {
 public:
  KvHBCISegmentHICDB() : KvHBCISegment(QStringLiteral("HICDB")) { setSegmentVersion(1); }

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
  const std::shared_ptr<const DEG_Dauerauftragdetails>& dauerauftragdetails() const {
    return dauerauftragdetails_;
  }
  void setDauerauftragdetails(std::shared_ptr<const DEG_Dauerauftragdetails> details) {
    dauerauftragdetails_ = std::move(details);
  }
  const std::shared_ptr<const DEG_Aussetzung>& aussetzung() const { return aussetzung_; }
  void setAussetzung(std::shared_ptr<const DEG_Aussetzung> aussetzung) {
    aussetzung_ = std::move(aussetzung);
  }
  bool auftragAenderbar() const { return auftragAenderbar_; }
  void setAuftragAenderbar(bool v) { auftragAenderbar_ = v; }
  bool auftragAussetzbar() const { return auftragAussetzbar_; }
  void setAuftragAussetzbar(bool v) { auftragAussetzbar_ = v; }
  bool auftragLoeschbar() const { return auftragLoeschbar_; }
  void setAuftragLoeschbar(bool v) { auftragLoeschbar_ = v; }

 private:
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> kti_;
  std::optional<QString> sepaDescriptor_;
  std::optional<QString> auftragsidentifikation_;
  std::shared_ptr<const DEG_Dauerauftragdetails> dauerauftragdetails_;
  std::shared_ptr<const DEG_Aussetzung> aussetzung_;
  bool auftragAenderbar_ = false;
  bool auftragAussetzbar_ = false;
  bool auftragLoeschbar_ = false;
};
