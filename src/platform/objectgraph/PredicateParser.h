#pragma once

#include "Predicate.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

namespace kvp {

// Recursive-descent parser of predicate format strings (grammar in Predicate.h). Formats may
// come from stored files: nesting ("(", "{", NOT) deeper than kMaxDepth is refused with an error
// instead of running the stack out.
class PredicateParser {
 public:
  static constexpr int kMaxDepth = 256;

  PredicateParser(const QString& format, const QVariantList& arguments);
  PredicatePtr parse(StoreError* error);

 private:
  enum class TokenType {
    End,
    LeftParen,
    RightParen,
    LeftBrace,
    RightBrace,
    Comma,
    Operator,
    Word,
    String,
    Number,
    Placeholder
  };
  struct Token {
    TokenType type = TokenType::End;
    QString text;  // operator, word, string contents, placeholder letters
    QVariant number;
    qsizetype position = 0;
  };

  Token next();
  const Token& peek();
  Token take();
  bool fail(const QString& message, qsizetype position);
  // Enters one nesting level; false (and the parse fails) beyond kMaxDepth. Each successful
  // call is paired with leave().
  bool enter(qsizetype position);
  void leave() { --m_depth; }

  PredicatePtr parseOr();
  PredicatePtr parseAnd();
  PredicatePtr parseNot();
  PredicatePtr parsePrimary();
  PredicatePtr parseComparison();
  bool parseExpression(Expression* expression);
  bool parseOperator(ComparisonOperator* op, int* options);
  bool takeArgument(QVariant* value, qsizetype position);

  QString m_format;
  QVariantList m_arguments;
  qsizetype m_pos = 0;
  qsizetype m_argumentIndex = 0;
  bool m_hasPeek = false;
  Token m_peek;
  QString m_error;
  bool m_failed = false;
  int m_depth = 0;
};

}  // namespace kvp
