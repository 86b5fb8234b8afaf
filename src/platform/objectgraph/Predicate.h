#pragma once

#include "Expression.h"
#include "ObjectGraphTypes.h"
#include "ObjectID.h"
#include "StoreError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>

namespace kvp {

class EntityDescription;
class ManagedObject;
class Predicate;
using PredicatePtr = std::shared_ptr<const Predicate>;

enum class ComparisonOperator {
  LessThan,              // <
  LessThanOrEqualTo,     // <= =<
  GreaterThan,           // >
  GreaterThanOrEqualTo,  // >= =>
  EqualTo,               // == =
  NotEqualTo,            // != <>
  Matches,               // MATCHES (regular expression, whole value)
  Like,                  // LIKE (* and ? wildcards, \ escapes)
  BeginsWith,            // BEGINSWITH
  EndsWith,              // ENDSWITH
  In,                    // IN: left value is a member of the right collection
  Contains,              // CONTAINS: left text contains right text
  Between,               // BETWEEN {low, high}: low <= left <= high
};

// Comparison options, written [c], [d] or [cd] behind the operator.
enum ComparisonOption : int {
  NoComparisonOptions = 0,
  CaseInsensitive = 1,       // [c]
  DiacriticInsensitive = 2,  // [d]
};

// Provides the values of key paths to predicate evaluation and sorting.
class KeyValueSource {
 public:
  virtual ~KeyValueSource() = default;
  // The value at `keyPath` (nil for a nil relationship on the way). `known` false when a
  // component is no property; `missingJoin` true when a to-one relationship before the last
  // component is nil (a row the store's inner join would not produce).
  virtual QVariant valueForKeyPath(const QStringList& keyPath, bool* known,
                                   bool* missingJoin) const = 0;
  // The object itself, for SELF.
  virtual QVariant evaluatedObject() const = 0;
};

// A relationship step of a predicate's join: `prefix` is reached from `parent` ("" for the
// object) over the relationship `relationship`.
struct PredicateJoinStep {
  QString prefix;
  QString parent;
  QString relationship;
};

// A query condition as a syntax tree. Nodes are immutable and shared.
//
// Node types a store translator walks:
//  - True / False: constant predicates (TRUEPREDICATE, FALSEPREDICATE);
//  - Comparison: leftExpression() comparisonOperator() rightExpression() with options();
//    the parser always puts a key path (or SELF) on the left when the text has a constant on
//    the left and a key path on the right, mirroring the operator;
//  - And / Or: subpredicates() (two or more), Not: subpredicates() with exactly one.
//
// NULL rules (the same in memory and in SQL, three-valued like SQL):
//  - "k == nil" is true exactly when k is nil ("IS NULL"); "k != nil" when it is not;
//  - any other comparison with a nil operand is unknown (SQL NULL), as is IN with a nil left;
//  - LIKE, BEGINSWITH, ENDSWITH, CONTAINS and MATCHES with a nil text are false (not unknown);
//  - NOT unknown is unknown; AND is false when any part is false, OR true when any is true;
//  - a key path through a nil to-one relationship reads nil; when the predicate has no OR
//    anywhere, such an object does not match at all (inner join);
//  - a key path through a to-many relationship ("tags.name") reads one related object at a
//    time, as the rows of a store's join: the object matches when the whole predicate is true
//    for some choice of one related object per relationship path (the same choice for every
//    use of that path); without related objects it behaves like a nil to-one relationship;
//  - the object matches only when the whole predicate is true.
class Predicate {
 public:
  enum class Type { True, False, Comparison, And, Or, Not };

  // Parses a format string. Placeholders: %@ (any value), %K (a key path given as text),
  // %d %i %ld %lld %u %lu (integers), %f (double); %% is a percent sign.
  // Grammar: comparisons "lhs OP[options] rhs" with the operators of ComparisonOperator,
  // options [c] [d] [cd] (whitespace allowed before them), AND OR NOT && || ! (keywords in any
  // case), parentheses, TRUEPREDICATE FALSEPREDICATE; values: numbers, "text" or 'text',
  // YES NO TRUE FALSE, nil NULL, {a, b} lists, SELF, SELF.key, key paths.
  // Null with an error for a syntax error or a missing argument.
  static PredicatePtr withFormat(const QString& format, const QVariantList& arguments,
                                 StoreError* error = nullptr);
  // Convenience: arguments converted by `argument()`; a syntax error is logged and gives a
  // False predicate, so a bad query matches nothing.
  template <typename... Args>
  static PredicatePtr format(const QString& format, const Args&... args) {
    return formatOrFalse(format, QVariantList{argument(args)...});
  }

  static PredicatePtr truePredicate();
  static PredicatePtr falsePredicate();
  static PredicatePtr comparison(const Expression& left, ComparisonOperator op,
                                 const Expression& right, int options = NoComparisonOptions);
  static PredicatePtr andPredicate(const QList<PredicatePtr>& parts);
  static PredicatePtr orPredicate(const QList<PredicatePtr>& parts);
  static PredicatePtr notPredicate(const PredicatePtr& part);

  Type type() const { return m_type; }
  bool isCompound() const {
    return m_type == Type::And || m_type == Type::Or || m_type == Type::Not;
  }
  const Expression& leftExpression() const { return m_left; }
  const Expression& rightExpression() const { return m_right; }
  ComparisonOperator comparisonOperator() const { return m_operator; }
  int options() const { return m_options; }
  const QList<PredicatePtr>& subpredicates() const { return m_parts; }

  // True when an Or node occurs anywhere in the tree.
  bool containsOr() const;
  // Every key path of the tree, in order of appearance, each once.
  QStringList keyPaths() const;
  // Checks every key path against `entity`: each component but the last a relationship of
  // the entity reached so far (to-one or to-many), the last a property (or "@count" behind a
  // to-many relationship). An unknown component is an error naming it.
  bool validateForEntity(const EntityDescription* entity, StoreError* error = nullptr) const;

  // Evaluation in memory with the NULL and join rules above. A key path that names no
  // property, or a MATCHES pattern that is no valid regular expression, gives false and, when
  // `error` is given, an error. `evaluate` reads every key path once from `source` (no rows of
  // to-many relationships); `evaluateWithObject` follows the join rules.
  bool evaluateWithObject(const ManagedObject* object, StoreError* error = nullptr) const;
  bool evaluate(const KeyValueSource& source, StoreError* error = nullptr) const;

  // Canonical text of the tree (for logs and tests), e.g. `name CONTAINS[cd] "e" AND amount > 5`.
  QString predicateFormat() const;

  // Argument conversion for `format()`.
  static QVariant argument(const QVariant& v) { return v; }
  static QVariant argument(const QString& v) { return v; }
  static QVariant argument(const char* v) { return QString::fromUtf8(v); }
  static QVariant argument(int v) { return qint64(v); }
  static QVariant argument(unsigned v) { return qint64(v); }
  static QVariant argument(long v) { return qint64(v); }
  static QVariant argument(long long v) { return qint64(v); }
  static QVariant argument(double v) { return v; }
  static QVariant argument(bool v) { return v; }
  static QVariant argument(const QDateTime& v) { return v; }
  static QVariant argument(const ObjectID& v) { return QVariant::fromValue(v); }
  static QVariant argument(ManagedObject* v);
  static QVariant argument(const ManagedObject* v);
  static QVariant argument(const QList<ManagedObject*>& v);
  static QVariant argument(const QVariantList& v) { return v; }
  static QVariant argument(const QStringList& v);
  static QVariant argument(std::nullptr_t) { return {}; }
  // A list of objects of an entity class (QList<KvCDAccount*>).
  template <typename T>
  static QVariant argument(const QList<T*>& v) {
    QVariantList list;
    list.reserve(v.size());
    for (T* object : v) list.append(argument(static_cast<ManagedObject*>(object)));
    return list;
  }

 private:
  friend class PredicateParser;
  friend class PredicateMatcher;
  static PredicatePtr formatOrFalse(const QString& format, const QVariantList& arguments);
  // `evaluateWithObject` without the checks of the key paths, over the given join.
  bool evaluateJoined(const ManagedObject* object, const QList<PredicateJoinStep>& steps,
                      StoreError* error) const;

  Type m_type = Type::True;
  Expression m_left;
  Expression m_right;
  ComparisonOperator m_operator = ComparisonOperator::EqualTo;
  int m_options = NoComparisonOptions;
  QList<PredicatePtr> m_parts;
};

// `Predicate::evaluateWithObject` for many objects of an entity the predicate was validated for
// (or of its subentities), as a fetch merging unsaved objects asks: the key paths and the join
// are worked out once rather than for every object. A null predicate matches every object.
class PredicateMatcher {
 public:
  explicit PredicateMatcher(PredicatePtr predicate);
  bool matches(const ManagedObject* object) const;

 private:
  PredicatePtr m_predicate;
  QList<PredicateJoinStep> m_steps;
};

}  // namespace kvp
