/*
 * Builds the segment that closes a dialog; the dialog ID is copied at construction and is its one
 * value of its own.
 */
#pragma once

#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "KvHBCILayout.h"
#include "KvHBCISegment.h"

// Dialog end HKEND (version 1): the dialog ID.
class HKEND_Dialogende : public KvHBCISegment {
 public:
  explicit HKEND_Dialogende(const QString& dialogID)
      : KvHBCISegment(QStringLiteral("HKEND")), dialogID_(dialogID) {
    setSegmentVersion(1);
  }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override {
    return &KvHBCIDeclarations::hkend();
  }
  KvHBCIElement value(const char* key) const override {
    // Any other declared key is answered with an empty element.
    return key == KvHBCIKey::DialogID ? KvHBCIElement::text(dialogID_) : KvHBCIElement::empty();
  }

 private:
  QString dialogID_;  // raw; escaped when written
};
