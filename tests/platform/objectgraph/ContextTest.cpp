#include "ObjectGraphFixture.h"

#include "TestEnvironment.h"

using namespace kvp;
using kvtest::InMemoryStore;

namespace {

class ContextTest : public kvtest::ObjectGraphFixture {};

}  // namespace

TEST_F(ContextTest, InsertSaveAndReadBackInAnotherContext) {
    ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("Bills"));
    ManagedObject* note = insert(QStringLiteral("Note"), QStringLiteral("rent"));
    ASSERT_TRUE(folder && note);
    EXPECT_TRUE(note->isInserted());
    EXPECT_TRUE(note->objectID().isTemporaryID());
    EXPECT_EQ(note->valueForKey(QStringLiteral("done")), QVariant(false));  // model default
    note->setValueForKey(qint64(42), QStringLiteral("count"));
    note->setValueForKey(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC), QStringLiteral("date"));
    note->setValueForKey(QByteArray("\x01\x02", 2), QStringLiteral("blob"));
    note->setRelatedObject(QStringLiteral("folder"), folder);
    EXPECT_TRUE(context->hasChanges());

    StoreError error;
    ASSERT_TRUE(context->save(&error)) << error.description().toStdString();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(note->isInserted());
    EXPECT_FALSE(note->objectID().isTemporaryID());
    EXPECT_EQ(context->objectRegisteredForID(note->objectID()), note);
    EXPECT_EQ(store->rowCount(), 2);
    EXPECT_EQ(store->rowVersion(note->objectID()), 1);

    auto other = reopenedContext();
    auto notes = fetch(other.get(), QStringLiteral("Item"));
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 1);
    ManagedObject* copy = notes->first();
    EXPECT_EQ(copy->entity()->name(), QStringLiteral("Note"));
    EXPECT_TRUE(copy->isFault());
    EXPECT_EQ(copy->stringValue(QStringLiteral("name")), QStringLiteral("rent"));
    EXPECT_FALSE(copy->isFault());
    EXPECT_EQ(copy->integerValue(QStringLiteral("count")), 42);
    EXPECT_EQ(copy->dateValue(QStringLiteral("date")), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(copy->dataValue(QStringLiteral("blob")), QByteArray("\x01\x02", 2));
    ManagedObject* copiedFolder = copy->relatedObject(QStringLiteral("folder"));
    ASSERT_TRUE(copiedFolder);
    EXPECT_EQ(copiedFolder->stringValue(QStringLiteral("name")), QStringLiteral("Bills"));
    EXPECT_EQ(copiedFolder->relatedObjects(QStringLiteral("items")), QList<ManagedObject*>({copy}));
}

TEST_F(ContextTest, UpdatesWriteOnlyChangedValuesAndRaiseTheVersion) {
    ManagedObject* note = insert(QStringLiteral("Note"), QStringLiteral("a"));
    ASSERT_TRUE(context->save());
    note->setValueForKey(QStringLiteral("b"), QStringLiteral("name"));
    EXPECT_TRUE(note->isUpdated());
    EXPECT_EQ(note->changedValues().keys(), QStringList({"name"}));
    ASSERT_TRUE(context->save());
    EXPECT_TRUE(note->changedValues().isEmpty());
    EXPECT_EQ(store->rowVersion(note->objectID()), 2);

    // Setting a value back to the saved one leaves nothing to save.
    note->setValueForKey(QStringLiteral("c"), QStringLiteral("name"));
    note->setValueForKey(QStringLiteral("b"), QStringLiteral("name"));
    EXPECT_TRUE(note->changedValues().isEmpty());
    EXPECT_FALSE(context->hasChanges());
    const int saves = store->saves();
    ASSERT_TRUE(context->save());
    EXPECT_EQ(store->saves(), saves);
}
