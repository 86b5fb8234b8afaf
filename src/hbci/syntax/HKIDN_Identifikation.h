#pragma once

#include "DEG_Kreditinstitutskennung.h"
#include "KvHBCILayout.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCISegment.h"

#include <memory>

// Identification HKIDN (version 2): bank, customer ID, customer system ID, and the system status
// (0 for DDV, 1 otherwise).
class HKIDN_Identifikation : public KvHBCISegment {
 public:
  HKIDN_Identifikation(qint64 /*hbciVersion*/, const KvHBCISecurityProfile& profile,
                       std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung,
                       const QString& kundenID, const QString& systemID)
      : KvHBCISegment(QStringLiteral("HKIDN")),
        kik_(std::move(institutskennung)),
        kunden_id_(kundenID),
        kundensystem_id_(systemID),
        kundensystem_status_(profile.method() == KvHBCISecurityProfile::kMethodDDV ? 0 : 1) {
    setSegmentVersion(2);
  }

 protected:
  std::optional<KvHBCILayout> layout() const override {
    return KvHBCILayout()
        .add(KvHBCIElement::group(kik_))
        .add(KvHBCIElement::text(kunden_id_))
        .add(KvHBCIElement::text(kundensystem_id_))
        .add(KvHBCIElement::number(kundensystem_status_));
  }

 private:
  std::shared_ptr<const DEG_Kreditinstitutskennung> kik_;
  QString kunden_id_;        // raw; escaped when written
  QString kundensystem_id_;  // raw; escaped when written
  qint64 kundensystem_status_;
};
