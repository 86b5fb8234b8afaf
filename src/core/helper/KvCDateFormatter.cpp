#include "KvCDateFormatter.h"

#include "KvHelper.h"

namespace {

const QString kPatternLetters = QStringLiteral("dDjlNSwzWFmMntLoYyaABgGhHisueIOPTZcrU");

// The fixed formats read machine-written dates (banking messages, widget files): they read
// strictly, so that a truncated or garbled date is refused instead of read as some other day.
std::unique_ptr<KvCDateFormatter> makeFixed(const QString& format) {
  auto f = std::make_unique<KvCDateFormatter>();
  f->setLocale(QStringLiteral("de_DE"));
  f->setDateFormat(format);
  f->setLenient(false);
  return f;
}

}  // namespace

KvCDateFormatter::KvCDateFormatter() = default;
KvCDateFormatter::~KvCDateFormatter() = default;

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
  const kvp::TextRange requested = *readRange;
  QDateTime read;
  kvp::SystemError firstError;
  const bool ok =
      DateFormatter::getObjectValueForStringRangeError(&read, text, readRange, &firstError);
  const QString format = dateFormat();
  if (ok || text.isEmpty()) {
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
  while (yearLetters < format.size() && format[format.size() - 1 - yearLetters] == u'y')
    ++yearLetters;
  const QChar separator =
      yearLetters < format.size() ? format[format.size() - 1 - yearLetters] : format.back();
  QString year = QString::number(KvHelper::helper()->getYearOfDate(KvHelper::actual_Kv_date()));
  if (yearLetters == 3)
    year = year.right(3);
  else if (yearLetters == 2)
    year = year.right(2);

  // The completed texts are read in the caller's range, grown by what was appended.
  auto readCompleted = [&](const QString& completed, QDateTime* out) {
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
  if (!compareStringDateStringForDateFormat(completed, format)) return false;
  if (date) *date = completedDate;
  return true;
}

QDateTime KvCDateFormatter::dateFromTypedText(const QString& text) {
  const QString trimmed = text.trimmed();
  QDateTime date;
  if (trimmed.isEmpty() ||
      !standardDateFormatter()->getObjectValueForStringRangeError(&date, trimmed, nullptr, nullptr))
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
