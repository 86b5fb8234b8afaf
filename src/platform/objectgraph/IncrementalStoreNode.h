#pragma once

#include "AttributeDescription.h"
#include "ObjectID.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

namespace kvp {

// A store's answer for the attribute values of one object: its ID, attribute name to value
// (attributes left out or invalid are nil; relationships are not included, they are asked
// for one by one) and the row version.
struct IncrementalStoreNode {
  // One attribute's value, named by the attribute itself.
  struct AttributeValue {
    const AttributeDescription* attribute = nullptr;  // not owned
    QVariant value;
  };

  ObjectID objectID;
  QVariantMap values;
  qint64 version = 0;
  // The values as a list instead of `values`, when not empty: a store that reads thousands of
  // rows at once hands them over without building a map by name for each row. Attributes left
  // out are nil.
  QList<AttributeValue> attributeValues;

  // The value of the attribute named `name`, from whichever form the store gave.
  QVariant valueNamed(const QString& name) const {
    if (attributeValues.isEmpty()) return values.value(name);
    for (const AttributeValue& given : attributeValues)
      if (given.attribute && given.attribute->name() == name) return given.value;
    return {};
  }
};

}  // namespace kvp
