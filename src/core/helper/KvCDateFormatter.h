#pragma once

#include "DateFormatter.h"

#include <memory>
#include <optional>

// The date formatter of the program: a platform date formatter that reads partly typed dates
// leniently. A date typed without its year is completed with the current year (of
// KvHelper::actual_Kv_date()), and a text the platform reads but that lacks the separators of the
// format is refused.
//
// All instances work in the process default time zone (GMT), so a fixed-format date such as
// "yyyyMMdd" names a GMT calendar day.
class KvCDateFormatter : public kvp::DateFormatter {
 public:
  KvCDateFormatter();
  ~KvCDateFormatter() override;

  // Whether `text` holds every literal character of `format` (every character that is not a
  // pattern letter), in their order. No text or no format: false.
  static bool compareStringDateStringForDateFormat(const QString& text, const QString& format);

  // The lenient reading: true when a date was read (see the class comment).
  bool getObjectValueForStringRangeError(QDateTime* date, const QString& text,
                                         kvp::TextRange* range,
                                         kvp::SystemError* error) const override;

  // The one reading of a date the user typed, for every date field and cell and for the manager
  // that stores it: the standard date formatter's lenient reading of the whole text (surrounding
  // white space aside), a date without its year completed ("12/1", "1.12."), a one- or two-digit
  // year read as the locale's short year, and the ISO form ("2026-12-01") in every locale.
  // Invalid when the text holds no date, or a date whose year is not a year (see
  // textWithShortYearWindowed).
  static QDateTime dateFromTypedText(const QString& text);

  // `text`, a date written in the numeric fields of `pattern` (day, month and year: "M/d/yy",
  // "dd.MM.y"), with a one-digit year written with two ("1/2/3" → "1/2/03"), so that it reads as
  // the locale's short year as a two-digit year does. The text as it is where its digit groups
  // are not the pattern's fields one for one (a year left out, a month name). None where the
  // year read would be no year the user meant: three digits or more than four, or one or two
  // for a pattern that reads them as they stand ("yyyy").
  static std::optional<QString> textWithShortYearWindowed(const QString& text,
                                                          const QString& pattern);

  // Dates in the interface: short date style, no time, the user's locale. Shared.
  static KvCDateFormatter* standardDateFormatter();
  // Short date and short time, the user's locale. Shared.
  static KvCDateFormatter* standardDateFormatterWithShortTime();
  // "M/d/y" in "de_DE": the date half of import identifiers. A new instance on each call.
  static std::unique_ptr<KvCDateFormatter> createStandard_US_Formatter();
  // "yyyyMMdd" in "de_DE": banking dates. Shared.
  static KvCDateFormatter* standardHBCIDateFormatter();
  // "yyyy-MM-dd" in "de_DE": scheduled transfers held at the bank. Shared.
  static KvCDateFormatter* standardSEPADateFormatter();
  // "yyMMdd" in "de_DE": the widget's account files. Shared.
  static KvCDateFormatter* standardTodayExtensionFormatter();
};
