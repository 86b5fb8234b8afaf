/*
 * Builds the three kinds of expression (a constant, a key path, the evaluated object) and prints
 * them as text. Each factory sets the type and just the member that belongs to it, and the other
 * methods check the type before they read that member. Constants are printed by formatValue, which
 * chooses the notation by the value's class and calls itself for the members of collections.
 */
#include "Expression.h"

#include "ManagedObject.h"
#include "ObjectID.h"
#include "ValueComparison.h"

#include <QtCore/QDateTime>

namespace kvp {

Expression Expression::constant(const QVariant& value) {
  Expression e;
  e.m_type = Type::ConstantValue;
  e.m_constant = value;
  return e;
}

Expression Expression::keyPath(const QString& path) {
  Expression e;
  e.m_type = Type::KeyPath;
  // "account.name" becomes two steps; a path without a dot becomes one.
  e.m_keyPath = path.split(QLatin1Char('.'));
  return e;
}

Expression Expression::evaluatedObject() {
  Expression e;
  e.m_type = Type::EvaluatedObject;
  return e;
}

bool Expression::isNilConstant() const {
  return m_type == Type::ConstantValue && values::isNull(m_constant);
}

bool Expression::isCollectionConstant() const {
  return m_type == Type::ConstantValue &&
         values::classify(m_constant) == values::ValueClass::Collection;
}

static QString formatValue(const QVariant& v) {
  using values::ValueClass;
  switch (values::classify(v)) {
    case ValueClass::Null:
      return QStringLiteral("nil");
    case ValueClass::Text: {
      QString s = v.toString();
      // Backslashes must be doubled before quotes are escaped, or the backslash added for a quote
      // would be doubled too: a"b becomes a\"b.
      s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
      s.replace(QLatin1Char('"'), QLatin1String("\\\""));
      return QLatin1Char('"') + s + QLatin1Char('"');
    }
    case ValueClass::Collection: {
      QStringList parts;
      for (const QVariant& m : values::members(v)) parts.append(formatValue(m));
      return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    case ValueClass::Object: {
      // An object constant may be held as a live object or as its ID; both print as the same URI.
      const ObjectID id = v.metaType() == QMetaType::fromType<ManagedObject*>()
                              ? v.value<ManagedObject*>()->objectID()
                              : v.value<ObjectID>();
      return QLatin1Char('<') + id.URIRepresentation().toString() + QLatin1Char('>');
    }
    case ValueClass::Number:
      // Booleans and dates are classified as numbers too, so they are picked out before the plain
      // toString below.
      if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
      // Three decimals keep the milliseconds: 1500 ms prints as 1.500.
      if (v.metaType().id() == QMetaType::QDateTime)
        return QStringLiteral("CAST(%1, \"NSDate\")")
            .arg(v.toDateTime().toMSecsSinceEpoch() / 1000.0, 0, 'f', 3);
      return v.toString();
    case ValueClass::Blob:
      return QStringLiteral("<%1>").arg(QString::fromLatin1(v.toByteArray().toHex()));
    default:
      return v.toString();
  }
}

QString Expression::format() const {
  switch (m_type) {
    case Type::ConstantValue:
      return formatValue(m_constant);
    case Type::KeyPath:
      return keyPathText();
    case Type::EvaluatedObject:
      return QStringLiteral("SELF");
  }
  return {};
}

}  // namespace kvp
