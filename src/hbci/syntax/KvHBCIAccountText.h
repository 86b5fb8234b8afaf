#pragma once

#include "DEG_Kreditinstitutskennung.h"

#include <memory>
#include <optional>

// Shared conversions of the account groups: cleaned account texts and the bank identification
// made from a numeric country text and a bank code.
class KvHBCIAccountText {
 public:
  KvHBCIAccountText() = delete;

  // The cleaned text; "" when none or empty.
  static QString cleaned(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? DEG_Kreditinstitutskennung::cleanFromUselessChars(*text)
                                    : QString();
  }
  // A missing or unreadable country code reads as 0, as an integer reading of the text does.
  static std::shared_ptr<const DEG_Kreditinstitutskennung> bankOf(
      const std::optional<QString>& country, const std::optional<QString>& bankId) {
    return std::make_shared<DEG_Kreditinstitutskennung>(
        country ? country->trimmed().toLongLong() : 0, bankId.value_or(QString()));
  }
};
