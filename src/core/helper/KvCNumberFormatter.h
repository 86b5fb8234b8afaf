#pragma once

#include "KvCArithmeticNumberFormatter.h"

#include <memory>

// The amount formatter used everywhere: arithmetic input, a leading "+" ignored, invalid input
// read as 0, and the shared formatter instances and rounding behaviour of the program.
//
// The shared instances are safe to use from several threads (see KvCArithmeticNumberFormatter).
class KvCNumberFormatter : public KvCArithmeticNumberFormatter {
 public:
  KvCNumberFormatter();
  ~KvCNumberFormatter() override;

  // A null text gives none; an empty text gives 0; one leading "+" is removed; then the value of
  // the expression (none for invalid input).
  std::optional<kvp::Decimal> numberFromString(const QString& text) const override;
  // The same for an amount landing in `landing`, the currency of the account the text is typed
  // for: its currency words are read against it (KvCAmountCharacters).
  std::optional<kvp::Decimal> numberFromStringLandingIn(
      const QString& text, const KvCAmountCharacters::LandingCurrency& landing) const;

  // Always true and never fills `error`: the object is the value, or 0 for an empty or invalid
  // text (with the range, when given, set to location 0, length 0).
  bool getObjectValueForStringRangeError(QVariant* object, const QString& text,
                                         kvp::TextRange* range,
                                         kvp::SystemError* error) const override;

  // Amounts in the interface: the user's locale, 2 fraction digits. One shared instance.
  static KvCNumberFormatter* standardNumberFormatter();
  // Amounts in identifiers and files: "." and "," (1,234.50). A new instance on each call.
  static std::unique_ptr<KvCNumberFormatter> standard_US_Formatter();
  // Amounts in fixed German notation: "," and "." (1.234,50). A new instance on each call.
  static std::unique_ptr<KvCNumberFormatter> standard_German_Formatter();
  // Amounts in banking orders: "," without grouping, 0-2 fraction digits, the separator always
  // shown (100 → "100,", 12.5 → "12,5"). A new instance on each call.
  static std::unique_ptr<KvCNumberFormatter> standard_HBCI_Formatter();
  // Share quantities: the user's locale, 0-6 fraction digits. A new instance on each call.
  static std::unique_ptr<KvCNumberFormatter> stock_Quantity_Formatter();
  // Rounding of amounts to cents: plain rounding, scale 2, raising (kvp::DecimalException) on
  // overflow, underflow and division by zero, not on an inexact result.
  static const kvp::DecimalHandler& standardKavaroNumberHandler();
};
