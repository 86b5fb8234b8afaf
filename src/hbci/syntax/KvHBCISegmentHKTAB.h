#pragma once

#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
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
  const KvHBCISegmentDeclaration* declaration() const override {
    return &KvHBCIDeclarations::hktab();
  }
  KvHBCIElement value(const char* key) const override {
    if (key == KvHBCIKey::HKTAB_TANMediumArt) return KvHBCIElement::code(tanMediumArt_);
    if (key == KvHBCIKey::HKTAB_TANMediumKlasse && tanMediumKlasse_) {
      return KvHBCIElement::code(*tanMediumKlasse_);
    }
    return KvHBCIElement::omitted();
  }

 private:
  QString tanMediumArt_;
  std::optional<QString> tanMediumKlasse_;
};
