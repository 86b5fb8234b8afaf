/*
 * Formats and reads Decimal numbers through an ICU number formatter built from a map of settings.
 * setSettingValue changes the map and marks the ICU formatter stale; the next call that needs ICU
 * builds it again. The map and the ICU handle share one mutex, which a caller must hold before it
 * enters a function whose name ends in Locked. The numbers travel to and from ICU as decimal text
 * rather than as doubles, which keeps their digits. Many getters answer the stored setting first
 * and otherwise ask ICU what the style and locale give.
 */
#include "NumberFormatter.h"

#include "IcuText.h"

#include <QtCore/QLocale>
#include <QtCore/QtDebug>

#include <unicode/unum.h>

namespace kvp {

using Setting = NumberFormatter::Setting;

namespace {

// The handle is kept as a void pointer, and this gives it its ICU type back. Null stays null,
// which is what callers test after formatterLocked.
UNumberFormat* numberFormat(void* p) { return static_cast<UNumberFormat*>(p); }

// Asked afresh at each use, so a formatter without a Locale setting follows a change of Qt's
// default locale. The name has a form such as en_US, which ICU takes as a locale ID.
QString currentLocaleId() { return QLocale().name(); }

// Pairs a setting with the ICU symbol it overrides. Only symbols whose setting is stored are
// written, so the others keep what the locale gives. NegativeInfinitySymbol has no entry; its
// getter puts the text together itself.
struct SymbolMap {
  Setting setting;
  UNumberFormatSymbol symbol;
};
constexpr SymbolMap kSymbols[] = {
    {Setting::DecimalSeparator, UNUM_DECIMAL_SEPARATOR_SYMBOL},
    {Setting::GroupingSeparator, UNUM_GROUPING_SEPARATOR_SYMBOL},
    {Setting::CurrencyDecimalSeparator, UNUM_MONETARY_SEPARATOR_SYMBOL},
    {Setting::CurrencyGroupingSeparator, UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL},
    {Setting::CurrencySymbol, UNUM_CURRENCY_SYMBOL},
    {Setting::InternationalCurrencySymbol, UNUM_INTL_CURRENCY_SYMBOL},
    {Setting::ExponentSymbol, UNUM_EXPONENTIAL_SYMBOL},
    {Setting::MinusSign, UNUM_MINUS_SIGN_SYMBOL},
    {Setting::PlusSign, UNUM_PLUS_SIGN_SYMBOL},
    {Setting::PercentSymbol, UNUM_PERCENT_SYMBOL},
    {Setting::PerMillSymbol, UNUM_PERMILL_SYMBOL},
    {Setting::PositiveInfinitySymbol, UNUM_INFINITY_SYMBOL},
    {Setting::NotANumberSymbol, UNUM_NAN_SYMBOL},
};

// Pairs a setting with an integer attribute of ICU; flags go through as 0 or 1. RoundingIncrement
// is not in the table because ICU takes it as a double.
struct AttributeMap {
  Setting setting;
  UNumberFormatAttribute attribute;
};
// In the order they are applied: minimums before maximums of the same kind.
constexpr AttributeMap kAttributes[] = {
    {Setting::UsesGroupingSeparator, UNUM_GROUPING_USED},
    {Setting::GroupingSize, UNUM_GROUPING_SIZE},
    {Setting::SecondaryGroupingSize, UNUM_SECONDARY_GROUPING_SIZE},
    {Setting::AlwaysShowsDecimalSeparator, UNUM_DECIMAL_ALWAYS_SHOWN},
    {Setting::MinimumIntegerDigits, UNUM_MIN_INTEGER_DIGITS},
    {Setting::MaximumIntegerDigits, UNUM_MAX_INTEGER_DIGITS},
    {Setting::MinimumFractionDigits, UNUM_MIN_FRACTION_DIGITS},
    {Setting::MaximumFractionDigits, UNUM_MAX_FRACTION_DIGITS},
    {Setting::UsesSignificantDigits, UNUM_SIGNIFICANT_DIGITS_USED},
    {Setting::MinimumSignificantDigits, UNUM_MIN_SIGNIFICANT_DIGITS},
    {Setting::MaximumSignificantDigits, UNUM_MAX_SIGNIFICANT_DIGITS},
    {Setting::Lenient, UNUM_LENIENT_PARSE},
    {Setting::RoundingMode, UNUM_ROUNDING_MODE},
    {Setting::FormatWidth, UNUM_FORMAT_WIDTH},
    {Setting::PaddingPosition, UNUM_PADDING_POSITION},
};

// Pairs a setting with a text attribute of ICU. CurrencyCode is handled apart from this table
// because it has to be applied earlier, before the symbols.
struct TextAttributeMap {
  Setting setting;
  UNumberFormatTextAttribute attribute;
};
constexpr TextAttributeMap kTextAttributes[] = {
    {Setting::PositivePrefix, UNUM_POSITIVE_PREFIX},
    {Setting::PositiveSuffix, UNUM_POSITIVE_SUFFIX},
    {Setting::NegativePrefix, UNUM_NEGATIVE_PREFIX},
    {Setting::NegativeSuffix, UNUM_NEGATIVE_SUFFIX},
    {Setting::PaddingCharacter, UNUM_PADDING_CHARACTER},
};

// The setting holds the number of our own enum value, which need not equal ICU's constant, so each
// mode is translated by name. Down goes towards zero and Floor towards negative infinity: -1.5 to
// whole digits gives -1 with Down and -2 with Floor.
int icuRounding(NumberFormatter::Rounding mode) {
  switch (mode) {
    case NumberFormatter::Rounding::Ceiling:
      return UNUM_ROUND_CEILING;
    case NumberFormatter::Rounding::Floor:
      return UNUM_ROUND_FLOOR;
    case NumberFormatter::Rounding::Down:
      return UNUM_ROUND_DOWN;
    case NumberFormatter::Rounding::Up:
      return UNUM_ROUND_UP;
    case NumberFormatter::Rounding::HalfEven:
      return UNUM_ROUND_HALFEVEN;
    case NumberFormatter::Rounding::HalfDown:
      return UNUM_ROUND_HALFDOWN;
    case NumberFormatter::Rounding::HalfUp:
      return UNUM_ROUND_HALFUP;
  }
  // Reached when the stored integer matches none of the cases, since attributeValue casts it
  // without a check. Half-even is also what roundingMode() reports when nothing is set.
  return UNUM_ROUND_HALFEVEN;
}

// Translated by name for the same reason as the rounding mode; an integer that matches no case
// pads before the prefix, the default of paddingPosition().
int icuPadPosition(NumberFormatter::PadPosition p) {
  switch (p) {
    case NumberFormatter::PadPosition::BeforePrefix:
      return UNUM_PAD_BEFORE_PREFIX;
    case NumberFormatter::PadPosition::AfterPrefix:
      return UNUM_PAD_AFTER_PREFIX;
    case NumberFormatter::PadPosition::BeforeSuffix:
      return UNUM_PAD_BEFORE_SUFFIX;
    case NumberFormatter::PadPosition::AfterSuffix:
      return UNUM_PAD_AFTER_SUFFIX;
  }
  return UNUM_PAD_BEFORE_PREFIX;
}

// The two settings that store one of our enums need translating; the other entries of kAttributes
// are plain integers or flags that ICU takes as they are. A new enum setting in that table needs
// its own case here.
int attributeValue(Setting setting, const QVariant& value) {
  switch (setting) {
    case Setting::RoundingMode:
      return icuRounding(static_cast<NumberFormatter::Rounding>(value.toInt()));
    case Setting::PaddingPosition:
      return icuPadPosition(static_cast<NumberFormatter::PadPosition>(value.toInt()));
    default:
      return value.toInt();
  }
}

}  // namespace

// Lets the unique_ptr release the handle with unum_close, also when formatterLocked leaves early
// after a failed open.
void NumberFormatter::Closer::operator()(void* format) const { unum_close(numberFormat(format)); }

NumberFormatter::NumberFormatter() = default;
NumberFormatter::~NumberFormatter() = default;

// ---- Settings storage ----------------------------------------------------------------------

void NumberFormatter::setSettingValue(Setting s, const QVariant& value) {
  {
    std::lock_guard lock(mutex_);
    // An invalid QVariant means "not set": the entry is erased, and the style, the locale or the
    // getter's default decides again. An empty string is a valid value and stays stored.
    if (value.isValid()) {
      settings_[s] = value;
    } else {
      settings_.erase(s);
    }
    // Only marks the ICU formatter stale. The rebuild waits for the next use, so a run of setters
    // costs one rebuild.
    dirty_ = true;
  }
  // Called after the block has released the mutex, so the hook can read settings, which takes the
  // mutex again.
  settingChanged(s, value);
}

// The hook does nothing here; by the time it is called the new value is already in the map.
void NumberFormatter::settingChanged(Setting, const QVariant&) {}

// Returns a copy, so the caller's value stays good after the mutex is released. An invalid result
// means that the setting is not stored.
QVariant NumberFormatter::settingValue(Setting s) const {
  std::lock_guard lock(mutex_);
  const auto it = settings_.find(s);
  return it == settings_.end() ? QVariant() : it->second;
}

// ---- The ICU formatter ---------------------------------------------------------------------

void* NumberFormatter::formatterLocked() const {
  // An empty locale text counts as not set, as it does in locale().
  const auto localeIt = settings_.find(Setting::Locale);
  const QString localeId = localeIt != settings_.end() && !localeIt->second.toString().isEmpty()
                               ? localeIt->second.toString()
                               : currentLocaleId();
  // The formatter is reused only while no setting has changed and the locale is the one it was
  // built for. The locale needs its own test because Qt's default can change without any setter
  // being called. After a failed build icu_ is null, so the next call tries again.
  if (!dirty_ && icu_ && localeId == builtLocale_) return icu_.get();

  // Hands out pointers into the map, which hold only because the caller keeps the mutex and
  // nothing here changes the map.
  auto get = [this](Setting s) -> const QVariant* {
    const auto it = settings_.find(s);
    return it == settings_.end() ? nullptr : &it->second;
  };
  const auto* styleValue = get(Setting::NumberStyle);
  const Style style = styleValue ? static_cast<Style>(styleValue->toInt()) : Style::None;
  UNumberFormatStyle icuStyle = UNUM_DECIMAL;
  switch (style) {
    // None starts from ICU's decimal style as well; the difference is made below by turning off
    // grouping and fraction digits.
    case Style::None:
    case Style::Decimal:
      icuStyle = UNUM_DECIMAL;
      break;
    case Style::Currency:
      icuStyle = UNUM_CURRENCY;
      break;
    case Style::Percent:
      icuStyle = UNUM_PERCENT;
      break;
    case Style::Scientific:
      icuStyle = UNUM_SCIENTIFIC;
      break;
    case Style::SpellOut:
      icuStyle = UNUM_SPELLOUT;
      break;
  }
  UErrorCode status = U_ZERO_ERROR;
  const QByteArray locale = localeId.toUtf8();
  // Built in a local owner and moved into icu_ only at the end, so icu_ never holds a
  // half-configured formatter.
  std::unique_ptr<void, Closer> format(
      unum_open(icuStyle, nullptr, 0, locale.constData(), nullptr, &status));
  if (U_FAILURE(status) || !format) {
    qWarning("NumberFormatter: cannot open an ICU formatter for %s (%s)", locale.constData(),
             u_errorName(status));
    // Drops the previous formatter too, since it no longer matches the settings. Callers get null
    // and answer with an empty text, no value or a fixed default.
    icu_.reset();
    return nullptr;
  }
  UNumberFormat* f = numberFormat(format.get());
  // Without further settings 1234.56 comes out as "1235". This stands before the pattern and the
  // attributes so that explicit settings can replace it.
  if (style == Style::None) {
    unum_setAttribute(f, UNUM_GROUPING_USED, 0);
    unum_setAttribute(f, UNUM_MAX_FRACTION_DIGITS, 0);
  }
  // The pattern comes before symbols, attributes and affixes because applying it sets grouping,
  // digit counts and affixes anew, which would undo settings applied earlier.
  if (const auto* pattern = get(Setting::PositiveFormat)) {
    QString full = pattern->toString();
    // ICU takes both signs in one pattern, split by a semicolon: "0.00" and "(0.00)" become
    // "0.00;(0.00)". The negative part is therefore read only when there is a positive one to join
    // it to.
    if (const auto* negative = get(Setting::NegativeFormat)) full += u';' + negative->toString();
    // ICU functions return at once when handed a status that already holds an error, so it is
    // cleared before each call; otherwise one failed setting would block those after it.
    status = U_ZERO_ERROR;
    unum_applyPattern(f, false, icutext::chars(full), icutext::length(full), nullptr, &status);
    // A bad pattern is only logged, and the rest of the settings are still applied.
    if (U_FAILURE(status)) qWarning("NumberFormatter: bad pattern %s", qPrintable(full));
  }
  // Goes in before the symbols: a new currency code makes ICU choose the currency symbol again,
  // which would overwrite an explicit CurrencySymbol applied earlier.
  if (const auto* code = get(Setting::CurrencyCode)) {
    const QString text = code->toString();
    status = U_ZERO_ERROR;
    unum_setTextAttribute(f, UNUM_CURRENCY_CODE, icutext::chars(text), icutext::length(text),
                          &status);
  }
  for (const auto& m : kSymbols) {
    if (const auto* v = get(m.setting)) {
      const QString text = v->toString();
      status = U_ZERO_ERROR;
      unum_setSymbol(f, m.symbol, icutext::chars(text), icutext::length(text), &status);
    }
  }
  // Without their own monetary separators, currency amounts use the plain ones.
  if (style == Style::Currency) {
    // Applies only where the table above wrote no monetary separator. With just DecimalSeparator
    // set to ",", an amount shows as 1,50 even in a locale that writes 1.50.
    if (!get(Setting::CurrencyDecimalSeparator)) {
      if (const auto* v = get(Setting::DecimalSeparator)) {
        const QString text = v->toString();
        status = U_ZERO_ERROR;
        unum_setSymbol(f, UNUM_MONETARY_SEPARATOR_SYMBOL, icutext::chars(text),
                       icutext::length(text), &status);
      }
    }
    if (!get(Setting::CurrencyGroupingSeparator)) {
      if (const auto* v = get(Setting::GroupingSeparator)) {
        const QString text = v->toString();
        status = U_ZERO_ERROR;
        unum_setSymbol(f, UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL, icutext::chars(text),
                       icutext::length(text), &status);
      }
    }
  }
  // The order of the table matters because ICU keeps each minimum and maximum consistent: raising
  // a minimum lifts a lower maximum, and lowering a maximum pulls down a higher minimum. A minimum
  // of 4 and a maximum of 2 fraction digits thus end as 2 and 2. A minimum of 2 alone under style
  // None also lifts the maximum from 0, so 5 shows as "5.00".
  for (const auto& m : kAttributes) {
    if (const auto* v = get(m.setting))
      unum_setAttribute(f, m.attribute, attributeValue(m.setting, *v));
  }
  // The increment passes through a double here, unlike the numbers being formatted.
  if (const auto* v = get(Setting::RoundingIncrement)) {
    unum_setDoubleAttribute(f, UNUM_ROUNDING_INCREMENT, v->value<Decimal>().toDouble());
  }
  // An explicit multiplier is applied exactly here, not by ICU.
  if (get(Setting::Multiplier)) unum_setAttribute(f, UNUM_MULTIPLIER, 1);
  // Last, so that explicit prefixes and suffixes replace those from the style or the pattern.
  for (const auto& m : kTextAttributes) {
    if (const auto* v = get(m.setting)) {
      const QString text = v->toString();
      status = U_ZERO_ERROR;
      unum_setTextAttribute(f, m.attribute, icutext::chars(text), icutext::length(text), &status);
    }
  }
  // From here icu_ owns the formatter. The returned pointer is borrowed: it is good only while the
  // caller holds the mutex, as a later call may rebuild and close it.
  icu_ = std::move(format);
  dirty_ = false;
  builtLocale_ = localeId;
  return icu_.get();
}

// Expects the multiplier to be applied already and the mutex to be held. The number goes to ICU as
// its decimal text, so 0.1 is not turned into the nearest binary fraction first. Without an ICU
// formatter the result is a null string.
QString NumberFormatter::formatLocked(const Decimal& number) const {
  UNumberFormat* f = numberFormat(formatterLocked());
  if (!f) return QString();
  const QByteArray digits = number.toString().toLatin1();
  return icutext::read([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return unum_formatDecimal(f, digits.constData(), digits.size(), buffer, capacity, nullptr,
                              status);
  });
}

std::optional<Decimal> NumberFormatter::parseLocked(const QString& text, qsizetype start,
                                                    qsizetype* end) const {
  // The mutex must be held. Parsing begins at `start` and may stop before the end of the text;
  // `end` receives the offset where it stopped, and only on success. Callers that want the whole
  // text used must compare it with the length.
  UNumberFormat* f = numberFormat(formatterLocked());
  if (!f) return std::nullopt;
  int32_t position = static_cast<int32_t>(start);
  UErrorCode status = U_ZERO_ERROR;
  char buffer[512];
  const int32_t n = unum_parseDecimal(f, icutext::chars(text), icutext::length(text), &position,
                                      buffer, sizeof buffer, &status);
  // The number comes back as plain decimal text, at most 511 characters of it; a longer one is
  // refused rather than cut.
  if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof buffer)) return std::nullopt;
  Decimal value = Decimal::fromString(QString::fromLatin1(buffer, n));
  if (value.isNaN()) return std::nullopt;
  // Undoes the multiplication of stringFromNumber. With a multiplier of 100, 0.25 is written as
  // 25, and reading 25 gives 0.25 again. Without the setting nothing is divided here, and the
  // percent style's own factor is left to ICU.
  const auto m = settings_.find(Setting::Multiplier);
  if (m != settings_.end()) {
    const Decimal multiplier = m->second.value<Decimal>();
    // Nothing can be recovered from a multiplier of zero, so reading fails instead of dividing by
    // it.
    if (multiplier.isZero()) return std::nullopt;
    value = value / multiplier;
    if (value.isNaN()) return std::nullopt;
  }
  if (end) *end = position;
  return value;
}

// ---- Formatting and reading ----------------------------------------------------------------

QString NumberFormatter::stringFromNumber(const Decimal& number) const {
  // Held through formatLocked, so the special symbols, the multiplier and the ICU formatter all
  // come from the same state of the settings.
  std::lock_guard lock(mutex_);
  // Reads the map directly because the mutex is already held; settingValue would take it a second
  // time.
  auto find = [this](Setting s) {
    const auto it = settings_.find(s);
    return it == settings_.end() ? QVariant() : it->second;
  };
  // NaN is answered first and never reaches the multiplier: the stored symbol, then ICU's symbol
  // for the locale, then "NaN" when there is no ICU formatter.
  if (number.isNaN()) {
    const QVariant nan = find(Setting::NotANumberSymbol);
    if (nan.isValid()) return nan.toString();
    UNumberFormat* f = numberFormat(formatterLocked());
    if (!f) return QStringLiteral("NaN");
    return icutext::read([&](UChar* b, int32_t c, UErrorCode* s) {
      return unum_getSymbol(f, UNUM_NAN_SYMBOL, b, c, s);
    });
  }
  // Looks at the number before rounding. 0.001 that rounds to "0" is still formatted as a number
  // and does not get the zero symbol.
  if (number.isZero()) {
    const QVariant zero = find(Setting::ZeroSymbol);
    if (zero.isValid()) return zero.toString();
  }
  Decimal value = number;
  // Only an explicit multiplier is applied; formatterLocked has then set ICU's own factor to 1.
  // With percent style and a multiplier of 100, 0.25 becomes 25 here and "25%" in an English
  // locale, not 2500%.
  const QVariant multiplier = find(Setting::Multiplier);
  if (multiplier.isValid()) value = value * multiplier.value<Decimal>();
  return formatLocked(value);
}

QString NumberFormatter::stringForObjectValue(const QVariant& value) const {
  // Without a nil symbol this is an empty text.
  if (!value.isValid() || value.isNull()) return nilSymbol();
  // Asks for the exact type, since canConvert alone would also accept types that merely convert to
  // Decimal.
  if (value.canConvert<Decimal>() && value.metaType() == QMetaType::fromType<Decimal>()) {
    return stringFromNumber(value.value<Decimal>());
  }
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
      return stringFromNumber(Decimal(value.toLongLong()));
    // Kept apart from the signed types because an unsigned 64-bit value above 9223372036854775807
    // does not fit in a signed one.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
      return stringFromNumber(Decimal(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
      return stringFromNumber(Decimal::fromDouble(value.toDouble()));
    case QMetaType::Bool:
      return stringFromNumber(Decimal(value.toBool() ? 1 : 0));
    // Other types, strings among them, are not converted and give a null string.
    default:
      return QString();
  }
}

// Accepts the text only if all of it is a number, apart from white space around it. The mutex is
// taken here, so this must not be called with it held.
std::optional<Decimal> NumberFormatter::numberFromString(const QString& text) const {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto zero = settings_.find(Setting::ZeroSymbol);
  // Checked before ICU, which need not know a symbol such as "-" or "none" as a number. It lets a
  // zero written by stringFromNumber be read back.
  if (zero != settings_.end() && !zero->second.toString().isEmpty() &&
      trimmed == zero->second.toString()) {
    return Decimal();
  }
  qsizetype end = 0;
  const auto value = parseLocked(trimmed, 0, &end);
  // "12abc" stops at offset 2 of 5 and is refused, although ICU did read 12.
  if (!value || end != trimmed.size()) return std::nullopt;
  return value;
}

bool NumberFormatter::getObjectValueForStringRangeError(QVariant* object, const QString& text,
                                                        TextRange* range,
                                                        SystemError* error) const {
  auto fail = [&](const QString& description) {
    // `error` may be null; the return value alone then tells of the failure. `object` is written
    // only on success.
    if (error) {
      *error = SystemError::withDescription(SystemError::CocoaErrorDomain, 2048, description);
    }
    return false;
  };
  std::optional<Decimal> value;
  // With a range, a number at the start of that part is enough and the rest may be anything;
  // without one, the whole text must be a number. The ranged way neither trims the part nor looks
  // at the zero symbol.
  if (range) {
    // The start is clamped first because the largest possible length depends on it. A range
    // outside the text thus gives a shorter or empty part, never an offset past the end.
    const qsizetype start = std::clamp<qsizetype>(range->location, 0, text.size());
    const qsizetype length = std::clamp<qsizetype>(range->length, 0, text.size() - start);
    const QString part = text.mid(start, length);
    qsizetype end = 0;
    {
      // The block frees the mutex before the limits are read further down.
      std::lock_guard lock(mutex_);
      value = parseLocked(part, 0, &end);
    }
    // Parsing began at 0 of the part, so `end` is also the length used. "abc 12 xyz" with location
    // 4 and length 6 reads "12 xyz", stops at 2 and leaves location 4, length 2. The range is
    // updated even when a limit then refuses the value.
    if (value) *range = TextRange{start, end};
  } else {
    value = numberFromString(text);
  }
  if (!value) return fail(QStringLiteral("Invalid number"));
  // Both limits are inclusive: a value equal to the minimum or the maximum passes. A limit that is
  // not set is not checked.
  if (const auto min = minimum(); min && *value < *min)
    return fail(QStringLiteral("Minimum value exceeded"));
  if (const auto max = maximum(); max && *value > *max)
    return fail(QStringLiteral("Maximum value exceeded"));
  if (object) *object = QVariant::fromValue(*value);
  return true;
}

// ---- Effective values ----------------------------------------------------------------------

QString NumberFormatter::symbol(int icuSymbol, Setting s) const {
  // A stored setting is answered as it is, without building the ICU formatter. Otherwise ICU is
  // asked, so the answer follows the style, the locale and the other settings; if there is no
  // formatter it is a null string.
  std::lock_guard lock(mutex_);
  const auto it = settings_.find(s);
  if (it != settings_.end()) return it->second.toString();
  UNumberFormat* f = numberFormat(formatterLocked());
  if (!f) return QString();
  return icutext::read([&](UChar* b, int32_t c, UErrorCode* st) {
    return unum_getSymbol(f, static_cast<UNumberFormatSymbol>(icuSymbol), b, c, st);
  });
}

QString NumberFormatter::textAttribute(int icuAttribute, Setting s) const {
  // Works as symbol() does, for affixes, the padding character and the currency code.
  std::lock_guard lock(mutex_);
  const auto it = settings_.find(s);
  if (it != settings_.end()) return it->second.toString();
  UNumberFormat* f = numberFormat(formatterLocked());
  if (!f) return QString();
  return icutext::read([&](UChar* b, int32_t c, UErrorCode* st) {
    return unum_getTextAttribute(f, static_cast<UNumberFormatTextAttribute>(icuAttribute), b, c,
                                 st);
  });
}

int NumberFormatter::attribute(int icuAttribute, Setting s) const {
  // Fits only settings stored as ICU's own integers or flags. Rounding mode and padding position
  // are stored as our enum numbers, so their getters read the setting directly instead of asking
  // ICU here. Without a formatter the answer is 0.
  std::lock_guard lock(mutex_);
  const auto it = settings_.find(s);
  if (it != settings_.end()) return it->second.toInt();
  UNumberFormat* f = numberFormat(formatterLocked());
  return f ? unum_getAttribute(f, static_cast<UNumberFormatAttribute>(icuAttribute)) : 0;
}

// ---- Setters and getters -------------------------------------------------------------------

NumberFormatter::Behavior NumberFormatter::formatterBehavior() const {
  const QVariant v = setting(Setting::FormatterBehavior);
  return v.isValid() ? static_cast<Behavior>(v.toInt()) : Behavior::Behavior10_4;
}
void NumberFormatter::setFormatterBehavior(Behavior b) {
  setSetting(Setting::FormatterBehavior, int(b));
}

NumberFormatter::Style NumberFormatter::numberStyle() const {
  const QVariant v = setting(Setting::NumberStyle);
  return v.isValid() ? static_cast<Style>(v.toInt()) : Style::None;
}
void NumberFormatter::setNumberStyle(Style s) { setSetting(Setting::NumberStyle, int(s)); }

QString NumberFormatter::locale() const {
  const QString id = setting(Setting::Locale).toString();
  return id.isEmpty() ? currentLocaleId() : id;
}
void NumberFormatter::setLocale(const QString& id) {
  // An empty ID removes the setting, so the formatter follows Qt's default locale again.
  setSetting(Setting::Locale, id.isEmpty() ? QVariant() : QVariant(id));
}

bool NumberFormatter::generatesDecimalNumbers() const {
  const QVariant v = setting(Setting::GeneratesDecimalNumbers);
  // Counts as on when never set, hence the test for a missing value: toBool() of an invalid
  // variant is false.
  return !v.isValid() || v.toBool();
}
void NumberFormatter::setGeneratesDecimalNumbers(bool g) {
  setSetting(Setting::GeneratesDecimalNumbers, g);
}

bool NumberFormatter::isLenient() const { return setting(Setting::Lenient).toBool(); }
void NumberFormatter::setLenient(bool l) { setSetting(Setting::Lenient, l); }

bool NumberFormatter::isPartialStringValidationAllowed() const {
  return setting(Setting::PartialStringValidationAllowed).toBool();
}
void NumberFormatter::setPartialStringValidationAllowed(bool a) {
  setSetting(Setting::PartialStringValidationAllowed, a);
}

bool NumberFormatter::localizesFormat() const {
  const QVariant v = setting(Setting::LocalizesFormat);
  // On unless it was explicitly turned off.
  return !v.isValid() || v.toBool();
}
void NumberFormatter::setLocalizesFormat(bool l) { setSetting(Setting::LocalizesFormat, l); }

QString NumberFormatter::decimalSeparator() const {
  return symbol(UNUM_DECIMAL_SEPARATOR_SYMBOL, Setting::DecimalSeparator);
}
void NumberFormatter::setDecimalSeparator(const QString& s) {
  setSetting(Setting::DecimalSeparator, s);
}
QString NumberFormatter::groupingSeparator() const {
  return symbol(UNUM_GROUPING_SEPARATOR_SYMBOL, Setting::GroupingSeparator);
}
void NumberFormatter::setGroupingSeparator(const QString& s) {
  setSetting(Setting::GroupingSeparator, s);
}
QString NumberFormatter::currencyDecimalSeparator() const {
  return symbol(UNUM_MONETARY_SEPARATOR_SYMBOL, Setting::CurrencyDecimalSeparator);
}
void NumberFormatter::setCurrencyDecimalSeparator(const QString& s) {
  setSetting(Setting::CurrencyDecimalSeparator, s);
}
QString NumberFormatter::currencyGroupingSeparator() const {
  return symbol(UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL, Setting::CurrencyGroupingSeparator);
}
void NumberFormatter::setCurrencyGroupingSeparator(const QString& s) {
  setSetting(Setting::CurrencyGroupingSeparator, s);
}
QString NumberFormatter::currencyCode() const {
  // Without a setting this is the code ICU holds for the formatter, which with the currency style
  // comes from the locale.
  return textAttribute(UNUM_CURRENCY_CODE, Setting::CurrencyCode);
}
void NumberFormatter::setCurrencyCode(const QString& c) { setSetting(Setting::CurrencyCode, c); }
QString NumberFormatter::currencySymbol() const {
  return symbol(UNUM_CURRENCY_SYMBOL, Setting::CurrencySymbol);
}
void NumberFormatter::setCurrencySymbol(const QString& s) {
  setSetting(Setting::CurrencySymbol, s);
}
QString NumberFormatter::internationalCurrencySymbol() const {
  return symbol(UNUM_INTL_CURRENCY_SYMBOL, Setting::InternationalCurrencySymbol);
}
void NumberFormatter::setInternationalCurrencySymbol(const QString& s) {
  setSetting(Setting::InternationalCurrencySymbol, s);
}
QString NumberFormatter::exponentSymbol() const {
  return symbol(UNUM_EXPONENTIAL_SYMBOL, Setting::ExponentSymbol);
}
void NumberFormatter::setExponentSymbol(const QString& s) {
  setSetting(Setting::ExponentSymbol, s);
}
QString NumberFormatter::minusSign() const {
  return symbol(UNUM_MINUS_SIGN_SYMBOL, Setting::MinusSign);
}
void NumberFormatter::setMinusSign(const QString& s) { setSetting(Setting::MinusSign, s); }
QString NumberFormatter::plusSign() const {
  return symbol(UNUM_PLUS_SIGN_SYMBOL, Setting::PlusSign);
}
void NumberFormatter::setPlusSign(const QString& s) { setSetting(Setting::PlusSign, s); }
QString NumberFormatter::percentSymbol() const {
  return symbol(UNUM_PERCENT_SYMBOL, Setting::PercentSymbol);
}
void NumberFormatter::setPercentSymbol(const QString& s) { setSetting(Setting::PercentSymbol, s); }
QString NumberFormatter::perMillSymbol() const {
  return symbol(UNUM_PERMILL_SYMBOL, Setting::PerMillSymbol);
}
void NumberFormatter::setPerMillSymbol(const QString& s) { setSetting(Setting::PerMillSymbol, s); }
QString NumberFormatter::positiveInfinitySymbol() const {
  return symbol(UNUM_INFINITY_SYMBOL, Setting::PositiveInfinitySymbol);
}
void NumberFormatter::setPositiveInfinitySymbol(const QString& s) {
  setSetting(Setting::PositiveInfinitySymbol, s);
}
QString NumberFormatter::negativeInfinitySymbol() const {
  const QVariant v = setting(Setting::NegativeInfinitySymbol);
  // Built from the effective parts, so a changed minus sign shows up here too: "-" and "∞" give
  // "-∞". Each part takes the mutex on its own, so it must not be held here.
  return v.isValid() ? v.toString() : minusSign() + positiveInfinitySymbol();
}
void NumberFormatter::setNegativeInfinitySymbol(const QString& s) {
  setSetting(Setting::NegativeInfinitySymbol, s);
}
QString NumberFormatter::notANumberSymbol() const {
  return symbol(UNUM_NAN_SYMBOL, Setting::NotANumberSymbol);
}
void NumberFormatter::setNotANumberSymbol(const QString& s) {
  setSetting(Setting::NotANumberSymbol, s);
}
QString NumberFormatter::nilSymbol() const { return setting(Setting::NilSymbol).toString(); }
void NumberFormatter::setNilSymbol(const QString& s) { setSetting(Setting::NilSymbol, s); }
QString NumberFormatter::zeroSymbol() const { return setting(Setting::ZeroSymbol).toString(); }
void NumberFormatter::setZeroSymbol(const QString& s) {
  // An empty text removes the setting. Stored as a valid value, it would make stringFromNumber
  // show zero as nothing.
  setSetting(Setting::ZeroSymbol, s.isEmpty() ? QVariant() : QVariant(s));
}

QString NumberFormatter::positivePrefix() const {
  return textAttribute(UNUM_POSITIVE_PREFIX, Setting::PositivePrefix);
}
void NumberFormatter::setPositivePrefix(const QString& s) {
  setSetting(Setting::PositivePrefix, s);
}
QString NumberFormatter::positiveSuffix() const {
  return textAttribute(UNUM_POSITIVE_SUFFIX, Setting::PositiveSuffix);
}
void NumberFormatter::setPositiveSuffix(const QString& s) {
  setSetting(Setting::PositiveSuffix, s);
}
QString NumberFormatter::negativePrefix() const {
  return textAttribute(UNUM_NEGATIVE_PREFIX, Setting::NegativePrefix);
}
void NumberFormatter::setNegativePrefix(const QString& s) {
  setSetting(Setting::NegativePrefix, s);
}
QString NumberFormatter::negativeSuffix() const {
  return textAttribute(UNUM_NEGATIVE_SUFFIX, Setting::NegativeSuffix);
}
void NumberFormatter::setNegativeSuffix(const QString& s) {
  setSetting(Setting::NegativeSuffix, s);
}

QString NumberFormatter::positiveFormat() const {
  const QVariant v = setting(Setting::PositiveFormat);
  if (v.isValid()) return v.toString();
  // Taken only now because reading the setting above is a separate step; formatterLocked needs it
  // held until the pattern has been copied out.
  std::lock_guard lock(mutex_);
  UNumberFormat* f = numberFormat(formatterLocked());
  if (!f) return QString();
  const QString pattern = icutext::read(
      [&](UChar* b, int32_t c, UErrorCode* st) { return unum_toPattern(f, false, b, c, st); });
  // ICU may return both signs in one pattern: "0.00;(0.00)" gives "0.00".
  return pattern.section(u';', 0, 0);
}
void NumberFormatter::setPositiveFormat(const QString& p) {
  setSetting(Setting::PositiveFormat, p);
}
QString NumberFormatter::negativeFormat() const {
  const QVariant v = setting(Setting::NegativeFormat);
  // Without its own setting this follows the positive format: "0.00" gives "-0.00".
  return v.isValid() ? v.toString() : QStringLiteral("-") + positiveFormat();
}
void NumberFormatter::setNegativeFormat(const QString& p) {
  setSetting(Setting::NegativeFormat, p);
}

bool NumberFormatter::usesGroupingSeparator() const {
  // When not set, the answer depends on the style: false for None, where formatterLocked turns
  // grouping off, and otherwise what ICU chose for the locale.
  return attribute(UNUM_GROUPING_USED, Setting::UsesGroupingSeparator) != 0;
}
void NumberFormatter::setUsesGroupingSeparator(bool u) {
  setSetting(Setting::UsesGroupingSeparator, u);
}
int NumberFormatter::groupingSize() const {
  return attribute(UNUM_GROUPING_SIZE, Setting::GroupingSize);
}
void NumberFormatter::setGroupingSize(int s) { setSetting(Setting::GroupingSize, s); }
int NumberFormatter::secondaryGroupingSize() const {
  return attribute(UNUM_SECONDARY_GROUPING_SIZE, Setting::SecondaryGroupingSize);
}
void NumberFormatter::setSecondaryGroupingSize(int s) {
  setSetting(Setting::SecondaryGroupingSize, s);
}
bool NumberFormatter::alwaysShowsDecimalSeparator() const {
  return attribute(UNUM_DECIMAL_ALWAYS_SHOWN, Setting::AlwaysShowsDecimalSeparator) != 0;
}
void NumberFormatter::setAlwaysShowsDecimalSeparator(bool s) {
  setSetting(Setting::AlwaysShowsDecimalSeparator, s);
}
int NumberFormatter::minimumIntegerDigits() const {
  return attribute(UNUM_MIN_INTEGER_DIGITS, Setting::MinimumIntegerDigits);
}
void NumberFormatter::setMinimumIntegerDigits(int d) {
  // The digit setters do not compare minimum and maximum. A conflict is settled when the ICU
  // formatter is built, while the getters go on answering the stored numbers.
  setSetting(Setting::MinimumIntegerDigits, d);
}
int NumberFormatter::maximumIntegerDigits() const {
  return attribute(UNUM_MAX_INTEGER_DIGITS, Setting::MaximumIntegerDigits);
}
void NumberFormatter::setMaximumIntegerDigits(int d) {
  setSetting(Setting::MaximumIntegerDigits, d);
}
int NumberFormatter::minimumFractionDigits() const {
  return attribute(UNUM_MIN_FRACTION_DIGITS, Setting::MinimumFractionDigits);
}
void NumberFormatter::setMinimumFractionDigits(int d) {
  setSetting(Setting::MinimumFractionDigits, d);
}
int NumberFormatter::maximumFractionDigits() const {
  return attribute(UNUM_MAX_FRACTION_DIGITS, Setting::MaximumFractionDigits);
}
void NumberFormatter::setMaximumFractionDigits(int d) {
  setSetting(Setting::MaximumFractionDigits, d);
}
bool NumberFormatter::usesSignificantDigits() const {
  return attribute(UNUM_SIGNIFICANT_DIGITS_USED, Setting::UsesSignificantDigits) != 0;
}
void NumberFormatter::setUsesSignificantDigits(bool u) {
  setSetting(Setting::UsesSignificantDigits, u);
}
int NumberFormatter::minimumSignificantDigits() const {
  return attribute(UNUM_MIN_SIGNIFICANT_DIGITS, Setting::MinimumSignificantDigits);
}
void NumberFormatter::setMinimumSignificantDigits(int d) {
  setSetting(Setting::MinimumSignificantDigits, d);
}
int NumberFormatter::maximumSignificantDigits() const {
  return attribute(UNUM_MAX_SIGNIFICANT_DIGITS, Setting::MaximumSignificantDigits);
}
void NumberFormatter::setMaximumSignificantDigits(int d) {
  setSetting(Setting::MaximumSignificantDigits, d);
}

NumberFormatter::Rounding NumberFormatter::roundingMode() const {
  const QVariant v = setting(Setting::RoundingMode);
  // Read from the setting, not through attribute(), whose fallback would be ICU's constant instead
  // of a value of this enum.
  return v.isValid() ? static_cast<Rounding>(v.toInt()) : Rounding::HalfEven;
}
void NumberFormatter::setRoundingMode(Rounding m) { setSetting(Setting::RoundingMode, int(m)); }
Decimal NumberFormatter::roundingIncrement() const {
  const QVariant v = setting(Setting::RoundingIncrement);
  // Answers Decimal() when no increment is set; ICU's own increment is not asked for.
  return v.isValid() ? v.value<Decimal>() : Decimal();
}
void NumberFormatter::setRoundingIncrement(const Decimal& i) {
  setSetting(Setting::RoundingIncrement, QVariant::fromValue(i));
}
std::optional<DecimalHandler> NumberFormatter::roundingBehavior() const {
  const QVariant v = setting(Setting::RoundingBehavior);
  if (!v.isValid()) return std::nullopt;
  return v.value<DecimalHandler>();
}
void NumberFormatter::setRoundingBehavior(const DecimalHandler& h) {
  setSetting(Setting::RoundingBehavior, QVariant::fromValue(h));
}
Decimal NumberFormatter::multiplier() const {
  const QVariant v = setting(Setting::Multiplier);
  if (v.isValid()) return v.value<Decimal>();
  // Reports the factor in effect: with the percent style and no setting, ICU itself multiplies by
  // 100. This default is not stored, so stringFromNumber does not apply it a second time.
  return numberStyle() == Style::Percent ? Decimal(100) : Decimal(1);
}
void NumberFormatter::setMultiplier(const Decimal& m) {
  setSetting(Setting::Multiplier, QVariant::fromValue(m));
}
std::optional<Decimal> NumberFormatter::minimum() const {
  const QVariant v = setting(Setting::Minimum);
  return v.isValid() ? std::optional<Decimal>(v.value<Decimal>()) : std::nullopt;
}
void NumberFormatter::setMinimum(const std::optional<Decimal>& m) {
  // nullopt removes the limit, and getObjectValueForStringRangeError then skips that check.
  setSetting(Setting::Minimum, m ? QVariant::fromValue(*m) : QVariant());
}
std::optional<Decimal> NumberFormatter::maximum() const {
  const QVariant v = setting(Setting::Maximum);
  return v.isValid() ? std::optional<Decimal>(v.value<Decimal>()) : std::nullopt;
}
void NumberFormatter::setMaximum(const std::optional<Decimal>& m) {
  setSetting(Setting::Maximum, m ? QVariant::fromValue(*m) : QVariant());
}
int NumberFormatter::formatWidth() const {
  return attribute(UNUM_FORMAT_WIDTH, Setting::FormatWidth);
}
void NumberFormatter::setFormatWidth(int w) { setSetting(Setting::FormatWidth, w); }
QString NumberFormatter::paddingCharacter() const {
  return textAttribute(UNUM_PADDING_CHARACTER, Setting::PaddingCharacter);
}
void NumberFormatter::setPaddingCharacter(const QString& c) {
  setSetting(Setting::PaddingCharacter, c);
}
NumberFormatter::PadPosition NumberFormatter::paddingPosition() const {
  const QVariant v = setting(Setting::PaddingPosition);
  // Read directly for the same reason as roundingMode(): the stored number belongs to our enum.
  return v.isValid() ? static_cast<PadPosition>(v.toInt()) : PadPosition::BeforePrefix;
}
void NumberFormatter::setPaddingPosition(PadPosition p) {
  setSetting(Setting::PaddingPosition, int(p));
}

}  // namespace kvp
