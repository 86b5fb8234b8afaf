/*
 * Exercises the object graph from insertion to reopening: values, fetches that merge unsaved
 * changes, inverse relationships, delete rules, faults, refreshes and failing saves. The usual
 * path is to change objects in the fixture's context, check what that context reports, save, and
 * read again through another context to see what reached the store. Counters of the in-memory
 * store for rows, reads, fetches and saves show whether the store was asked at all. Objects belong
 * to one context, so a second context is asked for its own object of the same row.
 */
#include "ObjectGraphFixture.h"

#include "TestEnvironment.h"

#include <functional>

using namespace kvp;
using kvtest::InMemoryStore;

namespace {

// Adds nothing to the fixture but a name for the tests; the unnamed namespace keeps that name
// local.
class ContextTest : public kvtest::ObjectGraphFixture {};

}  // namespace

// Follows one note through its states: inserted with a temporary ID, saved with a permanent one,
// then met in a second context as a fault that loads on its first read.
TEST_F(ContextTest, InsertSaveAndReadBackInAnotherContext) {
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("Bills"));
  ManagedObject* note = insert(QStringLiteral("Note"), QStringLiteral("rent"));
  ASSERT_TRUE(folder && note);
  EXPECT_TRUE(note->isInserted());
  EXPECT_TRUE(note->objectID().isTemporaryID());
  EXPECT_EQ(note->valueForKey(QStringLiteral("done")), QVariant(false));  // model default
  note->setValueForKey(qint64(42), QStringLiteral("count"));
  note->setValueForKey(QStringLiteral("10.25"),
                       QStringLiteral("amount"));  // text converts to decimal
  note->setValueForKey(2.5, QStringLiteral("ratio"));
  note->setValueForKey(QStringLiteral("not a number"),
                       QStringLiteral("count"));  // refused, value kept
  // The refused text must leave the earlier 42 in place, neither clearing the value nor turning it
  // into 0.
  EXPECT_EQ(note->integerValue(QStringLiteral("count")), 42);
  note->setValueForKey(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC),
                       QStringLiteral("date"));
  note->setValueForKey(QByteArray("\x01\x02", 2), QStringLiteral("blob"));
  note->setRelatedObject(QStringLiteral("folder"), folder);
  EXPECT_TRUE(context->hasChanges());

  StoreError error;
  ASSERT_TRUE(context->save(&error)) << error.localizedDescription().toStdString();
  EXPECT_FALSE(context->hasChanges());
  EXPECT_FALSE(note->isInserted());
  EXPECT_FALSE(note->objectID().isTemporaryID());
  // The object is the same one as before the save and is found under its new ID, so pointers held
  // across a save stay usable.
  EXPECT_EQ(context->objectRegisteredForID(note->objectID()), note);
  EXPECT_EQ(store->rowCount(), 2);
  // A row's first save gives it version 1; the update test below counts on from there.
  EXPECT_EQ(store->rowVersion(note->objectID()), 1);

  auto other = reopenedContext();
  // Asks for Item but stores a Note: the fetch must include subentities and give the object its
  // own entity, not the one asked for.
  auto notes = fetch(other.get(), QStringLiteral("Item"));
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 1);
  ManagedObject* copy = notes->first();
  EXPECT_EQ(copy->entity()->name(), QStringLiteral("Note"));
  // Has to be checked before any value is read, because the read of the name in the next step
  // fills the object.
  EXPECT_TRUE(copy->isFault());
  EXPECT_EQ(copy->stringValue(QStringLiteral("name")), QStringLiteral("rent"));
  EXPECT_FALSE(copy->isFault());
  EXPECT_EQ(copy->integerValue(QStringLiteral("count")), 42);
  EXPECT_EQ(copy->decimalValue(QStringLiteral("amount")), Decimal::fromString(u"10.25"));
  // The amount was set as text. Comparing the type shows that the conversion lasts and that the
  // store does not hand back a string.
  EXPECT_EQ(copy->valueForKey(QStringLiteral("amount")).metaType(), QMetaType::fromType<Decimal>());
  EXPECT_EQ(copy->doubleValue(QStringLiteral("ratio")), 2.5);
  EXPECT_EQ(copy->dateValue(QStringLiteral("date")),
            QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
  EXPECT_EQ(copy->dataValue(QStringLiteral("blob")), QByteArray("\x01\x02", 2));
  ManagedObject* copiedFolder = copy->relatedObject(QStringLiteral("folder"));
  ASSERT_TRUE(copiedFolder);
  EXPECT_EQ(copiedFolder->stringValue(QStringLiteral("name")), QStringLiteral("Bills"));
  // Going back through the inverse must end at the very same pointer, since a context keeps one
  // object for each row.
  EXPECT_EQ(copiedFolder->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({copy}));
}

TEST_F(ContextTest, UpdatesWriteOnlyChangedValuesAndRaiseTheVersion) {
  ManagedObject* note = insert(QStringLiteral("Note"), QStringLiteral("a"));
  ASSERT_TRUE(context->save());
  note->setValueForKey(QStringLiteral("b"), QStringLiteral("name"));
  EXPECT_TRUE(note->isUpdated());
  // Changed values are judged against the saved ones, so only the name is listed although the note
  // has other attributes.
  EXPECT_EQ(note->changedValues().keys(), QStringList({"name"}));
  ASSERT_TRUE(context->save());
  EXPECT_TRUE(note->changedValues().isEmpty());
  EXPECT_EQ(store->rowVersion(note->objectID()), 2);

  // Setting a value back to the saved one leaves nothing to save.
  note->setValueForKey(QStringLiteral("c"), QStringLiteral("name"));
  // The saved name is now "b", not the "a" it was inserted with, so this step takes the change
  // back.
  note->setValueForKey(QStringLiteral("b"), QStringLiteral("name"));
  EXPECT_TRUE(note->changedValues().isEmpty());
  EXPECT_FALSE(context->hasChanges());
  // The counter is read before the empty save: save must return true without calling the store at
  // all.
  const int saves = store->saves();
  ASSERT_TRUE(context->save());
  EXPECT_EQ(store->saves(), saves);
}

TEST_F(ContextTest, FetchesCountUnsavedChanges) {
  for (const char* name : {"a", "b", "c", "d"})
    insert(QStringLiteral("Note"), QString::fromLatin1(name));
  insert(QStringLiteral("Task"), QStringLiteral("t"));
  ASSERT_TRUE(context->save());
  // Sorted by name so that the positions used below are certain: 0 is a, 1 is b and 2 is c.
  auto saved = fetch(context.get(), QStringLiteral("Note"), nullptr,
                     {SortDescriptor(QStringLiteral("name"))});
  ASSERT_TRUE(saved);
  ASSERT_EQ(names(*saved), QStringList({"a", "b", "c", "d"}));
  ManagedObject* a = saved->at(0);
  ManagedObject* b = saved->at(1);
  ManagedObject* c = saved->at(2);

  insert(QStringLiteral("Note"), QStringLiteral("aa"));              // new, matches
  insert(QStringLiteral("Note"), QStringLiteral("zz"));              // new, does not match
  context->deleteObject(b);                                          // deleted: dropped
  c->setValueForKey(QStringLiteral("zzz"), QStringLiteral("name"));  // changed away
  a->setValueForKey(QStringLiteral("ab"), QStringLiteral("name"));   // changed, still matches
  // Merging must cost one request to the store, however many unsaved objects take part.
  const int fetchesBefore = store->fetches();

  PredicatePtr predicate = Predicate::format("name < %@", "d");
  auto merged = fetch(context.get(), QStringLiteral("Note"), predicate,
                      {SortDescriptor(QStringLiteral("name"))});
  ASSERT_TRUE(merged);
  // Traced by name: a is now "ab" and stays, b is deleted, c is now "zzz" and drops out, "d" is
  // not less than itself, and of the new notes "aa" passes while "zz" does not.
  EXPECT_EQ(names(*merged), QStringList({"aa", "ab"}));
  EXPECT_EQ(store->fetches(), fetchesBefore + 1);

  // Limit after merging and sorting; descending order.
  auto limited = fetch(context.get(), QStringLiteral("Item"), nullptr,
                       {SortDescriptor(QStringLiteral("name"), false)}, 2);
  ASSERT_TRUE(limited);
  // By saved names the first two would be t and d. The two expected here exist only as unsaved
  // changes, so a limit applied by the store before the merge would lose them.
  EXPECT_EQ(names(*limited), QStringList({"zzz", "zz"}));

  FetchRequest count;
  count.setEntityName(QStringLiteral("Item"));
  EXPECT_EQ(context->countForFetchRequest(count), 6);  // a b(deleted) c d t + aa zz
  // The same request is narrowed to notes: a, c and d are left of the saved ones and two are new,
  // which makes 5.
  count.setIncludesSubentities(false);
  count.setEntityName(QStringLiteral("Note"));
  EXPECT_EQ(context->countForFetchRequest(count), 5);

  FetchRequest ids;
  ids.setEntityName(QStringLiteral("Task"));
  // Returns IDs in place of objects; the ID alone is enough to tell the entity.
  auto taskIDs = context->executeFetchRequestForObjectIDs(ids);
  ASSERT_TRUE(taskIDs);
  ASSERT_EQ(taskIDs->size(), 1);
  EXPECT_EQ(taskIDs->first().entity()->name(), QStringLiteral("Task"));

  // The same queries after saving give the same answers from the store alone.
  ASSERT_TRUE(context->save());
  auto afterSave = fetch(context.get(), QStringLiteral("Note"), predicate,
                         {SortDescriptor(QStringLiteral("name"))});
  ASSERT_TRUE(afterSave);
  EXPECT_EQ(names(*afterSave), QStringList({"aa", "ab"}));
}

namespace {

// Returns the first object with the name, or null if there is none. The callers use the result at
// once, so they ask only for names they have just seen in the list.
ManagedObject* byName(const QList<ManagedObject*>& objects, const QString& name) {
  for (ManagedObject* o : objects)
    if (o->stringValue(QStringLiteral("name")) == name) return o;
  return nullptr;
}

}  // namespace

// Each fetch merges the unsaved changes of its own entities only, kept apart by entity: the
// changes of other entities, deletions and refreshed objects must neither be lost nor linger,
// and unsorted results keep the order in which objects were made.
TEST_F(ContextTest, FetchesSeeTheUnsavedChangesOfTheirEntitiesOnly) {
  ManagedObject* a = insert(QStringLiteral("Note"), QStringLiteral("a"));
  ManagedObject* t = insert(QStringLiteral("Task"), QStringLiteral("t"));
  insert(QStringLiteral("Folder"), QStringLiteral("f"));
  ASSERT_TRUE(context->save());

  // Entities alternate on purpose. Saved objects come first, then n1, t1, n2 as they were made; a
  // merge that simply strung the entities together would give n1, n2, t1.
  insert(QStringLiteral("Note"), QStringLiteral("n1"));
  insert(QStringLiteral("Task"), QStringLiteral("t1"));
  ManagedObject* n2 = insert(QStringLiteral("Note"), QStringLiteral("n2"));
  t->setValueForKey(QStringLiteral("t changed"), QStringLiteral("name"));
  auto items = fetch(context.get(), QStringLiteral("Item"));
  ASSERT_TRUE(items);
  EXPECT_EQ(names(*items), QStringList({"a", "t changed", "n1", "t1", "n2"}));
  auto tasks = fetch(context.get(), QStringLiteral("Task"));
  ASSERT_TRUE(tasks);
  EXPECT_EQ(names(*tasks), QStringList({"t changed", "t1"}));
  // Nothing has happened to folders so far, so the changes to notes and tasks must not show up
  // here.
  auto folders = fetch(context.get(), QStringLiteral("Folder"));
  ASSERT_TRUE(folders);
  EXPECT_EQ(names(*folders), QStringList({"f"}));

  // A predicate through a relationship, over unsaved objects of two subentities, and one that
  // names a to-many path: each unsaved object is matched by its own join.
  ManagedObject* folder = folders->first();
  for (const QString& name : {QStringLiteral("n1"), QStringLiteral("t1")})
    byName(*items, name)->setRelatedObject(QStringLiteral("folder"), folder);
  // The folder is saved but the links to it are not, so the store alone could not find these two
  // items.
  auto inFolder =
      fetch(context.get(), QStringLiteral("Item"), Predicate::format("folder.name == %@", "f"),
            {SortDescriptor(QStringLiteral("name"))});
  ASSERT_TRUE(inFolder);
  EXPECT_EQ(names(*inFolder), QStringList({"n1", "t1"}));
  // The opposite direction: one matching item is enough for the folder, although n1 in the same
  // folder does not match.
  auto withItems =
      fetch(context.get(), QStringLiteral("Folder"), Predicate::format("items.name == %@", "t1"));
  ASSERT_TRUE(withItems);
  EXPECT_EQ(names(*withItems), QStringList({"f"}));

  // A folder made and deleted again before anything was processed, and one kept.
  ManagedObject* gone = insert(QStringLiteral("Folder"), QStringLiteral("gone"));
  // Inserted and deleted with no processing in between, so the fetch itself has to notice that
  // nothing is left of it.
  context->deleteObject(gone);
  folders = fetch(context.get(), QStringLiteral("Folder"));
  ASSERT_TRUE(folders);
  EXPECT_EQ(names(*folders), QStringList({"f"}));
  insert(QStringLiteral("Folder"), QStringLiteral("g"));
  // This time the insertion is processed before the fetch. The new folder must be found once,
  // neither lost nor doubled when it moves from the unprocessed changes to the processed ones.
  context->processPendingChanges();
  folders = fetch(context.get(), QStringLiteral("Folder"));
  ASSERT_TRUE(folders);
  EXPECT_EQ(names(*folders), QStringList({"f", "g"}));

  // Deleted, the saved note and a new one leave the notes.
  context->deleteObject(a);
  context->deleteObject(n2);
  FetchRequest notes;
  notes.setEntityName(QStringLiteral("Note"));
  // The saved notes were a alone, which is deleted; of the new n1 and n2 the second is deleted
  // too, leaving 1.
  EXPECT_EQ(context->countForFetchRequest(notes), 1);
  auto left = fetch(context.get(), QStringLiteral("Note"));
  ASSERT_TRUE(left);
  EXPECT_EQ(names(*left), QStringList({"n1"}));

  // A refreshed task drops its unsaved name: it is found by its saved one again.
  context->refreshObject(t, false);
  // Both ways are checked: the dropped name must no longer match, and the unfiltered fetch must
  // show the saved name in its place.
  const PredicatePtr changedName = Predicate::format("name == %@", "t changed");
  tasks = fetch(context.get(), QStringLiteral("Task"), changedName);
  ASSERT_TRUE(tasks);
  EXPECT_TRUE(tasks->isEmpty());
  tasks = fetch(context.get(), QStringLiteral("Task"));
  ASSERT_TRUE(tasks);
  EXPECT_EQ(names(*tasks), QStringList({"t", "t1"}));

  // After the save the store alone answers the same.
  ASSERT_TRUE(context->save());
  EXPECT_FALSE(context->hasChanges());
  items = fetch(context.get(), QStringLiteral("Item"), nullptr,
                {SortDescriptor(QStringLiteral("name"))});
  ASSERT_TRUE(items);
  EXPECT_EQ(names(*items), QStringList({"n1", "t", "t1"}));
  folders = fetch(context.get(), QStringLiteral("Folder"), nullptr,
                  {SortDescriptor(QStringLiteral("name"))});
  ASSERT_TRUE(folders);
  EXPECT_EQ(names(*folders), QStringList({"f", "g"}));
}

// Three requests that must fail: an entity the model lacks, a misspelt key in the predicate, and a
// sort key that cannot give one value for each row.
TEST_F(ContextTest, FetchErrors) {
  StoreError error;
  FetchRequest unknownEntity;
  unknownEntity.setEntityName(QStringLiteral("Nope"));
  EXPECT_FALSE(context->executeFetchRequest(unknownEntity, &error));
  EXPECT_FALSE(error.isNull());

  FetchRequest badKey;
  badKey.setEntityName(QStringLiteral("Note"));
  badKey.setPredicate(Predicate::format("nmae == 'x'"));
  // Cleared so that the check of the message cannot be met by the error of the first request.
  error = StoreError();
  EXPECT_FALSE(context->executeFetchRequest(badKey, &error));
  EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("nmae")));
  // A count reports failure as -1, because 0 is a proper answer for a request that finds nothing.
  EXPECT_EQ(context->countForFetchRequest(badKey), -1);

  FetchRequest badSort;
  badSort.setEntityName(QStringLiteral("Note"));
  // A note can have many tags, so there is no single tag name to sort it by.
  badSort.setSortDescriptors({SortDescriptor(QStringLiteral("tags.name"))});
  EXPECT_FALSE(context->executeFetchRequest(badSort));
}

// The folder names run against the order of the notes: note 1 is in B and note 2 in A. A result of
// 2, 1 can therefore only come from sorting by the folder.
TEST_F(ContextTest, SortsThroughToOneRelationships) {
  ManagedObject* f1 = insert(QStringLiteral("Folder"), QStringLiteral("B"));
  ManagedObject* f2 = insert(QStringLiteral("Folder"), QStringLiteral("A"));
  ManagedObject* n1 = insert(QStringLiteral("Note"), QStringLiteral("1"));
  ManagedObject* n2 = insert(QStringLiteral("Note"), QStringLiteral("2"));
  insert(QStringLiteral("Note"), QStringLiteral("orphan"));
  n1->setRelatedObject(QStringLiteral("folder"), f1);
  n2->setRelatedObject(QStringLiteral("folder"), f2);
  auto unsaved = fetch(context.get(), QStringLiteral("Note"), nullptr,
                       {SortDescriptor(QStringLiteral("folder.name"))});
  ASSERT_TRUE(unsaved);
  EXPECT_EQ(names(*unsaved), QStringList({"2", "1"}));  // the orphan has no folder row to join
  ASSERT_TRUE(context->save());
  // Now the store alone does the sorting. It must agree with the merge in memory, also in leaving
  // out the note without a folder.
  auto other = reopenedContext();
  auto saved = fetch(other.get(), QStringLiteral("Note"), nullptr,
                     {SortDescriptor(QStringLiteral("folder.name"))});
  ASSERT_TRUE(saved);
  EXPECT_EQ(names(*saved), QStringList({"2", "1"}));
}

// Each step starts from the state the one before it left, so steps cannot be moved or dropped
// without working out the later lists again.
TEST_F(ContextTest, InverseRelationshipsFollowEveryChange) {
  ManagedObject* f1 = insert(QStringLiteral("Folder"), QStringLiteral("f1"));
  ManagedObject* f2 = insert(QStringLiteral("Folder"), QStringLiteral("f2"));
  ManagedObject* a = insert(QStringLiteral("Note"), QStringLiteral("a"));
  ManagedObject* b = insert(QStringLiteral("Task"), QStringLiteral("b"));
  ManagedObject* c = insert(QStringLiteral("Note"), QStringLiteral("c"));

  // To-one side: the ordered inverse appends.
  a->setRelatedObject(QStringLiteral("folder"), f1);
  // Goes through the generic setter with the object wrapped in a QVariant; it must keep the
  // inverse up to date just as setRelatedObject does.
  b->setValueForKey(QVariant::fromValue(f1), QStringLiteral("folder"));
  EXPECT_EQ(f1->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({a, b}));
  // Ordered to-many side: insert at a position sets the to-one.
  f1->insertRelatedObject(QStringLiteral("items"), c, 0);
  EXPECT_EQ(f1->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({c, a, b}));
  EXPECT_EQ(c->relatedObject(QStringLiteral("folder")), f1);
  // Moving to another folder removes it from the first.
  f2->addRelatedObject(QStringLiteral("items"), a);
  EXPECT_EQ(a->relatedObject(QStringLiteral("folder")), f2);
  EXPECT_EQ(f1->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({c, b}));
  b->setRelatedObject(QStringLiteral("folder"), f2);
  // The task joins after the note already there, because setting the to-one side appends to the
  // ordered inverse.
  EXPECT_EQ(f2->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({a, b}));
  // Reordering within the ordered relationship.
  f2->insertRelatedObject(QStringLiteral("items"), b, 0);
  // The task was already a member, so inserting it again moves it from position 1 to 0 and does
  // not add it twice.
  EXPECT_EQ(f2->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({b, a}));
  // Replacing the whole list has three effects, checked below: b loses its folder, c is taken out
  // of f1 and f1 is left empty.
  f2->setRelatedObjects(QStringLiteral("items"), {a, c});
  EXPECT_EQ(f2->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({a, c}));
  EXPECT_EQ(b->relatedObject(QStringLiteral("folder")), nullptr);
  EXPECT_EQ(c->relatedObject(QStringLiteral("folder")), f2);
  EXPECT_TRUE(f1->relatedObjects(QStringLiteral("items")).isEmpty());
  // Removal by position must clear the to-one side as well. It takes out the note a and leaves c,
  // which is what the reopened context finds at the end.
  f2->removeRelatedObjectAtIndex(QStringLiteral("items"), 0);
  EXPECT_EQ(a->relatedObject(QStringLiteral("folder")), nullptr);

  // Many-to-many.
  ManagedObject* t1 = insert(QStringLiteral("Tag"), QStringLiteral("t1"));
  ManagedObject* t2 = insert(QStringLiteral("Tag"), QStringLiteral("t2"));
  a->addRelatedObject(QStringLiteral("tags"), t1);
  a->addRelatedObject(QStringLiteral("tags"), t2);
  // The link is made from the tag's side this time, so both directions of the many-to-many
  // relationship are tried.
  t1->addRelatedObject(QStringLiteral("items"), b);
  EXPECT_EQ(t1->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({a, b}));
  EXPECT_TRUE(b->containsRelatedObject(QStringLiteral("tags"), t1));
  a->removeRelatedObject(QStringLiteral("tags"), t1);
  EXPECT_EQ(t1->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({b}));
  EXPECT_EQ(t2->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({a}));

  // Wrong destination entity is refused.
  a->setRelatedObject(QStringLiteral("folder"), t1);
  // The note had no folder before this, so the check shows that the tag was not taken in as one.
  EXPECT_EQ(a->relatedObject(QStringLiteral("folder")), nullptr);

  // Everything survives a save and a reopen.
  ASSERT_TRUE(context->save());
  auto other = reopenedContext();
  auto folders = fetch(other.get(), QStringLiteral("Folder"), Predicate::format("name == 'f2'"));
  ASSERT_TRUE(folders && folders->size() == 1);
  EXPECT_EQ(names(folders->first()->relatedObjects(QStringLiteral("items"))), QStringList({"c"}));
  auto tags =
      fetch(other.get(), QStringLiteral("Tag"), nullptr, {SortDescriptor(QStringLiteral("name"))});
  ASSERT_TRUE(tags && tags->size() == 2);
  // The tags are sorted by name, so position 0 is t1, which kept only the task after the note was
  // removed from it.
  EXPECT_EQ(names(tags->at(0)->relatedObjects(QStringLiteral("items"))), QStringList({"b"}));
}

// Runs a hundred members through the to-one side, then takes one out of the middle and puts it
// back, to see that count, membership and order still agree.
TEST_F(ContextTest, LargeToManyRelationshipsStayConsistent) {
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("big"));
  QList<ManagedObject*> notes;
  for (int i = 0; i < 100; ++i) {
    ManagedObject* n = insert(QStringLiteral("Note"), QString::number(i));
    n->setRelatedObject(QStringLiteral("folder"), folder);
    notes.append(n);
  }
  EXPECT_EQ(folder->relatedObjectCount(QStringLiteral("items")), 100);
  notes[50]->setRelatedObject(QStringLiteral("folder"), nullptr);
  EXPECT_FALSE(folder->containsRelatedObject(QStringLiteral("items"), notes[50]));
  // The member just after the removed one has moved up by a place; it must still be found there.
  EXPECT_TRUE(folder->containsRelatedObject(QStringLiteral("items"), notes[51]));
  folder->addRelatedObject(QStringLiteral("items"), notes[50]);
  // Coming back counts as joining anew: the note goes to the end and does not regain position 50.
  EXPECT_EQ(folder->relatedObjects(QStringLiteral("items")).last(), notes[50]);
}

// The rules are tried in turn on one small graph: a person owns a folder, the folder holds two
// notes, and both notes carry the same tag.
TEST_F(ContextTest, DeleteRules) {
  ManagedObject* person = insert(QStringLiteral("Person"), QStringLiteral("p"));
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("f"));
  ManagedObject* a = insert(QStringLiteral("Note"), QStringLiteral("a"));
  ManagedObject* b = insert(QStringLiteral("Note"), QStringLiteral("b"));
  ManagedObject* tag = insert(QStringLiteral("Tag"), QStringLiteral("t"));
  folder->setRelatedObject(QStringLiteral("owner"), person);
  folder->setRelatedObjects(QStringLiteral("items"), {a, b});
  a->addRelatedObject(QStringLiteral("tags"), tag);
  b->addRelatedObject(QStringLiteral("tags"), tag);
  // Saved before any deletion, because an object that was never saved simply vanishes, as the end
  // of the test shows.
  ASSERT_TRUE(context->save());

  // Nullify: the tag loses the deleted note.
  context->deleteObject(a);
  EXPECT_TRUE(a->isDeleted());
  EXPECT_EQ(tag->relatedObjectCount(QStringLiteral("items")), 2);  // not yet processed
  // Deleting only marks the note; its effects on other objects are worked out here. Until then the
  // tag still counted both notes.
  context->processPendingChanges();
  EXPECT_EQ(tag->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({b}));
  EXPECT_EQ(folder->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({b}));
  // Nobody wrote to the tag directly, yet it counts as updated, because its list of items is part
  // of what has to be saved.
  EXPECT_TRUE(context->updatedObjects().contains(tag));
  ASSERT_TRUE(context->save());

  // Deny: the person keeps a folder.
  context->deleteObject(person);
  StoreError error;
  // The refused deletion is not taken back. The person stays marked, and once the folder is gone
  // too, the later save removes both.
  EXPECT_FALSE(context->save(&error));
  EXPECT_FALSE(error.isNull());

  // Cascade: deleting the folder deletes its notes; the person then may go too.
  context->deleteObject(folder);
  context->processPendingChanges();
  // Nobody deleted this note by hand; it goes along with the folder that held it.
  EXPECT_TRUE(b->isDeleted());
  EXPECT_TRUE(person->relatedObjects(QStringLiteral("folders")).isEmpty());
  EXPECT_TRUE(tag->relatedObjects(QStringLiteral("items")).isEmpty());
  error = StoreError();
  ASSERT_TRUE(context->save(&error)) << error.localizedDescription().toStdString();
  // Five rows were saved: person, folder, two notes and the tag. The first note went earlier, and
  // this save removes the other note, the folder and the person.
  EXPECT_EQ(store->rowCount(), 1);  // the tag

  // An unsaved object that is deleted just goes away.
  ManagedObject* temp = insert(QStringLiteral("Note"), QStringLiteral("temp"));
  context->deleteObject(temp);
  // Needs neither a save nor a call to processPendingChanges: insertion and deletion cancel out at
  // once.
  EXPECT_FALSE(context->hasChanges());
  EXPECT_FALSE(context->insertedObjects().contains(temp));
}

// Counts the reads of a second store to show what is loaded and when: making an object costs
// nothing, the first value loads the values together, and each relationship is read once, when it
// is first asked for.
TEST_F(ContextTest, FaultsReadValuesAndEachRelationshipOnItsOwn) {
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("f"));
  ManagedObject* note = insert(QStringLiteral("Note"), QStringLiteral("n"));
  ManagedObject* tag = insert(QStringLiteral("Tag"), QStringLiteral("t"));
  note->setRelatedObject(QStringLiteral("folder"), folder);
  note->addRelatedObject(QStringLiteral("tags"), tag);
  ASSERT_TRUE(context->save());
  const ObjectID noteID = note->objectID();

  auto other = reopenedContext();
  // The cast relies on this coordinator holding a single store of the in-memory type. Its counters
  // start at 0, apart from those of the fixture's store.
  auto* otherStore = static_cast<kvtest::InMemoryStore*>(
      other->persistentStoreCoordinator()->persistentStores().first());
  // IDs belong to their store; another coordinator translates them through the URI.
  const ObjectID otherID = other->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(
      noteID.URIRepresentation());
  ASSERT_FALSE(otherID.isNull());
  EXPECT_EQ(otherID.persistentStore(), otherStore);
  EXPECT_EQ(otherID.referenceObject(), noteID.referenceObject());
  ManagedObject* copy = other->objectWithID(otherID);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isFault());
  // The object has been made from its ID alone, without asking the store for its row.
  EXPECT_EQ(otherStore->valueReads(), 0);
  EXPECT_EQ(copy->stringValue(QStringLiteral("name")), QStringLiteral("n"));
  EXPECT_EQ(otherStore->valueReads(), 1);
  copy->stringValue(QStringLiteral("text"));
  // The text came in with the name, so a second attribute costs no further read.
  EXPECT_EQ(otherStore->valueReads(), 1);
  // Reading values must not load relationships along with them.
  EXPECT_EQ(otherStore->relationshipReads(), 0);
  ManagedObject* copiedFolder = copy->relatedObject(QStringLiteral("folder"));
  EXPECT_EQ(otherStore->relationshipReads(), 1);
  ASSERT_TRUE(copiedFolder);
  // The folder is known by its ID only; following the relationship does not load its values.
  EXPECT_TRUE(copiedFolder->isFault());
  copy->relatedObject(QStringLiteral("folder"));
  EXPECT_EQ(otherStore->relationshipReads(), 1);
  EXPECT_EQ(copy->relatedObjectCount(QStringLiteral("tags")), 1);
  // The tags are a relationship apart from the folder and cost a read of their own, while asking
  // for the folder again cost none.
  EXPECT_EQ(otherStore->relationshipReads(), 2);

  // The same ID gives the same object; URIs round-trip through the coordinator.
  EXPECT_EQ(other->objectWithID(otherID), copy);
  // A permanent ID reads as store identifier, entity, then p and the row's reference number. The
  // identifier stands in the host part, which QUrl keeps in lower case, hence the toLower below. A
  // temporary ID has no store, so its host is empty and its last part starts with t.
  const QUrl uri = noteID.URIRepresentation();
  EXPECT_EQ(uri.toString(), QStringLiteral("x-coredata://%1/Note/p%2")
                                .arg(store->identifier().toLower())
                                .arg(noteID.referenceObject()));
  EXPECT_TRUE(ObjectID::temporaryID(note->entity())
                  .URIRepresentation()
                  .toString()
                  .startsWith(QLatin1String("x-coredata:///Note/t")));
  EXPECT_EQ(coordinator->managedObjectIDForURIRepresentation(uri), noteID);
  // A URI that names an unknown store, or has another scheme, gives a null ID and not one that
  // points nowhere.
  EXPECT_TRUE(
      coordinator
          ->managedObjectIDForURIRepresentation(QUrl(QStringLiteral("x-coredata://nope/Note/p1")))
          .isNull());
  EXPECT_TRUE(
      coordinator->managedObjectIDForURIRepresentation(QUrl(QStringLiteral("http://x/Note/p1")))
          .isNull());

  // existingObjectWithID reports objects that are gone.
  context->deleteObject(note);
  ASSERT_TRUE(context->save());
  // Opened after the deletion, so it has never seen the note. The folder is looked up in the same
  // way to show that the failure is due to the missing row and not to the lookup.
  auto third = reopenedContext();
  StoreError error;
  EXPECT_FALSE(third->existingObjectWithID(noteID, &error));
  EXPECT_FALSE(error.isNull());
  EXPECT_TRUE(third->existingObjectWithID(folder->objectID()));
}

TEST_F(ContextTest, RefreshTurnsObjectsBackIntoFaults) {
  ManagedObject* note = insert(QStringLiteral("Note"), QStringLiteral("saved"));
  ASSERT_TRUE(context->save());
  note->setValueForKey(QStringLiteral("unsaved"), QStringLiteral("name"));
  // Two unsaved changes are made: the name, which the other context changes as well, and the
  // count, which it leaves alone.
  note->setValueForKey(qint64(5), QStringLiteral("count"));

  // Another context changes the saved name.
  auto other = reopenedContext();
  ManagedObject* copy = other->existingObjectWithID(note->objectID());
  ASSERT_TRUE(copy);
  // The name now conflicts with the unsaved one here, while the text is changed on that side only.
  copy->setValueForKey(QStringLiteral("theirs"), QStringLiteral("name"));
  copy->setValueForKey(QStringLiteral("text from there"), QStringLiteral("text"));
  ASSERT_TRUE(other->save());

  context->refreshObject(note, true);  // keeps own changes, takes the rest
  // Where both sides changed a value, the unsaved one wins; the text, unchanged here, arrives from
  // the store.
  EXPECT_EQ(note->stringValue(QStringLiteral("name")), QStringLiteral("unsaved"));
  EXPECT_EQ(note->stringValue(QStringLiteral("text")), QStringLiteral("text from there"));
  EXPECT_EQ(note->integerValue(QStringLiteral("count")), 5);

  context->refreshObject(note, false);  // drops them
  EXPECT_TRUE(note->isFault());
  EXPECT_FALSE(context->hasChanges());
  // With the own changes dropped, the fault loads what the other context saved, not the name this
  // context once saved itself.
  EXPECT_EQ(note->stringValue(QStringLiteral("name")), QStringLiteral("theirs"));
}

// An object read from the store keeps no copy of its saved values until it changes: they are
// its values. At every step it must report the same saved and changed values as an object whose
// copy was already made (by a change taken back), whatever was read, changed or refreshed.
TEST_F(ContextTest, SavedValuesOfUnchangedObjectsFollowTheirValues) {
  // The starting point for all rounds: a note named n with an amount of 12.5 in folder f. A second
  // folder g is there to move to.
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("f"));
  insert(QStringLiteral("Folder"), QStringLiteral("g"));
  ManagedObject* note = insert(QStringLiteral("Note"), QStringLiteral("n"));
  note->setValueForKey(QVariant::fromValue(Decimal::fromString(u"12.5")), QStringLiteral("amount"));
  note->setRelatedObject(QStringLiteral("folder"), folder);
  ASSERT_TRUE(context->save());

  // The states compared come from two contexts with different object pointers, so values are
  // turned into text and an object is described by its name. A value that was never set and an
  // empty relationship stay apart as "unset" and "nil".
  const auto describe = [](const QVariant& value) {
    if (!value.isValid()) return QStringLiteral("unset");
    if (value.metaType() == QMetaType::fromType<ManagedObject*>()) {
      const ManagedObject* object = value.value<ManagedObject*>();
      return object ? object->stringValue(QStringLiteral("name")) : QStringLiteral("nil");
    }
    if (value.metaType() == QMetaType::fromType<Decimal>())
      return value.value<Decimal>().toString();
    return value.toString();
  };
  const auto describeAll = [&](const QVariantMap& values) {
    QStringList parts;
    // QVariantMap goes through its keys in sorted order, so equal maps always give equal text.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      parts.append(it.key() + QLatin1Char('=') + describe(it.value()));
    return parts.join(QLatin1Char(' '));
  };
  // Changed values first: reading the saved ones reads the to-one relationships.
  const auto state = [&](ManagedObject* object) {
    // Worked out in a statement of its own because the order in which function arguments are
    // evaluated is not fixed, and the second half may load relationships.
    const QString changed = describeAll(object->changedValues());
    return QStringLiteral("changed: %1 | saved: %2")
        .arg(changed, describeAll(object->committedValuesForKeys()));
  };
  // A relationship needs an object of the same context, so the folder is looked up anew in each
  // one. Anything but exactly one match gives null.
  const auto folderNamed = [&](ManagedObjectContext* in, const QString& name) {
    const auto found = fetch(in, QStringLiteral("Folder"), Predicate::format("name == %@", name));
    return found && found->size() == 1 ? found->first() : nullptr;
  };
  using Step = std::function<void(ManagedObjectContext*, ManagedObject*)>;
  // The order matters: reads come before changes, and each step works on what the earlier ones
  // left. The names on the left are used only in the failure message.
  const QList<std::pair<const char*, Step>> steps = {
      {"read a value",
       [](ManagedObjectContext*, ManagedObject* o) { o->stringValue(QStringLiteral("name")); }},
      {"read the folder",
       [](ManagedObjectContext*, ManagedObject* o) { o->relatedObject(QStringLiteral("folder")); }},
      {"change the name",
       [](ManagedObjectContext*, ManagedObject* o) {
         o->setValueForKey(QStringLiteral("changed"), QStringLiteral("name"));
       }},
      {"move to another folder",
       [&](ManagedObjectContext* in, ManagedObject* o) {
         o->setRelatedObject(QStringLiteral("folder"), folderNamed(in, QStringLiteral("g")));
       }},
      {"leave the folder",
       [](ManagedObjectContext*, ManagedObject* o) {
         o->setRelatedObject(QStringLiteral("folder"), nullptr);
       }},
      {"refresh keeping changes",
       [](ManagedObjectContext* in, ManagedObject* o) { in->refreshObject(o, true); }},
      {"refresh dropping changes",
       [](ManagedObjectContext* in, ManagedObject* o) { in->refreshObject(o, false); }},
      {"change the amount",
       [](ManagedObjectContext*, ManagedObject* o) {
         o->setValueForKey(QVariant::fromValue(Decimal::fromString(u"1")),
                           QStringLiteral("amount"));
       }},
  };
  // From the first step on, and from each later one (the objects read fresh before it).
  for (qsizetype first = 0; first < steps.size(); ++first) {
    // Each round starts from new contexts, so the objects are unloaded again. With 8 steps the
    // rounds run 8, 7 and so on down to 1 of them, 36 comparisons in all.
    auto readContext = reopenedContext();
    auto keptContext = reopenedContext();
    ManagedObject* read = readContext->existingObjectWithID(note->objectID());
    ManagedObject* kept = keptContext->existingObjectWithID(note->objectID());
    ASSERT_TRUE(read && kept);
    // Changing the name and setting it back to the saved "n" leaves no change but makes this
    // object keep its copy of the saved values. The other object goes without one until a step
    // changes it.
    kept->setValueForKey(QStringLiteral("other"), QStringLiteral("name"));
    kept->setValueForKey(QStringLiteral("n"), QStringLiteral("name"));
    for (qsizetype i = first; i < steps.size(); ++i) {
      steps.at(i).second(readContext.get(), read);
      steps.at(i).second(keptContext.get(), kept);
      EXPECT_EQ(state(read).toStdString(), state(kept).toStdString())
          << "from " << steps.at(first).first << " to " << steps.at(i).first;
    }
  }
  // Saved, each object's values are its saved ones again.
  auto readContext = reopenedContext();
  ManagedObject* read = readContext->existingObjectWithID(note->objectID());
  ASSERT_TRUE(read);
  read->setValueForKey(QStringLiteral("saved"), QStringLiteral("name"));
  ASSERT_TRUE(readContext->save());
  // The keys are in alphabetical order. The amount is still 12.5 and the folder still f because no
  // step above was saved, and the gap after "changed:" is the empty list of changes. The to-many
  // tags are not among the saved values.
  EXPECT_EQ(state(read).toStdString(),
            "changed:  | saved: amount=12.5 blob=unset count=unset date=unset done=false "
            "folder=f name=saved ratio=unset text=unset");
}

TEST_F(ContextTest, SaveFailuresAndReadOnlyStores) {
  ManagedObject* note = insert(QStringLiteral("Note"), QStringLiteral("n"));
  // Makes just one save fail, so the same context can try again below.
  store->failNextSave();
  StoreError error;
  EXPECT_FALSE(context->save(&error));
  EXPECT_EQ(error.code(), 19);
  // A failed save must leave the note as unsaved as it was; otherwise the second save would find
  // nothing to write.
  EXPECT_TRUE(note->isInserted());
  EXPECT_EQ(store->rowCount(), 0);
  EXPECT_TRUE(context->save());
  EXPECT_EQ(store->rowCount(), 1);

  // A second coordinator on the same data, opened read-only. Reading and changing objects in
  // memory still work there; the refusal comes with the save.
  auto readOnly = std::make_shared<PersistentStoreCoordinator>(model);
  ASSERT_TRUE(readOnly->addPersistentStore(InMemoryStore::StoreType, {}, url,
                                           {{PersistentStoreCoordinator::ReadOnlyOption, true}}));
  ManagedObjectContext reader;
  reader.setPersistentStoreCoordinator(readOnly);
  auto notes = fetch(&reader, QStringLiteral("Note"));
  ASSERT_TRUE(notes && notes->size() == 1);
  notes->first()->setValueForKey(QStringLiteral("changed"), QStringLiteral("name"));
  error = StoreError();
  EXPECT_FALSE(reader.save(&error));
  EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("read-only")));

  // The store's metadata carries the model's version hashes after it was added.
  const QVariantMap metadata = coordinator->metadataForPersistentStore(store);
  // The metadata must pass the check that decides whether a store fits the model, not merely
  // contain the key.
  EXPECT_TRUE(model->isConfigurationCompatibleWithStoreMetadata(metadata));
  EXPECT_TRUE(metadata.contains(ManagedObjectModel::StoreModelVersionHashesKey));
  EXPECT_EQ(metadata.value(IncrementalStore::StoreTypeKey).toString(), InMemoryStore::StoreType);
  // Changed metadata is written by the next save, even one without object changes.
  QVariantMap changed = metadata;
  changed.insert(QStringLiteral("databaseVersion"), 3);
  coordinator->setMetadataForPersistentStore(changed, store);
  // Read after the metadata was set, so the one extra save counted below is the one that writes
  // it.
  const int saves = store->saves();
  ASSERT_TRUE(context->save());
  EXPECT_EQ(store->saves(), saves + 1);
  auto again = std::make_shared<PersistentStoreCoordinator>(model);
  // Another coordinator on the same URL shows that the number was stored and not just remembered
  // by the first one.
  IncrementalStore* reopened = again->addPersistentStore(InMemoryStore::StoreType, {}, url, {});
  ASSERT_TRUE(reopened);
  EXPECT_EQ(
      again->metadataForPersistentStore(reopened).value(QStringLiteral("databaseVersion")).toInt(),
      3);
  ASSERT_TRUE(context->save());
  EXPECT_EQ(store->saves(), saves + 1);  // nothing left to write

  StoreError addError;
  // An unknown store type gives a null store and an error, on a coordinator that already has a
  // working store.
  EXPECT_FALSE(
      coordinator->addPersistentStore(QStringLiteral("NoSuchType"), {}, url, {}, &addError));
  EXPECT_FALSE(addError.isNull());
}

// A deleted object's row number may be handed to the next object the store inserts; an
// unloaded object that referred to the deleted one must not come to refer to the newcomer.
TEST_F(ContextTest, DeletingAnObjectClearsReferencesOfUnloadedObjects) {
  ManagedObject* item = insert(QStringLiteral("Note"), QStringLiteral("rent"));
  ManagedObject* tag = insert(QStringLiteral("Tag"), QStringLiteral("home"));
  ASSERT_TRUE(item && tag);
  item->addRelatedObject(QStringLiteral("tags"), tag);
  ASSERT_TRUE(context->save());

  // This context fetches the tag only. The note that refers to it is never loaded here, so the
  // link has to be cleared without an object in memory to change.
  auto deleting = reopenedContext();
  auto tags = fetch(deleting.get(), QStringLiteral("Tag"));
  ASSERT_TRUE(tags);
  ASSERT_EQ(tags->size(), 1);
  deleting->deleteObject(tags->first());
  // Saved before the new tag is made, so that the deleted row's number is free to be used again.
  ASSERT_TRUE(deleting->save());
  ManagedObject* newcomer = deleting->insertNewObjectForEntityForName(QStringLiteral("Tag"));
  ASSERT_TRUE(newcomer);
  newcomer->setValueForKey(QStringLiteral("work"), QStringLiteral("name"));
  ASSERT_TRUE(deleting->save());

  auto reading = reopenedContext();
  auto items = fetch(reading.get(), QStringLiteral("Item"));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1);
  // The list must be empty: neither the deleted tag nor the new one may appear under the old
  // reference.
  EXPECT_EQ(names(items->first()->relatedObjects(QStringLiteral("tags"))), QStringList());
}

// The same for a to-one reference, in a model of its own: a payee deleted in a context that never
// read the rule pointing at it.
TEST(ContextNullifyTest, DeletingADestinationClearsTheToOneOfAnUnloadedSource) {
  // This is a plain TEST without the fixture, so it registers the store type itself before a
  // coordinator asks for it by name.
  InMemoryStore::registerType();
  StoreError error;
  // The reference is kept to-one on the rule and has a to-many inverse on the payee, and both
  // sides use the nullify rule.
  const auto model = ManagedObjectModel::fromJson(R"({"name": "NullifyModel", "entities": [
      {"name": "Payee", "attributes": [{"name": "name", "type": "string"}],
       "relationships": [{"name": "rules", "destination": "Rule", "inverse": "payee",
                          "toMany": true, "deleteRule": "nullify"}]},
      {"name": "Rule", "attributes": [{"name": "name", "type": "string"}],
       "relationships": [{"name": "payee", "destination": "Payee", "inverse": "rules",
                          "deleteRule": "nullify"}]}]})",
                                                  &error);
  ASSERT_TRUE(model) << error.localizedDescription().toStdString();
  // A random name gives this test data of its own, while the contexts opened below all share it
  // through the same URL.
  const QUrl url(
      QStringLiteral("memory:/%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
  // Declared before the contexts and so destroyed after them, which keeps each coordinator in
  // place as long as its context.
  std::vector<std::shared_ptr<PersistentStoreCoordinator>> coordinators;
  // Each call makes a new coordinator and a new context on the same data, so nothing loaded
  // earlier can help to answer a later read.
  auto open = [&]() {
    coordinators.push_back(std::make_shared<PersistentStoreCoordinator>(model));
    EXPECT_TRUE(coordinators.back()->addPersistentStore(InMemoryStore::StoreType, {}, url, {}));
    auto context = std::make_unique<ManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinators.back());
    return context;
  };
  auto named = [](ManagedObjectContext* context, const QString& entity, const QString& name) {
    ManagedObject* o = context->insertNewObjectForEntityForName(entity);
    o->setValueForKey(name, QStringLiteral("name"));
    return o;
  };
  auto first = open();
  ManagedObject* rule = named(first.get(), QStringLiteral("Rule"), QStringLiteral("rent"));
  rule->setRelatedObject(QStringLiteral("payee"),
                         named(first.get(), QStringLiteral("Payee"), QStringLiteral("landlord")));
  ASSERT_TRUE(first->save());

  auto deleting = open();
  // Only payees are fetched, so the rule that points at the deleted one stays unknown to this
  // context.
  FetchRequest payees;
  payees.setEntityName(QStringLiteral("Payee"));
  auto found = deleting->executeFetchRequest(payees, &error);
  ASSERT_TRUE(found && found->size() == 1);
  deleting->deleteObject(found->first());
  ASSERT_TRUE(deleting->save());
  // Made after the deletion was saved, and so a candidate for the row number the landlord had.
  named(deleting.get(), QStringLiteral("Payee"), QStringLiteral("grocer"));
  ASSERT_TRUE(deleting->save());

  auto reading = open();
  FetchRequest rules;
  rules.setEntityName(QStringLiteral("Rule"));
  auto read = reading->executeFetchRequest(rules, &error);
  ASSERT_TRUE(read && read->size() == 1);
  // Null rules out both mistakes: a link to the payee that is gone and a link to the new one in
  // its place.
  EXPECT_EQ(read->first()->relatedObject(QStringLiteral("payee")), nullptr);
}
