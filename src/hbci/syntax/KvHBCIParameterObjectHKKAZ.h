#pragma once

#include "KvHBCIParameterObject.h"

#include <optional>

// The bank's parameters of job HKKAZ.
class KvHBCIParameterObjectHKKAZ : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;

  // Days the bank keeps statements.
  std::optional<qint64> speicherzeitraum() const { return speicherzeitraum_; }
  void setSpeicherzeitraum(const std::optional<qint64>& value) { speicherzeitraum_ = value; }

 private:
  std::optional<qint64> speicherzeitraum_;
};
