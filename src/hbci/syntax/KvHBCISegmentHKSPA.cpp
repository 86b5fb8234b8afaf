#include "KvHBCISegmentHKSPA.h"

#include "KvHBCILayout.h"

KvHBCISegmentHKSPA::KvHBCISegmentHKSPA(qint64 version, const KvHBCI_HKSPA_JobValues&,
                                       const std::shared_ptr<const DEG_KTV_Kontoverbindung>&,
                                       const std::optional<QString>& aufsetzpunkt)
    : KvHBCISegment(QStringLiteral("HKSPA")), aufsetzpunkt_(aufsetzpunkt) {
  setSegmentVersion(static_cast<quint32>(version));
}

std::optional<KvHBCILayout> KvHBCISegmentHKSPA::layout() const {
  KvHBCILayout l;
  if (segmentVersion() >= 2 && aufsetzpunkt_ && !aufsetzpunkt_->isEmpty()) {
    l.add(KvHBCIElement::empty())
        .add(KvHBCIElement::empty())
        .add(KvHBCIElement::text(aufsetzpunkt_));
  }
  return l;
}
