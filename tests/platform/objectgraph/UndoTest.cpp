/*
 * Exercises a managed object context together with its undo manager: which hooks objects receive,
 * when changes are announced, and how whole turns of work are undone and redone. The fixture
 * attaches a fresh manager to the context and gathers the announcements, while TestItem logs the
 * hooks called on it. A change is only pending until endTurn() lets the event loop run, which also
 * closes the undo group of that turn, so the placement of endTurn() decides what a single undo
 * reverts. Undo and redo process their changes themselves and need no further turn. A second set
 * of classes shows a context subclass that adds objects during a deletion without doing so again
 * on replay.
 */
#include "ManagedObjectFactory.h"
#include "NotificationCenter.h"
#include "ObjectGraphFixture.h"
#include "TestEnvironment.h"
#include "UndoManager.h"

#include <functional>

using namespace kvp;

namespace {

// Records the hooks the graph calls on it.
class TestItem : public ManagedObject {
 public:
  using ManagedObject::ManagedObject;

  // Entries stay in call order, so a test can compare the sequence as well as the presence of a
  // hook. Tests clear the list to look at one step alone.
  QStringList calls;

  void willChangeValueForKey(const QString& key) override {
    calls.append(QStringLiteral("will:") + key);
  }
  void didChangeValueForKey(const QString& key) override {
    calls.append(QStringLiteral("did:") + key);
  }
  // Sets the default through the primitive setter, which leaves no will/did entries in the log.
  // The first entries of a new note are therefore awakeFromInsert, will:name and did:name, with
  // nothing for text.
  void awakeFromInsert() override {
    calls.append(QStringLiteral("awakeFromInsert"));
    if (entity()->propertyNamed(QStringLiteral("text")))
      setPrimitiveValueForKey(QStringLiteral("from awake"), QStringLiteral("text"));
  }
  void awakeFromFetch() override { calls.append(QStringLiteral("awakeFromFetch")); }
  // The event code becomes part of the entry, so a test can tell an undone update from other
  // snapshot events.
  void awakeFromSnapshotEvents(int events) override {
    calls.append(QStringLiteral("snapshot:%1").arg(events));
  }
  void prepareForDeletion() override { calls.append(QStringLiteral("prepareForDeletion")); }
  void didTurnIntoFault() override { calls.append(QStringLiteral("didTurnIntoFault")); }
};

class UndoTest : public kvtest::ObjectGraphFixture {
 protected:
  void SetUp() override {
    // Registered ahead of the base set-up so that the mapping is in place before a test inserts
    // its first object.
    ManagedObjectFactory::registerClass<TestItem>(QStringLiteral("TestItem"));
    kvtest::ObjectGraphFixture::SetUp();
    undoManager = std::make_unique<UndoManager>();
    // The context receives a plain pointer; the fixture's unique_ptr keeps the ownership.
    context->setUndoManager(undoManager.get());
    connect();
  }
  void connect() {
    QObject::connect(context.get(), &ManagedObjectContext::objectsDidChange,
                     [this](const ObjectsDidChangeInfo& info) { changes.append(info); });
  }
  // Changes made in one turn of the event loop, then let the turn end.
  void endTurn() {
    // Posted events of equal priority are delivered in the order they were posted, so whatever was
    // queued on this thread earlier in the turn has run by the time the flag is set.
    bool done = false;
    QMetaObject::invokeMethod(
        undoManager.get(), [&done]() { done = true; }, Qt::QueuedConnection);
    // A timeout leaves only this helper, as a fatal gtest assertion returns from the function it
    // stands in; the calling test carries on with its next line.
    ASSERT_TRUE(kvtest::waitUntil([&done]() { return done; }));
  }
  // Inserts a Note and checks that the factory built it as a TestItem. If it did not, the cast
  // gives null, the expectation is recorded as a failure and null is returned.
  TestItem* note(const QString& name) {
    auto* n = dynamic_cast<TestItem*>(insert(QStringLiteral("Note"), name));
    EXPECT_TRUE(n);
    return n;
  }

  std::unique_ptr<UndoManager> undoManager;
  // Announcements of the context in order of arrival. Tests clear it after their preparation, so
  // that its size counts only what the step under test announced.
  QList<ObjectsDidChangeInfo> changes;
};

}  // namespace

TEST_F(UndoTest, HooksOfInsertFetchAndFault) {
  TestItem* n = note(QStringLiteral("a"));
  EXPECT_EQ(n->calls.mid(0, 3), QStringList({"awakeFromInsert", "will:name", "did:name"}));
  EXPECT_EQ(n->stringValue(QStringLiteral("text")), QStringLiteral("from awake"));
  ASSERT_TRUE(context->save());
  // A second context has no objects of its own yet, so the note has to come from the store rather
  // than from memory.
  auto other = reopenedContext();
  auto found = fetch(other.get(), QStringLiteral("Note"));
  ASSERT_TRUE(found && found->size() == 1);
  auto* copy = dynamic_cast<TestItem*>(found->first());
  ASSERT_TRUE(copy);
  // A fetched object starts as a fault: no hook runs until a value is read. Reading the name below
  // loads it and calls awakeFromFetch once.
  EXPECT_TRUE(copy->calls.isEmpty());
  copy->stringValue(QStringLiteral("name"));
  EXPECT_EQ(copy->calls, QStringList({"awakeFromFetch"}));
  // Refreshing with false drops the loaded values and turns the object back into a fault.
  other->refreshObject(copy, false);
  EXPECT_EQ(copy->calls.last(), QStringLiteral("didTurnIntoFault"));
  // A Tag has no registered class: the base class.
  ManagedObject* tag = insert(QStringLiteral("Tag"), QStringLiteral("t"));
  EXPECT_FALSE(dynamic_cast<TestItem*>(tag));
}

TEST_F(UndoTest, EntityClassPointersAsPredicateArguments) {
  TestItem* a = note(QStringLiteral("a"));
  TestItem* b = note(QStringLiteral("b"));
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("f"));
  a->setRelatedObject(QStringLiteral("folder"), folder);
  // Passes a TestItem pointer where the predicate expects an object, which must compare equal to
  // the same object seen as its base class.
  PredicatePtr self = Predicate::format("SELF == %@", b);
  EXPECT_TRUE(self->evaluateWithObject(b));
  EXPECT_FALSE(self->evaluateWithObject(a));
  // Both notes are in the list but only a has a folder, so the second condition leaves a as the
  // single result.
  PredicatePtr in = Predicate::format("SELF IN %@ AND folder != nil", QList<TestItem*>{a, b});
  auto found = fetch(context.get(), QStringLiteral("Note"), in);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, QList<ManagedObject*>({a}));
}

TEST_F(UndoTest, ProcessingAnnouncesChangesOnce) {
  TestItem* a = note(QStringLiteral("a"));
  TestItem* b = note(QStringLiteral("b"));
  ASSERT_TRUE(context->save());
  // Drops what the insertions and the save announced, leaving only the turn below to be counted.
  changes.clear();

  QList<ObjectsDidChangeInfo> posted;
  // The observer listens to this context alone and writes into a local list, so it is removed by
  // its token before that list goes out of scope.
  const auto token = NotificationCenter::defaultCenter().addObserver(
      ManagedObjectContext::ObjectsDidChangeNotification, context.get(),
      [&posted](const Notification& n) {
        posted.append(ManagedObjectContext::changeInfoFromUserInfo(n.userInfo));
      });

  // One turn with an insertion, two updates of the same object and a deletion. They must arrive as
  // a single announcement in which a appears once, under updated.
  TestItem* c = note(QStringLiteral("c"));
  a->setValueForKey(QStringLiteral("a2"), QStringLiteral("name"));
  a->setValueForKey(QStringLiteral("a3"), QStringLiteral("name"));
  context->deleteObject(b);
  EXPECT_TRUE(changes.isEmpty());
  endTurn();  // processing happens at the end of the event-loop turn
  NotificationCenter::defaultCenter().removeObserver(token);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0].inserted, QSet<ManagedObject*>({c}));
  EXPECT_EQ(changes[0].updated, QSet<ManagedObject*>({a}));
  EXPECT_EQ(changes[0].deleted, QSet<ManagedObject*>({b}));
  EXPECT_TRUE(changes[0].refreshed.isEmpty());
  ASSERT_EQ(posted.size(), 1);
  EXPECT_EQ(posted[0].inserted, changes[0].inserted);
  EXPECT_EQ(posted[0].deleted, changes[0].deleted);
  EXPECT_TRUE(b->calls.contains(QStringLiteral("prepareForDeletion")));
  // Processing is not saving: the context still lists all three objects as unsaved changes after
  // the announcement.
  EXPECT_EQ(context->insertedObjects(), QSet<ManagedObject*>({c}));
  EXPECT_EQ(context->updatedObjects(), QSet<ManagedObject*>({a}));
  EXPECT_EQ(context->deletedObjects(), QSet<ManagedObject*>({b}));
}

TEST_F(UndoTest, UndoAndRedoOfAttributeChangesGroupedByTurn) {
  // Builds three undo groups, one for each turn: the insertion with name a, then name b with count
  // 7, then name c. Two undos lead from c to b to a and leave the insertion in place.
  TestItem* n = note(QStringLiteral("a"));
  endTurn();
  n->setValueForKey(QStringLiteral("b"), QStringLiteral("name"));
  n->setValueForKey(qint64(7), QStringLiteral("count"));
  endTurn();
  n->setValueForKey(QStringLiteral("c"), QStringLiteral("name"));
  endTurn();
  EXPECT_TRUE(undoManager->canUndo());
  EXPECT_FALSE(undoManager->canRedo());

  n->calls.clear();
  changes.clear();
  undoManager->undo();
  EXPECT_EQ(n->stringValue(QStringLiteral("name")), QStringLiteral("b"));
  // Undo sets the value with the usual will/did pair and then calls the snapshot hook with the
  // code for an undone update.
  EXPECT_EQ(
      n->calls,
      QStringList({"will:name", "did:name",
                   QStringLiteral("snapshot:%1").arg(ManagedObject::SnapshotEventUndoUpdate)}));
  // No endTurn() was needed, because undo processes the changes it makes before it returns.
  ASSERT_EQ(changes.size(), 1);
  // The object is still unsaved, so it is reported among the inserted ones of its context.
  undoManager->undo();
  EXPECT_EQ(n->stringValue(QStringLiteral("name")), QStringLiteral("a"));
  // The count was set in the same turn as name b, so it goes back to null in the same step.
  EXPECT_TRUE(n->valueForKey(QStringLiteral("count")).isNull());
  EXPECT_TRUE(undoManager->canRedo());

  undoManager->redo();
  EXPECT_EQ(n->stringValue(QStringLiteral("name")), QStringLiteral("b"));
  EXPECT_EQ(n->integerValue(QStringLiteral("count")), 7);
  undoManager->redo();
  EXPECT_EQ(n->stringValue(QStringLiteral("name")), QStringLiteral("c"));
  EXPECT_FALSE(undoManager->canRedo());

  // A new change after an undo clears the redo stack.
  undoManager->undo();
  // At this point the name is b and the change to c waits on the redo stack. Setting d starts a
  // new branch, so c can no longer be redone.
  n->setValueForKey(QStringLiteral("d"), QStringLiteral("name"));
  endTurn();
  EXPECT_FALSE(undoManager->canRedo());
}

TEST_F(UndoTest, UndoAndRedoOfInsertsAndDeletes) {
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("f"));
  ASSERT_TRUE(context->save());
  endTurn();
  // The turn has to end first so that the folder's insertion is in a closed group, which is then
  // thrown away. The next undo can reach only the note.
  undoManager->removeAllActions();

  TestItem* n = note(QStringLiteral("new"));
  n->setRelatedObject(QStringLiteral("folder"), folder);
  endTurn();
  // Only the note's side was set; the folder's items follow as the inverse.
  EXPECT_EQ(folder->relatedObjectCount(QStringLiteral("items")), 1);

  changes.clear();
  n->calls.clear();
  undoManager->undo();  // the insertion goes away with its relationship
  // Undoing an insertion is handled as a deletion, so the object is marked deleted, gets
  // prepareForDeletion and is announced under deleted.
  EXPECT_TRUE(n->isDeleted());
  EXPECT_FALSE(context->insertedObjects().contains(n));
  EXPECT_EQ(folder->relatedObjectCount(QStringLiteral("items")), 0);
  EXPECT_TRUE(n->calls.contains(QStringLiteral("prepareForDeletion")));
  ASSERT_EQ(changes.size(), 1);
  EXPECT_TRUE(changes[0].deleted.contains(n));
  auto notes = fetch(context.get(), QStringLiteral("Note"));
  ASSERT_TRUE(notes);
  EXPECT_TRUE(notes->isEmpty());

  undoManager->redo();  // and comes back
  EXPECT_FALSE(n->isDeleted());
  EXPECT_TRUE(context->insertedObjects().contains(n));
  EXPECT_EQ(n->relatedObject(QStringLiteral("folder")), folder);
  EXPECT_EQ(folder->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({n}));
  // Redo revives the same object instead of creating one, so awakeFromInsert does not run again
  // and cannot overwrite values with defaults.
  EXPECT_EQ(n->calls.count(QStringLiteral("awakeFromInsert")), 0);
  ASSERT_TRUE(context->save());

  // Deleting a saved object, undone, restores it and its place in the ordered relationship.
  ManagedObject* second = insert(QStringLiteral("Task"), QStringLiteral("second"));
  folder->addRelatedObject(QStringLiteral("items"), second);
  ASSERT_TRUE(context->save());
  endTurn();
  context->deleteObject(n);
  endTurn();
  EXPECT_EQ(folder->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({second}));
  undoManager->undo();
  EXPECT_FALSE(n->isDeleted());
  EXPECT_EQ(folder->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({n, second}));
  // The undo returned the graph to exactly what was last saved, so nothing is left to write.
  EXPECT_FALSE(context->hasChanges());
  undoManager->redo();
  EXPECT_TRUE(n->isDeleted());
  ASSERT_TRUE(context->save());
  // The folder and the second item remain; the row of the deleted note is gone.
  EXPECT_EQ(store->rowCount(), 2);

  // Undo after the deletion was saved brings the row back with the next save.
  undoManager->undo();
  EXPECT_FALSE(n->isDeleted());
  // The store no longer has a row for the note, so the restored object counts as a new insertion
  // and the next save writes it again, giving three rows.
  EXPECT_TRUE(n->isInserted());
  ASSERT_TRUE(context->save());
  EXPECT_EQ(store->rowCount(), 3);
  // Reads through a fresh context to show that the note's first place among the items was stored
  // and not just kept in memory.
  auto other = reopenedContext();
  auto folders = fetch(other.get(), QStringLiteral("Folder"));
  ASSERT_TRUE(folders && folders->size() == 1);
  EXPECT_EQ(names(folders->first()->relatedObjects(QStringLiteral("items"))),
            QStringList({"new", "second"}));
}

TEST_F(UndoTest, UndoOfRelationshipChangesAndCascades) {
  ManagedObject* f1 = insert(QStringLiteral("Folder"), QStringLiteral("f1"));
  ManagedObject* f2 = insert(QStringLiteral("Folder"), QStringLiteral("f2"));
  TestItem* a = note(QStringLiteral("a"));
  TestItem* b = note(QStringLiteral("b"));
  ManagedObject* tag = insert(QStringLiteral("Tag"), QStringLiteral("t"));
  f1->setRelatedObjects(QStringLiteral("items"), {a, b});
  a->addRelatedObject(QStringLiteral("tags"), tag);
  ASSERT_TRUE(context->save());
  endTurn();
  undoManager->removeAllActions();

  // An explicit group joins the move to f2 and the added tag into one step, so a single undo
  // reverts both.
  undoManager->beginUndoGrouping();
  a->setRelatedObject(QStringLiteral("folder"), f2);
  b->addRelatedObject(QStringLiteral("tags"), tag);
  undoManager->endUndoGrouping();
  EXPECT_EQ(f1->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({b}));

  undoManager->undo();
  EXPECT_EQ(a->relatedObject(QStringLiteral("folder")), f1);
  // The note returns to its old position before b, not to the end of the list.
  EXPECT_EQ(f1->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({a, b}));
  EXPECT_TRUE(f2->relatedObjects(QStringLiteral("items")).isEmpty());
  EXPECT_EQ(tag->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({a}));
  EXPECT_FALSE(b->containsRelatedObject(QStringLiteral("tags"), tag));
  undoManager->redo();
  EXPECT_EQ(a->relatedObject(QStringLiteral("folder")), f2);
  EXPECT_EQ(tag->relatedObjectCount(QStringLiteral("items")), 2);
  // Goes back to the saved state, on which the check for no changes at the end of the test
  // depends.
  undoManager->undo();

  // Cascading delete of a folder, undone in one step.
  context->deleteObject(f1);
  endTurn();
  EXPECT_TRUE(a->isDeleted());
  EXPECT_TRUE(b->isDeleted());
  EXPECT_TRUE(tag->relatedObjects(QStringLiteral("items")).isEmpty());
  undoManager->undo();
  EXPECT_FALSE(f1->isDeleted());
  EXPECT_FALSE(a->isDeleted());
  EXPECT_FALSE(b->isDeleted());
  EXPECT_EQ(f1->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({a, b}));
  EXPECT_EQ(tag->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({a}));
  EXPECT_FALSE(context->hasChanges());
}

TEST_F(UndoTest, RegistrationSwitchesAndStack) {
  TestItem* n = note(QStringLiteral("a"));
  endTurn();
  undoManager->removeAllActions();
  EXPECT_FALSE(undoManager->canUndo());

  undoManager->disableUndoRegistration();
  n->setValueForKey(QStringLiteral("b"), QStringLiteral("name"));
  // The turn ends while registration is still off, because the context processes its changes at
  // the end of the turn.
  endTurn();
  undoManager->enableUndoRegistration();
  EXPECT_FALSE(undoManager->canUndo());

  n->setValueForKey(QStringLiteral("c"), QStringLiteral("name"));
  endTurn();
  EXPECT_TRUE(undoManager->canUndo());
  undoManager->undo();
  // Undo returns to b, the value set while registration was off, and not to a: the unrecorded
  // change stays in force.
  EXPECT_EQ(n->stringValue(QStringLiteral("name")), QStringLiteral("b"));

  // Undo without anything to undo does nothing.
  undoManager->removeAllActions();
  undoManager->undo();
  EXPECT_EQ(n->stringValue(QStringLiteral("name")), QStringLiteral("b"));

  // Leaving the undo manager: nothing recorded any more.
  context->setUndoManager(nullptr);
  n->setValueForKey(QStringLiteral("d"), QStringLiteral("name"));
  endTurn();
  EXPECT_FALSE(undoManager->canUndo());
}

TEST(UndoManagerTest, GroupsNestAndUndoRegistersRedo) {
  UndoManager manager;
  // Without grouping by event no event loop is involved, and the groups are exactly those opened
  // and closed by hand.
  manager.setGroupsByEvent(false);
  QStringList log;
  int value = 0;
  // Registers its own reversal on each call, so running it during undo fills the redo stack. Here
  // undo calls setValue(1) and then setValue(0), which record 2 and 1; redo runs these in reverse,
  // 1 and then 2, and ends at 2.
  std::function<void(int)> setValue = [&](int v) {
    const int old = value;
    value = v;
    log.append(QString::number(v));
    manager.registerUndo(&value, [&setValue, old]() { setValue(old); });
  };
  manager.beginUndoGrouping();
  setValue(1);
  manager.beginUndoGrouping();
  setValue(2);
  manager.endUndoGrouping();
  manager.endUndoGrouping();
  EXPECT_EQ(manager.groupingLevel(), 0);
  manager.undo();  // both, as one group
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(manager.canRedo());
  manager.redo();
  EXPECT_EQ(value, 2);
  manager.removeAllActionsWithTarget(&value);
  EXPECT_FALSE(manager.canUndo());
  EXPECT_FALSE(manager.canRedo());
}

namespace {

// An undo manager that announces the start and the end of each undo and redo.
class AnnouncingUndoManager : public UndoManager {
 public:
  // Called with true before a replay and with false after it. May be empty, in which case undo and
  // redo run unannounced.
  std::function<void(bool running)> replaying;
  void undo() override {
    // The qualified call runs the base version; an unqualified one would come back to this
    // override without end.
    announced([this]() { UndoManager::undo(); });
  }
  void redo() override {
    announced([this]() { UndoManager::redo(); });
  }

 private:
  void announced(const std::function<void()>& run) {
    if (replaying) replaying(true);
    run();
    if (replaying) replaying(false);
  }
};

// A context that writes a log object for every deletion it processes, except while its undo
// manager undoes or redoes: the way an application context keeps a record of deletions.
class LoggingContext : public ManagedObjectContext {
 public:
  // Detaches from the manager, whose callback holds a pointer to this context and could otherwise
  // be called after the context is gone.
  ~LoggingContext() override { LoggingContext::setUndoManager(nullptr); }
  void setUndoManager(UndoManager* undoManager) override {
    // Releases the previous manager's callback before the switch, so it can no longer change the
    // flag of this context. The parameter hides the accessor of the same name, hence this->.
    if (auto* old = dynamic_cast<AnnouncingUndoManager*>(this->undoManager()))
      old->replaying = nullptr;
    ManagedObjectContext::setUndoManager(undoManager);
    if (auto* announcing = dynamic_cast<AnnouncingUndoManager*>(undoManager))
      announcing->replaying = [this](bool running) { logging = !running; };
  }
  // Called from the deletion hook while the object's name can still be read. During undo or redo
  // it returns at once, since the replay itself restores or removes the earlier log object.
  void logDeletionOf(const ManagedObject* object) {
    if (!logging) return;
    ManagedObject* log = insertNewObjectForEntityForName(QStringLiteral("Tag"));
    log->setValueForKey(object->valueForKey(QStringLiteral("name")), QStringLiteral("name"));
  }

  bool logging = true;
};

class LoggedFolder : public ManagedObject {
 public:
  using ManagedObject::ManagedObject;
  // In any other kind of context the cast gives null and the deletion goes unlogged.
  void prepareForDeletion() override {
    if (auto* c = dynamic_cast<LoggingContext*>(managedObjectContext())) c->logDeletionOf(this);
  }
};

}  // namespace

// An object inserted by a deletion hook goes into the same change announcement and undo group
// as the deletion; undo and redo replay both and the hook's log is not written twice.
TEST_F(UndoTest, ContextSubclassLogsDeletionsOutsideUndo) {
  ManagedObjectFactory::registerClass<LoggedFolder>(QStringLiteral("TestFolder"));
  // Declared before the context so that it is destroyed after it; the context's destructor still
  // reaches into the manager.
  AnnouncingUndoManager manager;
  LoggingContext logging;
  logging.setPersistentStoreCoordinator(coordinator);
  logging.setUndoManager(&manager);
  QList<ObjectsDidChangeInfo> seen;
  QObject::connect(&logging, &ManagedObjectContext::objectsDidChange,
                   [&seen](const ObjectsDidChangeInfo& info) { seen.append(info); });
  auto tagNames = [&]() {
    auto tags = fetch(&logging, QStringLiteral("Tag"));
    return tags ? names(*tags) : QStringList({"fetch failed"});
  };

  ManagedObject* folder = logging.insertNewObjectForEntityForName(QStringLiteral("Folder"));
  ASSERT_TRUE(dynamic_cast<LoggedFolder*>(folder));
  folder->setValueForKey(QStringLiteral("gone"), QStringLiteral("name"));
  ASSERT_TRUE(logging.save());
  manager.removeAllActions();
  seen.clear();

  logging.deleteObject(folder);
  // Processes at once instead of waiting for the end of the turn. The hook's insertion must be
  // part of the same, single announcement.
  logging.processPendingChanges();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen[0].deleted.contains(folder));
  EXPECT_EQ(seen[0].inserted.size(), 1);
  EXPECT_EQ(tagNames(), QStringList({"gone"}));
  // Closes the group that would otherwise stay open until the event loop runs, so that undo finds
  // the deletion and its log as one finished step.
  manager.closeEventGroup();

  manager.undo();  // the deletion and its log go away together
  EXPECT_FALSE(folder->isDeleted());
  EXPECT_EQ(tagNames(), QStringList());
  manager.redo();  // both come back; no second log is written
  EXPECT_TRUE(folder->isDeleted());
  EXPECT_EQ(tagNames(), QStringList({"gone"}));
  ASSERT_TRUE(logging.save());
  EXPECT_TRUE(logging.logging);
  // The factory's registration outlasts the test, so the entity's class is set back to the base
  // class for the tests that follow.
  ManagedObjectFactory::registerClass<ManagedObject>(QStringLiteral("TestFolder"));
}

// Undone and redone insertions and deletions change what fetches of their entity see, and only
// of theirs, before anything is saved.
TEST_F(UndoTest, FetchesFollowUndoneInsertionsAndDeletions) {
  TestItem* a = note(QStringLiteral("a"));
  // The folder is the control: its fetch result must stay the same while notes come and go.
  insert(QStringLiteral("Folder"), QStringLiteral("f"));
  ASSERT_TRUE(context->save());
  endTurn();
  undoManager->removeAllActions();
  auto noteNames = [this] {
    auto found = fetch(context.get(), QStringLiteral("Note"));
    return found ? names(*found) : QStringList({"failed"});
  };
  auto folderNames = [this] {
    auto found = fetch(context.get(), QStringLiteral("Folder"));
    return found ? names(*found) : QStringList({"failed"});
  };

  // Two turns make two groups, the deletion of a and then the insertion of b. The first undo
  // removes b and leaves no notes; the second brings a back.
  context->deleteObject(a);
  endTurn();
  note(QStringLiteral("b"));
  endTurn();
  EXPECT_EQ(noteNames(), QStringList({"b"}));
  undoManager->undo();
  EXPECT_EQ(noteNames(), QStringList());
  undoManager->undo();
  EXPECT_EQ(noteNames(), QStringList({"a"}));
  EXPECT_EQ(folderNames(), QStringList({"f"}));
  undoManager->redo();
  EXPECT_EQ(noteNames(), QStringList());
  undoManager->redo();
  EXPECT_EQ(noteNames(), QStringList({"b"}));
  EXPECT_EQ(folderNames(), QStringList({"f"}));
}
