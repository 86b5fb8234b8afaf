#pragma once

#include "KvHBCILayout.h"
#include "KvHBCISegment.h"

// Synchronisation HKSYN (version 2 for 220, 3 for 300); mode 0 asks for a new customer system ID.
class KvHBCISegmentHKSYN : public KvHBCISegment {
 public:
  explicit KvHBCISegmentHKSYN(qint64 hbciVersion, qint64 mode = 0)
      : KvHBCISegment(QStringLiteral("HKSYN")), synchronisierungsmodus_(mode) {
    setSegmentVersion(hbciVersion == 300 ? 3 : 2);
  }

 protected:
  std::optional<KvHBCILayout> layout() const override {
    return KvHBCILayout().add(KvHBCIElement::number(synchronisierungsmodus_));
  }

 private:
  qint64 synchronisierungsmodus_;
};
