/*
 * Gives store tests a temporary folder, two data models and helpers that open a password-protected
 * store through a coordinator and a context. Each open() builds a new coordinator and context, so
 * opening one path twice brings data back through the file and not through objects still in
 * memory. fetch() and strings() read through a context, while queryText() and queryColumn() use a
 * connection of their own and so show what the file holds. The models are loaded once per process;
 * the folder belongs to one test.
 */
#pragma once

#include "CryptStore.h"
#include "CryptStoreConnection.h"

#include "Bundle.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "QtPrinting.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>

// A store added to its own coordinator, with one context on it.
struct OpenedStore {
  // Members are destroyed in reverse order, so the context goes before this reference to the
  // coordinator is dropped.
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<kvp::ManagedObjectContext> context;
  CryptStore* store = nullptr;  // owned by the coordinator

  // False when the store could not be added. Coordinator and context are set even then, so check
  // this before using `store`.
  explicit operator bool() const { return store != nullptr; }
};

class StoreFixture : public ::testing::Test {
 protected:
  static std::shared_ptr<const kvp::ManagedObjectModel> testModel() {
    static const auto model =
        kvp::ManagedObjectModel::fromFile(kvtest::fixturePath(QStringLiteral("TestModel.json")));
    return model;
  }
  static std::shared_ptr<const kvp::ManagedObjectModel> applicationModel() {
    static const auto model = kvp::ManagedObjectModel::fromFile(kvp::Bundle::pathForResource(
        QStringLiteral("Kavaro4_DataModel_3"), QStringLiteral("json"), QStringLiteral("model")));
    return model;
  }

  QString path(const QString& name = QStringLiteral("store.kvstore")) const {
    return m_folder.filePath(name);
  }

  static OpenedStore open(const std::shared_ptr<const kvp::ManagedObjectModel>& model,
                          const QString& file, const QString& password,
                          kvp::StoreError* error = nullptr) {
    // Comes before addPersistentStore(), which is given the type only by its identifier; any test
    // may be the first to need it.
    CryptStore::registerStoreType();
    OpenedStore opened;
    opened.coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
    QVariantMap options{{CryptStore::PasswordOption, password}};
    // The cast leaves null both when adding failed and when the coordinator returned another kind
    // of store.
    opened.store = dynamic_cast<CryptStore*>(opened.coordinator->addPersistentStore(
        CryptStore::StoreType, QString(), QUrl::fromLocalFile(file), options, error));
    opened.context = std::make_unique<kvp::ManagedObjectContext>();
    opened.context->setPersistentStoreCoordinator(opened.coordinator);
    return opened;
  }

  OpenedStore openTest(const QString& password = QStringLiteral("secret"),
                       kvp::StoreError* error = nullptr) {
    return open(testModel(), path(), password, error);
  }

  static QList<kvp::ManagedObject*> fetch(kvp::ManagedObjectContext& context, const QString& entity,
                                          const kvp::PredicatePtr& predicate = {},
                                          const QList<kvp::SortDescriptor>& sorts = {},
                                          kvp::StoreError* error = nullptr) {
    kvp::FetchRequest request(context.entityForName(entity));
    request.setPredicate(predicate);
    request.setSortDescriptors(sorts);
    const auto result = context.executeFetchRequest(request, error);
    // A failed request and one without matches both give an empty list; the list alone cannot tell
    // them apart.
    return result ? *result : QList<kvp::ManagedObject*>();
  }

  static QStringList strings(const QList<kvp::ManagedObject*>& objects, const QString& key) {
    QStringList values;
    for (const kvp::ManagedObject* object : objects) values.append(object->stringValue(key));
    return values;
  }

  // A single value read from the file with a separate connection.
  static QString queryText(const QString& file, const QString& password, const QString& sql) {
    CryptStoreConnection connection;
    if (!connection.open(file, password)) return QStringLiteral("<open failed>");
    CryptStoreStatement statement = connection.prepare(sql);
    // The bracketed markers keep a failed open, a missing row and a NULL distinct in a failed
    // comparison.
    if (!statement.isValid() || !statement.next()) return QStringLiteral("<no row>");
    return statement.isNull(0) ? QStringLiteral("<null>") : statement.columnText(0);
  }

  // One column of every row, read with a separate connection.
  static QStringList queryColumn(const QString& file, const QString& password, const QString& sql,
                                 int column) {
    // A statement that does not prepare gives an empty list, as a query without rows does; only a
    // failed open leaves a marker.
    QStringList values;
    CryptStoreConnection connection;
    if (!connection.open(file, password)) return {QStringLiteral("<open failed>")};
    CryptStoreStatement statement = connection.prepare(sql);
    while (statement.isValid() && statement.next()) values.append(statement.columnText(column));
    return values;
  }

  // GoogleTest makes a new fixture for each test, so files never carry over; the folder is deleted
  // with it, after the test body's own stores are gone.
  QTemporaryDir m_folder;
};
