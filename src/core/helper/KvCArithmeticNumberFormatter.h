#pragma once

#include "Decimal.h"
#include "KvCAmountCharacters.h"
#include "NumberFormatter.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

// An amount formatter that reads arithmetic: whatever is typed into an amount field may be an
// expression with + - * / and brackets ("2(3+4)", "100-2*10"), evaluated with exact decimal
// arithmetic (not rounded: 100/3 keeps 38 digits).
//
// Numbers inside an expression are read by an inner plain formatter that follows every setting of
// this one except the fraction digits (it keeps 22 and 22), so it reads with the same separators
// and locale. Blanks, currency signs, letters and the currency words with their own point
// ("Fr. 12.50", "12.50 Fr.": KvCAmountCharacters) may stand before and after a number, and a "+"
// or "-" before it is its sign wherever no operand stands before that ("-€5", "EUR -12,50",
// " -5", "(-5)"; in "5 EUR -3" it subtracts). Inside a number, a grouping separator (the
// locale's, a blank or an apostrophe) counts only when a digit stands before it and the groups
// after it are of three digits (or of two before the last of three, where the locale or the
// landing currency groups in lakhs: "12,34,567"), before any decimal separator; a "." or ","
// that cannot group is the decimal separator (a French keypad's "61.75", "61,75" where ","
// groups). Landing in a known currency, only its own words and signs may stand around a number
// and no number has more decimals than the currency has (KvCAmountCharacters).
// Anything else ("61 75", "61'75", a second decimal separator) makes the input invalid: a number
// that cannot be read is never dropped from an expression, and a closing bracket that closes
// nothing is refused.
//
// Thread-safe: the parse state is local to each call, the formatters lock themselves.
class KvCArithmeticNumberFormatter : public kvp::NumberFormatter {
 public:
  KvCArithmeticNumberFormatter();
  ~KvCArithmeticNumberFormatter() override;

  // The value of the expression, or none when it is invalid (no operand, an unclosed bracket,
  // an operator without two operands, a division by zero, an overflow, operands left over, a
  // number the inner formatter cannot read, a currency word of another currency than
  // `landing`). The currency words around each number are read against `landing`, the currency
  // the amount lands in (KvCAmountCharacters); without one every word is taken as belonging.
  std::optional<kvp::Decimal> parseString(
      const QString& text, const KvCAmountCharacters::LandingCurrency& landing = {}) const;

  // One number alone, read by the same tokens as an expression (an optional sign), for fields
  // that take a number but no arithmetic; none for anything else. Whatever this reads,
  // numberFromString reads alike.
  std::optional<kvp::Decimal> plainNumberFromString(
      const QString& text, const KvCAmountCharacters::LandingCurrency& landing = {}) const;

  // parseString on the text, landing in no known currency.
  std::optional<kvp::Decimal> numberFromString(const QString& text) const override;

  // Always true; the object is the value (an invalid QVariant for invalid input). For invalid
  // input the error, when given, is domain "Can't convert string to number", code 1. The range is
  // not used.
  bool getObjectValueForStringRangeError(QVariant* object, const QString& text,
                                         kvp::TextRange* range,
                                         kvp::SystemError* error) const override;

  // The plain formatter that reads single numbers.
  const kvp::NumberFormatter& stdNumberFormatter() const { return *stdNumberFormatter_; }
  // The characters of the decimal separator (read afresh, so they follow a locale change).
  QString decimalSeparators() const { return decimalSeparator(); }

 protected:
  void settingChanged(Setting setting, const QVariant& value) override;

 private:
  struct ParseState;

  std::unique_ptr<kvp::NumberFormatter> stdNumberFormatter_;
};
