#pragma once

#include "DateFormatter.h"

#include <memory>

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
  // white space aside), a date without its year completed ("12/1", "1.12."). Invalid when the
  // text holds no date.
  static QDateTime dateFromTypedText(const QString& text);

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
