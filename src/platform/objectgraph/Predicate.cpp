/*
 * Builds query conditions as trees, checks their key paths against an entity, evaluates them on
 * objects and prints them back as text. For one object, `evaluateWithObject` validates the key
 * paths, `joinSteps` turns them into relationship steps, `JoinEnumerator` binds a related object
 * to each step, and an `Evaluator` works out the finished row through a `JoinedRowSource`.
 * `PredicateMatcher` computes the steps once and goes straight to `evaluateJoined`, so it relies
 * on an earlier validation. `Predicate::evaluate` works without rows and reads from a source the
 * caller supplies. Unknown key paths and bad patterns are noted during evaluation, and
 * `reportFailures` turns them into an error and a false result at the end.
 */
#include "Predicate.h"

#include "EntityDescription.h"
#include "ManagedObject.h"
#include "PredicateParser.h"
#include "StringMatching.h"
#include "ValueComparison.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

namespace kvp {

namespace {

// Unknown and False both mean "no match" for the whole predicate, but they differ below a NOT: NOT
// False is True, while NOT Unknown stays Unknown.
enum class Truth { False, True, Unknown };

Truth truth(bool b) { return b ? Truth::True : Truth::False; }

// Reads key paths straight from one object, following to-one relationships. It borrows the object,
// which must outlive the source.
class ObjectSource final : public KeyValueSource {
 public:
  explicit ObjectSource(const ManagedObject* object) : m_object(object) {}

  QVariant valueForKeyPath(const QStringList& keyPath, bool* known,
                           bool* missingJoin) const override {
    *known = true;
    *missingJoin = false;
    const ManagedObject* object = m_object;
    for (qsizetype i = 0; i < keyPath.size(); ++i) {
      const QString& key = keyPath[i];
      const bool last = i + 1 == keyPath.size();
      // A count is answered one component earlier, at its to-many relationship, so an "@count"
      // reached here stands alone or behind a to-one relationship and is unknown.
      if (key.compare(QLatin1String("@count"), Qt::CaseInsensitive) == 0) {
        *known = false;
        return {};
      }
      const PropertyDescription* property = object->entity()->propertyNamed(key);
      if (!property) {
        *known = false;
        return {};
      }
      if (property->isAttribute()) {
        // An attribute has nothing behind it, so a path that goes on, such as "name.length" with
        // `name` an attribute, is unknown.
        if (!last) {
          *known = false;
          return {};
        }
        return object->primitiveValueForKey(key);
      }
      const auto* relationship = static_cast<const RelationshipDescription*>(property);
      if (relationship->isToMany()) {
        const QList<ManagedObject*> members = object->relatedObjects(key);
        // A single object cannot stand for many, so a path going on through a to-many relationship
        // is readable only as a count: "tags.@count" gives 3 for three tags. Paths like
        // "tags.name" need the rows of `JoinedRowSource`.
        if (!last) {
          if (i + 2 == keyPath.size() &&
              keyPath[i + 1].compare(QLatin1String("@count"), Qt::CaseInsensitive) == 0)
            return qint64(members.size());
          *known = false;
          return {};
        }
        return QVariant::fromValue(members);
      }
      ManagedObject* related = object->relatedObject(key);
      // A nil relationship at the end of the path is itself the value asked for, so `missingJoin`
      // stays false.
      if (last) return QVariant::fromValue(related);
      if (!related) {
        // Check that the rest of the path exists before calling it a missing row.
        const EntityDescription* entity = relationship->destinationEntity();
        for (qsizetype j = i + 1; j < keyPath.size(); ++j) {
          const PropertyDescription* p = entity->propertyNamed(keyPath[j]);
          if (!p) {
            *known = false;
            return {};
          }
          if (p->isRelationship())
            entity = static_cast<const RelationshipDescription*>(p)->destinationEntity();
        }
        *missingJoin = true;
        return {};
      }
      object = related;
    }
    return {};
  }

  // The const is cast away because the variant is to hold the type `ManagedObject*`, the same type
  // that `Predicate::argument` produces for objects.
  QVariant evaluatedObject() const override {
    return QVariant::fromValue(const_cast<ManagedObject*>(m_object));
  }

 private:
  const ManagedObject* m_object;
};

// One row of the join a store makes for an object: for every relationship prefix of the
// predicate's key paths ("tags", "folder", "folder.owner") one related object, or none where an
// outer join found no related row. Key paths read through the row; single names and "@count"
// paths read the object itself.
class JoinedRowSource final : public KeyValueSource {
 public:
  JoinedRowSource(const ManagedObject* object, const QHash<QString, const ManagedObject*>& row)
      : m_object(object), m_row(row) {}

  QVariant valueForKeyPath(const QStringList& keyPath, bool* known,
                           bool* missingJoin) const override {
    // Count paths have no entry in the row because `joinSteps` leaves them out, so they are read
    // from the object itself, as are single names.
    if (keyPath.size() < 2 ||
        keyPath.last().compare(QLatin1String("@count"), Qt::CaseInsensitive) == 0)
      return ObjectSource(m_object).valueForKeyPath(keyPath, known, missingJoin);
    *known = true;
    *missingJoin = false;
    // The row is keyed by everything before the last component: "folder.owner.name" looks up
    // "folder.owner" and then reads "name" from the object bound there.
    const auto bound = m_row.constFind(keyPath.mid(0, keyPath.size() - 1).join(QLatin1Char('.')));
    if (bound == m_row.constEnd()) {
      *known = false;
      return {};
    }
    const ManagedObject* related = *bound;
    // A null binding marks an outer join without a related object. The path then reads nil and
    // still counts as known, so a wrong last component is not noticed here; `validateForEntity`
    // has to catch it beforehand.
    if (!related) return {};
    return ObjectSource(related).valueForKeyPath({keyPath.last()}, known, missingJoin);
  }

  QVariant evaluatedObject() const override {
    return QVariant::fromValue(const_cast<ManagedObject*>(m_object));
  }

 private:
  const ManagedObject* m_object;
  // Held by reference to the map that `JoinEnumerator` keeps changing, so a source is valid only
  // while its row is being evaluated.
  const QHash<QString, const ManagedObject*>& m_row;
};

using JoinStep = PredicateJoinStep;

// Lists each relationship prefix once, parents before children, because `fromStep` looks up the
// parent's binding in the row. "folder.owner.name" gives {"folder", "", "folder"} and then
// {"folder.owner", "folder", "owner"}.
QList<JoinStep> joinSteps(const QStringList& keyPaths) {
  QList<JoinStep> steps;
  QSet<QString> known;
  for (const QString& path : keyPaths) {
    const QStringList components = path.split(QLatin1Char('.'));
    // Counts are sub-selects of their own, not joins.
    if (components.size() < 2 ||
        components.last().compare(QLatin1String("@count"), Qt::CaseInsensitive) == 0)
      continue;
    for (qsizetype i = 1; i < components.size(); ++i) {
      const QString prefix = components.mid(0, i).join(QLatin1Char('.'));
      // Paths with a common prefix share one step, so "tags.name" and "tags.color" are read from
      // the same tag within a row.
      if (known.contains(prefix)) continue;
      known.insert(prefix);
      steps.append({prefix, components.mid(0, i - 1).join(QLatin1Char('.')), components[i - 1]});
    }
  }
  return steps;
}

// Declared ahead because `JoinEnumerator` takes pointers to it; the two method bodies that use its
// members follow its definition.
struct Evaluator;

// Evaluates `predicate` on every row of the object's join and answers true when any row makes
// it true: through a to-many relationship a comparison holds when it holds for one related
// object. Without an OR in the predicate the joins are inner (an object without a related
// object on a path has no row); with one they are outer (the path reads nil).
class JoinEnumerator {
 public:
  JoinEnumerator(const Predicate& predicate, const ManagedObject* object, QList<JoinStep> steps)
      : m_predicate(predicate),
        m_object(object),
        m_steps(std::move(steps)),
        m_outer(predicate.containsOr()) {}

  // Returns at the first matching row. Unknown key paths and bad patterns go into `failures`, and
  // the caller must check them even when the result is true.
  bool anyRowMatches(Evaluator* failures);

 private:
  // Binds the steps from `step` onwards by recursion, one level for each step, and evaluates the
  // predicate once all are bound.
  bool fromStep(qsizetype step, Evaluator* failures);

  const Predicate& m_predicate;
  const ManagedObject* m_object;
  QList<JoinStep> m_steps;
  bool m_outer;
  // The bindings of the row being built, by prefix. Nothing is removed on the way back, since each
  // later step overwrites its own entry before the next evaluation.
  QHash<QString, const ManagedObject*> m_row;
};

// Computes the truth of a tree for one source and collects failures on the way. It is initialised
// as an aggregate in several places, so the order of its fields matters. `source` is a reference
// and must outlive the evaluator.
struct Evaluator {
  const KeyValueSource& source;
  QString unknownKeyPath;
  QString invalidPattern;
  bool missingJoin = false;

  QVariant value(const Expression& e) {
    switch (e.type()) {
      case Expression::Type::ConstantValue:
        return e.constantValue();
      case Expression::Type::EvaluatedObject:
        return source.evaluatedObject();
      case Expression::Type::KeyPath: {
        bool known = true;
        bool missing = false;
        QVariant v = source.valueForKeyPath(e.keyPathComponents(), &known, &missing);
        // Only the first unknown path is kept for the error message. Evaluation goes on with the
        // value the source returned.
        if (!known && unknownKeyPath.isEmpty()) unknownKeyPath = e.keyPathText();
        if (missing) missingJoin = true;
        return v;
      }
    }
    return {};
  }

  // The operand of a text operator: strings as they are, numbers in their text form (42 becomes
  // "42"), and a null string for anything else. Dates are excluded by name so that they are not
  // matched as text.
  static QString text(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QString) return v.toString();
    if (values::classify(v) == values::ValueClass::Number &&
        v.metaType().id() != QMetaType::QDateTime)
      return v.toString();
    return {};
  }

  Truth compare(const Predicate& p) {
    const QVariant left = value(p.leftExpression());
    const QVariant right = value(p.rightExpression());
    const int options = p.options();
    const bool leftNull = values::isNull(left);
    const bool rightNull = values::isNull(right);
    switch (p.comparisonOperator()) {
      case ComparisonOperator::EqualTo:
        // The test is on a nil written as a constant, not on a value that happens to be nil. So "k
        // == nil" is true for a nil k, while "a == b" with both nil is Unknown.
        if (p.rightExpression().isNilConstant()) return truth(leftNull);
        if (p.leftExpression().isNilConstant()) return truth(rightNull);
        if (leftNull || rightNull) return Truth::Unknown;
        return truth(values::equal(left, right, options));
      case ComparisonOperator::NotEqualTo:
        if (p.rightExpression().isNilConstant()) return truth(!leftNull);
        if (p.leftExpression().isNilConstant()) return truth(!rightNull);
        if (leftNull || rightNull) return Truth::Unknown;
        return truth(!values::equal(left, right, options));
      case ComparisonOperator::LessThan:
      case ComparisonOperator::LessThanOrEqualTo:
      case ComparisonOperator::GreaterThan:
      case ComparisonOperator::GreaterThanOrEqualTo: {
        if (leftNull || rightNull) return Truth::Unknown;
        // One three-way comparison serves all four operators; only the test of its sign differs.
        const int c = values::compare(left, right, options);
        switch (p.comparisonOperator()) {
          case ComparisonOperator::LessThan:
            return truth(c < 0);
          case ComparisonOperator::LessThanOrEqualTo:
            return truth(c <= 0);
          case ComparisonOperator::GreaterThan:
            return truth(c > 0);
          default:
            return truth(c >= 0);
        }
      }
      case ComparisonOperator::Between: {
        const QVariantList bounds = values::members(right);
        // Between needs exactly two bounds, so any other number of members gives False before nil
        // is considered.
        if (bounds.size() != 2) return Truth::False;
        if (leftNull || values::isNull(bounds[0]) || values::isNull(bounds[1]))
          return Truth::Unknown;
        return truth(values::compare(left, bounds[0], options) >= 0 &&
                     values::compare(left, bounds[1], options) <= 0);
      }
      case ComparisonOperator::In: {
        // With text on both sides, IN is a substring test with the operands swapped: "ell" IN
        // "hello" searches for "ell" in "hello". Any other right side that is no collection gives
        // False.
        if (values::classify(right) != values::ValueClass::Collection) {
          if (left.metaType().id() == QMetaType::QString &&
              right.metaType().id() == QMetaType::QString)
            return truth(StringMatching::search(right.toString(), left.toString(), options,
                                                StringMatching::SearchMode::Contains));
          return Truth::False;
        }
        if (leftNull) return Truth::Unknown;
        // Nil members are skipped rather than making the result Unknown: 5 IN {1, nil} is False.
        for (const QVariant& member : values::members(right))
          if (!values::isNull(member) && values::equal(left, member, options)) return Truth::True;
        return Truth::False;
      }
      case ComparisonOperator::Contains:
        // With a collection on the left, CONTAINS tests membership instead of searching text.
        if (values::classify(left) == values::ValueClass::Collection) {
          if (rightNull) return Truth::Unknown;
          for (const QVariant& member : values::members(left))
            if (values::equal(member, right, options)) return Truth::True;
          return Truth::False;
        }
        return truth(StringMatching::search(text(left), text(right), options,
                                            StringMatching::SearchMode::Contains));
      case ComparisonOperator::BeginsWith:
        return truth(StringMatching::search(text(left), text(right), options,
                                            StringMatching::SearchMode::BeginsWith));
      case ComparisonOperator::EndsWith:
        return truth(StringMatching::search(text(left), text(right), options,
                                            StringMatching::SearchMode::EndsWith));
      case ComparisonOperator::Like:
        return truth(StringMatching::like(text(left), text(right), options));
      case ComparisonOperator::Matches: {
        const QString value = text(left);
        const QString pattern = text(right);
        if (value.isNull() || pattern.isNull()) return Truth::False;
        const QRegularExpression re = StringMatching::regularExpression(pattern, options);
        if (!re.isValid()) {
          // The False returned here could still become True under a NOT, so the pattern is
          // recorded and the failure overrides the result later.
          if (invalidPattern.isNull()) invalidPattern = pattern;
          return Truth::False;
        }
        return truth(StringMatching::matches(value, re, options));
      }
    }
    return Truth::False;
  }

  Truth evaluate(const Predicate& p) {
    switch (p.type()) {
      case Predicate::Type::True:
        return Truth::True;
      case Predicate::Type::False:
        return Truth::False;
      case Predicate::Type::Comparison:
        return compare(p);
      case Predicate::Type::Not: {
        // Reads the first part without a check, so a Not node must have one.
        const Truth t = evaluate(*p.subpredicates().first());
        return t == Truth::Unknown ? Truth::Unknown
                                   : (t == Truth::True ? Truth::False : Truth::True);
      }
      case Predicate::Type::And: {
        Truth result = Truth::True;
        // The loop runs through all parts even once the result is False, so a failure in a later
        // part is still recorded. False wins over Unknown, and Unknown over True: True, Unknown,
        // False ends as False. With no parts the result is True.
        for (const PredicatePtr& part : p.subpredicates()) {
          const Truth t = evaluate(*part);
          if (t == Truth::False)
            result = Truth::False;
          else if (t == Truth::Unknown && result == Truth::True)
            result = Truth::Unknown;
        }
        return result;
      }
      case Predicate::Type::Or: {
        Truth result = Truth::False;
        // The mirror image of And: True wins over Unknown, and Unknown over False. All parts are
        // evaluated here too, and with no parts the result is False.
        for (const PredicatePtr& part : p.subpredicates()) {
          const Truth t = evaluate(*part);
          if (t == Truth::True)
            result = Truth::True;
          else if (t == Truth::Unknown && result == Truth::False)
            result = Truth::Unknown;
        }
        return result;
      }
    }
    return Truth::False;
  }
};

bool JoinEnumerator::anyRowMatches(Evaluator* failures) {
  m_row.clear();
  return fromStep(0, failures);
}

bool JoinEnumerator::fromStep(qsizetype step, Evaluator* failures) {
  // Every step is bound, so the row is complete. A predicate without steps gets here at once and
  // is evaluated on a single row.
  if (step == m_steps.size()) {
    const JoinedRowSource source(m_object, m_row);
    Evaluator evaluator{source, {}, {}, false};
    const bool matched = evaluator.evaluate(m_predicate) == Truth::True;
    if (failures->unknownKeyPath.isEmpty()) failures->unknownKeyPath = evaluator.unknownKeyPath;
    if (failures->invalidPattern.isNull()) failures->invalidPattern = evaluator.invalidPattern;
    return matched;
  }
  const JoinStep& s = m_steps[step];
  // An empty parent means the object itself. The parent is null when an outer join bound no object
  // to it; the candidates then stay empty and this step is bound to null as well.
  const ManagedObject* parent = s.parent.isEmpty() ? m_object : m_row.value(s.parent);
  QList<ManagedObject*> candidates;
  if (parent) {
    const RelationshipDescription* relationship =
        parent->entity()->relationshipNamed(s.relationship);
    if (!relationship) {
      if (failures->unknownKeyPath.isEmpty()) failures->unknownKeyPath = s.prefix;
      return false;
    }
    if (relationship->isToMany()) {
      candidates = parent->relatedObjects(s.relationship);
    } else if (ManagedObject* related = parent->relatedObject(s.relationship)) {
      candidates.append(related);
    }
  }
  if (candidates.isEmpty()) {
    // An inner join has no row without a related object, so this branch ends. An outer join goes
    // on with one row in which the prefix is null.
    if (!m_outer) return false;
    m_row.insert(s.prefix, nullptr);
    return fromStep(step + 1, failures);
  }
  // Each candidate is combined with all choices of the later steps: three tags and two authors on
  // separate paths give up to six rows.
  for (const ManagedObject* candidate : candidates) {
    m_row.insert(s.prefix, candidate);
    if (fromStep(step + 1, failures)) return true;
    // A failure makes the final result false whatever the other rows hold, so the search stops.
    if (!failures->unknownKeyPath.isEmpty() || !failures->invalidPattern.isNull()) return false;
  }
  return false;
}

// Gives one spelling for each operator, so a condition written with "=" or "<>" is printed with
// "==" or "!=".
QString operatorText(ComparisonOperator op) {
  switch (op) {
    case ComparisonOperator::LessThan:
      return QStringLiteral("<");
    case ComparisonOperator::LessThanOrEqualTo:
      return QStringLiteral("<=");
    case ComparisonOperator::GreaterThan:
      return QStringLiteral(">");
    case ComparisonOperator::GreaterThanOrEqualTo:
      return QStringLiteral(">=");
    case ComparisonOperator::EqualTo:
      return QStringLiteral("==");
    case ComparisonOperator::NotEqualTo:
      return QStringLiteral("!=");
    case ComparisonOperator::Matches:
      return QStringLiteral("MATCHES");
    case ComparisonOperator::Like:
      return QStringLiteral("LIKE");
    case ComparisonOperator::BeginsWith:
      return QStringLiteral("BEGINSWITH");
    case ComparisonOperator::EndsWith:
      return QStringLiteral("ENDSWITH");
    case ComparisonOperator::In:
      return QStringLiteral("IN");
    case ComparisonOperator::Contains:
      return QStringLiteral("CONTAINS");
    case ComparisonOperator::Between:
      return QStringLiteral("BETWEEN");
  }
  return {};
}

// Walks the tree depth first, left operand before right, and skips paths already listed. The
// resulting order also sets the order of the join steps.
void collectKeyPaths(const Predicate& p, QStringList* paths) {
  if (p.type() == Predicate::Type::Comparison) {
    for (const Expression* e : {&p.leftExpression(), &p.rightExpression()})
      if (e->isKeyPath() && !paths->contains(e->keyPathText())) paths->append(e->keyPathText());
    return;
  }
  for (const PredicatePtr& part : p.subpredicates()) collectKeyPaths(*part, paths);
}

}  // namespace

PredicatePtr Predicate::withFormat(const QString& format, const QVariantList& arguments,
                                   StoreError* error) {
  PredicateParser parser(format, arguments);
  return parser.parse(error);
}

// Does not return null: a parse error is logged and replaced by the False predicate, so `format`
// callers always hold a usable tree.
PredicatePtr Predicate::formatOrFalse(const QString& format, const QVariantList& arguments) {
  StoreError error;
  PredicatePtr p = withFormat(format, arguments, &error);
  if (!p) {
    qWarning().noquote() << error.localizedDescription();
    return falsePredicate();
  }
  return p;
}

PredicatePtr Predicate::truePredicate() {
  // Built once on first use and shared by all callers, which works because `PredicatePtr` points
  // to a const node.
  static const PredicatePtr p = [] {
    auto q = std::make_shared<Predicate>();
    q->m_type = Type::True;
    return q;
  }();
  return p;
}

PredicatePtr Predicate::falsePredicate() {
  static const PredicatePtr p = [] {
    auto q = std::make_shared<Predicate>();
    q->m_type = Type::False;
    return q;
  }();
  return p;
}

PredicatePtr Predicate::comparison(const Expression& left, ComparisonOperator op,
                                   const Expression& right, int options) {
  auto p = std::make_shared<Predicate>();
  p->m_type = Type::Comparison;
  p->m_left = left;
  p->m_right = right;
  p->m_operator = op;
  p->m_options = options;
  return p;
}

// The parts are kept as given, without flattening nested And nodes. None may be null, since the
// tree walks dereference them unchecked.
PredicatePtr Predicate::andPredicate(const QList<PredicatePtr>& parts) {
  auto p = std::make_shared<Predicate>();
  p->m_type = Type::And;
  p->m_parts = parts;
  return p;
}

PredicatePtr Predicate::orPredicate(const QList<PredicatePtr>& parts) {
  auto p = std::make_shared<Predicate>();
  p->m_type = Type::Or;
  p->m_parts = parts;
  return p;
}

PredicatePtr Predicate::notPredicate(const PredicatePtr& part) {
  auto p = std::make_shared<Predicate>();
  p->m_type = Type::Not;
  p->m_parts = {part};
  return p;
}

// Decides between inner and outer joins for the whole predicate. An Or below a Not counts too.
bool Predicate::containsOr() const {
  if (m_type == Type::Or) return true;
  for (const PredicatePtr& part : m_parts)
    if (part->containsOr()) return true;
  return false;
}

QStringList Predicate::keyPaths() const {
  QStringList paths;
  collectKeyPaths(*this, &paths);
  return paths;
}

bool Predicate::validateForEntity(const EntityDescription* entity, StoreError* error) const {
  for (const QString& path : keyPaths()) {
    const QStringList components = path.split(QLatin1Char('.'));
    const EntityDescription* current = entity;
    for (qsizetype i = 0; i < components.size(); ++i) {
      const QString& key = components[i];
      const bool last = i + 1 == components.size();
      // A relationship without a destination entity leaves `current` null, and the next component
      // is then reported as unknown. `entity` itself must not be null, as the message reads its
      // name.
      const PropertyDescription* property = current ? current->propertyNamed(key) : nullptr;
      if (!property) {
        StoreError::report(
            error, StoreError::withDescription(
                       QStringLiteral("unknown key path component \"%1\" in \"%2\" for entity %3")
                           .arg(key, path, entity->name())));
        return false;
      }
      if (last) break;
      if (!property->isRelationship()) {
        StoreError::report(
            error, StoreError::withDescription(
                       QStringLiteral("\"%1\" in \"%2\" is no relationship").arg(key, path)));
        return false;
      }
      const auto* r = static_cast<const RelationshipDescription*>(property);
      // "@count" is no property, so the walk must stop at the to-many relationship before it. The
      // case-insensitive test has to agree with those in `joinSteps` and the two sources.
      if (r->isToMany() && i + 2 == components.size() &&
          components[i + 1].compare(QLatin1String("@count"), Qt::CaseInsensitive) == 0)
        break;
      current = r->destinationEntity();
    }
  }
  return true;
}

namespace {

// Returns true when something failed, whether or not the caller wants the error. An unknown key
// path is reported ahead of a bad pattern.
bool reportFailures(const Evaluator& evaluator, StoreError* error) {
  if (!evaluator.unknownKeyPath.isEmpty()) {
    StoreError::report(
        error, StoreError::withDescription(
                   QStringLiteral("unknown key path \"%1\"").arg(evaluator.unknownKeyPath)));
    return true;
  }
  if (!evaluator.invalidPattern.isNull()) {
    StoreError::report(
        error,
        StoreError::withDescription(
            QStringLiteral("invalid regular expression \"%1\"").arg(evaluator.invalidPattern)));
    return true;
  }
  return false;
}

}  // namespace

bool Predicate::evaluate(const KeyValueSource& source, StoreError* error) const {
  Evaluator evaluator{source, {}, {}, false};
  const Truth t = evaluator.evaluate(*this);
  // Failures come before the result, because NOT over a comparison with an invalid pattern
  // evaluates to True.
  if (reportFailures(evaluator, error)) return false;
  // Applies the inner join rule where no rows exist: "folder.name == nil" evaluates to True for a
  // nil folder, yet the object does not match unless the predicate contains an Or.
  if (evaluator.missingJoin && !containsOr()) return false;
  return t == Truth::True;
}

bool Predicate::evaluateWithObject(const ManagedObject* object, StoreError* error) const {
  if (!object) return false;
  // Checked up front because evaluation may never read a path: an object without tags has no row
  // in an inner join, so a misspelt "tags.nmae" would go unnoticed.
  if (!validateForEntity(object->entity(), error)) return false;
  return evaluateJoined(object, joinSteps(keyPaths()), error);
}

bool Predicate::evaluateJoined(const ManagedObject* object, const QList<PredicateJoinStep>& steps,
                               StoreError* error) const {
  const ObjectSource self(object);
  // Serves only as a carrier for the two failure texts. `self` is there because the reference
  // member must be bound to some source.
  Evaluator failures{self, {}, {}, false};
  JoinEnumerator rows(*this, object, steps);
  const bool matched = rows.anyRowMatches(&failures);
  if (reportFailures(failures, error)) return false;
  return matched;
}

PredicateMatcher::PredicateMatcher(PredicatePtr predicate) : m_predicate(std::move(predicate)) {
  // Reads the member, not the parameter, which has already been moved from. A null predicate
  // leaves the steps empty.
  if (m_predicate) m_steps = joinSteps(m_predicate->keyPaths());
}

bool PredicateMatcher::matches(const ManagedObject* object) const {
  // Comes before the null check on the object, so a null predicate matches even a null object.
  if (!m_predicate) return true;
  // No error is passed on, so a failure shows only as "no match".
  return object && m_predicate->evaluateJoined(object, m_steps, nullptr);
}

QString Predicate::predicateFormat() const {
  switch (m_type) {
    case Type::True:
      return QStringLiteral("TRUEPREDICATE");
    case Type::False:
      return QStringLiteral("FALSEPREDICATE");
    case Type::Comparison: {
      QString op = operatorText(m_operator);
      // The letters come in a fixed order: options 3 (1 for case, 2 for diacritics) print as
      // "[cd]", as in CONTAINS[cd].
      if (m_options) {
        op += QLatin1Char('[');
        if (m_options & CaseInsensitive) op += QLatin1Char('c');
        if (m_options & DiacriticInsensitive) op += QLatin1Char('d');
        op += QLatin1Char(']');
      }
      return m_left.format() + QLatin1Char(' ') + op + QLatin1Char(' ') + m_right.format();
    }
    case Type::Not:
      return QStringLiteral("NOT ") + m_parts.first()->predicateFormat();
    case Type::And:
    case Type::Or: {
      QStringList parts;
      for (const PredicatePtr& part : m_parts) {
        const QString text = part->predicateFormat();
        // And and Or parts get parentheses even inside a node of the same type, so the grouping
        // stays visible: "(a > 1 AND b > 2) OR c > 3".
        parts.append(part->isCompound() && part->type() != Type::Not
                         ? QLatin1Char('(') + text + QLatin1Char(')')
                         : text);
      }
      return parts.join(m_type == Type::And ? QLatin1String(" AND ") : QLatin1String(" OR "));
    }
  }
  return {};
}

QVariant Predicate::argument(ManagedObject* v) { return QVariant::fromValue(v); }

QVariant Predicate::argument(const ManagedObject* v) {
  return QVariant::fromValue(const_cast<ManagedObject*>(v));
}

QVariant Predicate::argument(const QList<ManagedObject*>& v) {
  // Splits the typed list with the same helper that evaluation uses to read the members of a
  // collection.
  return values::members(QVariant::fromValue(v));
}

QVariant Predicate::argument(const QStringList& v) {
  // Wraps each string in its own variant, giving a `QVariantList` like the other list overloads
  // instead of a variant holding a `QStringList`.
  QVariantList list;
  for (const QString& s : v) list.append(s);
  return list;
}

}  // namespace kvp
