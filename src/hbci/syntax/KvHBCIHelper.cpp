/*
 * Converts dates and amounts to FinTS text, derives parameter segment codes, looks up segment
 * names and compares calendar days. The date conversion is static but borrows the calendar of the
 * one shared instance. The two SEPA formatters and the name table are built on first use, each
 * under its own once flag, and then kept by the instance.
 */
#include "KvHBCIHelper.h"

#include "Calendar.h"
#include "DateFormatter.h"
#include "Decimal.h"
#include "KvHBCISegmentNameTable.h"
#include "NumberFormatter.h"

#include <limits>

KvHBCIHelper::KvHBCIHelper()
    : digitCharacters_(QStringLiteral("0123456789")),
      gregorianCalendar_(std::make_unique<kvp::Calendar>()) {}

KvHBCIHelper::~KvHBCIHelper() = default;

KvHBCIHelper& KvHBCIHelper::helper() {
  // A function-local static is made once even when threads arrive together.
  static KvHBCIHelper shared;
  return shared;
}

QString KvHBCIHelper::hbciDateStringFromDate(const QDateTime& date) {
  if (!date.isValid()) {
    return QString();
  }
  const kvp::DateComponents c = helper().gregorianCalendar_->components(date);
  // The eight-character buffer is only right while each part fits its width; other values go to
  // the slower path below, which widens the text instead of cutting digits.
  if (c.year >= 0 && c.year <= 9999 && c.month >= 0 && c.month <= 99 && c.day >= 0 && c.day <= 99) {
    // Fixed-width digits written directly (every order segment with a date makes one).
    char16_t digits[8];
    // Fills from the right, so short values get leading zeros: month 3 with width 2 writes '3' at
    // index 5, then '0' at index 4.
    const auto put = [&digits](int at, int value, int width) {
      for (int i = width - 1; i >= 0; --i) {
        digits[at + i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
      }
    };
    put(0, c.year, 4);
    put(4, c.month, 2);
    put(6, c.day, 2);
    return QString(reinterpret_cast<const QChar*>(digits), 8);
  }
  return QStringLiteral("%1%2%3")
      .arg(c.year, 4, 10, QLatin1Char('0'))
      .arg(c.month, 2, 10, QLatin1Char('0'))
      .arg(c.day, 2, 10, QLatin1Char('0'));
}

QString KvHBCIHelper::hbciAmountStringFromDecimalNumber(const kvp::Decimal& number) {
  if (number.isNaN()) {
    return QString();
  }
  // Rounded exactly in decimal: a pass through double would turn 1.015 into 1.01.
  const kvp::Decimal rounded = number.rounded(2, kvp::RoundingMode::Bankers);
  // The comma is always present, even without fraction digits after it: zero gives "0,".
  QString text = rounded.isZero() ? QStringLiteral("0") : rounded.toString(QLatin1Char(','));
  if (!text.contains(QLatin1Char(','))) {
    text.append(QLatin1Char(','));
  }
  return text;
}

// Puts 'I' in second place and appends 'S', so "HKSAL" becomes "HISALS". A code of one character
// only gets the suffix.
QString KvHBCIHelper::parameterCodeForSegmentCode(const QString& segmentCode) {
  QString code = segmentCode;
  if (code.size() >= 2) {
    code[1] = QLatin1Char('I');
  }
  code.append(QLatin1Char('S'));
  return code;
}

// Hands out the kept formatter itself, so a setting changed by one caller stays changed for the
// next. The once flag guards the building, not later use.
kvp::NumberFormatter& KvHBCIHelper::sepaAmountNumberFormatter() const {
  std::call_once(amountOnce_, [this] {
    auto f = std::make_unique<kvp::NumberFormatter>();
    f->setFormatterBehavior(kvp::NumberFormatter::Behavior::Behavior10_4);
    // A fixed POSIX locale keeps ASCII digits and "-" under any user locale.
    f->setLocale(QStringLiteral("en_US_POSIX"));
    f->setNumberStyle(kvp::NumberFormatter::Style::Decimal);
    f->setUsesGroupingSeparator(false);
    f->setMinimumIntegerDigits(1);
    f->setMinimumFractionDigits(2);
    f->setMaximumFractionDigits(2);
    f->setDecimalSeparator(QStringLiteral("."));
    f->setAlwaysShowsDecimalSeparator(true);
    f->setRoundingMode(kvp::NumberFormatter::Rounding::HalfEven);
    f->setGeneratesDecimalNumbers(true);
    sepaAmountNumberFormatter_ = std::move(f);
  });
  return *sepaAmountNumberFormatter_;
}

kvp::DateFormatter& KvHBCIHelper::sepaTimestampDateFormatter() const {
  std::call_once(timestampOnce_, [this] {
    auto f = std::make_unique<kvp::DateFormatter>();
    f->setLocale(QStringLiteral("de_DE"));
    f->setDateFormat(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    // "Z" names UTC; writing local clock time with it would be off by the zone offset.
    f->setTimeZone(QStringLiteral("UTC"));
    sepaTimestampDateFormatter_ = std::move(f);
  });
  return *sepaTimestampDateFormatter_;
}

// The code must match a table entry exactly, case included; an unknown one gives no value.
std::optional<QString> KvHBCIHelper::nameForSegment(const QString& segmentCode) const {
  std::call_once(namesOnce_, [this] {
    const KvHBCISegmentNameTable::Row* rows = KvHBCISegmentNameTable::rows();
    const std::size_t count = KvHBCISegmentNameTable::rowCount();
    segmentNameDict_.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
      // A later row of the same code replaces the earlier one.
      segmentNameDict_.insert(QString::fromLatin1(rows[i].code), QString::fromUtf8(rows[i].name));
    }
  });
  const auto it = segmentNameDict_.constFind(segmentCode);
  if (it == segmentNameDict_.constEnd()) {
    return std::nullopt;
  }
  return *it;
}

qsizetype KvHBCIHelper::segmentNameCount() const {
  // Called only to fill the table; without it the count would be 0 until the first lookup.
  nameForSegment(QString());
  return segmentNameDict_.size();
}

// Joins the digits across whatever stands between them: "12-34 5" gives 12345. A minus sign is
// dropped too, and missing or digitless text gives 0.
qint64 KvHBCIHelper::integerFromStringByIgnoringNonDigitCharacters(
    const std::optional<QString>& text) const {
  if (!text) {
    return 0;
  }
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  qint64 value = 0;
  for (const QChar ch : *text) {
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) {
      continue;
    }
    const int digit = ch.unicode() - u'0';
    // Tested before multiplying, because signed overflow is undefined. A number too large stays at
    // the maximum, whatever digits follow.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

// An empty text passes with any set, while a missing text or set fails.
bool KvHBCIHelper::stringContainsOnlyCharactersFromSet(const std::optional<QString>& text,
                                                       const std::optional<QString>& set) const {
  if (!text || !set) {
    return false;
  }
  for (const QChar ch : *text) {
    if (!set->contains(ch)) {
      return false;
    }
  }
  return true;
}

// Ignores the time of day: 23:59 and 00:01 the next day give -1. It doesn't check validity; the
// two functions below do that first.
int KvHBCIHelper::compareDays(const QDateTime& first, const QDateTime& second) const {
  const kvp::DateComponents a = gregorianCalendar_->components(first);
  const kvp::DateComponents b = gregorianCalendar_->components(second);
  if (a.year != b.year) {
    return a.year < b.year ? -1 : 1;
  }
  if (a.month != b.month) {
    return a.month < b.month ? -1 : 1;
  }
  if (a.day != b.day) {
    return a.day < b.day ? -1 : 1;
  }
  return 0;
}

bool KvHBCIHelper::dateIsBeforeDate(const QDateTime& first, const QDateTime& second) const {
  // An invalid date makes this and its counterpart false, so false from both doesn't prove the
  // same day.
  return first.isValid() && second.isValid() && compareDays(first, second) < 0;
}

bool KvHBCIHelper::dateIsAfterDate(const QDateTime& first, const QDateTime& second) const {
  return first.isValid() && second.isValid() && compareDays(first, second) > 0;
}
