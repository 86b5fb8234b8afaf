#pragma once

#include "EntityDescription.h"
#include "ManagedObject.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

// Reading old objects by key only: a key the old entity lacks, and a value of an unexpected
// kind, read as no value (an old store is outside input).
namespace kv3import {

inline QVariant oldValue(const kvp::ManagedObject* object, const QString& key) {
  if (!object || !object->entity()->propertyNamed(key)) return {};
  return object->valueForKey(key);
}
inline QString oldString(const kvp::ManagedObject* object, const QString& key) {
  const QVariant v = oldValue(object, key);
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}
inline kvp::ManagedObject* oldObject(const kvp::ManagedObject* object, const QString& key) {
  if (!object) return nullptr;
  const kvp::PropertyDescription* p = object->entity()->propertyNamed(key);
  if (!p || p->isAttribute()) return nullptr;
  return object->relatedObject(key);
}
inline QList<kvp::ManagedObject*> oldObjects(const kvp::ManagedObject* object, const QString& key) {
  if (!object) return {};
  const kvp::PropertyDescription* p = object->entity()->propertyNamed(key);
  if (!p || p->isAttribute()) return {};
  return object->relatedObjects(key);
}
inline bool isEntity(const kvp::ManagedObject* object, const char* name) {
  return object && object->entity()->name() == QLatin1String(name);
}
// Copies the old text under `oldKey` to `newKey` of the new object unless it is empty (or no
// text).
inline void copyNonEmptyText(const kvp::ManagedObject* from, const char* oldKey,
                             kvp::ManagedObject* to, const char* newKey) {
  const QString text = oldString(from, QString::fromLatin1(oldKey));
  if (!text.isEmpty()) to->setValueForKey(text, QString::fromLatin1(newKey));
}

}  // namespace kv3import
