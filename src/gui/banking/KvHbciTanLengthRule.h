#pragma once

#include <QtCore/QString>

#include <optional>

// The length check of a TAN before it is sent, shared by every window that sends one: more than
// three characters and, when the bank names a maximum above 0, no more than that. The characters
// themselves are the bank's business.
class KvHbciTanLengthRule {
 public:
  static constexpr qsizetype kMinimumLength = 4;
  // None (no TAN) is refused.
  static bool acceptsTan(const std::optional<QString>& tan, std::optional<quint64> maxLength);
  // The warning's description: how long the TAN is and the length the bank expects. It never
  // holds the TAN itself.
  static QString lengthDescription(qsizetype length, std::optional<quint64> maxLength);
};
