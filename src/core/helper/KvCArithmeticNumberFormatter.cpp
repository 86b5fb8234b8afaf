#include "KvCArithmeticNumberFormatter.h"

#include <algorithm>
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
             QString text)
      : inner(innerFormatter),
        decimalSeparators(std::move(separators)),
        groupSeparator(std::move(group)),
        stringToParse(std::move(text)) {}

  const kvp::NumberFormatter& inner;
  QString decimalSeparators;
  QString groupSeparator;
  QString stringToParse;
  qsizetype iterator = 0;
  std::vector<kvp::Decimal> operandStack;
  std::vector<QChar> operatorStack;
  bool overflow = false;

  bool isSeparator(QChar c) const { return decimalSeparators.contains(c); }
  QChar at(qsizetype i) const { return i < stringToParse.size() ? stringToParse[i] : QChar(); }
  bool has(qsizetype i) const { return i < stringToParse.size(); }

  struct Token {
    bool isNumber = false;
    std::optional<kvp::Decimal> number;
    QChar op;
  };

  // `raw` as it is read: every group separator is followed by exactly three digits and stands
  // before any decimal separator. Otherwise, a single one before the last one or two digits
  // where no decimal separator is typed can only be meant as the decimal separator ("61,75"
  // where "," groups) and becomes one; anything else is no number (none).
  std::optional<QString> withCheckedGroups(QString raw) const {
    if (groupSeparator.size() != 1 || isSeparator(groupSeparator[0]) || isDigit(groupSeparator[0]))
      return raw;
    const QChar group = groupSeparator[0];
    qsizetype decimalAt = -1;
    for (qsizetype i = 0; i < raw.size() && decimalAt < 0; ++i)
      if (isSeparator(raw[i])) decimalAt = i;
    auto digitsFrom = [&raw](qsizetype i) {
      qsizetype n = 0;
      while (i + n < raw.size() && isDigit(raw[i + n])) ++n;
      return n;
    };
    QList<qsizetype> groups;
    bool valid = true;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw[i] != group) continue;
      groups.append(i);
      if ((decimalAt >= 0 && i > decimalAt) || i == 0 || !isDigit(raw[i - 1]) ||
          digitsFrom(i + 1) != 3)
        valid = false;
    }
    if (valid) return raw;
    if (groups.size() == 1 && decimalAt < 0 && !decimalSeparators.isEmpty()) {
      const qsizetype at = groups.front();
      const qsizetype digits = digitsFrom(at + 1);
      const bool digitsAfter = std::any_of(raw.cbegin() + at + 1 + digits, raw.cend(), isDigit);
      if (at > 0 && isDigit(raw[at - 1]) && (digits == 1 || digits == 2) && !digitsAfter) {
        raw[at] = decimalSeparators.front();
        return raw;
      }
    }
    return std::nullopt;
  }

  Token readNumber(QString text) {
    QString raw;
    while (has(iterator)) {
      const QChar c = at(iterator);
      if (isOp(c) || isBracket(c)) break;
      raw += c;
      ++iterator;
    }
    Token t;
    t.isNumber = true;
    const std::optional<QString> checked = withCheckedGroups(raw);
    if (!checked) return t;
    for (const QChar c : *checked)
      if (isDigit(c) || isSeparator(c)) text += c;
    // A separator without digits is no number, whatever the inner parser makes of it.
    if (std::any_of(text.begin(), text.end(), isDigit)) t.number = inner.numberFromString(text);
    return t;
  }

  Token readToken() {
    const QChar c = at(iterator);
    const bool sign = (c == u'+' || c == u'-') && has(iterator + 1) &&
                      (isDigit(at(iterator + 1)) || isSeparator(at(iterator + 1))) &&
                      (iterator == 0 || isOpening(at(iterator - 1)));
    if (sign) {
      ++iterator;
      return readNumber(c == u'-' ? QStringLiteral("-") : QString());
    }
    if (isOp(c) || isBracket(c)) {
      ++iterator;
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
          (iterator == 0 || isOpening(at(iterator - 1)))) {
        operandStack.push_back(kvp::Decimal());
      }
      const Token t = readToken();
      if (t.isNumber) {
        if (t.number) operandStack.push_back(*t.number);
        continue;
      }
      const QChar op = t.op;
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
    while (!operatorStack.empty()) {
      if (operandStack.size() < 2) return std::nullopt;
      evaluate();
    }
    if (overflow || operandStack.size() != 1) return std::nullopt;
    return operandStack.front();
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

std::optional<kvp::Decimal> KvCArithmeticNumberFormatter::parseString(const QString& text) const {
  if (text.isEmpty()) return std::nullopt;
  ParseState state(*stdNumberFormatter_, decimalSeparators(), groupingSeparator(), text);
  return state.run();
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
