#pragma once

#include "ObjectGraphTypes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace kvp {

// One side of a comparison in a predicate.
//  - ConstantValue: a value given in the format text or as an argument. Nil is an invalid
//    QVariant. Collections (for IN and BETWEEN) are QVariantLists. A managed object is a
//    QVariant holding `ManagedObject*`, an object ID a QVariant holding `ObjectID`.
//  - KeyPath: one or more property names joined by "." ("name", "day_balance.account"); every
//    component but the last names a relationship (to-one or to-many).
//  - EvaluatedObject: the object itself ("SELF").
class Expression {
 public:
  enum class Type { ConstantValue, KeyPath, EvaluatedObject };

  Expression() = default;
  static Expression constant(const QVariant& value);
  static Expression keyPath(const QString& path);
  static Expression evaluatedObject();

  Type type() const { return m_type; }
  bool isConstant() const { return m_type == Type::ConstantValue; }
  bool isKeyPath() const { return m_type == Type::KeyPath; }
  const QVariant& constantValue() const { return m_constant; }
  // Nil constant: an invalid or null QVariant.
  bool isNilConstant() const;
  // Constant QVariantList (the right side of IN or BETWEEN).
  bool isCollectionConstant() const;
  QString keyPathText() const { return m_keyPath.join(QLatin1Char('.')); }
  const QStringList& keyPathComponents() const { return m_keyPath; }

  // Text form as a format string would write it: key paths bare, strings double-quoted with
  // '"' and '\' escaped, nil as "nil", booleans YES/NO, lists as "{a, b}".
  QString format() const;

 private:
  Type m_type = Type::ConstantValue;
  QVariant m_constant;
  QStringList m_keyPath;
};

}  // namespace kvp
