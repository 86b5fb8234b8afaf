#pragma once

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
  std::optional<KvHBCILayout> layout() const override {
    return KvHBCILayout().add(KvHBCIElement::text(dialogID_));
  }

 private:
  QString dialogID_;  // raw; escaped when written
};
