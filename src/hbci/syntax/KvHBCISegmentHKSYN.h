/*
 * Builds the synchronisation segment, whose single element of its own is the mode. The constructor
 * derives the segment version from the FinTS version, and value() writes the mode as a number.
 */
#pragma once

#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISegment.h"

// Synchronisation HKSYN (version 2 for 220, 3 for 300); mode 0 asks for a new customer system ID.
class KvHBCISegmentHKSYN : public KvHBCISegment {
 public:
  explicit KvHBCISegmentHKSYN(qint64 hbciVersion, qint64 mode = 0)
      : KvHBCISegment(QStringLiteral("HKSYN")), synchronisierungsmodus_(mode) {
    // 300 gives version 3; 220 and any other value give version 2.
    setSegmentVersion(hbciVersion == 300 ? 3 : 2);
  }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override {
    return &KvHBCIDeclarations::hksyn();
  }
  KvHBCIElement value(const char* key) const override {
    return key == KvHBCIKey::HKSYN_Synchronisierungsmodus
               ? KvHBCIElement::number(synchronisierungsmodus_)
               : KvHBCIElement::empty();
  }

 private:
  qint64 synchronisierungsmodus_;
};
