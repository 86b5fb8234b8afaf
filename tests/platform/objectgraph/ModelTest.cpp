/*
 * Checks how a managed object model is built from JSON: the entity tree, inherited property slots,
 * relationship inverses, version hashes and the refusal of faulty descriptions. testModel() loads
 * the shared test_model.json, and the first two tests compare pointers, lists and hashes taken
 * from the result. The last test needs no valid model: it feeds short inline JSON texts to
 * fromJson and looks for a fragment of the error text.
 */
#include "ManagedObjectModel.h"
#include "TestEnvironment.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace kvp;

namespace {

// Parses the file again on every call, so two calls give two independently built models, which the
// hash test relies on. A failed load is recorded here without stopping the test and null is
// returned, so a caller has to assert the pointer before using it.
std::shared_ptr<const ManagedObjectModel> testModel() {
  StoreError error;
  auto model =
      ManagedObjectModel::fromFile(QStringLiteral(KV_TEST_DATA_DIR "/test_model.json"), &error);
  EXPECT_TRUE(model) << error.localizedDescription().toStdString();
  return model;
}

// Keeps the order of the entities, so comparing the result with a literal list checks the order as
// well as the names.
QStringList entityNames(const QList<const EntityDescription*>& entities) {
  QStringList names;
  for (const EntityDescription* e : entities) names.append(e->name());
  return names;
}

}  // namespace

TEST(ModelTest, ReadsEntitiesHierarchyAndProperties) {
  auto model = testModel();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->name(), QStringLiteral("ObjectGraphTestModel"));
  EXPECT_EQ(entityNames(model->entities()),
            QStringList({"Folder", "Item", "Note", "Task", "Tag", "Person"}));

  const EntityDescription* item = model->entityNamed(QStringLiteral("Item"));
  const EntityDescription* note = model->entityNamed(QStringLiteral("Note"));
  const EntityDescription* task = model->entityNamed(QStringLiteral("Task"));
  ASSERT_TRUE(item && note && task);
  EXPECT_TRUE(item->isAbstract());
  EXPECT_EQ(item->managedObjectClassName(), QStringLiteral("TestItem"));
  EXPECT_EQ(note->managedObjectClassName(), QStringLiteral("Note"));
  EXPECT_EQ(entityNames(item->subentities()), QStringList({"Note", "Task"}));
  EXPECT_EQ(note->superentity(), item);
  EXPECT_EQ(note->rootEntity(), item);
  EXPECT_TRUE(note->isKindOfEntity(item));
  EXPECT_FALSE(item->isKindOfEntity(note));

  // Inherited properties keep their slot in every sub-entity; own ones follow.
  const PropertyDescription* inherited = note->propertyNamed(QStringLiteral("amount"));
  ASSERT_TRUE(inherited);
  // Pointer equality: Note shares the description object that Item declares instead of holding a
  // copy, which is why entity() still answers Item.
  EXPECT_EQ(inherited, item->propertyNamed(QStringLiteral("amount")));
  EXPECT_EQ(inherited->entity(), item);
  // Note adds a single property of its own, text. If Item had 8 properties in slots 0 to 7, Note
  // would have 9 and text would sit in slot 8.
  EXPECT_EQ(note->properties().size(), item->properties().size() + 1);
  EXPECT_EQ(note->propertyNamed(QStringLiteral("text"))->index(), item->properties().size());
  EXPECT_FALSE(item->propertyNamed(QStringLiteral("text")));

  const AttributeDescription* priority = task->attributeNamed(QStringLiteral("priority"));
  ASSERT_TRUE(priority);
  EXPECT_EQ(priority->attributeType(), AttributeType::Integer16);
  EXPECT_EQ(priority->defaultValue(), QVariant(qint64(1)));
  EXPECT_TRUE(model->entityNamed(QStringLiteral("Folder"))
                  ->attributeNamed(QStringLiteral("name"))
                  ->isIndexed());

  const RelationshipDescription* items =
      model->entityNamed(QStringLiteral("Folder"))->relationshipNamed(QStringLiteral("items"));
  ASSERT_TRUE(items);
  EXPECT_TRUE(items->isToMany());
  EXPECT_TRUE(items->isOrdered());
  EXPECT_EQ(items->deleteRule(), DeleteRule::Cascade);
  EXPECT_EQ(items->destinationEntity(), item);
  EXPECT_EQ(items->inverseRelationship(), item->relationshipNamed(QStringLiteral("folder")));
  // The two sides have to point at each other, so following the inverse twice leads back to the
  // same object.
  EXPECT_EQ(items->inverseRelationship()->inverseRelationship(), items);
}

TEST(ModelTest, VersionHashesDetectChangedModels) {
  auto model = testModel();
  ASSERT_TRUE(model);
  auto again = testModel();
  // Equal hashes from two separate parses show that they depend on the description, not on object
  // addresses.
  EXPECT_EQ(model->entityVersionHashesByName(), again->entityVersionHashesByName());
  EXPECT_EQ(model->entityNamed(QStringLiteral("Tag"))->versionHash().size(), 32);

  QVariantMap metadata;
  EXPECT_TRUE(model->isConfigurationCompatibleWithStoreMetadata(metadata));  // nothing recorded
  metadata.insert(ManagedObjectModel::StoreModelVersionHashesKey,
                  model->entityVersionHashesByName());
  EXPECT_TRUE(model->isConfigurationCompatibleWithStoreMetadata(metadata));

  QFile file(QStringLiteral(KV_TEST_DATA_DIR "/test_model.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray changed = file.readAll();
  // A plain text replacement: the searched text has to match the spacing in test_model.json
  // exactly. If it is not found, changed stays equal to the file and the comparison of the Note
  // hashes below fails.
  changed.replace("{ \"name\": \"text\", \"type\": \"string\" }",
                  "{ \"name\": \"text\", \"type\": \"binary\" }");
  auto other = ManagedObjectModel::fromJson(changed);
  ASSERT_TRUE(other);
  EXPECT_NE(other->entityNamed(QStringLiteral("Note"))->versionHash(),
            model->entityNamed(QStringLiteral("Note"))->versionHash());
  // Task is a sibling of Note and does not inherit from it, so its hash stays. One differing
  // entity is enough for the recorded hashes to be refused.
  EXPECT_EQ(other->entityNamed(QStringLiteral("Task"))->versionHash(),
            model->entityNamed(QStringLiteral("Task"))->versionHash());
  EXPECT_FALSE(other->isConfigurationCompatibleWithStoreMetadata(metadata));
}

TEST(ModelTest, RefusesInvalidDescriptions) {
  struct Case {
    const char* json;
    const char* expectedText;
  };
  // The two relationship cases before the duplicates differ in what is absent: in the first,
  // entity B exists but has no relationship a; in the second, entity C itself does not exist.
  // "twice" also occurs in "declared twice", so the duplicate entity case accepts either wording.
  const Case cases[] = {
      {"not json", "invalid model"},
      {R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"text"}]}]})", "unknown type"},
      {R"({"entities":[{"name":"A","parent":"B"}]})", "unknown parent"},
      {R"({"entities":[{"name":"A","relationships":[{"name":"b","destination":"B","inverse":"a"}]},{"name":"B"}]})",
       "no inverse"},
      {R"({"entities":[{"name":"A","relationships":[{"name":"b","destination":"C","inverse":"a"}]}]})",
       "unknown destination"},
      {R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"string"}]},
                         {"name":"B","parent":"A","attributes":[{"name":"x","type":"string"}]}]})",
       "declared twice"},
      {R"({"entities":[{"name":"A"},{"name":"A"}]})", "twice"},
      {R"({"entities":[{"name":"A","attributes":[{"name":"n","type":"integer32","default":"x"}]}]})",
       "bad default"},
      {R"({"entities":[{"name":"A","relationships":[{"name":"b","destination":"B","inverse":"a","deleteRule":"explode"}]},
                         {"name":"B","relationships":[{"name":"a","destination":"A","inverse":"b"}]}]})",
       "unknown delete rule"},
  };
  for (const Case& c : cases) {
    StoreError error;
    EXPECT_FALSE(ManagedObjectModel::fromJson(QByteArray(c.json), &error)) << c.json;
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.expectedText)))
        << c.json << " -> " << error.localizedDescription().toStdString();
  }
  StoreError error;
  EXPECT_FALSE(ManagedObjectModel::fromFile(QStringLiteral("/nonexistent/model.json"), &error));
  EXPECT_FALSE(error.isNull());
}
