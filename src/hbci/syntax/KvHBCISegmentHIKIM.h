#pragma once

#include "KvHBCISegment.h"

#include <optional>

// A message from the bank to the customer (HIKIM): subject and free text. A value holder filled
// by the answer parser; its head stays empty.
class KvHBCISegmentHIKIM : public KvHBCISegment {
 public:
  KvHBCISegmentHIKIM() = default;

  const std::optional<QString>& betreff() const { return betreff_; }
  void setBetreff(const std::optional<QString>& betreff) { betreff_ = betreff; }
  const std::optional<QString>& freitextmeldung() const { return freitextmeldung_; }
  void setFreitextmeldung(const std::optional<QString>& text) { freitextmeldung_ = text; }

 private:
  std::optional<QString> betreff_;
  std::optional<QString> freitextmeldung_;
};
