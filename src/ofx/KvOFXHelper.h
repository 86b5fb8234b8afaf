#pragma once

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

namespace kvp {
class DateFormatter;
}

// The conversions between OFX text and values that all OFX aggregates share: dates and
// date-times, amounts, and writing a parse dictionary back as OFX text. One shared instance,
// made on first use; its formatters lock themselves, but the OFX work of one answer runs on
// one thread.
class KvOFXHelper {
 public:
  static KvOFXHelper& instance();
  KvOFXHelper(const KvOFXHelper&) = delete;
  KvOFXHelper& operator=(const KvOFXHelper&) = delete;
  ~KvOFXHelper();

  // "yyyyMMddHHmmss.SSS", then "yyyyMMddHHmmss" on the first 18 characters, else "yyyyMMdd" on
  // the first 8; read in UTC, so a time-zone part is ignored and the bank's calendar day kept.
  // Invalid for no text or text none of the patterns covers.
  QDateTime dateFromOFXDateString(const QString& text) const;
  // The date as 14 digits "yyyyMMddHHmmss" in UTC (24-hour clock); empty for an invalid date.
  static QString ofxDateTimeStringFromDate(const QDateTime& date);
  // Now, shifted by the system time zone's offset from UTC, so that it prints as the local
  // wall-clock time in UTC.
  static QDateTime KvDate();

  // An optional sign, digits and at most one "." or "," as decimal point (when both occur, the
  // last one is the point and the others group digits: "12,345.67", "12.345,67"), surrounding
  // white space allowed. None for no text, any other text, or a value kvp::Decimal cannot hold
  // exactly (never rounded).
  std::optional<kvp::Decimal> decimalNumberFromOFXAmountString(const QString& text) const;
  // Two decimals (rounded half to even), "." as point and "," grouping thousands ("1,234.50");
  // none for no number or NaN.
  std::optional<QString> ofxAmountStringFromDecimalNumber(
      const std::optional<kvp::Decimal>& number) const;

  // The dictionary as OFX elements: texts "<NAME>value\n", dictionaries "<NAME>\n…</NAME>\n",
  // arrays each dictionary element under the array's name (their texts are skipped). Values
  // have "&", "<" and ">" escaped, which the parser reverses. Nesting beyond the parser's limit
  // is not written.
  static QString ofxDictionaryToString(const QVariantMap& dict);
  // One tab per aggregate level before each line.
  static QString prettyPrintOfxMessageString(const QString& text);
  // "&" → "&amp;", "<" → "&lt;", ">" → "&gt;".
  static QString escapeOFXText(const QString& text);

  // The three reading patterns as formatters (UTC, de_DE, strict); dateFromOFXDateString reads
  // the same patterns directly.
  const kvp::DateFormatter& ofxDateFormatter3() const { return *formatter3_; }
  const kvp::DateFormatter& ofxDateFormatter4() const { return *formatter4_; }
  const kvp::DateFormatter& ofxDateFormatter5() const { return *formatter5_; }

 private:
  KvOFXHelper();

  std::unique_ptr<kvp::DateFormatter> formatter3_;
  std::unique_ptr<kvp::DateFormatter> formatter4_;
  std::unique_ptr<kvp::DateFormatter> formatter5_;
};
