/*
 * Supplies the behaviour entity classes share: an identity on insertion, change stamps, delete
 * logging and dictionary archives. Stamped writes store the value first and then call the virtual
 * updateLastChangeDate(), so an override applies to values and relationships alike. Identity and
 * stamp are written only where the entity has the attribute, and database services are reached
 * only through a KvCManagedObjectContext, so the same classes also work in plain contexts.
 */
#include "KvCDEntityObject.h"

#include "KvCManagedObjectContext.h"

#include "EntityDescription.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvHelper.h"
#include "SystemError.h"

#include <QtCore/QDebug>
#include <QtCore/QUuid>

namespace {

const QString& syncIdKey() {
  // Built on first use, so the key is ready even for a caller that runs during static
  // initialisation.
  static const QString key = QStringLiteral("sync_unique_id");
  return key;
}

const QString& stampKey() {
  static const QString key = QStringLiteral("sync_last_change_date");
  return key;
}

}  // namespace

void KvCDEntityObject::awakeFromInsert() {
  kvp::ManagedObject::awakeFromInsert();
  // Written without a stamp: a new object has not been changed yet.
  if (entity()->attributeNamed(syncIdKey())) setValueForKey(newGloballyUniqueString(), syncIdKey());
}

void KvCDEntityObject::updateLastChangeDate() {
  // Uses the plain setter, because setStampedValueForKey would call this method again without end.
  if (entity()->attributeNamed(stampKey()))
    setValueForKey(KvHelper::actual_sync_date(), stampKey());
}

KvCManagedObjectContext* KvCDEntityObject::databaseContext() const {
  // The cast gives null both for a missing context and for one of another class.
  return qobject_cast<KvCManagedObjectContext*>(managedObjectContext());
}

KvCOpenDatabaseManagerInterface* KvCDEntityObject::openDatabaseManager() const {
  const KvCManagedObjectContext* context = databaseContext();
  return context ? context->openDatabaseManager() : nullptr;
}

QString KvCDEntityObject::newGloballyUniqueString() {
  // A random (version 4) UUID: 122 random bits make a collision across devices negligible.
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QVariant KvCDEntityObject::stringOrNil(const QString& value) {
  // Tests for null, not for empty: "" is stored as a text, and only a null QString becomes none.
  return value.isNull() ? QVariant() : QVariant(value);
}

QVariant KvCDEntityObject::dataOrNil(const QByteArray& value) {
  return value.isNull() ? QVariant() : QVariant(value);
}

QVariant KvCDEntityObject::dateOrNil(const QDateTime& value) {
  return value.isValid() ? QVariant(value) : QVariant();
}

QVariant KvCDEntityObject::decimalOrNil(const kvp::Decimal& value) {
  // Not-a-number stands for none, while zero remains a stored value.
  return value.isNaN() ? QVariant() : QVariant::fromValue(value);
}

std::optional<QVariantMap> KvCDEntityObject::dictionaryFromArchive(const QByteArray& data) {
  // Empty data means that nothing was stored, so it is not logged as damage.
  if (data.isEmpty()) return std::nullopt;
  static const QStringList allowed{
      QStringLiteral("NSDictionary"), QStringLiteral("NSMutableDictionary"),
      QStringLiteral("NSArray"),      QStringLiteral("NSMutableArray"),
      QStringLiteral("NSString"),     QStringLiteral("NSMutableString"),
      QStringLiteral("NSNumber"),     QStringLiteral("NSDecimalNumber"),
      QStringLiteral("NSData"),       QStringLiteral("NSMutableData"),
      QStringLiteral("NSDate"),
  };
  kvp::SystemError error;
  const QVariant value = kvp::KeyedUnarchiver::unarchivedObjectOfClasses(allowed, data, &error);
  // One test covers two failures: unarchiving that yields no value, and a readable archive whose
  // root is, say, an array. The second may leave the error null and then gets the fixed reason.
  if (value.typeId() != QMetaType::QVariantMap) {
    const QString reason =
        !error.isNull() ? error.description() : QStringLiteral("the archive holds no dictionary");
    qWarning().noquote() << QStringLiteral("Exception: %1").arg(reason);
    return std::nullopt;
  }
  return value.toMap();
}

QByteArray KvCDEntityObject::archiveOfDictionary(const QVariantMap& dictionary) {
  kvp::SystemError error;
  const QByteArray data =
      kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(dictionary), &error);
  if (data.isEmpty())
    qWarning().noquote() << QStringLiteral("Exception: %1").arg(error.description());
  return data;
}

void KvCDEntityObject::setStampedValueForKey(const QVariant& value, const QString& key) {
  setValueForKey(value, key);
  updateLastChangeDate();
}

void KvCDEntityObject::setStampedRelatedObject(const QString& key, kvp::ManagedObject* object) {
  setRelatedObject(key, object);
  updateLastChangeDate();
}

void KvCDEntityObject::logDeletionOfKind(const QString& kind) {
  // The sync identifier is read from the object itself, so the call has to come while its values
  // are still readable, as in prepareForDeletion.
  if (KvCManagedObjectContext* context = databaseContext())
    context->logDeleteOfObjectWithAyncIDOfKind(stringValue(syncIdKey()), kind);
}
