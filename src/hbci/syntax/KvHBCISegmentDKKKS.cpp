#include "KvHBCISegmentDKKKS.h"

#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCILayout.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_DKKKS_JobValues.h"

KvHBCISegmentDKKKS::KvHBCISegmentDKKKS(quint32 version, const KvHBCI_DKKKS_JobValues&,
                                       const KvHBCIUPDAccountObject& updAccount)
    : KvHBCISegment(QStringLiteral("DKKKS")),
      ktv_konto_(DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount)),
      kreditkarten_nr_(updAccount.accountID.value_or(QString())) {
  setSegmentVersion(version);
}

KvHBCISegmentDKKKS::~KvHBCISegmentDKKKS() = default;

std::optional<KvHBCILayout> KvHBCISegmentDKKKS::layout() const {
  return KvHBCILayout()
      .add(KvHBCIElement::group(ktv_konto_))
      .add(KvHBCIElement::text(kreditkarten_nr_));
}
