/*
 * Turns a predicate format string and its arguments into a Predicate tree, reading the text once
 * from left to right. next() cuts the text into tokens, peek() and take() hand them out with one
 * token of lookahead, and the parse functions call each other from the loosest binding to the
 * tightest: OR, AND, NOT, primary, comparison. Failures travel up as null or false while fail()
 * keeps the message, which parse() reports at the end. Arguments are used up in the order their
 * placeholders are met. An instance serves one parse() call, since position, argument index and
 * failure flag are not reset.
 */
#include "PredicateParser.h"

#include "ManagedObject.h"
#include "ValueComparison.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QStringList>

namespace kvp {

namespace {

bool isWordStart(QChar c) {
  return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('$') ||
         c == QLatin1Char('#');
}

// Digits and dots may continue a word but not start one, so a whole key path such as
// owner.address2 is a single token; its dots are checked later in parseExpression().
bool isWordChar(QChar c) { return isWordStart(c) || c.isDigit() || c == QLatin1Char('.'); }

bool keyword(const QString& word, const char* name) {
  return word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Gives the operator that keeps the meaning when the operands change places: 5 < age becomes age >
// 5. Equality and inequality are symmetric and come back unchanged through the default branch.
ComparisonOperator mirrored(ComparisonOperator op) {
  switch (op) {
    case ComparisonOperator::LessThan:
      return ComparisonOperator::GreaterThan;
    case ComparisonOperator::LessThanOrEqualTo:
      return ComparisonOperator::GreaterThanOrEqualTo;
    case ComparisonOperator::GreaterThan:
      return ComparisonOperator::LessThan;
    case ComparisonOperator::GreaterThanOrEqualTo:
      return ComparisonOperator::LessThanOrEqualTo;
    default:
      return op;
  }
}

// Brings arguments to the types that literals have: the listed integer types become qint64 and
// Float becomes double, so an int argument 5 and the literal 5 carry the same type. Object and
// string lists go through values::members(); other values pass unchanged.
QVariant normalizedArgument(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<QList<ManagedObject*>>() ||
      v.metaType().id() == QMetaType::QStringList)
    return values::members(v);
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      return v.toLongLong();
    case QMetaType::Float:
      return v.toDouble();
    default:
      return v;
  }
}

}  // namespace

PredicateParser::PredicateParser(const QString& format, const QVariantList& arguments)
    : m_format(format), m_arguments(arguments) {}

// Records the first failure only. Callers often fail again while they unwind, for example with
// "unexpected end" after an unterminated string, and the later message would hide the cause. The
// false result lets bool functions write return fail(...).
bool PredicateParser::fail(const QString& message, qsizetype position) {
  if (!m_failed) {
    m_failed = true;
    m_error = QStringLiteral("cannot parse predicate \"%1\" at %2: %3")
                  .arg(m_format)
                  .arg(position)
                  .arg(message);
  }
  return false;
}

// Reads one token at m_pos and moves behind it. A default Token has type End, which stands for the
// end of the text and also for errors that cannot go on; those set m_pos to the end, so later
// calls return End as well.
PredicateParser::Token PredicateParser::next() {
  Token token;
  while (m_pos < m_format.size() && m_format[m_pos].isSpace()) ++m_pos;
  token.position = m_pos;
  if (m_pos >= m_format.size()) return token;
  const QChar c = m_format[m_pos];
  const QChar d = m_pos + 1 < m_format.size() ? m_format[m_pos + 1] : QChar();
  auto simple = [&](TokenType type) {
    token.type = type;
    token.text = QString(c);
    ++m_pos;
    return token;
  };
  switch (c.unicode()) {
    case '(':
      return simple(TokenType::LeftParen);
    case ')':
      return simple(TokenType::RightParen);
    case '{':
      return simple(TokenType::LeftBrace);
    case '}':
      return simple(TokenType::RightBrace);
    case ',':
      return simple(TokenType::Comma);
    default:
      break;
  }
  // Longer operators stand before their own prefixes because the first match wins: with "<" ahead
  // of "<=", the text a <= 3 would yield "<" and then a stray "=". Likewise "!=" must be tried
  // before "!".
  static const char* const operators[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>",
                                          "&&", "||", "=",  "<",  ">",  "!"};
  for (const char* op : operators) {
    const QLatin1String text(op);
    if (QStringView(m_format).mid(m_pos).startsWith(text)) {
      token.type = TokenType::Operator;
      token.text = text;
      m_pos += text.size();
      return token;
    }
  }
  if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
    QString text;
    qsizetype i = m_pos + 1;
    for (; i < m_format.size() && m_format[i] != c; ++i) {
      // A backslash takes the next character literally except for n and t, so 'it\'s' gives it's.
      // Stepping over that character here also keeps an escaped quote from ending the loop.
      if (m_format[i] == QLatin1Char('\\') && i + 1 < m_format.size()) {
        ++i;
        const QChar e = m_format[i];
        text.append(e == QLatin1Char('n')   ? QChar(u'\n')
                    : e == QLatin1Char('t') ? QChar(u'\t')
                                            : e);
      } else {
        text.append(m_format[i]);
      }
    }
    if (i >= m_format.size()) {
      fail(QStringLiteral("unterminated string"), m_pos);
      m_pos = m_format.size();
      return token;
    }
    m_pos = i + 1;
    token.type = TokenType::String;
    token.text = text;
    return token;
  }
  // A minus sign belongs to the number only when a digit follows directly. The grammar has no
  // subtraction, so a-1 reads as the word a and the number -1.
  if (c.isDigit() || (c == QLatin1Char('-') && d.isDigit()) ||
      (c == QLatin1Char('.') && d.isDigit())) {
    qsizetype i = m_pos + 1;
    bool isDouble = c == QLatin1Char('.');
    while (i < m_format.size()) {
      const QChar x = m_format[i];
      if (x.isDigit()) {
        ++i;
      } else if (x == QLatin1Char('.') && !isDouble) {
        isDouble = true;
        ++i;
      } else if ((x == QLatin1Char('e') || x == QLatin1Char('E')) && i + 1 < m_format.size()) {
        isDouble = true;
        ++i;
        if (m_format[i] == QLatin1Char('-') || m_format[i] == QLatin1Char('+')) ++i;
      } else {
        break;
      }
    }
    const QString text = m_format.mid(m_pos, i - m_pos);
    bool ok = false;
    token.type = TokenType::Number;
    // Without a dot or exponent the number is a 64-bit integer: 42 is a qint64 and 42.0 a double.
    // An integer out of range fails the conversion and is reported as a bad number.
    if (isDouble)
      token.number = text.toDouble(&ok);
    else
      token.number = text.toLongLong(&ok);
    if (!ok) fail(QStringLiteral("bad number %1").arg(text), m_pos);
    m_pos = i;
    return token;
  }
  // The length modifiers l, h and q are skipped, so %ld, %lld and %d all yield the letter d.
  // Arguments are typed values, so the width has no meaning here.
  if (c == QLatin1Char('%')) {
    qsizetype i = m_pos + 1;
    QString spec;
    while (i < m_format.size() &&
           (m_format[i] == QLatin1Char('l') || m_format[i] == QLatin1Char('h') ||
            m_format[i] == QLatin1Char('q')))
      ++i;
    if (i < m_format.size()) spec = m_format.mid(i, 1);
    const QString letter = spec;
    if (letter == QLatin1String("@") || letter == QLatin1String("K") ||
        letter == QLatin1String("d") || letter == QLatin1String("i") ||
        letter == QLatin1String("u") || letter == QLatin1String("f") ||
        letter == QLatin1String("g")) {
      token.type = TokenType::Placeholder;
      token.text = letter;
      m_pos = i + 1;
      return token;
    }
    fail(QStringLiteral("unknown placeholder"), m_pos);
    m_pos = m_format.size();
    return token;
  }
  if (isWordStart(c)) {
    qsizetype i = m_pos + 1;
    while (i < m_format.size() && isWordChar(m_format[i])) ++i;
    token.type = TokenType::Word;
    token.text = m_format.mid(m_pos, i - m_pos);
    m_pos = i;
    return token;
  }
  fail(QStringLiteral("unexpected character '%1'").arg(c), m_pos);
  m_pos = m_format.size();
  return token;
}

// The reference points at m_peek, which a later peek() overwrites, so callers read it before
// parsing on and take a copy through take() where they need the token longer.
const PredicateParser::Token& PredicateParser::peek() {
  if (!m_hasPeek) {
    m_peek = next();
    m_hasPeek = true;
  }
  return m_peek;
}

// Leaves no token buffered, so m_pos stands directly behind the returned token whether or not it
// was peeked before. parseOperator() relies on this when it looks for options in the raw text.
PredicateParser::Token PredicateParser::take() {
  if (m_hasPeek) {
    m_hasPeek = false;
    return m_peek;
  }
  return next();
}

// The whole input must be used: leftover text, as in a == 1 b, and arguments that no placeholder
// took are both errors. The checks run only while nothing has failed, since an earlier error would
// cause them as well.
PredicatePtr PredicateParser::parse(StoreError* error) {
  PredicatePtr result = parseOr();
  if (!m_failed && peek().type != TokenType::End)
    fail(QStringLiteral("unexpected \"%1\"").arg(peek().text), peek().position);
  if (!m_failed && m_argumentIndex < m_arguments.size())
    fail(QStringLiteral("%1 arguments given, %2 used").arg(m_arguments.size()).arg(m_argumentIndex),
         m_format.size());
  if (m_failed) {
    StoreError::report(error, StoreError::withDescription(m_error));
    return nullptr;
  }
  return result;
}

// Collects operands joined by OR. Each operand is a whole AND chain, which gives AND the tighter
// binding: a == 1 OR b == 2 AND c == 3 becomes OR(a == 1, AND(b == 2, c == 3)). A null operand
// means that the failure is already recorded.
PredicatePtr PredicateParser::parseOr() {
  QList<PredicatePtr> parts;
  PredicatePtr first = parseAnd();
  if (!first) return nullptr;
  parts.append(first);
  for (;;) {
    const Token& t = peek();
    if ((t.type == TokenType::Word && keyword(t.text, "OR")) ||
        (t.type == TokenType::Operator && t.text == QLatin1String("||"))) {
      take();
      PredicatePtr part = parseAnd();
      if (!part) return nullptr;
      parts.append(part);
    } else {
      break;
    }
  }
  // A single operand is returned as it is, and a longer chain becomes one flat node instead of a
  // nested pair for each operator.
  return parts.size() == 1 ? parts.first() : Predicate::orPredicate(parts);
}

PredicatePtr PredicateParser::parseAnd() {
  QList<PredicatePtr> parts;
  PredicatePtr first = parseNot();
  if (!first) return nullptr;
  parts.append(first);
  for (;;) {
    const Token& t = peek();
    if ((t.type == TokenType::Word && keyword(t.text, "AND")) ||
        (t.type == TokenType::Operator && t.text == QLatin1String("&&"))) {
      take();
      PredicatePtr part = parseNot();
      if (!part) return nullptr;
      parts.append(part);
    } else {
      break;
    }
  }
  return parts.size() == 1 ? parts.first() : Predicate::andPredicate(parts);
}

bool PredicateParser::enter(qsizetype position) {
  // The test comes before the increment, so kMaxDepth levels are admitted and the next one fails.
  // A refused level is not counted and must not be left.
  if (m_depth >= kMaxDepth)
    return fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth), position);
  ++m_depth;
  return true;
}

// NOT calls itself, so NOT NOT x nests two levels and counts toward the depth limit. It binds
// looser than a comparison: !a == 1 negates a == 1 as a whole.
PredicatePtr PredicateParser::parseNot() {
  const Token& t = peek();
  if ((t.type == TokenType::Word && keyword(t.text, "NOT")) ||
      (t.type == TokenType::Operator && t.text == QLatin1String("!"))) {
    const Token negation = take();
    if (!enter(negation.position)) return nullptr;
    // The guard leaves the level on each way out, including the null return after an error.
    const auto left = qScopeGuard([this] { leave(); });
    PredicatePtr part = parseNot();
    if (!part) return nullptr;
    return Predicate::notPredicate(part);
  }
  return parsePrimary();
}

// A parenthesis groups predicates, not values: (a) == 1 fails because the inner parse expects an
// operator after a.
PredicatePtr PredicateParser::parsePrimary() {
  const Token& t = peek();
  if (t.type == TokenType::LeftParen) {
    const Token open = take();
    if (!enter(open.position)) return nullptr;
    const auto left = qScopeGuard([this] { leave(); });
    PredicatePtr inner = parseOr();
    if (!inner) return nullptr;
    if (take().type != TokenType::RightParen) {
      fail(QStringLiteral("missing \")\""), m_pos);
      return nullptr;
    }
    return inner;
  }
  if (t.type == TokenType::Word && keyword(t.text, "TRUEPREDICATE")) {
    take();
    return Predicate::truePredicate();
  }
  if (t.type == TokenType::Word && keyword(t.text, "FALSEPREDICATE")) {
    take();
    return Predicate::falsePredicate();
  }
  return parseComparison();
}

// Hands out the arguments in order. The index is raised here, so messages in parseExpression()
// that use it afterwards count from 1.
bool PredicateParser::takeArgument(QVariant* value, qsizetype position) {
  if (m_argumentIndex >= m_arguments.size())
    return fail(QStringLiteral("missing argument"), position);
  *value = normalizedArgument(m_arguments[m_argumentIndex++]);
  return true;
}

bool PredicateParser::parseExpression(Expression* expression) {
  const Token t = take();
  switch (t.type) {
    case TokenType::String:
      *expression = Expression::constant(t.text);
      return true;
    case TokenType::Number:
      *expression = Expression::constant(t.number);
      return true;
    case TokenType::Placeholder: {
      QVariant value;
      if (!takeArgument(&value, t.position)) return false;
      if (t.text == QLatin1String("K")) {
        const QString path = value.toString();
        if (path.isEmpty()) return fail(QStringLiteral("%K needs a key path"), t.position);
        *expression = Expression::keyPath(path);
        return true;
      }
      // Numeric placeholders convert the argument to qint64 or double, so a string "12" given for
      // %d becomes the number 12; an argument that does not convert fails the parse. The letter @
      // passes the value on as it is.
      if (t.text == QLatin1String("d") || t.text == QLatin1String("i") ||
          t.text == QLatin1String("u")) {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (!ok)
          return fail(QStringLiteral("argument %1 is no integer").arg(m_argumentIndex), t.position);
        *expression = Expression::constant(n);
        return true;
      }
      if (t.text == QLatin1String("f") || t.text == QLatin1String("g")) {
        bool ok = false;
        const double n = value.toDouble(&ok);
        if (!ok)
          return fail(QStringLiteral("argument %1 is no number").arg(m_argumentIndex), t.position);
        *expression = Expression::constant(n);
        return true;
      }
      *expression = Expression::constant(value);
      return true;
    }
    case TokenType::LeftBrace: {
      QVariantList list;
      // The empty list is handled before the loop because the loop expects a member after "{" and
      // after each comma; {1,} is therefore an error.
      if (peek().type == TokenType::RightBrace) {
        take();
        *expression = Expression::constant(list);
        return true;
      }
      if (!enter(t.position)) return false;
      const auto left = qScopeGuard([this] { leave(); });
      for (;;) {
        Expression member;
        if (!parseExpression(&member)) return false;
        // A key path or SELF has no value until evaluation, so it cannot be stored in the list;
        // literals, placeholder values and nested lists can.
        if (!member.isConstant())
          return fail(QStringLiteral("lists hold constants only"), t.position);
        list.append(member.constantValue());
        const Token sep = take();
        if (sep.type == TokenType::RightBrace) break;
        if (sep.type != TokenType::Comma)
          return fail(QStringLiteral("expected \",\" or \"}\""), sep.position);
      }
      *expression = Expression::constant(list);
      return true;
    }
    case TokenType::Word: {
      const QString& w = t.text;
      if (keyword(w, "YES") || keyword(w, "TRUE")) {
        *expression = Expression::constant(true);
        return true;
      }
      if (keyword(w, "NO") || keyword(w, "FALSE")) {
        *expression = Expression::constant(false);
        return true;
      }
      if (keyword(w, "nil") || keyword(w, "NULL")) {
        *expression = Expression::constant(QVariant());
        return true;
      }
      if (keyword(w, "SELF")) {
        *expression = Expression::evaluatedObject();
        return true;
      }
      // Keywords cannot serve as key paths, so a misplaced one is reported where it stands instead
      // of passing as a property name. ANY, ALL, SOME and NONE end here too, as no parse function
      // accepts them. Paths given through %K are not checked against this list.
      static const char* const reserved[] = {
          "AND",      "OR",         "NOT",           "IN",
          "CONTAINS", "BEGINSWITH", "ENDSWITH",      "LIKE",
          "MATCHES",  "BETWEEN",    "ANY",           "ALL",
          "SOME",     "NONE",       "TRUEPREDICATE", "FALSEPREDICATE"};
      for (const char* r : reserved)
        if (keyword(w, r)) return fail(QStringLiteral("unexpected \"%1\"").arg(w), t.position);
      QString path = w;
      // SELF.name and name mean the same path, so the prefix is dropped; SELF alone was handled
      // above. The checks then refuse empty components, as in a..b or a trailing dot.
      if (path.startsWith(QLatin1String("SELF."), Qt::CaseInsensitive)) path = path.mid(5);
      if (path.isEmpty() || path.startsWith(QLatin1Char('.')) || path.endsWith(QLatin1Char('.')) ||
          path.contains(QLatin1String("..")))
        return fail(QStringLiteral("bad key path \"%1\"").arg(w), t.position);
      *expression = Expression::keyPath(path);
      return true;
    }
    case TokenType::End:
      return fail(QStringLiteral("unexpected end"), t.position);
    default:
      return fail(QStringLiteral("unexpected \"%1\"").arg(t.text), t.position);
  }
}

bool PredicateParser::parseOperator(ComparisonOperator* op, int* options) {
  const Token t = take();
  *options = NoComparisonOptions;
  if (t.type == TokenType::Operator) {
    const QString& o = t.text;
    if (o == QLatin1String("==") || o == QLatin1String("="))
      *op = ComparisonOperator::EqualTo;
    else if (o == QLatin1String("!=") || o == QLatin1String("<>"))
      *op = ComparisonOperator::NotEqualTo;
    else if (o == QLatin1String("<"))
      *op = ComparisonOperator::LessThan;
    else if (o == QLatin1String("<=") || o == QLatin1String("=<"))
      *op = ComparisonOperator::LessThanOrEqualTo;
    else if (o == QLatin1String(">"))
      *op = ComparisonOperator::GreaterThan;
    else if (o == QLatin1String(">=") || o == QLatin1String("=>"))
      *op = ComparisonOperator::GreaterThanOrEqualTo;
    else
      return fail(QStringLiteral("expected a comparison operator, found \"%1\"").arg(o),
                  t.position);
  } else if (t.type == TokenType::Word) {
    const QString& w = t.text;
    if (keyword(w, "IN"))
      *op = ComparisonOperator::In;
    else if (keyword(w, "CONTAINS"))
      *op = ComparisonOperator::Contains;
    else if (keyword(w, "BEGINSWITH"))
      *op = ComparisonOperator::BeginsWith;
    else if (keyword(w, "ENDSWITH"))
      *op = ComparisonOperator::EndsWith;
    else if (keyword(w, "LIKE"))
      *op = ComparisonOperator::Like;
    else if (keyword(w, "MATCHES"))
      *op = ComparisonOperator::Matches;
    else if (keyword(w, "BETWEEN"))
      *op = ComparisonOperator::Between;
    else
      return fail(QStringLiteral("expected a comparison operator, found \"%1\"").arg(w),
                  t.position);
  } else {
    return fail(QStringLiteral("expected a comparison operator"), t.position);
  }
  // Options directly behind the operator, whitespace allowed: [c], [d], [cd].
  qsizetype i = m_pos;
  while (i < m_format.size() && m_format[i].isSpace()) ++i;
  // Brackets are no tokens, so the options are read from the raw text and m_pos is moved by hand.
  // This works because take() left nothing buffered.
  if (i < m_format.size() && m_format[i] == QLatin1Char('[')) {
    const qsizetype close = m_format.indexOf(QLatin1Char(']'), i);
    if (close < 0) return fail(QStringLiteral("missing \"]\""), i);
    // Letters combine, so [cd] sets both flags. The letter n is accepted without effect.
    for (QChar c : QStringView(m_format).mid(i + 1, close - i - 1)) {
      if (c == QLatin1Char('c'))
        *options |= CaseInsensitive;
      else if (c == QLatin1Char('d'))
        *options |= DiacriticInsensitive;
      else if (c == QLatin1Char('n'))
        continue;
      else
        return fail(QStringLiteral("unknown option '%1'").arg(c), i);
    }
    m_pos = close + 1;
  }
  return true;
}

PredicatePtr PredicateParser::parseComparison() {
  Expression left;
  if (!parseExpression(&left)) return nullptr;
  ComparisonOperator op;
  int options = 0;
  if (!parseOperator(&op, &options)) return nullptr;
  Expression right;
  if (!parseExpression(&right)) return nullptr;
  if (op == ComparisonOperator::Between && !right.isCollectionConstant())
    return fail(QStringLiteral("BETWEEN needs a list of two values"), m_pos), nullptr;
  // Constant on the left, key path on the right: turn around so that stores see the key
  // path on the left.
  if (left.isConstant() && !right.isConstant()) {
    // "x" IN tags turns into tags CONTAINS "x"; it needs its own case because mirrored() has no
    // counterpart for IN.
    if (op == ComparisonOperator::In && right.isKeyPath()) {
      return Predicate::comparison(right, ComparisonOperator::Contains, left, options);
    }
    // These operators swap their operands through mirrored(): 5 < age is built as age > 5. For the
    // others, such as LIKE, each side has a fixed role, so the order stays.
    switch (op) {
      case ComparisonOperator::LessThan:
      case ComparisonOperator::LessThanOrEqualTo:
      case ComparisonOperator::GreaterThan:
      case ComparisonOperator::GreaterThanOrEqualTo:
      case ComparisonOperator::EqualTo:
      case ComparisonOperator::NotEqualTo:
        return Predicate::comparison(right, mirrored(op), left, options);
      default:
        break;
    }
  }
  return Predicate::comparison(left, op, right, options);
}

}  // namespace kvp
