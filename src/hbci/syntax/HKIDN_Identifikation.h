/*
 * Builds the segment that tells the bank who is speaking. The constructor stores the identifiers
 * and derives the system status from the security method, and the lookup returns each under its
 * key. The HBCI version passed in has no influence; the segment version is fixed at 2.
 */
#pragma once

#include "DEG_Kreditinstitutskennung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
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
  const KvHBCISegmentDeclaration* declaration() const override {
    return &KvHBCIDeclarations::hkidn();
  }
  KvHBCIElement value(const char* key) const override {
    if (key == KvHBCIKey::HKIDN_KreditinstitutskennungDict) return KvHBCIElement::group(kik_);
    if (key == KvHBCIKey::HKIDN_KundenID) return KvHBCIElement::text(kunden_id_);
    if (key == KvHBCIKey::HKIDN_KundensystemID) return KvHBCIElement::text(kundensystem_id_);
    if (key == KvHBCIKey::HKIDN_KundensystemStatus) {
      return KvHBCIElement::number(kundensystem_status_);
    }
    return KvHBCIElement::empty();
  }

 private:
  // Shared with the caller rather than copied, and const, so this segment can't alter it.
  std::shared_ptr<const DEG_Kreditinstitutskennung> kik_;
  QString kunden_id_;        // raw; escaped when written
  QString kundensystem_id_;  // raw; escaped when written
  qint64 kundensystem_status_;
};
