#include "KvCImportCSVDataInterpreter.h"

#include "KvCAmountCharacters.h"
#include "KvCDateFormatter.h"
#include "KvCImportCSVEntryObject.h"
#include "KvCImportCSVParser.h"
#include "KvCImportUnreadRecords.h"
#include "KvCNumberFormatter.h"

#include <QtCore/QRegularExpression>
#include "KvHelper.h"

#include <QtCore/QTimeZone>

#include <algorithm>

namespace {

bool isBlank(QChar c) { return c == u'\t' || c == u' '; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
// Blanks of every kind (tab, space, no-break, narrow no-break, thin) and currency signs: they
// decorate an amount but never change its value.
bool isAmountDecoration(QChar c) {
  return KvCAmountCharacters::isBlank(c) || c.category() == QChar::Symbol_Currency;
}
bool isUpperAscii(QChar c) { return c >= u'A' && c <= u'Z'; }
using KvCAmountCharacters::isMinusSign;
bool isLetterAt(const QString& text, qsizetype i) {
  return i >= 0 && i < text.size() && text[i].isLetter();
}

// The digits of an amount text with the separators between them: from its first digit to its
// last. Empty when the text holds no digit.
QStringView numberPart(const QString& amount) {
  qsizetype first = -1;
  qsizetype last = -1;
  for (qsizetype i = 0; i < amount.size(); ++i)
    if (isDigit(amount[i])) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return {};
  return QStringView(amount).sliced(first, last - first + 1);
}

bool isPointOrComma(QChar c) { return c == u'.' || c == u','; }

// Why an amount text has no value.
enum class AmountFault {
  None,
  NoNumber,         // no number in the format, or something else beside it
  Foreign,          // a word, sign or code of another currency
  Unknown,          // a word or sign of no currency, landing in a known one
  TooManyDecimals,  // more digits after the decimal point than the currency has
};
struct AmountReading {
  std::optional<kvp::Decimal> value;
  AmountFault fault = AmountFault::NoNumber;
};

// One amount text as the import reads it, in `decimal` and `group`, landing in `landing`: one
// number, one "-" before it (and "+"), blanks, the landing currency's own words, signs and
// forms, a lone "S" (debit) or "H" (credit) last; nothing else. A group
// separator groups only where KvCAmountCharacters::groupFitsAt says so; blanks and apostrophes
// group as they do in the amount fields. A "." after letters is the word's point, never the
// decimal point ("Nr. 5", "Rs.5").
AmountReading readAmount(const QString& text, QChar decimal, QChar group,
                         const KvCAmountCharacters::LandingCurrency& landing) {
  using namespace KvCAmountCharacters;
  AmountReading refused;
  const QStringView number = numberPart(text);
  if (number.isEmpty()) return refused;
  // A word between digits ("21'Rp.008") splits them into two numbers: none is the amount.
  if (std::any_of(number.begin(), number.end(), isWordLetter)) return refused;
  qsizetype start = number.data() - text.data();
  const qsizetype stop = start + number.size();
  // A decimal separator just before the first digit is the number's (".5", "-,5"), not where
  // it is the point of a word ("Nr.5").
  if (start > 0 && plain(text[start - 1]) == decimal &&
      !(start > 1 && isWordLetter(text[start - 2])))
    --start;
  const QString before = text.first(start);
  QString after = text.sliced(stop);
  // The debit or credit mark, last and a word of its own ("12,50 S", "1.234,56 EUR S").
  bool debit = false;
  if (const QStringView rest = QStringView(after).trimmed();
      !rest.isEmpty() && QStringLiteral("SsHh").contains(rest.back()) &&
      (rest.size() == 1 || !isWordLetter(rest[rest.size() - 2]))) {
    debit = rest.back().toLower() == u's';
    after.truncate(rest.data() + rest.size() - 1 - after.constData());
  }
  const QString around = before + u' ' + after;
  bool negative = false;
  int signs = 0;
  for (qsizetype i = 0; i < around.size(); ++i) {
    const QChar c = around[i];
    if (const qsizetype word = currencyWordLengthAt(around, i, landing); word > 0) {
      i += word - 1;
      continue;
    }
    // One minus before the number; plus signs say nothing ("++12" is 12).
    if (isMinusSign(c) || c == u'+') {
      if (i >= before.size() || (isMinusSign(c) && ++signs > 1)) return refused;
      negative = negative || isMinusSign(c);
      continue;
    }
    if (KvCAmountCharacters::isBlank(c) || isWordLetter(c) ||
        c.category() == QChar::Symbol_Currency || isSymbolMarkOf(c, landing))
      continue;
    // The point of a word ("Fr.", "Nr."): the word tells whether it may stand here.
    if (c == u'.' && i > 0 && isWordLetter(around[i - 1])) continue;
    if (landing.known()) refused.fault = AmountFault::Unknown;
    return refused;
  }
  const Unit unit = unitOf(around, landing);
  if (unit == Unit::Foreign) refused.fault = AmountFault::Foreign;
  if (unit == Unit::Unknown) refused.fault = AmountFault::Unknown;
  if (!isReadable(unit)) return refused;
  QString digits;
  if (negative) digits.append(u'-');
  bool sawDecimal = false;
  for (qsizetype i = start; i < stop; ++i) {
    const QChar c = plain(text[i]);
    if (isDigit(c)) {
      digits.append(c);
    } else if (c == decimal) {
      if (sawDecimal) return refused;
      sawDecimal = true;
      digits.append(u'.');
    } else if (((c == group && !group.isNull()) || KvCAmountCharacters::isBlank(c) || c == u'\'') &&
               !sawDecimal && i > start && isDigit(text[i - 1]) &&
               groupFitsAt(QStringView(text).first(stop), i, stop, landing.lakhGroups)) {
      continue;
    } else {
      return refused;
    }
  }
  // More significant digits than a decimal holds would be rounded: no number.
  qsizetype significant = 0;
  bool leading = true;
  for (const QChar c : digits) {
    if (!isDigit(c)) continue;
    if (leading && c == u'0') continue;
    leading = false;
    ++significant;
  }
  if (significant > kvp::Decimal::maxDigits) return refused;
  bool ok = false;
  kvp::Decimal value = kvp::Decimal::fromString(digits, &ok);
  if (!ok || value.isNaN()) return refused;
  if (unit == Unit::Hundredths) {
    // "12.50 Rp" is no number of hundredths: francs or Rappen, either reading may lose money.
    kvp::Decimal hundredths;
    if (sawDecimal ||
        kvp::Decimal::multiplyByPowerOf10(hundredths, value, -2, kvp::RoundingMode::Plain) !=
            kvp::CalculationError::NoError)
      return refused;
    value = hundredths;
  }
  // No amount has more decimals than its currency: "500.5" yen, "50.000" rupiah under a
  // decimal point are no amounts of them.
  if (landing.decimals >= 0 &&
      (unit == Unit::Hundredths ? !(value.rounded(landing.decimals) == value)
                                : fractionDigits(digits, u'.') > landing.decimals)) {
    refused.fault = AmountFault::TooManyDecimals;
    return refused;
  }
  if (debit && value.sign() > 0) value = value.negated();
  return {value, AmountFault::None};
}

}  // namespace

bool KvCImportCSVDataInterpreter::readsInSomeNumberFormat(
    const QString& field, const KvCAmountCharacters::LandingCurrency& landing) {
  for (const qint64 code : {0, 1, 3, 4}) {
    const auto [decimal, group] = separatorsForNumberFormat(code);
    if (readAmount(field, decimal[0], group[0], landing).value) return true;
  }
  return false;
}

std::optional<qint64> KvCImportCSVDataInterpreter::numberFormatFromAmountFields(
    const QStringList& fields, const KvCAmountCharacters::LandingCurrency& landing,
    std::optional<qint64> proposal) {
  constexpr qint64 kCodes[] = {0, 1, 3, 4};
  std::array<qint64, 4> reads = {};
  for (const QString& field : fields)
    for (size_t k = 0; k < std::size(kCodes); ++k) {
      const auto [decimal, group] = separatorsForNumberFormat(kCodes[k]);
      if (readAmount(field, decimal[0], group[0], landing).value) ++reads[k];
    }
  const qint64 most = *std::max_element(reads.begin(), reads.end());
  if (most == 0) return std::nullopt;
  QList<qint64> tied;
  for (size_t k = 0; k < std::size(kCodes); ++k)
    if (reads[k] == most) tied.append(kCodes[k]);
  if (proposal && tied.contains(*proposal)) return proposal;
  const QString decimal = decimalSeparatorFromAmountFields(fields);
  const bool apostrophe = groupSeparatorFromAmountFieldsPossibleDecimalSeparator(fields, decimal) ==
                          QStringLiteral("'");
  const qint64 shown = decimal == QStringLiteral(",") ? (apostrophe ? 4 : 1) : (apostrophe ? 3 : 0);
  return tied.contains(shown) ? shown : tied.front();
}

std::optional<qint64> KvCImportCSVDataInterpreter::numberFormatFromDataArray(
    const QList<QStringList>& rows, qint64 dateColumn, std::optional<qint64> proposal) const {
  QStringList fields;
  if (!assignedAmountColumns().isEmpty()) {
    fields = amountFields(rows);
  } else {
    // No amount column is assigned yet (a first import): the column that reads as amounts
    // tells the format, as the column that reads as dates tells the date format.
    const qint64 column = mostAmountLikeColumn(rows, dateColumn, landing_);
    if (column < 0) return std::nullopt;
    for (const QStringList& row : rows)
      if (column < row.size()) fields.append(row[column]);
  }
  return numberFormatFromAmountFields(fields, landing_, proposal);
}

KvCImportCSVDataInterpreter::KvCImportCSVDataInterpreter()
    : noDate_(KvHelper::helper()->getDateForDayMonthYear(1, 1, 1970)),
      systemShortPattern_(KvCDateFormatter::standardDateFormatter()->dateFormat()) {
  indexes_.fill(-1);
  formatterLocale_ = KvCDateFormatter::createStandard_US_Formatter()->locale();
  inputFormatter_ = formatterFor(QStringLiteral("M/d/y"));
}

KvCDateFormatter* KvCImportCSVDataInterpreter::formatterFor(const QString& pattern) {
  const auto found = formatters_.find(pattern);
  if (found != formatters_.end()) return found->second.get();
  // Patterns typed by the user could grow the list without end: past a few dozen only the
  // current one is kept.
  if (formatters_.size() >= 32)
    std::erase_if(formatters_,
                  [this](const auto& item) { return item.second.get() != inputFormatter_; });
  std::unique_ptr<KvCDateFormatter> formatter = KvCDateFormatter::createStandard_US_Formatter();
  formatter->setLocale(formatterLocale_);
  formatter->setDateFormat(pattern);
  // A day or month out of range is no date ("13/04/2014" is no month-first date).
  formatter->setLenient(false);
  return formatters_.emplace(pattern, std::move(formatter)).first->second.get();
}

KvCImportCSVDataInterpreter::~KvCImportCSVDataInterpreter() = default;

QString KvCImportCSVDataInterpreter::datePatternForTag(qint64 tag) {
  switch (tag) {
    case 0:
      return QStringLiteral("M/d/y");
    case 1:
      return QStringLiteral("d.M.y");
    case 2:
      return QStringLiteral("y/M/d");
    case 3:
      return QStringLiteral("d-M-y");
    case 4:
      return QStringLiteral("yyyyMMdd");
    case 5:
      return QStringLiteral("ddMMyyyy");
    case 6:
      return QStringLiteral("d/M/y");
    case 11:
      return KvCDateFormatter::standardDateFormatter()->dateFormat();
    default:
      return QString();
  }
}

std::pair<QString, QString> KvCImportCSVDataInterpreter::separatorsForNumberFormat(qint64 code) {
  switch (code) {
    case 1:
      return {QStringLiteral(","), QStringLiteral(".")};
    case 3:
      return {QStringLiteral("."), QStringLiteral("'")};
    case 4:
      return {QStringLiteral(","), QStringLiteral("'")};
    default:
      return {QStringLiteral("."), QStringLiteral(",")};
  }
}

void KvCImportCSVDataInterpreter::setNewDateFormat(const QString& pattern) {
  inputFormatter_ = formatterFor(pattern);
}

QString KvCImportCSVDataInterpreter::getDateFormat() const { return inputFormatter_->dateFormat(); }

void KvCImportCSVDataInterpreter::setNewNumberFormat(qint64 code) {
  const auto [decimal, group] = separatorsForNumberFormat(code);
  setNewNumberDecimalSeparator(decimal);
  setNewNumberGroupSeparator(group);
}

void KvCImportCSVDataInterpreter::setNewNumberDecimalSeparator(const QString& separator) {
  decimalSeparator_ = separator;
}

void KvCImportCSVDataInterpreter::setNewNumberGroupSeparator(const QString& separator) {
  groupSeparator_ = separator;
}

qint64 KvCImportCSVDataInterpreter::indexForColumnCode(int code) const {
  return code >= 0 && code < kColumnCodeCount ? indexes_[code] : -1;
}

void KvCImportCSVDataInterpreter::setIndexForColumnCode(int code, qint64 index) {
  if (code >= 0 && code < kColumnCodeCount) indexes_[code] = index;
}

void KvCImportCSVDataInterpreter::resetColumnIndexes() { indexes_.fill(-1); }

const QString* KvCImportCSVDataInterpreter::fieldForCode(const QStringList& row, int code) const {
  const qint64 index = indexes_[code];
  if (index < 0 || index >= row.size()) return nullptr;
  return &row[index];
}

std::optional<QDateTime> KvCImportCSVDataInterpreter::dateFromString(const QString& text) const {
  const QString rest = killUselessChars(text);
  if (rest.isEmpty()) return std::nullopt;
  return readDate(rest, *inputFormatter_);
}

namespace {

// The numeric patterns of the import (day, month and four-digit year with literal separators,
// or fixed widths): a plain reading of well-formed texts, which gives what the date formatter
// gives for them: a date, or an empty one where the formatter's calendar refuses the fields read.
// `std::nullopt` means "not sure": the formatter decides.
std::optional<std::optional<QDate>> readPlainDate(const QString& text, const QString& pattern) {
  int day = -1, month = -1, year = -1;
  qsizetype t = 0;
  // Fields written without separators are read by their widths, every one of them.
  bool fixedWidths = false;
  for (qsizetype p = 1; p < pattern.size(); ++p)
    if (pattern[p].isLetter() && pattern[p - 1].isLetter() && pattern[p] != pattern[p - 1])
      fixedWidths = true;
  const qsizetype n = text.size();
  for (qsizetype p = 0; p < pattern.size();) {
    const QChar letter = pattern[p];
    if (letter == u'd' || letter == u'M' || letter == u'y') {
      qsizetype count = 1;
      while (p + count < pattern.size() && pattern[p + count] == letter) ++count;
      p += count;
      const bool abutting = fixedWidths;
      qsizetype digits = 0;
      int value = 0;
      const qsizetype maxDigits = abutting ? count : (letter == u'y' ? 4 : 2);
      while (t < n && digits < maxDigits && text[t] >= u'0' && text[t] <= u'9') {
        value = value * 10 + (text[t].unicode() - u'0');
        ++t;
        ++digits;
      }
      if (digits == 0) return std::nullopt;
      if (t < n && text[t] >= u'0' && text[t] <= u'9' && !abutting) {
        // A longer day or month whose number is out of range is refused by the formatter too
        // (its calendar never rolls a field over): no date, without asking it.
        if (letter == u'y') return std::nullopt;
        qint64 whole = value;
        for (qsizetype r = t; r < n && text[r] >= u'0' && text[r] <= u'9' && whole <= 31; ++r)
          whole = whole * 10 + (text[r].unicode() - u'0');
        if (whole > (letter == u'd' ? 31 : 12)) return std::optional<QDate>();
        return std::nullopt;
      }
      if (abutting && digits != count) return std::nullopt;
      if (letter == u'y') {
        if (digits != 4 || value < 1000 || count == 2 || count == 3) return std::nullopt;
        year = value;
      } else {
        if (count > 2) return std::nullopt;
        (letter == u'd' ? day : month) = value;
      }
    } else if (letter.isLetter() || letter == u'\'') {
      return std::nullopt;
    } else {
      if (t >= n || text[t] != letter) return std::nullopt;
      ++t;
      ++p;
    }
  }
  if (t != n || day < 0 || month < 0 || year < 0) return std::nullopt;
  // Every field read as the formatter reads it: a day the calendar lacks is no date for it either.
  const QDate date(year, month, day);
  if (month < 1 || month > 12 || day < 1 || !date.isValid()) return std::optional<QDate>();
  return std::optional<QDate>(date);
}

// The number of digits of a pattern made only of abutting numeric day, month and year fields
// ("yyyyMMdd", "ddMMyyyy"); 0 for any other pattern.
qsizetype fixedDigitWidth(const QString& pattern) {
  int fields = 0;
  for (qsizetype p = 0; p < pattern.size();) {
    const QChar c = pattern[p];
    qsizetype count = 1;
    while (p + count < pattern.size() && pattern[p + count] == c) ++count;
    const bool fixed =
        (c == u'y' && (count == 2 || count == 4)) || ((c == u'd' || c == u'M') && count == 2);
    if (!fixed) return 0;
    ++fields;
    p += count;
  }
  return fields >= 2 ? pattern.size() : 0;
}

// The ISO form ("2026-12-01"), read whatever the format chosen: no other reading has a
// four-digit year first. None for any other text.
std::optional<QDateTime> isoDate(const QString& text) {
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') return std::nullopt;
  const QDateTime date = KvCDateFormatter::standardSEPADateFormatter()->dateFromString(text);
  if (!date.isValid()) return std::nullopt;
  return date;
}

}  // namespace

std::optional<QDateTime> KvCImportCSVDataInterpreter::readDate(
    const QString& text, const KvCDateFormatter& formatter) const {
  if (const std::optional<QDateTime> iso = isoDate(text)) return iso;
  const QString pattern = formatter.dateFormat();
  if (const auto plain = readPlainDate(text, pattern)) {
    if (!*plain) return std::nullopt;
    return QDateTime(**plain, QTime(0, 0), Qt::UTC);
  }
  // Abutting numeric fields ("yyyyMMdd") take exactly their width in digits: any other text is
  // no such date, found without ICU, whose reading of these patterns is slow.
  if (const qsizetype width = fixedDigitWidth(pattern); width > 0) {
    const QStringView digits = QStringView(text).trimmed();
    if (digits.size() != width) return std::nullopt;
    for (const QChar c : digits)
      if (c < u'0' || c > u'9') return std::nullopt;
  }
  return readDateByFormatter(text, formatter);
}

std::optional<QDateTime> KvCImportCSVDataInterpreter::readDateByFormatter(
    const QString& text, const KvCDateFormatter& formatter) const {
  // The whole text in the pattern, with the pattern's separators: "01/31/2014" is no "d.M.y".
  // The separators are looked for first: most fields the format detection tries lack them, and
  // ICU takes far longer to find that out.
  if (const std::optional<QDateTime> iso = isoDate(text)) return iso;
  const QString pattern = formatter.dateFormat();
  if (!KvCDateFormatter::compareStringDateStringForDateFormat(text, pattern)) return std::nullopt;
  // A one- or two-digit year is the locale's short year, as in every date field.
  const std::optional<QString> windowed =
      KvCDateFormatter::textWithShortYearWindowed(text, pattern);
  if (!windowed) return std::nullopt;
  const QDateTime date = formatter.dateFromString(*windowed);
  if (!date.isValid()) return std::nullopt;
  return date;
}

QString KvCImportCSVDataInterpreter::killUselessChars(const QString& text) {
  qsizetype start = 0;
  while (start < text.size() && isBlank(text[start])) ++start;
  return start == 0 ? text : text.mid(start);
}

QString KvCImportCSVDataInterpreter::killUselessAndCurrencyChars(
    const QString& text, const KvCAmountCharacters::LandingCurrency& landing) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (isAmountDecoration(text[i]) || KvCAmountCharacters::isSymbolMarkOf(text[i], landing))
      continue;
    // A currency word with its own abbreviation point ("Fr.", "Rp."): the point is the word's,
    // never the amount's decimal separator.
    if (const qsizetype word = KvCAmountCharacters::currencyWordLengthAt(text, i, landing);
        word > 0) {
      i += word - 1;
      continue;
    }
    // A currency code ("EUR", "USD") standing as a word of its own before or after the number.
    if (i + 2 < text.size() && isUpperAscii(text[i]) && isUpperAscii(text[i + 1]) &&
        isUpperAscii(text[i + 2]) && !isLetterAt(text, i - 1) && !isLetterAt(text, i + 3)) {
      i += 2;
      continue;
    }
    result.append(KvCAmountCharacters::plain(text[i]));
  }
  return result;
}

QString KvCImportCSVDataInterpreter::killPlusInAmountString(const QString& text) {
  qsizetype start = 0;
  while (start < text.size() && text[start] == u'+') ++start;
  return start == 0 ? text : text.mid(start);
}

std::optional<kvp::Decimal> KvCImportCSVDataInterpreter::decimalFromString(
    const QString& text) const {
  const QChar decimal = decimalSeparator_.isEmpty() ? QChar(u'.') : decimalSeparator_[0];
  const QChar group = groupSeparator_.isEmpty() ? QChar() : groupSeparator_[0];
  return readAmount(text, decimal, group, landing_).value;
}

int KvCImportCSVDataInterpreter::isNegativSign(const QString& text) {
  const QString word = killUselessChars(text).toLower();
  if (word.isEmpty()) return -1;
  const QChar first = word[0];
  if (isMinusSign(first)) return 1;
  if (first == u'+') return 0;
  if (first == u's') return 1;
  if (first == u'h') return 0;
  if (word.size() >= 2 && first == u'a' && word[1] == u'f') return 1;
  if (word.size() >= 3 && first == u'b' && word[1] == u'i' && word[2] == u'j') return 0;
  if (first == u'd') return 1;
  if (first == u'c') return 0;
  if (word == QStringLiteral("a")) return 1;
  if (word == QStringLiteral("b")) return 0;
  return -1;
}

kvp::Decimal KvCImportCSVDataInterpreter::amountForCSVRowFromData(const QStringList& row) const {
  kvp::Decimal result = kvp::Decimal::zero();
  if (const QString* field = fieldForCode(row, AmountDebitCredit))
    if (const std::optional<kvp::Decimal> number = decimalFromString(*field)) result = *number;
  if (const QString* field = fieldForCode(row, AmountDebit))
    if (const std::optional<kvp::Decimal> number = decimalFromString(*field);
        number && !number->isZero())
      result = number->sign() > 0 ? number->negated() : *number;
  if (const QString* field = fieldForCode(row, AmountCredit))
    if (const std::optional<kvp::Decimal> number = decimalFromString(*field);
        number && !number->isZero())
      result = number->sign() < 0 ? number->negated() : *number;
  if (const QString* field = fieldForCode(row, AmountSign)) {
    const int sign = isNegativSign(*field);
    if ((result.sign() < 0 && sign == 0) || (result.sign() > 0 && sign == 1))
      result = result.negated();
  }
  return result;
}

bool KvCImportCSVDataInterpreter::readsAsHeading(const QStringList& row) const {
  bool column = false;
  for (const int code : {Date, AmountDebitCredit, AmountDebit, AmountCredit}) {
    if (indexes_[code] < 0) continue;
    column = true;
    if (const QString* field = fieldForCode(row, code);
        field && std::any_of(field->cbegin(), field->cend(), isDigit))
      return false;
  }
  return column;
}

std::optional<QString> KvCImportCSVDataInterpreter::unreadableReasonForRow(
    const QStringList& row) const {
  const QString* date = fieldForCode(row, Date);
  if (!date || killUselessChars(*date).isEmpty()) return KvCImportUnreadRecords::noDate();
  if (!dateFromString(*date)) return KvCImportUnreadRecords::unreadableDate(*date);
  // Every amount column that holds more than blanks must read, and one must hold the amount:
  // a row is never imported as 0.00 for want of one ("", "n/a", "-", a row cut short).
  bool amount = false;
  for (const int code : {AmountDebitCredit, AmountDebit, AmountCredit}) {
    const QString* field = fieldForCode(row, code);
    if (!field) continue;
    if (decimalFromString(*field)) {
      amount = true;
      continue;
    }
    if (!std::all_of(field->cbegin(), field->cend(), KvCAmountCharacters::isBlank))
      return unreadableAmountReason(*field);
  }
  if (!amount) return KvCImportUnreadRecords::noAmount();
  return std::nullopt;
}

QString KvCImportCSVDataInterpreter::unreadableAmountReason(const QString& text) const {
  const QChar decimal = decimalSeparator_.isEmpty() ? QChar(u'.') : decimalSeparator_[0];
  const QChar group = groupSeparator_.isEmpty() ? QChar() : groupSeparator_[0];
  switch (readAmount(text, decimal, group, landing_).fault) {
    case AmountFault::Foreign:
      return KvCImportUnreadRecords::amountInAnotherCurrency(text, landing_.isoCode);
    case AmountFault::Unknown:
      return KvCImportUnreadRecords::amountWithUnknownWord(text, landing_.isoCode);
    case AmountFault::TooManyDecimals:
      return KvCImportUnreadRecords::amountWithTooManyDecimals(text, landing_.isoCode,
                                                               landing_.decimals);
    case AmountFault::None:
    case AmountFault::NoNumber:
      break;
  }
  return KvCImportUnreadRecords::unreadableAmount(text);
}

QString KvCImportCSVDataInterpreter::cleanNewLinesAndOtherThingsFromString(const QString& text) {
  QString result = text;
  for (QChar& c : result)
    if (KvCImportCSVParser::isLineEnd(c.unicode())) c = u' ';
  if (result.startsWith(u'\'') && result.count(u'\'') == 1) result.remove(0, 1);
  return result;
}

std::unique_ptr<KvCImportCSVEntryObject> KvCImportCSVDataInterpreter::
    createDummyEntryFromDataArrayOriginalImportStringCapitalizedStringsKillSpaces(
        const QStringList& row, const QString& originalRow, bool capitalize,
        bool killSpaces) const {
  if (indexes_[Date] < 0) return nullptr;
  if (indexes_[AmountDebitCredit] < 0 && indexes_[AmountDebit] < 0 && indexes_[AmountCredit] < 0)
    return nullptr;
  auto entry = std::make_unique<KvCImportCSVEntryObject>();
  entry->setOriginalDataString(originalRow);
  const QString* dateField = fieldForCode(row, Date);
  const std::optional<QDateTime> date = dateField ? dateFromString(*dateField) : std::nullopt;
  if (!date) return nullptr;
  entry->setEntryDate(*date);
  const kvp::Decimal amount = amountForCSVRowFromData(row).rounded(2);
  entry->setAmount(amount);
  auto cleaned = [&](int code) -> std::optional<QString> {
    if (const QString* field = fieldForCode(row, code))
      return cleanNewLinesAndOtherThingsFromString(*field);
    return std::nullopt;
  };
  entry->setName(cleaned(Title));
  if (fieldForCode(row, RemitteeAndPayer))
    entry->setRemitteeDonor(cleaned(RemitteeAndPayer));
  else if (fieldForCode(row, Remittee) && amount.sign() < 0)
    entry->setRemitteeDonor(cleaned(Remittee));
  else if (fieldForCode(row, Payer) && amount.sign() >= 0)
    entry->setRemitteeDonor(cleaned(Payer));
  entry->setCategory(cleaned(Category));
  entry->setCheckNumber(cleaned(CheckNumber));
  entry->setTags(cleaned(Tags));
  QString comment;
  for (int code = Comment1; code <= Comment8; ++code) {
    const QString* piece = fieldForCode(row, code);
    if (!piece) continue;
    if (!comment.isEmpty()) comment += u' ';
    comment += *piece;
  }
  entry->setComment(comment);
  if (capitalize || killSpaces) {
    KvHelper* helper = KvHelper::helper();
    auto fix = [&](const std::optional<QString>& text) {
      const QString value = text.value_or(QString());
      return capitalize ? helper->capitalizedStringKillUselessSpaces(value, killSpaces)
                        : helper->killUselessSpaces(value);
    };
    entry->setName(fix(entry->name()));
    entry->setRemitteeDonor(fix(entry->remitteeDonor()));
    entry->setComment(fix(entry->comment()));
  }
  if (const QString* field = fieldForCode(row, TransactionType)) entry->setTransactionType(*field);
  if (const QString* field = fieldForCode(row, RemitteePayerBIC_BLZ))
    entry->setRemitteeDonorBICBLZ(*field);
  if (const QString* field = fieldForCode(row, RemitteePayerIBAN_KTO))
    entry->setRemitteeDonorIBANKTO(*field);
  if (const QString* field = fieldForCode(row, ValutaDate))
    entry->setValutaDate(dateFromString(*field));
  return entry;
}

bool KvCImportCSVDataInterpreter::isStandardDateMatchingString(const QString& text, qint64* tag) {
  if (tag) *tag = -1;
  if (formatterLocale_ != QStringLiteral("en_US")) {
    formatterLocale_ = QStringLiteral("en_US");
    for (const auto& [pattern, formatter] : formatters_) formatter->setLocale(formatterLocale_);
  }
  const QString rest = killUselessChars(text);
  if (rest.size() < 6) return false;
  struct Try {
    QString pattern;
    qint64 tag;
    bool notNoDate;
  };
  const Try tries[] = {
      {QStringLiteral("M/d/y"), 0, false},   {QStringLiteral("d.M.y"), 1, false},
      {QStringLiteral("d/M/y"), 6, true},    {QStringLiteral("y/M/d"), 2, false},
      {QStringLiteral("d-M-y"), 3, false},   {systemShortPattern_, 11, true},
      {QStringLiteral("yyyyMMdd"), 4, true},
  };
  for (const Try& attempt : tries) {
    if (attempt.pattern.isEmpty()) continue;
    const std::optional<QDateTime> date = readDate(rest, *formatterFor(attempt.pattern));
    if (!date) continue;
    if (attempt.notNoDate && date->date() == noDate_.date()) continue;
    if (tag) *tag = attempt.tag;
    return true;
  }
  return false;
}

bool KvCImportCSVDataInterpreter::isDateWithCurrentDateFormatInDateString(
    const QString& text) const {
  return dateFromString(text).has_value();
}

QList<int> KvCImportCSVDataInterpreter::assignedAmountColumns() const {
  QList<int> codes;
  for (int code : {AmountDebitCredit, AmountDebit, AmountCredit})
    if (indexes_[code] >= 0) codes.append(code);
  return codes;
}

QStringList KvCImportCSVDataInterpreter::amountFields(const QList<QStringList>& rows) const {
  QStringList fields;
  const QList<int> codes = assignedAmountColumns();
  for (const QStringList& row : rows)
    for (int code : codes)
      if (const QString* field = fieldForCode(row, code)) fields.append(*field);
  return fields;
}

std::optional<QString> KvCImportCSVDataInterpreter::mostliklyDecimalSeperatorFromDataArray(
    const QList<QStringList>& rows) const {
  if (assignedAmountColumns().isEmpty()) return std::nullopt;
  return decimalSeparatorFromAmountFields(amountFields(rows));
}

std::optional<QString>
KvCImportCSVDataInterpreter::mostliklyDecimalGroupFromDataArrayPossibleDecimalSeperator(
    const QList<QStringList>& rows, const std::optional<QString>& decimalSeparator) const {
  if (assignedAmountColumns().isEmpty()) return std::nullopt;
  return groupSeparatorFromAmountFieldsPossibleDecimalSeparator(amountFields(rows),
                                                                decimalSeparator);
}

QString KvCImportCSVDataInterpreter::decimalSeparatorFromAmountFields(const QStringList& fields) {
  // Only the digits and the separators between them tell the format: currency signs, codes,
  // blanks and debit marks may stand before or after the number in any width.
  qint64 commas = 0;
  qint64 points = 0;
  for (const QString& field : fields) {
    if (!readsInSomeNumberFormat(field)) continue;
    const QString cleaned = killUselessAndCurrencyChars(field);
    const QStringView number = numberPart(cleaned);
    qsizetype last = number.size() - 1;
    while (last >= 0 && !isPointOrComma(number[last])) --last;
    if (last < 0) continue;
    const QChar separator = number[last];
    const QChar other = separator == u'.' ? QChar(u',') : QChar(u'.');
    const QStringView before = number.first(last);
    QChar decimal;
    if (before.contains(other))
      decimal = separator;  // "1.234,56": the last of two kinds is the decimal separator
    else if (before.contains(separator))
      decimal = other;  // "1.234.567": repeated, so it groups
    else if (number.size() - last - 1 != 3)
      decimal = separator;  // "3,20", "0,5": a group separator has three digits after it
    else
      continue;  // "1.234": either reading fits
    ++(decimal == u',' ? commas : points);
  }
  return commas > points ? QStringLiteral(",") : QStringLiteral(".");
}

QString KvCImportCSVDataInterpreter::groupSeparatorFromAmountFieldsPossibleDecimalSeparator(
    const QStringList& fields, const std::optional<QString>& decimalSeparator) {
  qint64 points = 0;
  qint64 commas = 0;
  qint64 apostrophes = 0;
  for (const QString& field : fields) {
    if (!readsInSomeNumberFormat(field)) continue;
    const QString cleaned = killUselessAndCurrencyChars(field);
    const QStringView number = numberPart(cleaned);
    if (number.size() < 3) continue;
    for (const QChar c : number.first(number.size() - 2)) {
      if (c == u'.')
        ++points;
      else if (c == u',')
        ++commas;
      else if (c == u'\'')
        ++apostrophes;
    }
  }
  if (decimalSeparator == QStringLiteral("."))
    points = -1;
  else if (decimalSeparator == QStringLiteral(","))
    commas = -1;
  else if (decimalSeparator == QStringLiteral("'"))
    apostrophes = -1;
  if (points > commas && points > apostrophes) return QStringLiteral(".");
  if (apostrophes > points && apostrophes > commas) return QStringLiteral("'");
  return QStringLiteral(",");
}

qint64 KvCImportCSVDataInterpreter::mostAmountLikeColumn(
    const QList<QStringList>& rows, qint64 except,
    const KvCAmountCharacters::LandingCurrency& landing) {
  // An amount: an optional sign (before or after), digits in groups of three or plain, and at
  // most two decimals. A date ("12.01.2024") or a number with more decimals is none; a field
  // without any separator tells nothing about the format and does not count.
  static const QRegularExpression amount(
      QStringLiteral("^[-+]?(?:\\d{1,3}(?:([.,' "
                     "])\\d{3})(?:\\1\\d{3})*(?:[.,]\\d{1,2})?|\\d+[.,]\\d{1,2})[-+SsHh]?$"));
  QList<qint64> counts;
  for (const QStringList& row : rows) {
    if (counts.size() < row.size()) counts.resize(row.size(), 0);
    for (qsizetype column = 0; column < row.size(); ++column) {
      if (column == except) continue;
      // Its digits and separators as the import reads the field: the landing currency's words
      // around them ("Rp 50.000") take nothing away.
      const QString& field = row[column];
      if (amount.match(numberPart(killUselessAndCurrencyChars(field, landing)).toString())
              .hasMatch() &&
          readsInSomeNumberFormat(field, landing))
        ++counts[column];
    }
  }
  qint64 best = -1;
  for (qsizetype column = 0; column < counts.size(); ++column)
    if (counts[column] > 0 && (best < 0 || counts[column] > counts[best])) best = column;
  return best;
}
