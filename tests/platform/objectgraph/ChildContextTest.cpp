/*
 * Checks that a worker thread can read the object graph, unsaved changes included, through a
 * read-only context of its own. One test makes a child of the fixture's context, the other builds
 * a context from the shared coordinator and a snapshot of pending changes. In both, the main
 * thread prepares the data and starts the worker, which fetches, tries forbidden changes and
 * copies strings, counts and flags into a local Result. The main thread compares them only after
 * the worker has finished, and no managed object of the worker's context is handed back.
 */
#include "ObjectGraphFixture.h"
#include "TestEnvironment.h"

#include <QtCore/QThread>

#include <atomic>

using namespace kvp;

namespace {

class ChildContextTest : public kvtest::ObjectGraphFixture {};

}  // namespace

// Saved and unsaved state differ on purpose: a child that read the store alone would find one item
// named "saved", while through its parent it must find the renamed note and the new task.
TEST_F(ChildContextTest, WorkerReadsThroughItsParent) {
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("saved folder"));
  ManagedObject* saved = insert(QStringLiteral("Note"), QStringLiteral("saved"));
  saved->setRelatedObject(QStringLiteral("folder"), folder);
  ASSERT_TRUE(context->save());
  // Unsaved state of the parent is what the child sees.
  saved->setValueForKey(QStringLiteral("changed in parent"), QStringLiteral("name"));
  ManagedObject* fresh = insert(QStringLiteral("Task"), QStringLiteral("unsaved"));
  fresh->setRelatedObject(QStringLiteral("folder"), folder);

  // The start values are failures: a count of -1 or a flag still false shows that the worker never
  // got that far.
  struct Result {
    QStringList names;
    QStringList folderNames;
    qint64 count = -1;
    bool insertRefused = false;
    bool saveRefused = false;
    bool changeIgnored = false;
    bool threadsDiffer = false;
  } result;
  // Set by the worker as its last step and polled by the main thread, hence atomic.
  std::atomic<bool> done{false};

  QThread* worker = QThread::create([&]() {
    // Made inside the worker so that it belongs to this thread; the unique_ptr also destroys it
    // here when the lambda ends.
    std::unique_ptr<ManagedObjectContext> child = context->newReadOnlyChildContext();
    result.threadsDiffer = child->thread() != context->thread();
    FetchRequest request;
    request.setEntityName(QStringLiteral("Item"));
    // Without a sort order the name lists could not be compared with fixed ones.
    request.setSortDescriptors({SortDescriptor(QStringLiteral("name"))});
    auto objects = child->executeFetchRequest(request);
    if (objects) {
      for (ManagedObject* o : *objects) {
        result.names.append(o->stringValue(QStringLiteral("name")));
        ManagedObject* f = o->relatedObject(QStringLiteral("folder"));
        // An item without a folder adds an empty string, which keeps this list in step with the
        // names.
        result.folderNames.append(f ? f->stringValue(QStringLiteral("name")) : QString());
        // An extra entry makes the later comparison of names fail and shows the cause in its
        // output.
        if (o->managedObjectContext() != child.get())
          result.names.append(QStringLiteral("wrong context"));
      }
      if (!objects->isEmpty()) {
        ManagedObject* first = objects->first();
        // The value is remembered first because the point is that the write changes nothing,
        // whatever the name was.
        const QString before = first->stringValue(QStringLiteral("name"));
        first->setValueForKey(QStringLiteral("x"), QStringLiteral("name"));
        result.changeIgnored = first->stringValue(QStringLiteral("name")) == before;
      }
    }
    // Counting goes by another call than fetching and must include the unsaved task too.
    result.count = child->countForFetchRequest(request);
    result.insertRefused = child->insertNewObjectForEntityForName(QStringLiteral("Tag")) == nullptr;
    StoreError error;
    result.saveRefused = !child->save(&error) && !error.isNull();
    done = true;
  });
  worker->start();
  ASSERT_TRUE(kvtest::waitUntil([&done]() { return done.load(); }));
  // The flag is set before the lambda returns, so the thread may still be destroying the child; a
  // QThread must have finished before it is deleted.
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

// The worker gets no access to the main context here: the coordinator and a constant snapshot are
// all its own context is built from.
TEST_F(ChildContextTest, AContextOfItsOwnHoldsTheUnsavedChangesOfASnapshot) {
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("saved folder"));
  ManagedObject* other = insert(QStringLiteral("Folder"), QStringLiteral("other folder"));
  ManagedObject* renamed = insert(QStringLiteral("Note"), QStringLiteral("saved"));
  ManagedObject* moved = insert(QStringLiteral("Note"), QStringLiteral("moved"));
  ManagedObject* gone = insert(QStringLiteral("Note"), QStringLiteral("gone"));
  for (ManagedObject* note : {renamed, moved, gone})
    note->setRelatedObject(QStringLiteral("folder"), folder);
  ASSERT_TRUE(context->save());
  // Taken right after the save as the mark that the changes below must raise.
  const quint64 savedCount = context->changeCount();
  EXPECT_TRUE(context->pendingChangesSnapshot()->isEmpty());
  // One change of each kind follows: a new value, a moved relationship, a deletion and an
  // insertion.
  renamed->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
  moved->setRelatedObject(QStringLiteral("folder"), other);
  context->deleteObject(gone);
  ManagedObject* fresh = insert(QStringLiteral("Task"), QStringLiteral("unsaved"));
  fresh->setRelatedObject(QStringLiteral("folder"), folder);
  context->processPendingChanges();
  EXPECT_GT(context->changeCount(), savedCount);
  // The snapshot is const and held by a shared pointer in the test, so it stays in place while the
  // worker reads it.
  const std::shared_ptr<const PendingChanges> changes = context->pendingChangesSnapshot();
  EXPECT_EQ(changes->deleted.size(), 1);

  struct Result {
    QStringList names;
    QStringList folderNames;
    qint64 count = -1;
    QStringList savedFolderMembers;
    bool insertRefused = false;
    bool saveRefused = false;
  } result;
  std::atomic<bool> done{false};
  const std::shared_ptr<PersistentStoreCoordinator> shared = coordinator;
  QThread* worker = QThread::create([&]() {
    std::unique_ptr<ManagedObjectContext> own =
        ManagedObjectContext::newReadOnlyContext(shared, *changes);
    FetchRequest request;
    request.setEntityName(QStringLiteral("Item"));
    request.setSortDescriptors({SortDescriptor(QStringLiteral("name"))});
    if (auto objects = own->executeFetchRequest(request))
      for (ManagedObject* o : *objects) {
        result.names.append(o->stringValue(QStringLiteral("name")));
        ManagedObject* f = o->relatedObject(QStringLiteral("folder"));
        result.folderNames.append(f ? f->stringValue(QStringLiteral("name")) : QString());
      }
    result.count = own->countForFetchRequest(request);
    // Looks at the same changes from the folder's side, to see that the to-many inverse agrees
    // with the to-one side read above.
    FetchRequest folders;
    folders.setEntityName(QStringLiteral("Folder"));
    folders.setPredicate(Predicate::withFormat(QStringLiteral("name == 'saved folder'"), {}));
    if (auto found = own->executeFetchRequest(folders); found && !found->isEmpty())
      for (ManagedObject* member : found->first()->relatedObjects(QStringLiteral("items")))
        result.savedFolderMembers.append(member->stringValue(QStringLiteral("name")));
    // The order of members is not under test, so it is evened out before the comparison.
    result.savedFolderMembers.sort();
    result.insertRefused = own->insertNewObjectForEntityForName(QStringLiteral("Tag")) == nullptr;
    StoreError error;
    result.saveRefused = !own->save(&error) && !error.isNull();
    done = true;
  });
  worker->start();
  ASSERT_TRUE(kvtest::waitUntil([&done]() { return done.load(); }));
  worker->wait();
  delete worker;  // QThread::create hands over ownership

  // Three saved notes, less the deleted one, plus the new task make three; the folder names below
  // follow this same order.
  EXPECT_EQ(result.names, QStringList({"moved", "renamed", "unsaved"}));
  EXPECT_EQ(result.folderNames, QStringList({"other folder", "saved folder", "saved folder"}));
  EXPECT_EQ(result.count, 3);
  // The folder was saved with three notes; one moved away and one was deleted, and the new task
  // joined.
  EXPECT_EQ(result.savedFolderMembers, QStringList({"renamed", "unsaved"}));
  EXPECT_TRUE(result.insertRefused);
  EXPECT_TRUE(result.saveRefused);
}
