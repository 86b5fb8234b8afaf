#pragma once

#include "KvHBCILayout.h"
#include "KvHBCISegment.h"

#include <optional>

// Request for the TAN media HKTAB: medium kind, then, from version 4 on, the medium class when
// one is given (versions 1-3 of the standard have no class element; a bank would refuse it).
class KvHBCISegmentHKTAB : public KvHBCISegment {
 public:
  KvHBCISegmentHKTAB(qint64 version, const QString& tanMediumArt,
                     const std::optional<QString>& tanMediumKlasse)
      : KvHBCISegment(QStringLiteral("HKTAB")),
        tanMediumArt_(tanMediumArt),
        tanMediumKlasse_(tanMediumKlasse) {
    setSegmentVersion(static_cast<quint32>(version));
  }

 protected:
  std::optional<KvHBCILayout> layout() const override {
    return KvHBCILayout()
        .add(KvHBCIElement::code(tanMediumArt_))
        .add(tanMediumKlasse_ && segmentVersion() >= 4 ? KvHBCIElement::code(tanMediumKlasse_)
                                                       : KvHBCIElement::omitted());
  }

 private:
  QString tanMediumArt_;
  std::optional<QString> tanMediumKlasse_;
};
