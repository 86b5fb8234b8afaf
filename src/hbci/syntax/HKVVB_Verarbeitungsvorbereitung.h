#pragma once

#include "KavaroHBCIController.h"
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
  std::optional<KvHBCILayout> layout() const override {
    return KvHBCILayout()
        .add(KvHBCIElement::number(bpd_version_))
        .add(KvHBCIElement::number(upd_version_))
        .add(KvHBCIElement::number(dialogsprache_))
        .add(KvHBCIElement::text(produktbezeichnung_))
        .add(KvHBCIElement::text(produktversion_));
  }

 private:
  qint64 bpd_version_;
  qint64 upd_version_;
  qint64 dialogsprache_;
  QString produktbezeichnung_;
  QString produktversion_;
};
