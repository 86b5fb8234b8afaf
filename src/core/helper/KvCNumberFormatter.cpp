/*
 * Reads typed amounts and supplies the configured formatters for display, files and banking
 * orders. Reading strips one leading plus and leaves the expression itself to the arithmetic base
 * class. The two plain readers report invalid text as no value, whereas the object reader turns it
 * into 0 and still succeeds. The factories share one set of basic settings and then change
 * separators and fraction digits.
 */
#include "KvCNumberFormatter.h"

namespace {

QString withoutLeadingPlus(const QString& text) {
  return text.startsWith(u'+') ? text.mid(1) : text;
}

// The settings every shared instance starts from.
std::unique_ptr<KvCNumberFormatter> makeAmountFormatter(int minFraction, int maxFraction) {
  auto f = std::make_unique<KvCNumberFormatter>();
  f->setFormatterBehavior(kvp::NumberFormatter::Behavior::Behavior10_4);
  f->setNumberStyle(kvp::NumberFormatter::Style::Decimal);
  f->setGeneratesDecimalNumbers(true);
  f->setMinimumFractionDigits(minFraction);
  f->setMaximumFractionDigits(maxFraction);
  f->setMinimumIntegerDigits(1);
  f->setMaximumIntegerDigits(309);
  return f;
}

}  // namespace

KvCNumberFormatter::KvCNumberFormatter() {
  // Amounts are stored rounded plainly (halves away from zero, standardKavaroNumberHandler): a
  // field rounds what it shows alike, so that "1,005" shows the 1,01 that is stored.
  setRoundingMode(Rounding::HalfUp);
}
KvCNumberFormatter::~KvCNumberFormatter() = default;

std::optional<kvp::Decimal> KvCNumberFormatter::numberFromString(const QString& text) const {
  // Must come before the empty test, because a null QString is also empty and would then read as
  // 0.
  if (text.isNull()) return std::nullopt;
  if (text.isEmpty()) return kvp::Decimal();
  return KvCArithmeticNumberFormatter::numberFromString(withoutLeadingPlus(text));
}

std::optional<kvp::Decimal> KvCNumberFormatter::numberFromStringLandingIn(
    const QString& text, const KvCAmountCharacters::LandingCurrency& landing) const {
  if (text.isNull()) return std::nullopt;
  if (text.isEmpty()) return kvp::Decimal();
  // Goes straight to parseString() because the currency has to be passed along; the null, empty
  // and plus handling matches numberFromString().
  return parseString(withoutLeadingPlus(text), landing);
}

bool KvCNumberFormatter::getObjectValueForStringRangeError(QVariant* object, const QString& text,
                                                           kvp::TextRange* range,
                                                           kvp::SystemError*) const {
  const QString copy = withoutLeadingPlus(text);
  QVariant value;
  // Receives the base class's error, which decides below whether the text was valid; the caller's
  // error object is left alone.
  kvp::SystemError privateError;
  KvCArithmeticNumberFormatter::getObjectValueForStringRangeError(&value, copy, range,
                                                                  &privateError);
  // The emptiness test is made after the plus is removed, so a lone "+" gives 0 just as an empty
  // text does.
  if (copy.isEmpty() || !privateError.isNull() || !value.isValid()) {
    if (object) *object = QVariant::fromValue(kvp::Decimal());
    if (range) *range = kvp::TextRange{0, 0};
  } else if (object) {
    *object = value;
  }
  return true;
}

// The static pointer keeps ownership: callers must not delete the formatter, and a setting changed
// on it changes for everyone using it.
KvCNumberFormatter* KvCNumberFormatter::standardNumberFormatter() {
  static const std::unique_ptr<KvCNumberFormatter> shared = makeAmountFormatter(2, 2);
  return shared.get();
}

std::unique_ptr<KvCNumberFormatter> KvCNumberFormatter::standard_US_Formatter() {
  auto f = makeAmountFormatter(2, 2);
  f->setDecimalSeparator(QStringLiteral("."));
  f->setGroupingSeparator(QStringLiteral(","));
  f->setUsesGroupingSeparator(true);
  // A fixed notation: the group size too, which would otherwise follow the process's locale
  // (none at all in the C locale).
  f->setGroupingSize(3);
  return f;
}

// The US notation with the two separators swapped; the group size is fixed here for the same
// reason.
std::unique_ptr<KvCNumberFormatter> KvCNumberFormatter::standard_German_Formatter() {
  auto f = makeAmountFormatter(2, 2);
  f->setDecimalSeparator(QStringLiteral(","));
  f->setGroupingSeparator(QStringLiteral("."));
  f->setUsesGroupingSeparator(true);
  f->setGroupingSize(3);
  return f;
}

std::unique_ptr<KvCNumberFormatter> KvCNumberFormatter::standard_HBCI_Formatter() {
  // No minimum of fraction digits, so whole amounts end in the bare separator that is forced on
  // below.
  auto f = makeAmountFormatter(0, 2);
  f->setDecimalSeparator(QStringLiteral(","));
  f->setUsesGroupingSeparator(false);
  f->setGroupingSeparator(QString());
  f->setAlwaysShowsDecimalSeparator(true);
  return f;
}

// Separators are not set here, unlike in the fixed notations, and a whole quantity shows no
// separator.
std::unique_ptr<KvCNumberFormatter> KvCNumberFormatter::stock_Quantity_Formatter() {
  auto f = makeAmountFormatter(0, 6);
  f->setAlwaysShowsDecimalSeparator(false);
  return f;
}

const kvp::DecimalHandler& KvCNumberFormatter::standardKavaroNumberHandler() {
  // The single false is the flag for inexact results: 2.345 is rounded to 2.35 without raising.
  static const kvp::DecimalHandler handler(kvp::RoundingMode::Plain, 2, false, true, true, true);
  return handler;
}
