/*
 * Creates the two formatters and converts between doubles and their text. Both directions go
 * through kvp::Decimal, and the caller passes in the formatter, so the same one should be used for
 * showing a value and reading it back.
 */
#include "KvTransferNumberFormatters.h"

#include "Decimal.h"
#include "KvCNumberFormatter.h"

#include <cmath>

std::unique_ptr<KvCNumberFormatter> KvTransferNumberFormatters::makeDecimalFormatter() {
  auto formatter = std::make_unique<KvCNumberFormatter>();
  formatter->setFormatterBehavior(kvp::NumberFormatter::Behavior::Behavior10_4);
  formatter->setNumberStyle(kvp::NumberFormatter::Style::Decimal);
  // Equal minimum and maximum force two digits: with English separators 1234.5 becomes "1,234.50".
  formatter->setMinimumFractionDigits(2);
  formatter->setMaximumFractionDigits(2);
  formatter->setMinimumIntegerDigits(1);
  formatter->setMaximumIntegerDigits(309);
  formatter->setUsesGroupingSeparator(true);
  formatter->setGroupingSize(3);
  return formatter;
}

std::unique_ptr<KvCNumberFormatter> KvTransferNumberFormatters::makeWholeNumberFormatter() {
  auto formatter = std::make_unique<KvCNumberFormatter>();
  formatter->setFormatterBehavior(kvp::NumberFormatter::Behavior::Behavior10_4);
  formatter->setNumberStyle(kvp::NumberFormatter::Style::None);
  formatter->setMaximumFractionDigits(0);
  formatter->setUsesGroupingSeparator(false);
  return formatter;
}

QString KvTransferNumberFormatters::format(const KvCNumberFormatter& formatter, double value) {
  return formatter.stringFromNumber(kvp::Decimal::fromDouble(value));
}

// Blank or unreadable text, NaN and numbers too large for a double all give no value. A typed 0 is
// a value, so callers must test the optional and not the number.
std::optional<double> KvTransferNumberFormatters::parse(const KvCNumberFormatter& formatter,
                                                        const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  const std::optional<kvp::Decimal> number = formatter.numberFromString(text);
  if (!number || number->isNaN()) return std::nullopt;
  const double value = number->toDouble();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}
