/*
 * Builds the stack the object graph tests run on: model, coordinator, in-memory store and one
 * context, in that order because the later ones are set up with the earlier ones. The helpers
 * insert and fetch through a context and record a test failure themselves. reopenedContext()
 * repeats the upper part of the stack on the same URL.
 */
#include "ObjectGraphFixture.h"

#include "TestEnvironment.h"

namespace kvtest {

using namespace kvp;

void ObjectGraphFixture::SetUp() {
  InMemoryStore::registerType();
  StoreError error;
  model = ManagedObjectModel::fromFile(QStringLiteral(KV_TEST_DATA_DIR "/test_model.json"), &error);
  ASSERT_TRUE(model) << error.localizedDescription().toStdString();
  coordinator = std::make_shared<PersistentStoreCoordinator>(model);
  // A new UUID gives each test its own store address, and reopenedContext() reaches the same rows
  // by passing this url again.
  url = QUrl(QStringLiteral("memory:/%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
  store = static_cast<InMemoryStore*>(
      coordinator->addPersistentStore(InMemoryStore::StoreType, {}, url, {}, &error));
  ASSERT_TRUE(store) << error.localizedDescription().toStdString();
  context = std::make_unique<ManagedObjectContext>();
  context->setPersistentStoreCoordinator(coordinator);
}

std::unique_ptr<ManagedObjectContext> ObjectGraphFixture::reopenedContext() {
  auto second = std::make_shared<PersistentStoreCoordinator>(model);
  EXPECT_TRUE(second->addPersistentStore(InMemoryStore::StoreType, {}, url, {}));
  auto result = std::make_unique<ManagedObjectContext>();
  result->setPersistentStoreCoordinator(second);
  // Keeps the second coordinator until the fixture is destroyed, since the caller receives only
  // the context.
  extraCoordinators.push_back(second);
  return result;
}

std::optional<QList<ManagedObject*>> ObjectGraphFixture::fetch(ManagedObjectContext* c,
                                                               const QString& entity,
                                                               PredicatePtr predicate,
                                                               QList<SortDescriptor> sorts,
                                                               qint64 limit) {
  FetchRequest request;
  request.setEntityName(entity);
  request.setPredicate(std::move(predicate));
  request.setSortDescriptors(sorts);
  request.setFetchLimit(limit);
  StoreError error;
  auto result = c->executeFetchRequest(request, &error);
  // Does not stop the test: after a failure the caller gets an empty optional and has to check it
  // before use.
  EXPECT_TRUE(result.has_value()) << error.localizedDescription().toStdString();
  return result;
}

QStringList ObjectGraphFixture::names(const QList<ManagedObject*>& objects) const {
  QStringList result;
  for (const ManagedObject* o : objects) result.append(o->stringValue(QStringLiteral("name")));
  return result;
}

ManagedObject* ObjectGraphFixture::insert(const QString& entity, const QString& name) {
  ManagedObject* o = context->insertNewObjectForEntityForName(entity);
  EXPECT_TRUE(o);
  // The value comes first and the key second. The entity needs a name attribute, and the new
  // object is not saved here.
  if (o) o->setValueForKey(name, QStringLiteral("name"));
  return o;
}

}  // namespace kvtest
