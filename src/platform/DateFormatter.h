#pragma once

#include "SystemError.h"
#include "TextRange.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <vector>

namespace kvp {

// Formats dates as text and reads them back, on ICU's date formatting (udat_*): date and time
// styles of a locale, or a fixed pattern ("yyyy-MM-dd", "dd.MM.yy", …) in ICU's pattern language.
//
// A formatter works in a time zone: the process default one (Calendar::defaultTimeZoneId(),
// GMT) unless set. Parsing is lenient by default, as ICU's is: separators other than the
// pattern's are accepted ("24 12 13" for "dd.MM.yy"); a missing field still fails, and so does a
// field outside the calendar ("31/31/31", "30.02.24"), which is never rolled over into another
// date.
//
// Thread-safe: one lock per instance, held while ICU works.
class DateFormatter {
 public:
  enum class Style { None, Short, Medium, Long, Full };

  DateFormatter();
  virtual ~DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  // No date is written with more characters (surrounding white space aside): a longer text is
  // no date, refused without asking ICU, whose reading takes time quadratic in the length.
  static constexpr qsizetype maxDateLength = 64;

  // The date as text (empty for an invalid date).
  QString stringFromDate(const QDateTime& date) const;
  // The date the whole text holds (surrounding white space allowed); invalid when none.
  QDateTime dateFromString(const QString& text) const;

  // Reads a date from `text`. With a range, reads from its start as far as a date goes (at most
  // maxDateLength characters) and sets the range to the characters consumed; without one, the
  // whole text must be a date. On failure
  // `error` (when given) receives an error in the Cocoa domain.
  virtual bool getObjectValueForStringRangeError(QDateTime* date, const QString& text,
                                                 TextRange* range, SystemError* error) const;

  // An ICU locale id ("de_DE"); empty: the process's current locale at the time of use.
  QString locale() const;
  void setLocale(const QString& localeId);
  Style dateStyle() const;
  void setDateStyle(Style style);  // replaces a fixed format
  Style timeStyle() const;
  void setTimeStyle(Style style);  // replaces a fixed format
  // The fixed pattern, or the pattern the styles give for the locale.
  QString dateFormat() const;
  void setDateFormat(const QString& pattern);
  // An Olson id ("Europe/Berlin", "GMT"); empty: the process default time zone.
  QString timeZone() const;
  void setTimeZone(const QString& timeZoneId);
  bool isLenient() const;
  void setLenient(bool lenient);

 private:
  void* formatterLocked() const;
  bool parseLocked(const QString& text, qsizetype start, qsizetype* end, QDateTime* date) const;
  void changed();

  struct Closer {
    void operator()(void* format) const;
  };

  mutable std::mutex mutex_;
  QString locale_;
  Style dateStyle_ = Style::None;
  Style timeStyle_ = Style::None;
  QString format_;
  bool hasFormat_ = false;
  QString timeZone_;
  bool lenient_ = true;
  mutable std::unique_ptr<void, Closer> icu_;
  // For a pattern of abutting fixed-width numeric fields ("yyyyMMdd"), which ICU parses slowly:
  // the field widths and a formatter for the same fields with separators between them.
  mutable std::vector<int> digitFieldWidths_;
  mutable std::unique_ptr<void, Closer> icuSeparated_;
  mutable bool dirty_ = true;
  mutable QString builtLocale_;
  mutable QString builtZone_;
};

}  // namespace kvp
