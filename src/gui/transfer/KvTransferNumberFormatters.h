#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>

class KvCNumberFormatter;

// The two number forms of the template editor, in the user's locale: lengths with exactly two
// fraction digits and grouping every three digits, counts as plain whole numbers. Stateless.
class KvTransferNumberFormatters {
 public:
  KvTransferNumberFormatters() = delete;

  // A new formatter for lengths (decimal style, two fraction digits, 1 to 309 integer digits).
  static std::unique_ptr<KvCNumberFormatter> makeDecimalFormatter();
  // A new formatter for counts (no fraction, no grouping).
  static std::unique_ptr<KvCNumberFormatter> makeWholeNumberFormatter();

  // The value shown through the formatter.
  static QString format(const KvCNumberFormatter& formatter, double value);
  // The value of the text; none for an empty text or one the formatter cannot read.
  static std::optional<double> parse(const KvCNumberFormatter& formatter, const QString& text);
};
