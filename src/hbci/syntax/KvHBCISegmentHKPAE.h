/*
 * Builds the PIN change segment while keeping the new PIN apart from the ordinary text. value()
 * hands the PIN over as a secret under a mark, and revealSecrets() later uses the same mark to put
 * it into the wire data.
 */
#pragma once

#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISegment.h"

// Change the PIN HKPAE, always version 1: the new PIN, escaped, shown in logs as one "*" per
// character as entered.
class KvHBCISegmentHKPAE : public KvHBCISegment {
 public:
  explicit KvHBCISegmentHKPAE(const kvp::SecureBuffer& newPIN)
      : KvHBCISegment(QStringLiteral("HKPAE")),
        pin_(std::make_shared<const kvp::SecureBuffer>(newPIN)) {
    setSegmentVersion(1);
  }
  bool revealSecrets(QByteArray& wire) const override {
    // An empty PIN counts as success and leaves the wire untouched; otherwise the result tells
    // whether the writer could reveal it. The mark must match the one in value().
    return pin_->isEmpty() ||
           KvHBCIWireWriter::revealSecret(wire, KvHBCIWireWriter::kNewPinMark, *pin_);
  }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override {
    return &KvHBCIDeclarations::hkpae();
  }
  KvHBCIElement value(const char* key) const override {
    return key == KvHBCIKey::HKPAE_NeuePIN
               ? KvHBCIElement::secret(pin_, KvHBCIWireWriter::kNewPinMark)
               : KvHBCIElement::empty();
  }

 private:
  std::shared_ptr<const kvp::SecureBuffer> pin_;
};
