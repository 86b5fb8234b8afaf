#pragma once

#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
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
  const KvHBCISegmentDeclaration* declaration() const override {
    return &KvHBCIDeclarations::hkpae();
  }
  KvHBCIElement value(const char* key) const override {
    return key == KvHBCIKey::HKPAE_NeuePIN ? KvHBCIElement::secret(pin_) : KvHBCIElement::empty();
  }

 private:
  QString pin_;
};
