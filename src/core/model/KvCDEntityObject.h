#pragma once

#include "ManagedObject.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

class KvCManagedObjectContext;
class KvCOpenDatabaseManagerInterface;

// The common base of every entity class of the main model: the rules all of them share.
//
// - Sync identity: an object of an entity with `sync_unique_id` gets a new globally unique text
//   when it is first inserted into a context (not when an undo puts it back).
// - Change stamp: `setStampedValueForKey` and `setStampedRelatedObject` store a value with change
//   notifications and then set `sync_last_change_date` to the current time
//   (`KvHelper::actual_sync_date`), also when the value did not change. The generated setters
//   use them for every stamping attribute.
// - Delete log: `logDeletionOfKind` reports the object's deletion to its context when that is a
//   `KvCManagedObjectContext`; plain contexts write no log.
// - Dictionary archives: `dictionaryFromArchive` reads a keyed archive of a dictionary; damaged
//   data reads as none and is logged.
//
// Thread: the thread of its context.
class KvCDEntityObject : public kvp::ManagedObject {
 public:
  using kvp::ManagedObject::ManagedObject;

  // sync_last_change_date := the current time, without a stamp of its own. Does nothing for
  // an entity without a change stamp.
  virtual void updateLastChangeDate();

  // The object's context when it is the database's own context, else null.
  KvCManagedObjectContext* databaseContext() const;
  // The services of the open database that owns this object's context; null in plain
  // contexts and in a context made without a database.
  KvCOpenDatabaseManagerInterface* openDatabaseManager() const;

  // Relationship members as entity classes (members of another class are left out).
  template <typename T>
  QList<T*> relatedObjectsAs(const QString& key) const {
    QList<T*> result;
    const QList<kvp::ManagedObject*> members = relatedObjects(key);
    result.reserve(members.size());
    for (kvp::ManagedObject* member : members)
      if (T* typed = dynamic_cast<T*>(member)) result.append(typed);
    return result;
  }

  // A new globally unique text (unique across devices and time).
  static QString newGloballyUniqueString();

  // Nil for null values, so that "no text" and "no date" are stored as none.
  static QVariant stringOrNil(const QString& value);
  static QVariant dataOrNil(const QByteArray& value);
  static QVariant dateOrNil(const QDateTime& value);
  static QVariant decimalOrNil(const kvp::Decimal& value);

  // A dictionary from a keyed archive: none for empty data; none and one log line
  // "Exception: <reason>" for data that is no archive of a dictionary.
  static std::optional<QVariantMap> dictionaryFromArchive(const QByteArray& data);
  // The keyed archive of a dictionary; empty data when it cannot be archived (logged).
  static QByteArray archiveOfDictionary(const QVariantMap& dictionary);

  // A stamping write: the value with change notifications, then updateLastChangeDate.
  void setStampedValueForKey(const QVariant& value, const QString& key);
  void setStampedRelatedObject(const QString& key, kvp::ManagedObject* object);

 protected:
  // Sets sync_unique_id (on entities that have it) after the base behaviour.
  void awakeFromInsert() override;

  // Writes the delete log of this object with `kind` when its context is the database's own.
  void logDeletionOfKind(const QString& kind);
};
