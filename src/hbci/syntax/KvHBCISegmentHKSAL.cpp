/*
 * Builds the balance request and supplies its elements by key. The constructor picks the account
 * form by segment version and fills just that one, so the other pointer stays null. value() looks
 * up the stored fields and gives an empty element for keys it does not know.
 */
#include "KvHBCISegmentHKSAL.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKSAL_JobValues.h"

KvHBCISegmentHKSAL::KvHBCISegmentHKSAL(quint32 version, const KvHBCI_HKSAL_JobValues& jobValues,
                                       const KvHBCIUPDAccountObject& updAccount,
                                       const std::optional<QString>& aufsetzpunkt)
    : KvHBCISegment(QStringLiteral("HKSAL")),
      alleKonten_(jobValues.alleKonten ? QStringLiteral("J") : QStringLiteral("N")),
      maxEntries_(jobValues.maximaleAnzahlEintraege.value_or(0)),
      aufsetzpunkt_(aufsetzpunkt.value_or(QString())) {
  setSegmentVersion(version);
  // Version 4 takes the KTO form, version 5 the KTV form.
  if (version >= 5) {
    ktv_auftraggeber_ = DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount);
  } else {
    kto_auftraggeber_ = DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount);
  }
}

KvHBCISegmentHKSAL::~KvHBCISegmentHKSAL() = default;

const KvHBCISegmentDeclaration* KvHBCISegmentHKSAL::declaration() const {
  return &KvHBCIDeclarations::hksal();
}

KvHBCIElement KvHBCISegmentHKSAL::value(const char* key) const {
  namespace Key = KvHBCIKey;
  if (key == Key::Auftrag_KontoverbindungKTV_Dict) return KvHBCIElement::group(ktv_auftraggeber_);
  if (key == Key::Auftrag_KontoverbindungKTO_Dict) return KvHBCIElement::group(kto_auftraggeber_);
  if (key == Key::Liste_AlleKonten) return KvHBCIElement::code(alleKonten_);
  if (key == Key::Liste_Kontowaehrung) return KvHBCIElement::code(waehrung_);
  // maxEntries_ is 0 when the job sets no limit. Such a value, or a negative one, falls through to
  // the empty element at the end instead of being written as a number.
  if (key == Key::Liste_MaximaleAnzahlEintraege && maxEntries_ >= 1) {
    return KvHBCIElement::number(maxEntries_);
  }
  if (key == Key::Liste_Aufsetzpunkt) return KvHBCIElement::text(aufsetzpunkt_);
  return KvHBCIElement::empty();
}
