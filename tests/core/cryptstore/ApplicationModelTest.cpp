/*
 * Reads a text list of entities and properties from a fixture file and compares the application
 * model with it. Parsing comes first and fills two lists; the entities are then matched by
 * position and the properties looked up by name. Entity checks cover class, parent and
 * synchronisation attributes, while property checks cover the stored type or, for relationships,
 * the kind, destination and inverse.
 */
#include "StoreFixture.h"

#include "AttributeDescription.h"
#include "EntityDescription.h"
#include "RelationshipDescription.h"
#include "TestEnvironment.h"

#include <QtCore/QFile>
#include <QtCore/QSet>

#include <gtest/gtest.h>

// Every later subsystem reads and writes these entities and properties by name, so the model
// file is checked against an independently kept list of what each entity stores.
namespace {

// `parent` is the word "none" for an entity without a superentity. `sync` is "none" for no
// synchronisation attributes and "id-only" for the ID alone; other words require both the ID and
// the change date.
struct ListedEntity {
  QString name, className, parent, sync;
};

// `destination` is needed for relationships only and stays empty when the line has no fifth field.
struct ListedProperty {
  QString entity, name, kind, destination;
};

bool attributeTypeFits(const QString& kind, kvp::AttributeType type) {
  using T = kvp::AttributeType;
  static const QHash<QString, QSet<int>> fitting{
      {QStringLiteral("text"), {int(T::String)}},
      // Whole numbers of any width; a share quantity or a factor may carry a fraction.
      {QStringLiteral("number"),
       {int(T::Integer16), int(T::Integer32), int(T::Integer64), int(T::Double)}},
      {QStringLiteral("flag"), {int(T::Boolean)}},
      {QStringLiteral("decimal"), {int(T::Decimal)}},
      {QStringLiteral("date"), {int(T::Date)}},
      {QStringLiteral("data"), {int(T::Binary)}},
  };
  // An unknown kind yields an empty set and so fits nothing. An attribute listed as "to-one"
  // therefore fails here.
  return fitting.value(kind).contains(int(type));
}

}  // namespace

class ApplicationModelTest : public StoreFixture {};

TEST_F(ApplicationModelTest, HoldsEveryListedEntityAndProperty) {
  QFile file(kvtest::fixturePath(QStringLiteral("ApplicationModelProperties.txt")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QList<ListedEntity> entities;
  QList<ListedProperty> properties;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An entity line needs exactly five fields. A property line may stop after four, which is why
    // its last field is read with value(), giving an empty string where at() would be out of
    // range.
    if (f.first() == QStringLiteral("entity") && f.size() == 5)
      entities.append({f.at(1), f.at(2), f.at(3), f.at(4)});
    else if (f.first() == QStringLiteral("property") && f.size() >= 4)
      properties.append({f.at(1), f.at(2), f.at(3), f.value(4)});
    else
      ADD_FAILURE() << "bad fixture line: " << line.toStdString();
  }
  // Guards against a shortened fixture, with which the loops below would pass after checking too
  // little.
  ASSERT_EQ(entities.size(), 42);
  ASSERT_GT(properties.size(), 300);

  const auto model = applicationModel();
  ASSERT_TRUE(model);
  ASSERT_EQ(model->entities().size(), entities.size());
  for (qsizetype i = 0; i < entities.size(); ++i) {
    const ListedEntity& listed = entities.at(i);
    SCOPED_TRACE(listed.name.toStdString());
    // Matched by index, so the fixture must list the entities in the model's order. The name
    // assertion stops at the first shift instead of reporting all entities after it.
    const kvp::EntityDescription* entity = model->entities().at(i);
    ASSERT_EQ(entity->name(), listed.name);
    EXPECT_EQ(entity->managedObjectClassName(), listed.className);
    EXPECT_EQ(entity->superentity() ? entity->superentity()->name() : QStringLiteral("none"),
              listed.parent);
    const kvp::AttributeDescription* id = entity->attributeNamed(QStringLiteral("sync_unique_id"));
    const kvp::AttributeDescription* stamp =
        entity->attributeNamed(QStringLiteral("sync_last_change_date"));
    if (listed.sync == QStringLiteral("none")) {
      EXPECT_FALSE(id);
      EXPECT_FALSE(stamp);
      // Without synchronisation attributes there is no type left to check.
      continue;
    }
    ASSERT_TRUE(id);
    EXPECT_EQ(id->attributeType(), kvp::AttributeType::String);
    if (listed.sync == QStringLiteral("id-only")) {
      EXPECT_FALSE(stamp);
    } else {
      ASSERT_TRUE(stamp);
      EXPECT_EQ(stamp->attributeType(), kvp::AttributeType::Date);
    }
  }

  for (const ListedProperty& listed : properties) {
    SCOPED_TRACE((listed.entity + QLatin1Char('.') + listed.name).toStdString());
    const kvp::EntityDescription* entity = model->entityNamed(listed.entity);
    ASSERT_TRUE(entity);
    const kvp::PropertyDescription* property = entity->propertyNamed(listed.name);
    ASSERT_TRUE(property) << "missing";
    if (property->isAttribute()) {
      const auto* attribute = static_cast<const kvp::AttributeDescription*>(property);
      EXPECT_TRUE(attributeTypeFits(listed.kind, attribute->attributeType()))
          << listed.kind.toStdString() << " stored as type " << int(attribute->attributeType());
      continue;
    }
    const auto* relationship = static_cast<const kvp::RelationshipDescription*>(property);
    // Order matters only for a to-many relationship, so to-one is decided first.
    const QString kind = !relationship->isToMany()   ? QStringLiteral("to-one")
                         : relationship->isOrdered() ? QStringLiteral("ordered-to-many")
                                                     : QStringLiteral("to-many");
    EXPECT_EQ(kind, listed.kind);
    EXPECT_EQ(relationship->destinationEntity()->name(), listed.destination);
    // Every relationship has an inverse that points back (the store refuses others).
    const kvp::RelationshipDescription* inverse = relationship->inverseRelationship();
    ASSERT_TRUE(inverse);
    // Going there and back must end at the very same description object, not just at one of equal
    // name.
    EXPECT_EQ(inverse->inverseRelationship(), relationship);
  }
}
