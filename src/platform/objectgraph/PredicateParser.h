#pragma once

#include "Predicate.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

namespace kvp {

// Recursive-descent parser of predicate format strings (grammar in Predicate.h).
class PredicateParser {
 public:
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
};

}  // namespace kvp
