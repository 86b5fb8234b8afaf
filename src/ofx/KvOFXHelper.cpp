/*
 * Converts between OFX text and the program's dates, decimal amounts and dictionaries. Reading is
 * strict: a date or amount that does not fit gives an invalid date or no value, not a guess.
 * Amounts are written with two decimals and grouping commas, a form the amount reader accepts
 * again. The dictionary writer and the other OFX writers share one escaping function, so texts
 * must reach it unescaped.
 */
#include "KvOFXHelper.h"

#include "DateFormatter.h"
#include "KvCAmountCharacters.h"
#include "KvOFXParser.h"

#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <QtCore/QVariantList>

#include <algorithm>

namespace {

std::unique_ptr<kvp::DateFormatter> makeFormatter(const QString& pattern) {
  auto formatter = std::make_unique<kvp::DateFormatter>();
  // Locale and time zone are fixed so that the result does not depend on the settings of the
  // machine.
  formatter->setLocale(QStringLiteral("de_DE"));
  formatter->setDateFormat(pattern);
  formatter->setTimeZone(QStringLiteral("UTC"));
  formatter->setLenient(false);
  return formatter;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

void appendDictionary(QString& out, const QVariantMap& dict, int depth) {
  // Bounds the recursion by the parser's own nesting limit; below it the enclosing tags are still
  // written, but without content.
  if (depth > KvOFXParser::maxNestingDepth) return;
  // A QVariantMap iterates in key order, so elements come out sorted by name and not in the order
  // of the text they were read from.
  for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
    const QVariant& value = it.value();
    const QString& name = it.key();
    // Texts are written without an end tag, while dictionaries get one. Values of a type other
    // than text, dictionary or list are left out.
    if (value.typeId() == QMetaType::QString) {
      out += QLatin1Char('<') + name + QLatin1Char('>') +
             KvOFXHelper::escapeOFXText(value.toString()) + QLatin1Char('\n');
    } else if (value.typeId() == QMetaType::QVariantMap) {
      out += QLatin1Char('<') + name + QStringLiteral(">\n");
      appendDictionary(out, value.toMap(), depth + 1);
      out += QStringLiteral("</") + name + QStringLiteral(">\n");
    } else if (value.typeId() == QMetaType::QVariantList) {
      const QVariantList list = value.toList();
      // A list repeats its tag around each dictionary, which is how a repeated aggregate is
      // written; other items in it are skipped.
      for (const QVariant& item : list) {
        if (item.typeId() != QMetaType::QVariantMap) continue;
        out += QLatin1Char('<') + name + QStringLiteral(">\n");
        appendDictionary(out, item.toMap(), depth + 1);
        out += QStringLiteral("</") + name + QStringLiteral(">\n");
      }
    }
  }
}

}  // namespace

KvOFXHelper& KvOFXHelper::instance() {
  static KvOFXHelper shared;
  return shared;
}

KvOFXHelper::KvOFXHelper()
    : formatter3_(makeFormatter(QStringLiteral("yyyyMMddHHmmss.SSS"))),
      formatter4_(makeFormatter(QStringLiteral("yyyyMMddHHmmss"))),
      formatter5_(makeFormatter(QStringLiteral("yyyyMMdd"))) {}

KvOFXHelper::~KvOFXHelper() = default;

QDateTime KvOFXHelper::dateFromOFXDateString(const QString& text) const {
  if (text.isEmpty()) return {};
  // The three patterns are fixed-width digits (and one "."), read here directly: the same
  // strict reading as the formatters, without ICU building a number parser for every date
  // (a statement holds tens of thousands).
  const QStringView cut = QStringView(text).first(std::min<qsizetype>(text.size(), 18));
  auto onlyDigits = [](QStringView s) {
    for (const QChar c : s)
      if (!isAsciiDigit(c)) return false;
    return true;
  };
  // Does no checking of its own: the callers below must have made sure that the range lies inside
  // the text and holds only digits.
  auto number = [&cut](qsizetype from, qsizetype length) {
    int value = 0;
    for (qsizetype i = from; i < from + length; ++i) value = value * 10 + (cut[i].unicode() - u'0');
    return value;
  };
  auto make = [&](bool withTime, int milliseconds) -> QDateTime {
    const QDate day(number(0, 4), number(4, 2), number(6, 2));
    const QTime time =
        withTime ? QTime(number(8, 2), number(10, 2), number(12, 2), milliseconds) : QTime(0, 0);
    // Refuses dates and times that do not exist, such as 20240230, instead of rolling them over.
    if (!day.isValid() || !time.isValid()) return {};
    return QDateTime(day, time, QTimeZone::utc());
  };
  // The full form, cut to 18 characters: "20240131120000.000[-5:EST]" is read as 12:00 UTC, since
  // what follows the milliseconds is not looked at.
  if (cut.size() == 18 && cut[14] == u'.' && onlyDigits(cut.first(14)) &&
      onlyDigits(cut.sliced(15))) {
    const QDateTime date = make(true, number(15, 3));
    if (date.isValid()) return date;
  }
  if (cut.size() == 14 && onlyDigits(cut)) {
    const QDateTime date = make(true, 0);
    if (date.isValid()) return date;
  }
  // The last resort keeps only the day, so "20240131250000", with its impossible hour, gives
  // 2024-01-31 00:00 UTC.
  if (cut.size() < 8 || !onlyDigits(cut.first(8))) return {};
  return make(false, 0);
}

QString KvOFXHelper::ofxDateTimeStringFromDate(const QDateTime& date) {
  if (!date.isValid()) return QString();
  // The formatter works in UTC, so 13:00 at offset +01:00 on 2024-01-31 is written as
  // "20240131120000".
  const auto formatter = makeFormatter(QStringLiteral("yyyyMMddHHmmss"));
  return formatter->stringFromDate(date);
}

QDateTime KvOFXHelper::KvDate() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The result is labelled UTC but shows the local clock: 12:00 UTC at an offset of 7200 seconds
  // becomes 14:00. Do not compare it with true UTC times.
  return now.addSecs(QTimeZone::systemTimeZone().offsetFromUtc(now));
}

std::optional<kvp::Decimal> KvOFXHelper::decimalNumberFromOFXAmountString(
    const QString& text) const {
  const QStringView t = QStringView(text).trimmed();
  if (t.isEmpty()) return std::nullopt;
  qsizetype i = 0;
  bool negative = false;
  // Files written by hand or converted from a statement carry a typeset minus now and then.
  if (t[0] == u'+' || KvCAmountCharacters::isMinusSign(t[0]))
    negative = KvCAmountCharacters::isMinusSign(t[i++]);
  // Both "." and "," may be the decimal point, so the last separator decides and the other kind
  // counts as grouping. "1.234,56" is 1234.56, "1,234" is 1.234, and "1.234.567" is refused.
  qsizetype lastSeparator = -1;
  int dots = 0;
  int commas = 0;
  for (qsizetype k = i; k < t.size(); ++k) {
    const QChar c = t[k];
    if (c == u'.' || c == u',') {
      lastSeparator = k;
      (c == u'.' ? dots : commas)++;
    } else if (!isAsciiDigit(c)) {
      return std::nullopt;
    }
  }
  if (lastSeparator >= 0) {
    // The last separator is the point: it must be the only one of its kind.
    if ((t[lastSeparator] == u'.' ? dots : commas) != 1) return std::nullopt;
  }
  // Splits the digits at the last separator and drops grouping. Outer zeros are then stripped, so
  // "007,50" becomes "7.5", the form needed for the comparison with toString() below.
  QString integer;
  QString fraction;
  for (qsizetype k = i; k < t.size(); ++k) {
    const QChar c = t[k];
    if (!isAsciiDigit(c)) continue;
    (lastSeparator >= 0 && k > lastSeparator ? fraction : integer) += c;
  }
  // A lone sign or separator has no digits and is no amount; this must be checked before the zeros
  // are stripped.
  if (integer.isEmpty() && fraction.isEmpty()) return std::nullopt;
  while (!integer.isEmpty() && integer.front() == u'0') integer.remove(0, 1);
  while (!fraction.isEmpty() && fraction.back() == u'0') fraction.chop(1);
  // Only zeros were given; returning here also drops a minus, so "-0,00" is plain zero.
  if (integer.isEmpty() && fraction.isEmpty()) return kvp::Decimal();
  QString plain = negative ? QStringLiteral("-") : QString();
  plain += integer.isEmpty() ? QStringLiteral("0") : integer;
  if (!fraction.isEmpty()) plain += QLatin1Char('.') + fraction;
  bool ok = false;
  const kvp::Decimal number = kvp::Decimal::fromString(plain, &ok);
  // Only a value the decimal type holds exactly counts: it must write back as it was read.
  if (!ok || number.isNaN() || number.toString() != plain) return std::nullopt;
  return number;
}

std::optional<QString> KvOFXHelper::ofxAmountStringFromDecimalNumber(
    const std::optional<kvp::Decimal>& number) const {
  if (!number || number->isNaN()) return std::nullopt;
  kvp::Decimal rounded;
  // Halves go to the even neighbour: 0.125 becomes 0.12 and 0.135 becomes 0.14.
  kvp::Decimal::round(rounded, *number, 2, kvp::RoundingMode::Bankers);
  QString plain = rounded.toString();
  const bool negative = plain.startsWith(u'-');
  if (negative) plain.remove(0, 1);
  const qsizetype dot = plain.indexOf(u'.');
  QString integer = dot < 0 ? plain : plain.left(dot);
  QString fraction = dot < 0 ? QString() : plain.mid(dot + 1);
  while (fraction.size() < 2) fraction += u'0';
  QString grouped;
  for (qsizetype k = 0; k < integer.size(); ++k) {
    // Puts a comma where the digits left are a multiple of three: "1234567" gets one before the 2
    // and one before the 5.
    if (k > 0 && (integer.size() - k) % 3 == 0) grouped += u',';
    grouped += integer.at(k);
  }
  // A small negative such as -0.001 rounds to zero and must not appear as "-0.00".
  const bool isZero = rounded.isZero();
  return (negative && !isZero ? QStringLiteral("-") : QString()) + grouped + QLatin1Char('.') +
         fraction;
}

QString KvOFXHelper::escapeOFXText(const QString& text) {
  if (!text.contains(u'&') && !text.contains(u'<') && !text.contains(u'>')) return text;
  QString out;
  out.reserve(text.size() + 16);
  // A single pass keeps the "&" of a new "&lt;" from being escaped again. Text that is already
  // escaped does change: "&lt;" becomes "&amp;lt;".
  for (const QChar c : text) {
    if (c == u'&')
      out += QStringLiteral("&amp;");
    else if (c == u'<')
      out += QStringLiteral("&lt;");
    else if (c == u'>')
      out += QStringLiteral("&gt;");
    else
      out += c;
  }
  return out;
}

QString KvOFXHelper::ofxDictionaryToString(const QVariantMap& dict) {
  QString out;
  appendDictionary(out, dict, 0);
  return out;
}

QString KvOFXHelper::prettyPrintOfxMessageString(const QString& text) {
  QString out;
  int level = 0;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    // The level drops before the end tag is written, so it lines up with its start tag; an
    // unmatched end tag leaves the level at 0.
    if (line.startsWith(QStringLiteral("</")) && level > 0) --level;
    out += QString(level, QLatin1Char('\t')) + line + QLatin1Char('\n');
    // A line such as "<FI>" indents what follows, while "<ORG>Bank" does not end in ">" and keeps
    // the level.
    if (line.startsWith(u'<') && !line.startsWith(QStringLiteral("</")) &&
        !line.startsWith(QStringLiteral("<?")) && line.endsWith(u'>'))
      ++level;
  }
  return out;
}
