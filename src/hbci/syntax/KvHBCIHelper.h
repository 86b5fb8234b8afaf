#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <optional>

namespace kvp {
class Calendar;
class DateFormatter;
class Decimal;
class NumberFormatter;
}  // namespace kvp

// The small conversions the FinTS library needs in many places: FinTS dates and amounts, the two
// formatters of SEPA documents, digit and character-set tests, a calendar-day comparison, and the
// segment-name table.
//
// One shared instance per process (`helper()`), made on first use. The instance and each of its
// lazily built members (name table, SEPA formatters) are made once, safely against threads
// arriving together; afterwards they are only read, so the helper may be used from any thread.
// Copying is switched off: there is only the one.
class KvHBCIHelper {
 public:
  KvHBCIHelper(const KvHBCIHelper&) = delete;
  KvHBCIHelper& operator=(const KvHBCIHelper&) = delete;
  ~KvHBCIHelper();

  // The shared instance.
  static KvHBCIHelper& helper();

  // The FinTS date "yyyyMMdd" of the day `date` falls on in the process's time zone (Gregorian,
  // ASCII digits); empty for an invalid date.
  static QString hbciDateStringFromDate(const QDateTime& date);
  // The FinTS amount: decimal comma always shown, no grouping, at most two fraction digits
  // rounded half to even, ASCII digits and "-" whatever the user's locale ("1000,", "12,5",
  // "12,34" for 12.345). Empty for NaN.
  static QString hbciAmountStringFromDecimalNumber(const kvp::Decimal& number);
  // The code of a job's parameter segment: second character "I", "S" appended ("HKCCS" →
  // "HICCSS"). A code shorter than two characters only gets the "S".
  static QString parameterCodeForSegmentCode(const QString& segmentCode);
  // Probes the user interface asks; this platform offers what both stand for.
  static bool isMacOS_10_8_orNewer() { return true; }
  static bool isMacOS_10_10_orNewer() { return true; }

  // Amounts of SEPA documents: "." separator, no grouping, exactly two fraction digits (half to
  // even), ASCII digits; reading yields Decimals. Shared: do not change its settings.
  kvp::NumberFormatter& sepaAmountNumberFormatter() const;
  // Creation time stamps of SEPA documents: "yyyy-MM-dd'T'HH:mm:ss'Z'" in UTC, so the "Z" is
  // true. Shared: do not change its settings.
  kvp::DateFormatter& sepaTimestampDateFormatter() const;

  // The German name of a segment code, or none when the code is not in the table.
  std::optional<QString> nameForSegment(const QString& segmentCode) const;
  // How many codes the name table holds.
  qsizetype segmentNameCount() const;

  // The digits of `text`, in order, read as a decimal number ("HHD1.4" → 14); 0 without digits
  // or text. Saturates at the largest qint64 instead of overflowing.
  qint64 integerFromStringByIgnoringNonDigitCharacters(const std::optional<QString>& text) const;
  // True when every character of `text` is one of `set`'s characters (true for an empty text);
  // false when either is missing.
  bool stringContainsOnlyCharactersFromSet(const std::optional<QString>& text,
                                           const std::optional<QString>& set) const;
  // Whether the first date's calendar day (Gregorian, process time zone) lies before / after the
  // second's; two instants of one day are neither. False for an invalid date.
  bool dateIsBeforeDate(const QDateTime& first, const QDateTime& second) const;
  bool dateIsAfterDate(const QDateTime& first, const QDateTime& second) const;

  // The ten characters "0123456789".
  const QString& digitCharacters() const { return digitCharacters_; }

 private:
  KvHBCIHelper();
  int compareDays(const QDateTime& first, const QDateTime& second) const;

  const QString digitCharacters_;
  std::unique_ptr<kvp::Calendar> gregorianCalendar_;
  mutable std::once_flag namesOnce_;
  mutable QHash<QString, QString> segmentNameDict_;
  mutable std::once_flag amountOnce_;
  mutable std::unique_ptr<kvp::NumberFormatter> sepaAmountNumberFormatter_;
  mutable std::once_flag timestampOnce_;
  mutable std::unique_ptr<kvp::DateFormatter> sepaTimestampDateFormatter_;
};
