#pragma once

#include <exception>

// The failure of an operation on BigUnsigned, BigInteger or BigUnsignedInABase. It carries
// only a fixed text (a string literal, so copying never fails).
class BigIntegerException : public std::exception {
 public:
  explicit BigIntegerException(const char* text) noexcept : text_(text) {}

  const char* what() const noexcept override { return text_; }

 private:
  const char* text_;
};
