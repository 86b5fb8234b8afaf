/*
 * Builds the request for SEPA account connections. The job values and the account are accepted but
 * not used; beyond the version, the continuation reference alone decides what value() returns.
 */
#include "KvHBCISegmentHKSPA.h"

#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"

KvHBCISegmentHKSPA::KvHBCISegmentHKSPA(qint64 version, const KvHBCI_HKSPA_JobValues&,
                                       const std::shared_ptr<const DEG_KTV_Kontoverbindung>&,
                                       const std::optional<QString>& aufsetzpunkt)
    : KvHBCISegment(QStringLiteral("HKSPA")), aufsetzpunkt_(aufsetzpunkt) {
  setSegmentVersion(static_cast<quint32>(version));
}

const KvHBCISegmentDeclaration* KvHBCISegmentHKSPA::declaration() const {
  return &KvHBCIDeclarations::hkspa();
}

KvHBCIElement KvHBCISegmentHKSPA::value(const char* key) const {
  // Only a continuation is written: no account, no limit, then the reference.
  if (!aufsetzpunkt_ || aufsetzpunkt_->isEmpty()) return KvHBCIElement::omitted();
  if (key == KvHBCIKey::Liste_Aufsetzpunkt) return KvHBCIElement::text(*aufsetzpunkt_);
  // The other elements are empty rather than omitted here, so that their separators keep the
  // reference in its position.
  return KvHBCIElement::empty();
}
