#include "KvCArithmeticNumberFormatter.h"

#include "KvCAmountCharacters.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString kDigits = QStringLiteral("1234567890");
const QString kOps = QStringLiteral("-*+/");
const QString kBrackets = QStringLiteral("([{}])");
const QString kOpeningBrackets = QStringLiteral("([{");
const QString kClosingBrackets = QStringLiteral("}])");

bool isDigit(QChar c) { return kDigits.contains(c); }
bool isOp(QChar c) { return kOps.contains(c); }
bool isBracket(QChar c) { return kBrackets.contains(c); }
bool isOpening(QChar c) { return kOpeningBrackets.contains(c); }
bool isClosing(QChar c) { return kClosingBrackets.contains(c); }
// What may stand around a number without being part of it: blanks, a currency sign, letters (a
// currency code, a debit mark); a currency word's point too (KvCAmountCharacters).
bool isDecoration(QChar c) {
  return KvCAmountCharacters::isBlank(c) || c.isLetter() || c.category() == QChar::Symbol_Currency;
}

// A typeset minus ("−5", pasted from a statement or typed on a layout that has it) is the minus
// of the operators, and a typeset apostrophe groups like the ASCII one.
QString withPlainSigns(QString text) {
  for (QChar& c : text) c = KvCAmountCharacters::plain(c);
  return text;
}

// Whether groups of two before the last of three are read: the locale groups so ("en_IN") or
// the landing currency does (the rupee).
bool groupsInLakhs(const kvp::NumberFormatter& formatter,
                   const KvCAmountCharacters::LandingCurrency& landing) {
  return landing.lakhGroups || formatter.secondaryGroupingSize() == 2;
}

int precedence(QChar op) {
  if (op == u'+' || op == u'-') return 1;
  if (op == u'*' || op == u'/') return 2;
  if (isOpening(op)) return 3;
  if (isClosing(op)) return 4;
  return 0;
}

}  // namespace

// The state of one parse: the stacks, the input and the position in it.
struct KvCArithmeticNumberFormatter::ParseState {
  ParseState(const kvp::NumberFormatter& innerFormatter, QString separators, QString group,
             QString text, const KvCAmountCharacters::LandingCurrency& landingCurrency, bool lakhs)
      : inner(innerFormatter),
        landing(landingCurrency),
        lakhGroups(lakhs),
        decimalSeparators(std::move(separators)),
        groupSeparator(std::move(group)),
        stringToParse(withPlainSigns(std::move(text))) {}

  const kvp::NumberFormatter& inner;
  const KvCAmountCharacters::LandingCurrency& landing;
  // Whether groups of two before the last group of three are read ("12,34,567"): the locale or
  // the landing currency groups so.
  bool lakhGroups;
  QString decimalSeparators;
  QString groupSeparator;
  QString stringToParse;
  qsizetype iterator = 0;
  std::vector<kvp::Decimal> operandStack;
  std::vector<QChar> operatorStack;
  bool overflow = false;
  qsizetype openBrackets = 0;
  // The words of an empty token, for the number its sign brings next.
  QString pendingWords;
  // A word of a hundredth part that no number took ("Rp. (5)", "(5) Rp"): the input is invalid
  // rather than read in the wrong unit.
  bool strayHundredths = false;

  void dropPendingWords() {
    if (KvCAmountCharacters::unitOf(pendingWords, landing) != KvCAmountCharacters::Unit::Whole)
      strayHundredths = true;
    pendingWords.clear();
  }

  bool isSeparator(QChar c) const { return decimalSeparators.contains(c); }
  // Decoration, and the marks of the landing currency's symbol.
  bool decoration(QChar c) const {
    return isDecoration(c) || KvCAmountCharacters::isSymbolMarkOf(c, landing);
  }
  QChar at(qsizetype i) const { return i < stringToParse.size() ? stringToParse[i] : QChar(); }
  bool has(qsizetype i) const { return i < stringToParse.size(); }

  struct Token {
    bool isNumber = false;
    std::optional<kvp::Decimal> number;
    bool refused = false;  // a number that cannot be read: the whole input is invalid
    QChar op;
  };

  // Digits and at most one decimal separator, from `raw` as it is typed; none when it is no
  // number, an empty text when it holds nothing but blanks, currency signs and letters around
  // an absent number. Blanks, currency signs, letters (a currency code, a debit mark) and
  // currency words with their point ("Fr.") may stand before and after the number. Inside it,
  // a grouping separator (the locale's, a blank
  // or an apostrophe) counts only with a digit before it, exactly three digits after it and no
  // decimal separator before it; a "." or "," that cannot group is the decimal separator
  // ("61.75" under a locale writing "61,75", "61,75" where "," groups); anything else, a
  // second decimal separator included, is refused rather than skipped ("61 75", "61'75").
  // `unit` is what the words around the number, with `pending` (the words of an empty
  // token before its sign: "Rp. -5"), name; a number in hundredths must be whole.
  std::optional<QString> plainNumber(const QString& raw, const QString& pending,
                                     KvCAmountCharacters::Unit* unit) const {
    qsizetype begin = 0;
    qsizetype end = raw.size();
    while (begin < end) {
      const qsizetype word = KvCAmountCharacters::currencyWordLengthAt(raw, begin, landing);
      if (word > 0 && begin + word <= end)
        begin += word;
      else if (decoration(raw[begin]))
        ++begin;
      else
        break;
    }
    while (end > begin) {
      const qsizetype word = KvCAmountCharacters::currencyWordLengthBefore(raw, end, landing);
      if (word > 0 && end - word >= begin)
        end -= word;
      else if (decoration(raw[end - 1]))
        --end;
      else
        break;
    }
    if (begin == end) return QString();
    *unit =
        KvCAmountCharacters::unitOf(pending + raw.first(begin) + u' ' + raw.sliced(end), landing);
    if (!KvCAmountCharacters::isReadable(*unit)) return std::nullopt;
    const QChar decimal = decimalSeparators.isEmpty() ? QChar(u'.') : decimalSeparators.front();
    const QChar group = groupSeparator.size() == 1 ? groupSeparator[0] : QChar();
    QString number;
    bool sawDecimal = false;
    for (qsizetype i = begin; i < end; ++i) {
      const QChar c = raw[i];
      if (isDigit(c)) {
        number += c;
        continue;
      }
      const bool pointOrComma = c == u'.' || c == u',';
      if (!isSeparator(c)) {
        const bool groupLike =
            (c == group && !group.isNull()) || KvCAmountCharacters::isBlank(c) || c == u'\'';
        if (groupLike && !sawDecimal && i > begin && isDigit(raw[i - 1]) &&
            KvCAmountCharacters::groupFitsAt(QStringView(raw).first(end), i, end, lakhGroups))
          continue;
        if (!pointOrComma) return std::nullopt;
      }
      if (sawDecimal) return std::nullopt;
      sawDecimal = true;
      number += decimal;
    }
    // "12.50 Rp" is no number of hundredths: francs or Rappen, either reading may lose money.
    if (sawDecimal && *unit == KvCAmountCharacters::Unit::Hundredths) return std::nullopt;
    // No amount has more decimals than its currency: "500.5" is no amount of yen.
    if (landing.decimals >= 0 &&
        KvCAmountCharacters::fractionDigits(number, decimal) > landing.decimals)
      return std::nullopt;
    return number;
  }

  Token readNumber(QString text) {
    QString raw;
    while (has(iterator)) {
      // The landing currency's own forms whole, strokes and all ("S/ 50").
      if (const qsizetype form =
              KvCAmountCharacters::currencyWordLengthAt(stringToParse, iterator, landing);
          form > 0) {
        raw += QStringView(stringToParse).sliced(iterator, form);
        iterator += form;
        continue;
      }
      const QChar c = at(iterator);
      if (isOp(c) || isBracket(c)) break;
      raw += c;
      ++iterator;
    }
    Token t;
    t.isNumber = true;
    KvCAmountCharacters::Unit unit = KvCAmountCharacters::Unit::Whole;
    const QString pending = std::exchange(pendingWords, {});
    const std::optional<QString> number = plainNumber(raw, pending, &unit);
    if (!number) {
      t.refused = true;
      return t;
    }
    // Blanks between operators and brackets are no operand; words among them belong to the
    // number a sign brings next ("Rp. -5").
    if (number->isEmpty()) {
      pendingWords = pending + raw;
      return t;
    }
    text += *number;
    // A separator without digits is no number, whatever the inner parser makes of it.
    if (std::any_of(text.begin(), text.end(), isDigit)) t.number = inner.numberFromString(text);
    if (t.number && unit == KvCAmountCharacters::Unit::Hundredths) {
      kvp::Decimal hundredths;
      if (kvp::Decimal::multiplyByPowerOf10(hundredths, *t.number, -2, kvp::RoundingMode::Plain) ==
          kvp::CalculationError::NoError)
        t.number = hundredths;
      else
        t.number.reset();
      // A hundredth the currency does not have ("50 Sen" of a yen) is no amount of it.
      if (t.number && landing.decimals >= 0 && !(t.number->rounded(landing.decimals) == *t.number))
        t.number.reset();
    }
    if (!t.number) t.refused = true;
    return t;
  }

  // Whether an operand begins at `i`: only decoration stands between it and the start of the
  // input or an opening bracket (" -5", "EUR -12,50", "(-5)"), no number or operator.
  bool operandBeginsAt(qsizetype i) const {
    while (i > 0) {
      const qsizetype word =
          KvCAmountCharacters::currencyWordLengthBefore(stringToParse, i, landing);
      if (word > 0)
        i -= word;
      else if (decoration(at(i - 1)))
        --i;
      else
        break;
    }
    return i == 0 || isOpening(at(i - 1));
  }

  // Whether the "+" or "-" at `i` is the sign of the number after it: an operand begins there
  // and, past any decoration, a digit or a separator follows ("-5", "-€5", "-EUR 12,50"). One
  // reading for every field: a sign is never taken for an operator without a left operand.
  bool signAt(qsizetype i) const {
    const QChar c = at(i);
    if ((c != u'+' && c != u'-') || !operandBeginsAt(i)) return false;
    qsizetype next = i + 1;
    while (has(next)) {
      const qsizetype word =
          KvCAmountCharacters::currencyWordLengthAt(stringToParse, next, landing);
      if (word > 0)
        next += word;
      else if (decoration(at(next)))
        ++next;
      else
        break;
    }
    if (!has(next)) return false;
    const QChar d = at(next);
    return isDigit(d) || isSeparator(d) || d == u'.' || d == u',';
  }

  Token readToken() {
    const QChar c = at(iterator);
    if (signAt(iterator)) {
      ++iterator;
      return readNumber(c == u'-' ? QStringLiteral("-") : QString());
    }
    if (isOp(c) || isBracket(c)) {
      ++iterator;
      dropPendingWords();
      Token t;
      t.op = c;
      return t;
    }
    return readNumber(QString());
  }

  // Applies the top operator to the top two operands.
  bool evaluate() {
    if (operandStack.size() < 2 || operatorStack.empty()) return false;
    const kvp::Decimal right = operandStack.back();
    operandStack.pop_back();
    const kvp::Decimal left = operandStack.back();
    operandStack.pop_back();
    const QChar op = operatorStack.back();
    if (isBracket(op)) {
      // An unclosed bracket or a stray closing one: the operands go, the input ends invalid.
      operatorStack.pop_back();
      return false;
    }
    if (left.isNaN() || right.isNaN()) return false;
    if (op == u'/' && right.isZero()) return false;
    kvp::Decimal result;
    kvp::CalculationError error = kvp::CalculationError::NoError;
    if (op == u'+')
      error = kvp::Decimal::add(result, left, right, kvp::RoundingMode::Plain);
    else if (op == u'-')
      error = kvp::Decimal::subtract(result, left, right, kvp::RoundingMode::Plain);
    else if (op == u'*')
      error = kvp::Decimal::multiply(result, left, right, kvp::RoundingMode::Plain);
    else
      error = kvp::Decimal::divide(result, left, right, kvp::RoundingMode::Plain);
    if (error == kvp::CalculationError::Overflow || error == kvp::CalculationError::DivideByZero ||
        result.isNaN()) {
      // Typed input never raises: a result beyond the decimal range makes it invalid.
      overflow = true;
      return false;
    }
    operandStack.push_back(result);
    operatorStack.pop_back();
    return true;
  }

  std::optional<kvp::Decimal> run() {
    if (stringToParse.isEmpty()) return std::nullopt;
    while (has(iterator)) {
      if (at(iterator) == u'-' && has(iterator + 1) && isOpening(at(iterator + 1)) &&
          operandBeginsAt(iterator)) {
        operandStack.push_back(kvp::Decimal());
      }
      const Token t = readToken();
      if (t.isNumber) {
        if (t.refused) return std::nullopt;
        if (t.number) operandStack.push_back(*t.number);
        continue;
      }
      const QChar op = t.op;
      // A closing bracket that closes nothing is a slip, not something to read past.
      if (isOpening(op)) ++openBrackets;
      if (isClosing(op) && openBrackets-- == 0) return std::nullopt;
      if (!isOpening(op)) {
        while (!operatorStack.empty() && !isOpening(operatorStack.back()) &&
               precedence(operatorStack.back()) >= precedence(op)) {
          if (!evaluate()) break;
        }
      }
      if (isClosing(op) && !operatorStack.empty()) {
        while (!operatorStack.empty() && !isOpening(operatorStack.back())) {
          if (!evaluate()) break;
        }
        if (!operatorStack.empty()) operatorStack.pop_back();
        if (has(iterator) && (isDigit(at(iterator)) || isOpening(at(iterator)))) {
          operatorStack.push_back(u'*');  // (1+2)3, (1+2)(3+4)
        }
      } else {
        if (isOpening(op) && iterator >= 2 && isDigit(at(iterator - 2))) {
          operatorStack.push_back(u'*');  // 2(3+4)
        }
        operatorStack.push_back(op);
      }
    }
    dropPendingWords();
    if (strayHundredths) return std::nullopt;
    while (!operatorStack.empty()) {
      if (operandStack.size() < 2) return std::nullopt;
      evaluate();
    }
    if (overflow || operandStack.size() != 1) return std::nullopt;
    return operandStack.front();
  }

  // One number alone, read by the same tokens as an expression: an operator or a bracket other
  // than the number's sign makes it none.
  std::optional<kvp::Decimal> runPlain() {
    std::optional<kvp::Decimal> value;
    while (has(iterator)) {
      const Token t = readToken();
      if (!t.isNumber || t.refused) return std::nullopt;
      if (!t.number) continue;
      if (value) return std::nullopt;
      value = t.number;
    }
    dropPendingWords();
    if (strayHundredths) return std::nullopt;
    return value;
  }
};

KvCArithmeticNumberFormatter::KvCArithmeticNumberFormatter() {
  // Set before the inner formatter exists, so it keeps its own (plain) style.
  setNumberStyle(Style::Decimal);
  stdNumberFormatter_ = std::make_unique<kvp::NumberFormatter>();
  stdNumberFormatter_->setMinimumFractionDigits(22);
  stdNumberFormatter_->setMaximumFractionDigits(22);
  stdNumberFormatter_->setGeneratesDecimalNumbers(true);
  setGeneratesDecimalNumbers(true);
}

KvCArithmeticNumberFormatter::~KvCArithmeticNumberFormatter() = default;

void KvCArithmeticNumberFormatter::settingChanged(Setting setting, const QVariant& value) {
  if (!stdNumberFormatter_) return;
  // The inner parser keeps its own fraction-digit limits.
  if (setting != Setting::MinimumFractionDigits && setting != Setting::MaximumFractionDigits) {
    stdNumberFormatter_->setSettingValue(setting, value);
  }
}

std::optional<kvp::Decimal> KvCArithmeticNumberFormatter::parseString(
    const QString& text, const KvCAmountCharacters::LandingCurrency& landing) const {
  if (text.isEmpty()) return std::nullopt;
  ParseState state(*stdNumberFormatter_, decimalSeparators(), groupingSeparator(), text, landing,
                   groupsInLakhs(*this, landing));
  return state.run();
}

std::optional<kvp::Decimal> KvCArithmeticNumberFormatter::plainNumberFromString(
    const QString& text, const KvCAmountCharacters::LandingCurrency& landing) const {
  ParseState state(*stdNumberFormatter_, decimalSeparators(), groupingSeparator(), text, landing,
                   groupsInLakhs(*this, landing));
  return state.runPlain();
}

std::optional<kvp::Decimal> KvCArithmeticNumberFormatter::numberFromString(
    const QString& text) const {
  return parseString(QString(text));
}

bool KvCArithmeticNumberFormatter::getObjectValueForStringRangeError(
    QVariant* object, const QString& text, kvp::TextRange*, kvp::SystemError* error) const {
  const auto value = parseString(text);
  if (object) *object = value ? QVariant::fromValue(*value) : QVariant();
  if (!value && error)
    *error = kvp::SystemError(QStringLiteral("Can't convert string to number"), 1);
  return true;
}
