/*
 * Holds what stores share whatever their storage: the borrowed coordinator, location and options,
 * and a metadata dictionary that also supplies the store's identity.
 */
#include "IncrementalStore.h"

#include "PersistentStoreCoordinator.h"

#include <QtCore/QUuid>

namespace kvp {

const QString IncrementalStore::StoreUUIDKey = QStringLiteral("NSStoreUUID");
const QString IncrementalStore::StoreTypeKey = QStringLiteral("NSStoreType");

IncrementalStore::IncrementalStore(PersistentStoreCoordinator* coordinator,
                                   const QString& configurationName, const QUrl& url,
                                   const QVariantMap& options)
    : m_coordinator(coordinator),
      m_configurationName(configurationName),
      m_url(url),
      m_options(options) {}

IncrementalStore::~IncrementalStore() = default;

// The URL plays no part in the result, so two calls for the same file give different identifiers.
QString IncrementalStore::identifierForNewStoreAtURL(const QUrl&) {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

ObjectID IncrementalStore::newObjectIDForEntity(const EntityDescription* entity, qint64 key) {
  return ObjectID::permanentID(entity, this, key);
}

// Null for a store made without a coordinator.
const ManagedObjectModel* IncrementalStore::model() const {
  return m_coordinator ? m_coordinator->managedObjectModel().get() : nullptr;
}

// Empty until `loadMetadata` has passed a dictionary to `setMetadata`.
QString IncrementalStore::identifier() const { return m_metadata.value(StoreUUIDKey).toString(); }

// An option that was not given reads as false, so a store is writable unless asked otherwise.
bool IncrementalStore::isReadOnly() const {
  return m_options.value(PersistentStoreCoordinator::ReadOnlyOption).toBool();
}

}  // namespace kvp
