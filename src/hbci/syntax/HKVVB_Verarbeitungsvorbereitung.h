#pragma once

#include "KavaroHBCIController.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "KvHBCILayout.h"
#include "KvHBCISegment.h"

// Processing preparation HKVVB (version 2 for 220, 3 for 300): BPD and UPD versions held, dialog
// language, and the product name and version of the banking front controller.
class HKVVB_Verarbeitungsvorbereitung : public KvHBCISegment {
 public:
  HKVVB_Verarbeitungsvorbereitung(qint64 hbciVersion, qint64 bpdVersion, qint64 updVersion,
                                  qint64 dialogLanguage)
      : KvHBCISegment(QStringLiteral("HKVVB")),
        bpd_version_(bpdVersion),
        upd_version_(updVersion),
        dialogsprache_(dialogLanguage),
        produktbezeichnung_(KavaroHBCIController::defaultHBCIController().applicationName()),
        produktversion_(KavaroHBCIController::defaultHBCIController().applicationVersion()) {
    setSegmentVersion(hbciVersion == 300 ? 3 : 2);
  }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override {
    return &KvHBCIDeclarations::hkvvb();
  }
  KvHBCIElement value(const char* key) const override {
    if (key == KvHBCIKey::HKVVB_BPDVersion) return KvHBCIElement::number(bpd_version_);
    if (key == KvHBCIKey::HKVVB_UPDVersion) return KvHBCIElement::number(upd_version_);
    if (key == KvHBCIKey::HKVVB_Dialogsprache) return KvHBCIElement::number(dialogsprache_);
    if (key == KvHBCIKey::HKVVB_Produktbezeichnung) return KvHBCIElement::text(produktbezeichnung_);
    if (key == KvHBCIKey::HKVVB_Produktversion) return KvHBCIElement::text(produktversion_);
    return KvHBCIElement::empty();
  }

 private:
  qint64 bpd_version_;
  qint64 upd_version_;
  qint64 dialogsprache_;
  QString produktbezeichnung_;
  QString produktversion_;
};
