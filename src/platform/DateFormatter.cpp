/*
 * Turns dates into text and text back into dates through ICU formatters that are opened on first
 * use and kept until a setting, the default locale or the default zone changes. Setters only store
 * a value and mark the cache stale; the next format, parse or pattern query rebuilds it in
 * formatterLocked. Parsing goes through parseLocked, which tries a quicker reading for
 * run-together digit patterns before the ordinary one, and both end in a strict calendar check.
 * The settings and the cache share one non-recursive mutex: the methods ending in Locked, and
 * changed(), expect it to be held already, so they must not call the public methods, which take it
 * themselves.
 */
#include "DateFormatter.h"

#include "Calendar.h"
#include "IcuText.h"

#include <QtCore/QLocale>
#include <QtCore/QtDebug>

#include <cstdlib>
#include <memory>

#include <unicode/ucal.h>
#include <unicode/udat.h>

namespace kvp {

namespace {

UDateFormat* icu(void* p) { return static_cast<UDateFormat*>(p); }

UDateFormatStyle icuStyle(DateFormatter::Style style) {
  switch (style) {
    case DateFormatter::Style::None:
      return UDAT_NONE;
    case DateFormatter::Style::Short:
      return UDAT_SHORT;
    case DateFormatter::Style::Medium:
      return UDAT_MEDIUM;
    case DateFormatter::Style::Long:
      return UDAT_LONG;
    case DateFormatter::Style::Full:
      return UDAT_FULL;
  }
  // Reached only by a value outside the enumerators, which is then treated as None.
  return UDAT_NONE;
}

// The widths of a pattern made only of abutting fixed-width numeric fields ("yyyyMMdd",
// "yyMMdd", "ddMMyyyy"); empty for any other pattern.
std::vector<int> digitFieldWidths(const QString& pattern) {
  std::vector<int> widths;
  qsizetype i = 0;
  while (i < pattern.size()) {
    const QChar c = pattern[i];
    qsizetype j = i;
    while (j < pattern.size() && pattern[j] == c) ++j;
    const int n = static_cast<int>(j - i);
    // Two letters for month, day, hour, minute or second give digits of known width, while "MMM"
    // gives a name and a lone "d" one or two digits, so either disqualifies the whole pattern. A
    // literal such as the "-" in "yyyy-MM-dd" does too.
    const bool fixed =
        (c == u'y' && (n == 2 || n == 4)) || (QStringView(u"MdHms").contains(c) && n == 2);
    if (!fixed) return {};
    widths.push_back(n);
    i = j;
  }
  // "yyyyMMdd" gives {4, 2, 2}. A single field such as "yyyy" gives an empty list, since there is
  // nothing to separate.
  return widths.size() >= 2 ? widths : std::vector<int>();
}

struct CalendarCloser {
  void operator()(UCalendar* calendar) const { ucal_close(calendar); }
};

// Reads `text` from `*position` with a strict copy of the formatter's calendar: a lenient
// formatter forgives the text (other separators, spaces), never an impossible field, so a month
// 31 or a 30 February is refused instead of rolled over into some later date. A fresh copy per
// reading, as ICU's own reading takes, so that a zone read from one text stays with it.
bool parseWithStrictCalendar(const UDateFormat* format, const QString& text, int32_t* position,
                             UDate* millis) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCalendar, CalendarCloser> calendar(
      ucal_clone(udat_getCalendar(format), &status));
  if (U_FAILURE(status) || !calendar) return false;
  // Strictness is set on the copy alone; the formatter keeps its own leniency for matching the
  // text.
  ucal_setAttribute(calendar.get(), UCAL_LENIENT, 0);
  // The copy carries the time of the formatter's calendar. Without clearing, fields the text
  // doesn't mention would keep those values, and a date without a time would not come out as
  // midnight.
  ucal_clear(calendar.get());
  udat_parseCalendar(format, calendar.get(), icutext::chars(text), icutext::length(text), position,
                     &status);
  if (U_FAILURE(status)) return false;
  *millis = ucal_getMillis(calendar.get(), &status);
  // The fields are resolved into a time only by the call above, so this is where a strict calendar
  // reports an impossible combination such as 30 February.
  return U_SUCCESS(status);
}

}  // namespace

void DateFormatter::Closer::operator()(void* format) const { udat_close(icu(format)); }

DateFormatter::DateFormatter() = default;
DateFormatter::~DateFormatter() = default;

void DateFormatter::changed() { dirty_ = true; }

// Returns the cached formatter, or builds it together with its separated twin; null when ICU can't
// open one. The caller must hold mutex_, and the pointer is good only while it does, because a
// later rebuild closes it.
void* DateFormatter::formatterLocked() const {
  const QString localeId = locale_.isEmpty() ? QLocale().name() : locale_;
  const QString zoneId = timeZone_.isEmpty() ? Calendar::defaultTimeZoneId() : timeZone_;
  // Empty settings are resolved anew on each call, so a changed process locale or default zone
  // causes a rebuild although no setter ran.
  if (!dirty_ && icu_ && localeId == builtLocale_ && zoneId == builtZone_) return icu_.get();
  UErrorCode status = U_ZERO_ERROR;
  const QByteArray locale = localeId.toUtf8();
  UDateFormat* f = nullptr;
  if (hasFormat_ || (dateStyle_ == Style::None && timeStyle_ == Style::None)) {
    const QString pattern = hasFormat_ ? format_ : QString();
    f = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.constData(), icutext::chars(zoneId),
                  icutext::length(zoneId), icutext::chars(pattern), icutext::length(pattern),
                  &status);
  } else {
    // ICU takes the time style first and the date style second.
    f = udat_open(icuStyle(timeStyle_), icuStyle(dateStyle_), locale.constData(),
                  icutext::chars(zoneId), icutext::length(zoneId), nullptr, 0, &status);
  }
  if (U_FAILURE(status) || !f) {
    qWarning("DateFormatter: cannot open an ICU formatter for %s (%s)", locale.constData(),
             u_errorName(status));
    if (f) udat_close(f);
    icu_.reset();
    // dirty_ or the old built names stay as they were and icu_ is empty, so the next call tries
    // again.
    return nullptr;
  }
  udat_setLenient(f, lenient_);
  icu_.reset(f);
  // The old twin may belong to an earlier pattern, so it goes before the new one is decided on.
  icuSeparated_.reset();
  digitFieldWidths_ = hasFormat_ ? digitFieldWidths(format_) : std::vector<int>();
  if (!digitFieldWidths_.empty()) {
    QString separated;
    qsizetype at = 0;
    for (const int width : digitFieldWidths_) {
      if (at > 0) separated += u'-';
      // Cuts the pattern at the field borders: "yyyyMMdd" with {4, 2, 2} becomes "yyyy-MM-dd".
      separated += format_.mid(at, width);
      at += width;
    }
    status = U_ZERO_ERROR;
    UDateFormat* g = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.constData(),
                               icutext::chars(zoneId), icutext::length(zoneId),
                               icutext::chars(separated), icutext::length(separated), &status);
    if (U_SUCCESS(status) && g) {
      udat_setLenient(g, lenient_);
      icuSeparated_.reset(g);
    } else {
      if (g) udat_close(g);
      // The twin is only a shortcut: without it parsing uses the main formatter, so this isn't a
      // failure.
      digitFieldWidths_.clear();
    }
  }
  dirty_ = false;
  builtLocale_ = localeId;
  builtZone_ = zoneId;
  return icu_.get();
}

QString DateFormatter::stringFromDate(const QDateTime& date) const {
  if (!date.isValid()) return QString();
  std::lock_guard lock(mutex_);
  UDateFormat* f = icu(formatterLocked());
  if (!f) return QString();
  const UDate millis = static_cast<UDate>(date.toMSecsSinceEpoch());
  const auto format = [millis](const UDateFormat* with) {
    return icutext::read([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
      return udat_format(with, millis, buffer, capacity, nullptr, status);
    });
  };
  QString text = format(f);
  if (hasFormat_) return text;
  // A style's text is for people, who type it back: a short year that reads as another
  // century ("1/1/54" for 2054) is written whole. A fixed pattern is a machine format and stays
  // as it is. The short years read from 80 years before now to 20 after: a year well inside
  // needs no second look.
  const int year = date.toUTC().date().year();
  const int thisYear = QDate::currentDate().year();
  // With 2025 as the current year, 1947 to 2043 return here. The margin of a year at each end also
  // absorbs the difference between the UTC year and the year in the formatter's zone.
  if (year > thisYear - 79 && year < thisYear + 19) return text;
  QDateTime read;
  // The text may leave out the time, so reading it back can land up to a day away from the date; a
  // wrong century is off by far more. parseLocked is used because the mutex is already held.
  if (parseLocked(text, 0, nullptr, &read) &&
      std::abs(read.toMSecsSinceEpoch() - date.toMSecsSinceEpoch()) < 24 * 3600 * 1000)
    return text;
  const QString pattern = icutext::read([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return udat_toPattern(f, false, buffer, capacity, status);
  });
  QString whole;
  bool quoted = false;
  for (qsizetype i = 0; i < pattern.size();) {
    // Letters inside quotes are literal text, so a "y" there must not be widened. A doubled quote
    // flips the flag twice and leaves it unchanged.
    if (pattern[i] == u'\'') quoted = !quoted;
    if (quoted || pattern[i] != u'y') {
      whole += pattern[i++];
      continue;
    }
    while (i < pattern.size() && pattern[i] == u'y') ++i;
    whole += QStringLiteral("yyyy");
  }
  UErrorCode status = U_ZERO_ERROR;
  // A temporary formatter, so the cached one keeps the locale's own pattern for later calls.
  const std::unique_ptr<void, Closer> wholeYear(udat_open(
      UDAT_PATTERN, UDAT_PATTERN, builtLocale_.toUtf8().constData(), icutext::chars(builtZone_),
      icutext::length(builtZone_), icutext::chars(whole), icutext::length(whole), &status));
  if (U_FAILURE(status) || !wholeYear) return text;
  return format(icu(wholeYear.get()));
}

// Reads a date from `start` and reports in `end` the index in `text` just after it; text may
// follow, and callers that want none compare `end` themselves. The outputs are written only on
// success. Needs mutex_ held.
bool DateFormatter::parseLocked(const QString& text, qsizetype start, qsizetype* end,
                                QDateTime* date) const {
  UDateFormat* f = icu(formatterLocked());
  if (!f || text.isEmpty()) return false;
  if (icuSeparated_) {
    // Exactly as many digits as the fields take: read them with separators put in, which gives
    // the same date many times faster.
    int total = 0;
    for (const int width : digitFieldWidths_) total += width;
    qsizetype digits = start;
    while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9') ++digits;
    // For "yyyyMMdd" the total is 8: "20240229" becomes "2024-02-29" and is read by the twin.
    // Seven or nine digits in a row go to the ordinary reading below, as does a text the twin
    // refuses.
    if (digits - start == total) {
      QString separated;
      qsizetype at = start;
      for (const int width : digitFieldWidths_) {
        if (at > start) separated += u'-';
        separated += text.mid(at, width);
        at += width;
      }
      int32_t position = 0;
      UDate millis = 0;
      if (parseWithStrictCalendar(icu(icuSeparated_.get()), separated, &position, &millis) &&
          position == separated.size()) {
        // `position` counts the inserted separators (10 in "2024-02-29"), so the end is computed
        // from the digits of the original text (8).
        if (end) *end = start + total;
        if (date) *date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::UTC);
        return true;
      }
    }
  }
  int32_t position = static_cast<int32_t>(start);
  UDate millis = 0;
  // A reading that consumed nothing counts as a failure, even if ICU reports no error.
  if (!parseWithStrictCalendar(f, text, &position, &millis) || position <= start) return false;
  if (end) *end = position;
  if (date) *date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::UTC);
  return true;
}

QDateTime DateFormatter::dateFromString(const QString& text) const {
  const QString trimmed = text.trimmed();
  if (trimmed.size() > maxDateLength) return QDateTime();
  std::lock_guard lock(mutex_);
  qsizetype end = 0;
  QDateTime date;
  // Trailing text makes the whole invalid: a date followed by a stray word is refused, not cut
  // short.
  if (!parseLocked(trimmed, 0, &end, &date) || end != trimmed.size()) return QDateTime();
  return date;
}

bool DateFormatter::getObjectValueForStringRangeError(QDateTime* date, const QString& text,
                                                      TextRange* range, SystemError* error) const {
  QDateTime value;
  bool ok = false;
  if (range) {
    // Out-of-range values are clamped: {3, 100} on a text of 20 characters reads from 3 with
    // length 17.
    const qsizetype start = std::clamp<qsizetype>(range->location, 0, text.size());
    const qsizetype length =
        std::min(std::clamp<qsizetype>(range->length, 0, text.size() - start), maxDateLength);
    qsizetype end = 0;
    {
      std::lock_guard lock(mutex_);
      // The text is cut only at its end, so positions remain indexes into the caller's text and
      // the consumed length is simply end - start.
      ok = parseLocked(text.left(start + length), start, &end, &value);
    }
    if (ok) *range = TextRange{start, end - start};
  } else {
    // No lock here, since dateFromString takes the mutex itself and locking twice would deadlock.
    value = dateFromString(text);
    ok = value.isValid();
  }
  if (!ok) {
    if (error) {
      *error = SystemError::withDescription(SystemError::CocoaErrorDomain, 2048,
                                            QStringLiteral("Invalid date"));
    }
    return false;
  }
  if (date) *date = value;
  return true;
}

QString DateFormatter::locale() const {
  std::lock_guard lock(mutex_);
  return locale_.isEmpty() ? QLocale().name() : locale_;
}

void DateFormatter::setLocale(const QString& localeId) {
  std::lock_guard lock(mutex_);
  locale_ = localeId;
  changed();
}

DateFormatter::Style DateFormatter::dateStyle() const {
  std::lock_guard lock(mutex_);
  return dateStyle_;
}

void DateFormatter::setDateStyle(Style style) {
  std::lock_guard lock(mutex_);
  dateStyle_ = style;
  // The other style is kept while a fixed pattern is in force and takes effect again here: time
  // Short, then a pattern, then date Long gives a Long date with a Short time.
  hasFormat_ = false;
  changed();
}

DateFormatter::Style DateFormatter::timeStyle() const {
  std::lock_guard lock(mutex_);
  return timeStyle_;
}

void DateFormatter::setTimeStyle(Style style) {
  std::lock_guard lock(mutex_);
  timeStyle_ = style;
  hasFormat_ = false;
  changed();
}

QString DateFormatter::dateFormat() const {
  std::lock_guard lock(mutex_);
  if (hasFormat_) return format_;
  if (dateStyle_ == Style::None && timeStyle_ == Style::None) return QString();
  UDateFormat* f = icu(formatterLocked());
  if (!f) return QString();
  return icutext::read([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return udat_toPattern(f, false, buffer, capacity, status);
  });
}

void DateFormatter::setDateFormat(const QString& pattern) {
  std::lock_guard lock(mutex_);
  format_ = pattern;
  hasFormat_ = true;
  changed();
}

QString DateFormatter::timeZone() const {
  std::lock_guard lock(mutex_);
  return timeZone_.isEmpty() ? Calendar::defaultTimeZoneId() : timeZone_;
}

void DateFormatter::setTimeZone(const QString& timeZoneId) {
  std::lock_guard lock(mutex_);
  timeZone_ = timeZoneId;
  changed();
}

bool DateFormatter::isLenient() const {
  std::lock_guard lock(mutex_);
  return lenient_;
}

void DateFormatter::setLenient(bool lenient) {
  std::lock_guard lock(mutex_);
  lenient_ = lenient;
  // Leniency is applied when a formatter is opened, so the cached ones must be rebuilt to pick it
  // up.
  changed();
}

}  // namespace kvp
