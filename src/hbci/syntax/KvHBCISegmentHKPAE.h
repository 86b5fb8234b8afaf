#pragma once

#include "KvHBCILayout.h"
#include "KvHBCISegment.h"

// Change the PIN HKPAE, always version 1: the new PIN, escaped, shown in logs as one "*" per
// character as entered.
class KvHBCISegmentHKPAE : public KvHBCISegment {
 public:
  explicit KvHBCISegmentHKPAE(const QString& newPIN)
      : KvHBCISegment(QStringLiteral("HKPAE")), pin_(newPIN) {
    setSegmentVersion(1);
  }

 protected:
  std::optional<KvHBCILayout> layout() const override {
    return KvHBCILayout().add(KvHBCIElement::secret(pin_));
  }

 private:
  QString pin_;
};
