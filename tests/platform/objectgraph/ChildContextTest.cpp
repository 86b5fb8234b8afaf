#include "ObjectGraphFixture.h"
#include "TestEnvironment.h"

#include <QtCore/QThread>

#include <atomic>

using namespace kvp;

namespace {

class ChildContextTest : public kvtest::ObjectGraphFixture {};

}  // namespace

TEST_F(ChildContextTest, WorkerReadsThroughItsParent) {
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("saved folder"));
  ManagedObject* saved = insert(QStringLiteral("Note"), QStringLiteral("saved"));
  saved->setRelatedObject(QStringLiteral("folder"), folder);
  ASSERT_TRUE(context->save());
  // Unsaved state of the parent is what the child sees.
  saved->setValueForKey(QStringLiteral("changed in parent"), QStringLiteral("name"));
  ManagedObject* fresh = insert(QStringLiteral("Task"), QStringLiteral("unsaved"));
  fresh->setRelatedObject(QStringLiteral("folder"), folder);

  struct Result {
    QStringList names;
    QStringList folderNames;
    qint64 count = -1;
    bool insertRefused = false;
    bool saveRefused = false;
    bool changeIgnored = false;
    bool threadsDiffer = false;
  } result;
  std::atomic<bool> done{false};

  QThread* worker = QThread::create([&]() {
    std::unique_ptr<ManagedObjectContext> child = context->newReadOnlyChildContext();
    result.threadsDiffer = child->thread() != context->thread();
    FetchRequest request;
    request.setEntityName(QStringLiteral("Item"));
    request.setSortDescriptors({SortDescriptor(QStringLiteral("name"))});
    auto objects = child->executeFetchRequest(request);
    if (objects) {
      for (ManagedObject* o : *objects) {
        result.names.append(o->stringValue(QStringLiteral("name")));
        ManagedObject* f = o->relatedObject(QStringLiteral("folder"));
        result.folderNames.append(f ? f->stringValue(QStringLiteral("name")) : QString());
        if (o->managedObjectContext() != child.get())
          result.names.append(QStringLiteral("wrong context"));
      }
      if (!objects->isEmpty()) {
        ManagedObject* first = objects->first();
        const QString before = first->stringValue(QStringLiteral("name"));
        first->setValueForKey(QStringLiteral("x"), QStringLiteral("name"));
        result.changeIgnored = first->stringValue(QStringLiteral("name")) == before;
      }
    }
    result.count = child->countForFetchRequest(request);
    result.insertRefused = child->insertNewObjectForEntityForName(QStringLiteral("Tag")) == nullptr;
    StoreError error;
    result.saveRefused = !child->save(&error) && !error.isNull();
    done = true;
  });
  worker->start();
  ASSERT_TRUE(kvtest::waitUntil([&done]() { return done.load(); }));
  worker->wait();
  delete worker;  // QThread::create hands over ownership

  EXPECT_TRUE(result.threadsDiffer);
  EXPECT_EQ(result.names, QStringList({"changed in parent", "unsaved"}));
  EXPECT_EQ(result.folderNames, QStringList({"saved folder", "saved folder"}));
  EXPECT_EQ(result.count, 2);
  EXPECT_TRUE(result.insertRefused);
  EXPECT_TRUE(result.saveRefused);
  EXPECT_TRUE(result.changeIgnored);
  // The parent is untouched.
  EXPECT_EQ(saved->stringValue(QStringLiteral("name")), QStringLiteral("changed in parent"));
}
