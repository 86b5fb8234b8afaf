/*
 * Turns text into dates, both what a user types and fixed machine formats, by adding checks and
 * year completion around the base DateFormatter. Typed text enters at dateFromTypedText, which
 * tries the ISO form, then pads a one-digit year, and then either reads three numeric fields as
 * they stand or lets getObjectValueForStringRangeError supply a missing year. The standard
 * formatters are function-local statics built on first use and stay owned here. Callers get plain
 * pointers to them, so a setting changed through one pointer changes it for every user of that
 * formatter.
 */
#include "KvCDateFormatter.h"

#include "KvHelper.h"

namespace {

// Characters taken as fields of a pattern, case-sensitive; any other character counts as a
// literal, both in numericFields and in the literal check.
const QString kPatternLetters = QStringLiteral("dDjlNSwzWFmMntLoYyaABgGhHisueIOPTZcrU");

// The fixed formats read machine-written dates (banking messages, widget files): they read
// strictly, so that a truncated or garbled date is refused instead of read as some other day.
std::unique_ptr<KvCDateFormatter> makeFixed(const QString& format) {
  auto f = std::make_unique<KvCDateFormatter>();
  // A fixed locale keeps the reading the same whatever locale the user has.
  f->setLocale(QStringLiteral("de_DE"));
  f->setDateFormat(format);
  f->setLenient(false);
  return f;
}

// The fields of a pattern of numbers alone, one letter each in their order ("dMy" for
// "dd.MM.yy"); empty where a field is no number (a month's name, a weekday) or text is quoted.
QString numericFields(const QString& pattern, qsizetype* yearLetters) {
  QString fields;
  for (qsizetype i = 0; i < pattern.size();) {
    const QChar c = pattern[i];
    if (c == u'\'') return QString();
    if (!kPatternLetters.contains(c)) {
      ++i;
      continue;
    }
    qsizetype n = 0;
    while (i < pattern.size() && pattern[i] == c) ++i, ++n;
    // A year may have any number of letters, but three or more of d or M end the scan, so
    // "dd.MMM.yy" gives an empty result.
    if (!(c == u'y' || ((c == u'd' || c == u'M') && n <= 2))) return QString();
    if (c == u'y') *yearLetters = n;
    fields += c;
  }
  return fields;
}

struct DigitGroup {
  qsizetype at = 0;
  qsizetype length = 0;
};

// The groups of digits 0–9 in `text`; none where it holds a letter or another digit.
std::optional<QList<DigitGroup>> digitGroups(const QString& text) {
  QList<DigitGroup> groups;
  for (qsizetype i = 0; i < text.size();) {
    // isDigit also accepts digits of other scripts; without this test they would be skipped like
    // separators and split a group in two.
    if (text[i].isLetter() || (text[i].isDigit() && (text[i] < u'0' || text[i] > u'9')))
      return std::nullopt;
    if (text[i] < u'0' || text[i] > u'9') {
      ++i;
      continue;
    }
    const qsizetype at = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
    groups.append({at, i - at});
  }
  return groups;
}

// The ISO 8601 calendar date, "2026-12-01".
bool isIsoDate(const QString& text) {
  // The length is tested first, which keeps the indexes 4 and 7 in range. Only the shape is
  // checked: "2026-99-99" passes and is left to the strict formatter.
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') return false;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (i != 4 && i != 7 && (text[i] < u'0' || text[i] > u'9')) return false;
  return true;
}

}  // namespace

KvCDateFormatter::KvCDateFormatter() = default;
KvCDateFormatter::~KvCDateFormatter() = default;

// Tests that the format's literals occur in the text in the same order, with anything between
// them. "dd.MM.yy" yields "..", so "24.12.14" passes and "24.12" does not; a format without
// literals accepts any text that is not empty.
bool KvCDateFormatter::compareStringDateStringForDateFormat(const QString& text,
                                                            const QString& format) {
  if (text.isEmpty() || format.isEmpty()) return false;
  QString literals;
  for (const QChar c : format) {
    if (!kPatternLetters.contains(c)) literals += c;
  }
  if (literals.isEmpty()) return true;
  qsizetype next = 0;
  for (const QChar c : text) {
    if (c == literals[next] && ++next == literals.size()) return true;
  }
  return false;
}

bool KvCDateFormatter::getObjectValueForStringRangeError(QDateTime* date, const QString& text,
                                                         kvp::TextRange* range,
                                                         kvp::SystemError* error) const {
  kvp::TextRange wholeText{0, text.size()};
  kvp::TextRange* readRange = range ? range : &wholeText;
  // Kept because the first read may overwrite the range, while the completed texts start from the
  // one the caller asked for.
  const kvp::TextRange requested = *readRange;
  QDateTime read;
  kvp::SystemError firstError;
  const bool ok =
      DateFormatter::getObjectValueForStringRangeError(&read, text, readRange, &firstError);
  const QString format = dateFormat();
  if (ok || text.isEmpty()) {
    // A text that was read but lacks the format's literals fails here, with no attempt to complete
    // its year.
    if (ok && readRange->isFound() && readRange->length > 0 &&
        compareStringDateStringForDateFormat(text, format)) {
      if (date) *date = read;
      return true;
    }
    if (error && !firstError.isNull()) *error = firstError;
    return false;
  }
  if (format.isEmpty()) return false;

  // The year the user left out: as many digits as the format's year has at its end.
  qsizetype yearLetters = 0;
  // Counts the y letters that end the format: "dd.MM.yy" gives 2, and the character before them,
  // ".", becomes the separator.
  while (yearLetters < format.size() && format[format.size() - 1 - yearLetters] == u'y')
    ++yearLetters;
  const QChar separator =
      yearLetters < format.size() ? format[format.size() - 1 - yearLetters] : format.back();
  // The current year is cut to the format's width, 2014 to "014" or "14"; any other width, a
  // single y included, keeps all its digits.
  QString year = QString::number(KvHelper::helper()->getYearOfDate(KvHelper::actual_Kv_date()));
  if (yearLetters == 3)
    year = year.right(3);
  else if (yearLetters == 2)
    year = year.right(2);

  // The completed texts are read in the caller's range, grown by what was appended.
  auto readCompleted = [&](const QString& completed, QDateTime* out) {
    // For "24.12." with a range of length 6, appending "14" gives 6 + (8 - 6) = 8.
    kvp::TextRange completedRange{requested.location,
                                  requested.length + (completed.size() - text.size())};
    kvp::TextRange* rangeArgument = range ? &completedRange : nullptr;
    const bool success =
        DateFormatter::getObjectValueForStringRangeError(out, completed, rangeArgument, error);
    if (success && range) *range = completedRange;
    return success;
  };

  // Input that already ends in the separator: "24.12." + "14".
  QDateTime completedDate;
  if (readCompleted(text + year, &completedDate)) {
    if (date) *date = completedDate;
    return true;
  }
  // Input without it: "24.12" + "." + "14".
  const QString completed = text + separator + year;
  if (!readCompleted(completed, &completedDate)) return false;
  // With "24" the completed text is "24.14", one point where "dd.MM.yy" needs two, so a text that
  // lacks more than its year is refused here.
  if (!compareStringDateStringForDateFormat(completed, format)) return false;
  if (date) *date = completedDate;
  return true;
}

// Pads a one-digit year with a zero: "7/23/6" under "M/d/yy" becomes "7/23/06". Text that does not
// match three numeric fields with three digit groups comes back unchanged; no value means the year
// must be refused.
std::optional<QString> KvCDateFormatter::textWithShortYearWindowed(const QString& text,
                                                                   const QString& pattern) {
  qsizetype yearLetters = 0;
  const QString fields = numericFields(pattern, &yearLetters);
  const std::optional<QList<DigitGroup>> groups = digitGroups(text);
  if (fields.size() != 3 || fields.count(u'y') != 1 || !groups || groups->size() != 3) return text;
  // Fields and groups are both in reading order, so the position of y in the fields is also the
  // index of the year's group.
  const DigitGroup year = (*groups)[fields.indexOf(u'y')];
  // Four digits are accepted before the pattern's width is looked at, so "24.12.2026" passes under
  // "dd.MM.yy" too.
  if (year.length == 4) return text;
  // Refuses "24.12.026", and also "24.12.26" when the pattern writes the year with more than two
  // letters.
  if (year.length > 2 || yearLetters > 2) return std::nullopt;
  if (year.length == 2) return text;
  QString windowed = text;
  windowed.insert(year.at, u'0');
  return windowed;
}

QDateTime KvCDateFormatter::dateFromTypedText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QDateTime();
  // Must come before the pattern is applied: under "dd.MM.yy" the last group of "2026-12-01" would
  // be taken for the year.
  if (isIsoDate(trimmed)) return standardSEPADateFormatter()->dateFromString(trimmed);
  const KvCDateFormatter* standard = standardDateFormatter();
  const QString pattern = standard->dateFormat();
  const std::optional<QString> typed = textWithShortYearWindowed(trimmed, pattern);
  if (!typed) return QDateTime();
  qsizetype yearLetters = 0;
  const std::optional<QList<DigitGroup>> groups = digitGroups(*typed);
  if (groups && groups->size() == numericFields(pattern, &yearLetters).size() &&
      groups->size() == 3) {
    // A date with its year is read as typed: the completion of a year left out would add a
    // year to one already there ("7.23.0" + "26").
    if (!compareStringDateStringForDateFormat(*typed, pattern)) return QDateTime();
    return standard->dateFromString(*typed);
  }
  // Reached by texts such as "24.12", or when the pattern is not three numeric fields; only on
  // this path may a missing year be filled in.
  QDateTime date;
  if (!standard->getObjectValueForStringRangeError(&date, *typed, nullptr, nullptr))
    return QDateTime();
  return date;
}

KvCDateFormatter* KvCDateFormatter::standardDateFormatter() {
  static const std::unique_ptr<KvCDateFormatter> shared = [] {
    auto f = std::make_unique<KvCDateFormatter>();
    f->setDateStyle(Style::Short);
    f->setTimeStyle(Style::None);
    return f;
  }();
  return shared.get();
}

KvCDateFormatter* KvCDateFormatter::standardDateFormatterWithShortTime() {
  static const std::unique_ptr<KvCDateFormatter> shared = [] {
    auto f = std::make_unique<KvCDateFormatter>();
    f->setDateStyle(Style::Short);
    f->setTimeStyle(Style::Short);
    return f;
  }();
  return shared.get();
}

// Builds a new formatter on each call and hands it to the caller, who may change it without
// affecting the shared ones.
std::unique_ptr<KvCDateFormatter> KvCDateFormatter::createStandard_US_Formatter() {
  auto f = std::make_unique<KvCDateFormatter>();
  f->setLocale(QStringLiteral("de_DE"));
  f->setDateStyle(Style::Short);
  f->setTimeStyle(Style::None);
  f->setDateFormat(QStringLiteral("M/d/y"));
  return f;
}

KvCDateFormatter* KvCDateFormatter::standardHBCIDateFormatter() {
  static const std::unique_ptr<KvCDateFormatter> shared = makeFixed(QStringLiteral("yyyyMMdd"));
  return shared.get();
}

KvCDateFormatter* KvCDateFormatter::standardSEPADateFormatter() {
  static const std::unique_ptr<KvCDateFormatter> shared = makeFixed(QStringLiteral("yyyy-MM-dd"));
  return shared.get();
}

KvCDateFormatter* KvCDateFormatter::standardTodayExtensionFormatter() {
  static const std::unique_ptr<KvCDateFormatter> shared = makeFixed(QStringLiteral("yyMMdd"));
  return shared.get();
}
