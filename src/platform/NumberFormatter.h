#pragma once

#include "Decimal.h"
#include "SystemError.h"
#include "TextRange.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kvp {

// Formats numbers as text and reads them back, on ICU's number formatting (unum_*), with the
// settings of a desktop number formatter: style, locale, symbols, grouping, digit counts,
// rounding, prefixes and suffixes, leniency. Reading always produces a Decimal, exactly.
//
// A setting left alone follows the locale (the locale itself defaults to the process's current
// QLocale at the time of use). Every setter calls settingChanged() afterwards, so a subclass can
// keep another formatter in step.
//
// Thread-safe: settings and the ICU formatter are guarded by one lock per instance; a call holds
// it only while it talks to ICU.
class NumberFormatter {
 public:
  enum class Style { None, Decimal, Currency, Percent, Scientific, SpellOut };
  enum class Behavior { Default, Behavior10_4 };
  enum class Rounding { Ceiling, Floor, Down, Up, HalfEven, HalfDown, HalfUp };
  enum class PadPosition { BeforePrefix, AfterPrefix, BeforeSuffix, AfterSuffix };

  // Every setting of the formatter; the setters name them.
  enum class Setting {
    AlwaysShowsDecimalSeparator,
    CurrencyCode,
    CurrencyDecimalSeparator,
    CurrencyGroupingSeparator,
    CurrencySymbol,
    DecimalSeparator,
    ExponentSymbol,
    FormatterBehavior,
    FormatWidth,
    GeneratesDecimalNumbers,
    GroupingSeparator,
    GroupingSize,
    InternationalCurrencySymbol,
    Lenient,
    Locale,
    Maximum,
    MaximumFractionDigits,
    MaximumIntegerDigits,
    MaximumSignificantDigits,
    Minimum,
    MinimumFractionDigits,
    MinimumIntegerDigits,
    MinimumSignificantDigits,
    MinusSign,
    Multiplier,
    NegativeFormat,
    NegativeInfinitySymbol,
    NegativePrefix,
    NegativeSuffix,
    NilSymbol,
    NotANumberSymbol,
    NumberStyle,
    PaddingCharacter,
    PaddingPosition,
    PartialStringValidationAllowed,
    PercentSymbol,
    PerMillSymbol,
    PlusSign,
    PositiveFormat,
    PositiveInfinitySymbol,
    PositivePrefix,
    PositiveSuffix,
    RoundingIncrement,
    RoundingMode,
    SecondaryGroupingSize,
    UsesGroupingSeparator,
    UsesSignificantDigits,
    ZeroSymbol,
    LocalizesFormat,
    RoundingBehavior,
  };

  NumberFormatter();
  virtual ~NumberFormatter();
  NumberFormatter(const NumberFormatter&) = delete;
  NumberFormatter& operator=(const NumberFormatter&) = delete;

  // ---- Formatting and reading ---------------------------------------------------------------

  // The number as text; NaN gives the not-a-number symbol, zero the zero symbol when one is set.
  QString stringFromNumber(const Decimal& number) const;
  // Formats a Decimal, an integer or a floating-point value (taken by its shortest decimal
  // form); an invalid or null value gives the nil symbol, anything else an empty text.
  QString stringForObjectValue(const QVariant& value) const;

  // The number the whole text holds (surrounding white space allowed), or none.
  virtual std::optional<Decimal> numberFromString(const QString& text) const;

  // Reads a number from `text`. With a range, reads from its start as far as a number goes and
  // sets the range to the characters consumed; without one, the whole text must be a number.
  // On success `object` holds the Decimal (as QVariant). Numbers outside minimum/maximum fail.
  // On failure `error` (when given) receives an error in the Cocoa domain.
  virtual bool getObjectValueForStringRangeError(QVariant* object, const QString& text,
                                                 TextRange* range, SystemError* error) const;

  // ---- Settings -----------------------------------------------------------------------------

  Behavior formatterBehavior() const;
  void setFormatterBehavior(Behavior behavior);
  Style numberStyle() const;
  void setNumberStyle(Style style);
  // An ICU locale id such as "de_DE" or "en_US"; empty: the process's current locale.
  QString locale() const;
  void setLocale(const QString& localeId);
  bool generatesDecimalNumbers() const;
  void setGeneratesDecimalNumbers(bool generates);
  bool isLenient() const;
  void setLenient(bool lenient);
  bool isPartialStringValidationAllowed() const;
  void setPartialStringValidationAllowed(bool allowed);
  bool localizesFormat() const;
  void setLocalizesFormat(bool localizes);

  // Symbols: the getters answer the effective symbol (the locale's when none was set).
  QString decimalSeparator() const;
  void setDecimalSeparator(const QString& separator);
  QString groupingSeparator() const;
  void setGroupingSeparator(const QString& separator);
  QString currencyDecimalSeparator() const;
  void setCurrencyDecimalSeparator(const QString& separator);
  QString currencyGroupingSeparator() const;
  void setCurrencyGroupingSeparator(const QString& separator);
  QString currencyCode() const;
  void setCurrencyCode(const QString& code);
  QString currencySymbol() const;
  void setCurrencySymbol(const QString& symbol);
  QString internationalCurrencySymbol() const;
  void setInternationalCurrencySymbol(const QString& symbol);
  QString exponentSymbol() const;
  void setExponentSymbol(const QString& symbol);
  QString minusSign() const;
  void setMinusSign(const QString& sign);
  QString plusSign() const;
  void setPlusSign(const QString& sign);
  QString percentSymbol() const;
  void setPercentSymbol(const QString& symbol);
  QString perMillSymbol() const;
  void setPerMillSymbol(const QString& symbol);
  QString positiveInfinitySymbol() const;
  void setPositiveInfinitySymbol(const QString& symbol);
  QString negativeInfinitySymbol() const;
  void setNegativeInfinitySymbol(const QString& symbol);
  QString notANumberSymbol() const;
  void setNotANumberSymbol(const QString& symbol);
  QString nilSymbol() const;  // "" unless set
  void setNilSymbol(const QString& symbol);
  QString zeroSymbol() const;  // "" unless set (then zero formats as a number)
  void setZeroSymbol(const QString& symbol);

  // Affixes and patterns (ICU pattern syntax: "#,##0.00").
  QString positivePrefix() const;
  void setPositivePrefix(const QString& prefix);
  QString positiveSuffix() const;
  void setPositiveSuffix(const QString& suffix);
  QString negativePrefix() const;
  void setNegativePrefix(const QString& prefix);
  QString negativeSuffix() const;
  void setNegativeSuffix(const QString& suffix);
  QString positiveFormat() const;
  void setPositiveFormat(const QString& pattern);
  QString negativeFormat() const;
  void setNegativeFormat(const QString& pattern);

  // Grouping and digits.
  bool usesGroupingSeparator() const;
  void setUsesGroupingSeparator(bool uses);
  int groupingSize() const;
  void setGroupingSize(int size);
  int secondaryGroupingSize() const;
  void setSecondaryGroupingSize(int size);
  bool alwaysShowsDecimalSeparator() const;
  void setAlwaysShowsDecimalSeparator(bool shows);
  int minimumIntegerDigits() const;
  void setMinimumIntegerDigits(int digits);
  int maximumIntegerDigits() const;
  void setMaximumIntegerDigits(int digits);
  int minimumFractionDigits() const;
  void setMinimumFractionDigits(int digits);
  int maximumFractionDigits() const;
  void setMaximumFractionDigits(int digits);
  bool usesSignificantDigits() const;
  void setUsesSignificantDigits(bool uses);
  int minimumSignificantDigits() const;
  void setMinimumSignificantDigits(int digits);
  int maximumSignificantDigits() const;
  void setMaximumSignificantDigits(int digits);

  // Rounding, scaling, bounds, padding.
  Rounding roundingMode() const;
  void setRoundingMode(Rounding mode);
  Decimal roundingIncrement() const;  // 0: none
  void setRoundingIncrement(const Decimal& increment);
  std::optional<DecimalHandler> roundingBehavior() const;
  void setRoundingBehavior(const DecimalHandler& handler);
  Decimal multiplier() const;  // 1 unless set (percent style: 100)
  void setMultiplier(const Decimal& multiplier);
  std::optional<Decimal> minimum() const;
  void setMinimum(const std::optional<Decimal>& minimum);
  std::optional<Decimal> maximum() const;
  void setMaximum(const std::optional<Decimal>& maximum);
  int formatWidth() const;
  void setFormatWidth(int width);
  QString paddingCharacter() const;
  void setPaddingCharacter(const QString& character);
  PadPosition paddingPosition() const;
  void setPaddingPosition(PadPosition position);

  // One setting by name, in the form the typed setters store it (enums as int, numbers as
  // Decimal, an invalid QVariant for "not set"); setSettingValue calls settingChanged().
  void setSettingValue(Setting setting, const QVariant& value);
  QVariant settingValue(Setting setting) const;

 protected:
  // Called after every setter with the setting and its new value.
  virtual void settingChanged(Setting setting, const QVariant& value);

 private:
  void setSetting(Setting setting, const QVariant& value) { setSettingValue(setting, value); }
  QVariant setting(Setting setting) const { return settingValue(setting); }
  QString symbol(int icuSymbol, Setting setting) const;
  QString textAttribute(int icuAttribute, Setting setting) const;
  int attribute(int icuAttribute, Setting setting) const;
  void* formatterLocked() const;  // the ICU formatter, rebuilt when settings changed
  QString formatLocked(const Decimal& number) const;
  std::optional<Decimal> parseLocked(const QString& text, qsizetype start, qsizetype* end) const;

  struct Closer {
    void operator()(void* format) const;
  };

  mutable std::mutex mutex_;
  std::map<Setting, QVariant> settings_;
  mutable std::unique_ptr<void, Closer> icu_;
  mutable bool dirty_ = true;
  mutable QString builtLocale_;
};

}  // namespace kvp
