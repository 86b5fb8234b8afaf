/*
 * Copies the account data into the segment at construction and later answers the serialiser's
 * question for each declared element. The job values add nothing to this request.
 */
#include "KvHBCISegmentDKKKS.h"

#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_DKKKS_JobValues.h"

KvHBCISegmentDKKKS::KvHBCISegmentDKKKS(quint32 version, const KvHBCI_DKKKS_JobValues&,
                                       const KvHBCIUPDAccountObject& updAccount)
    : KvHBCISegment(QStringLiteral("DKKKS")),
      ktv_konto_(DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount)),
      kreditkarten_nr_(updAccount.accountID.value_or(QString())) {
  // The base class starts the head at version 0, and layout() picks the elements by this number.
  setSegmentVersion(version);
}

KvHBCISegmentDKKKS::~KvHBCISegmentDKKKS() = default;

const KvHBCISegmentDeclaration* KvHBCISegmentDKKKS::declaration() const {
  return &KvHBCIDeclarations::dkkks();
}

KvHBCIElement KvHBCISegmentDKKKS::value(const char* key) const {
  if (key == KvHBCIKey::Auftrag_KontoverbindungKTV_Dict) return KvHBCIElement::group(ktv_konto_);
  // The key is shared with DKKKU; the comparison is by address, so the declaration must use this
  // same constant.
  if (key == KvHBCIKey::DKKKU_Kreditkartennummer) return KvHBCIElement::text(kreditkarten_nr_);
  return KvHBCIElement::empty();
}
