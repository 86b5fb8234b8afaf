/*
 * Reads an entity model from JSON and links it into a graph of entities, attributes and
 * relationships, then hashes each entity so that a store's metadata can be checked against it. The
 * loaders hand the bytes to `build`, which works in passes: read the entities, link parents, lay
 * out property slots, resolve destinations and inverses, hash. Each pass relies on the ones before
 * it. The first error ends the build, and the caller gets null instead of a partial model.
 */
#include "ManagedObjectModel.h"
#include "ReadOnlyFile.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace kvp {

const QString ManagedObjectModel::StoreModelVersionHashesKey =
    QStringLiteral("NSStoreModelVersionHashes");

namespace {

// Returns false in every case, so that a check can report and leave `build` in one statement.
bool fail(StoreError* error, const QString& text) {
  StoreError::report(error,
                     StoreError::withDescription(QStringLiteral("invalid model: %1").arg(text)));
  return false;
}

// An empty name does not match, so an entity or property without a "name" in the JSON is refused
// here too.
bool isValidName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return pattern.match(name).hasMatch();
}

// Turns a JSON default into a value of the attribute's type. An absent or null default is no
// error: it gives an invalid variant with `ok` true. `ok` turns false when the JSON kind does not
// suit the type.
QVariant defaultFromJson(const QJsonValue& json, AttributeType type, bool* ok) {
  *ok = true;
  if (json.isUndefined() || json.isNull()) return {};
  QVariant raw;
  if (type == AttributeType::Date) {
    if (!json.isDouble()) {
      *ok = false;
      return {};
    }
    // Dates are written as seconds since the Unix epoch, with fractions kept to the millisecond:
    // 1.5 becomes 1500 ms, in UTC.
    return QDateTime::fromMSecsSinceEpoch(qint64(json.toDouble() * 1000.0), Qt::UTC);
  }
  if (type == AttributeType::Binary) {
    if (!json.isString()) {
      *ok = false;
      return {};
    }
    return QByteArray::fromBase64(json.toString().toLatin1());
  }
  if (json.isBool())
    raw = json.toBool();
  else if (json.isDouble())
    raw = json.toDouble();
  else if (json.isString())
    raw = json.toString();
  else {
    *ok = false;
    return {};
  }
  // The double only tests that the text is a number. `raw` stays a string, so the digits are not
  // rounded through a double before `coerce` sees them.
  if (type == AttributeType::Decimal && raw.metaType().id() == QMetaType::QString) {
    bool valid = false;
    raw.toString().toDouble(&valid);
    if (!valid) {
      *ok = false;
      return {};
    }
  }
  // A throwaway optional attribute of the same type lends its `coerce`, so defaults go through the
  // same conversion as the attribute description offers for values.
  AttributeDescription probe(QStringLiteral("probe"), type, true, false, {});
  return probe.coerce(raw, ok);
}

}  // namespace

ManagedObjectModel::~ManagedObjectModel() = default;

std::shared_ptr<const ManagedObjectModel> ManagedObjectModel::fromFile(const QString& path,
                                                                       StoreError* error) {
  QFile file;
  if (!kvp::openReadOnly(file, path)) {
    StoreError::report(
        error, StoreError::withDescription(
                   QStringLiteral("cannot read model file %1: %2").arg(path, file.errorString())));
    return nullptr;
  }
  return fromJson(file.readAll(), error);
}

std::shared_ptr<const ManagedObjectModel> ManagedObjectModel::fromJson(const QByteArray& json,
                                                                       StoreError* error) {
  std::shared_ptr<ManagedObjectModel> model(new ManagedObjectModel());
  // A failed build may leave entities half linked; the model is destroyed with the pointer, so
  // nobody sees that state.
  if (!model->build(json, error)) return nullptr;
  return model;
}

// Names are resolved only after all entities have been read, so the JSON may list a child before
// its parent, or a relationship before its destination.
bool ManagedObjectModel::build(const QByteArray& json, StoreError* error) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
  if (doc.isNull() || !doc.isObject()) return fail(error, parseError.errorString());
  const QJsonObject root = doc.object();
  m_name = root.value(QLatin1String("name")).toString();
  const QJsonArray entities = root.value(QLatin1String("entities")).toArray();

  // A relationship whose destination and inverse are still names. The pointer stays valid when
  // ownership moves into the entity, because the description itself does not move on the heap.
  struct PendingRelationship {
    RelationshipDescription* relationship;
    QString destination;
    QString inverse;
  };
  QList<PendingRelationship> pending;
  QHash<QString, QString> parentNames;

  // Entities and their own properties.
  for (const QJsonValue& value : entities) {
    const QJsonObject e = value.toObject();
    std::unique_ptr<EntityDescription> entity(new EntityDescription());
    entity->m_name = e.value(QLatin1String("name")).toString();
    if (!isValidName(entity->m_name))
      return fail(error, QStringLiteral("bad entity name \"%1\"").arg(entity->m_name));
    if (m_byName.contains(entity->m_name))
      return fail(error, QStringLiteral("entity %1 twice").arg(entity->m_name));
    // An entity without a "class" uses its own name as the class name.
    entity->m_className = e.value(QLatin1String("class")).toString(entity->m_name);
    entity->m_abstract = e.value(QLatin1String("abstract")).toBool(false);
    entity->m_model = this;
    const QString parent = e.value(QLatin1String("parent")).toString();
    if (!parent.isEmpty()) parentNames.insert(entity->m_name, parent);

    for (const QJsonValue& av : e.value(QLatin1String("attributes")).toArray()) {
      const QJsonObject a = av.toObject();
      const QString name = a.value(QLatin1String("name")).toString();
      if (!isValidName(name))
        return fail(error, QStringLiteral("bad attribute name in %1").arg(entity->m_name));
      AttributeType type;
      if (!AttributeDescription::typeFromName(a.value(QLatin1String("type")).toString(), &type))
        return fail(error,
                    QStringLiteral("attribute %1.%2 has an unknown type \"%3\"")
                        .arg(entity->m_name, name, a.value(QLatin1String("type")).toString()));
      bool ok = true;
      const QVariant def = defaultFromJson(a.value(QLatin1String("default")), type, &ok);
      if (!ok)
        return fail(error,
                    QStringLiteral("attribute %1.%2 has a bad default").arg(entity->m_name, name));
      auto attribute = std::make_unique<AttributeDescription>(
          name, type, a.value(QLatin1String("optional")).toBool(true),
          a.value(QLatin1String("indexed")).toBool(false), def);
      // The entity's address is final already: moving the unique_ptr into `m_owned` later does not
      // move the entity.
      attribute->m_entity = entity.get();
      entity->m_ownProperties.push_back(std::move(attribute));
    }
    for (const QJsonValue& rv : e.value(QLatin1String("relationships")).toArray()) {
      const QJsonObject r = rv.toObject();
      const QString name = r.value(QLatin1String("name")).toString();
      if (!isValidName(name))
        return fail(error, QStringLiteral("bad relationship name in %1").arg(entity->m_name));
      DeleteRule rule = DeleteRule::Nullify;
      const QString ruleName =
          r.value(QLatin1String("deleteRule")).toString(QStringLiteral("nullify"));
      if (!RelationshipDescription::deleteRuleFromName(ruleName, &rule))
        return fail(error, QStringLiteral("relationship %1.%2 has an unknown delete rule \"%3\"")
                               .arg(entity->m_name, name, ruleName));
      const bool toMany = r.value(QLatin1String("toMany")).toBool(false);
      // "ordered" counts only on a to-many relationship and is dropped on a to-one. Without a
      // "maxCount" the limit is 1 for to-one and 0 for to-many.
      auto relationship = std::make_unique<RelationshipDescription>(
          name, r.value(QLatin1String("optional")).toBool(true), toMany,
          toMany && r.value(QLatin1String("ordered")).toBool(false), rule,
          r.value(QLatin1String("minCount")).toInt(0),
          r.value(QLatin1String("maxCount")).toInt(toMany ? 0 : 1));
      relationship->m_entity = entity.get();
      pending.append({relationship.get(), r.value(QLatin1String("destination")).toString(),
                      r.value(QLatin1String("inverse")).toString()});
      entity->m_ownProperties.push_back(std::move(relationship));
    }
    // The lookup table and the list hold plain pointers; `m_owned` keeps the entities alive.
    // Entering the entity here lets the duplicate check above catch a later one of the same name.
    m_byName.insert(entity->m_name, entity.get());
    m_entities.append(entity.get());
    m_owned.push_back(std::move(entity));
  }

  // Hierarchy.
  for (auto it = parentNames.cbegin(); it != parentNames.cend(); ++it) {
    // The table hands out const pointers, but the entities were created non-const in this
    // function, so casting the const away to finish them is well defined.
    EntityDescription* child = const_cast<EntityDescription*>(m_byName.value(it.key()));
    const EntityDescription* parent = m_byName.value(it.value());
    if (!parent)
      return fail(error,
                  QStringLiteral("entity %1 has an unknown parent %2").arg(it.key(), it.value()));
    // Climbs from the parent before the link is set. Links made so far hold no cycle, so the climb
    // ends. If A has parent B and B has parent A, the first link is accepted and the second finds
    // its child among the ancestors and fails. An entity naming itself fails at the first step.
    for (const EntityDescription* p = parent; p; p = p->m_super)
      if (p == child)
        return fail(error, QStringLiteral("entity %1 is its own ancestor").arg(it.key()));
    child->m_super = parent;
  }
  // Runs over the entities in JSON order rather than over the hash of parents, so the order of
  // sub-entities is the same on each load.
  for (const EntityDescription* entity : m_entities)
    if (entity->m_super)
      const_cast<EntityDescription*>(entity->m_super)->m_subentities.append(entity);

  // Property lists, root first, with inherited slots at the same positions.
  std::function<bool(EntityDescription*)> layOut = [&](EntityDescription* entity) -> bool {
    if (entity->m_super) {
      entity->m_properties = entity->m_super->m_properties;
      entity->m_propertiesByName = entity->m_super->m_propertiesByName;
    }
    for (const auto& own : entity->m_ownProperties) {
      // The map already holds the inherited names, so this refuses a property that repeats one of
      // an ancestor as well as two of the same name in one entity, be they attributes or
      // relationships.
      if (entity->m_propertiesByName.contains(own->name()))
        return fail(
            error,
            QStringLiteral("property %1.%2 declared twice").arg(entity->m_name, own->name()));
      own->m_index = int(entity->m_properties.size());
      entity->m_properties.append(own.get());
      entity->m_propertiesByName.insert(own->name(), own.get());
    }
    for (const EntityDescription* sub : entity->m_subentities)
      if (!layOut(const_cast<EntityDescription*>(sub))) return false;
    return true;
  };
  // Starts at the roots only; the recursion reaches the others, and since cycles were refused,
  // each entity is laid out once.
  for (const EntityDescription* entity : m_entities)
    if (!entity->m_super && !layOut(const_cast<EntityDescription*>(entity))) return false;

  // Destinations and inverses.
  for (const PendingRelationship& p : pending) {
    const EntityDescription* owner = p.relationship->entity();
    const EntityDescription* destination = m_byName.value(p.destination);
    if (!destination)
      return fail(error, QStringLiteral("relationship %1.%2 has an unknown destination \"%3\"")
                             .arg(owner->name(), p.relationship->name(), p.destination));
    p.relationship->m_destination = destination;
    // An inverse is required: a relationship without "inverse" looks up an empty name, which no
    // property can have, and fails.
    const RelationshipDescription* inverse = destination->relationshipNamed(p.inverse);
    if (!inverse)
      return fail(error,
                  QStringLiteral("relationship %1.%2 has no inverse \"%3\" on %4")
                      .arg(owner->name(), p.relationship->name(), p.inverse, destination->name()));
    p.relationship->m_inverse = inverse;
  }
  // Needs a loop of its own, because the inverse's own inverse may not be set until the loop above
  // has finished.
  for (const PendingRelationship& p : pending) {
    const RelationshipDescription* r = p.relationship;
    // Both sides must name each other: if A.x names B.y while B.y names A.z, the model is refused.
    if (r->inverseRelationship()->inverseRelationship() != r)
      return fail(
          error,
          QStringLiteral("relationships %1.%2 and %3.%4 are not each other's inverse")
              .arg(r->entity()->name(), r->name(), r->inverseRelationship()->entity()->name(),
                   r->inverseRelationship()->name()));
    // The inverse may point at the owner, or at an entity above or below it in the hierarchy, but
    // not at an unrelated one.
    if (!r->entity()->isKindOfEntity(r->inverseRelationship()->destinationEntity()) &&
        !r->inverseRelationship()->destinationEntity()->isKindOfEntity(r->entity()))
      return fail(
          error,
          QStringLiteral("inverse of %1.%2 points elsewhere").arg(r->entity()->name(), r->name()));
  }

  // Version hashes.
  for (const EntityDescription* entity : m_entities) {
    // Only what goes into these facts and the lines hashed below changes an entity's hash.
    // Defaults, optional and indexed flags, delete rules, counts and class names are left out, so
    // changing them keeps existing stores compatible. Inherited properties are left out as well: a
    // new attribute on a parent changes the parent's hash, not the child's.
    QStringList facts;
    for (const auto& own : entity->m_ownProperties) {
      if (own->isAttribute()) {
        const auto* a = static_cast<const AttributeDescription*>(own.get());
        // The type enters as its enumerator's number, so renumbering AttributeType would change
        // the hashes of entities with attributes.
        facts.append(QStringLiteral("a:%1:%2").arg(a->name()).arg(int(a->attributeType())));
      } else {
        const auto* r = static_cast<const RelationshipDescription*>(own.get());
        facts.append(
            QStringLiteral("r:%1:%2:%3:%4:%5")
                .arg(r->name(), r->destinationEntity()->name(), r->inverseRelationship()->name())
                .arg(int(r->isToMany()))
                .arg(int(r->isOrdered())));
      }
    }
    // Sorting makes the hash independent of the order in which the JSON lists the properties.
    std::sort(facts.begin(), facts.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(entity->m_name.toUtf8());
    hash.addData(QByteArrayView("\n"));
    // A root entity contributes an empty name here, so gaining, losing or changing a parent alters
    // the hash.
    hash.addData((entity->m_super ? entity->m_super->m_name : QString()).toUtf8());
    hash.addData(QByteArrayView(entity->m_abstract ? "\nabstract\n" : "\nconcrete\n"));
    hash.addData(facts.join(QLatin1Char('\n')).toUtf8());
    const_cast<EntityDescription*>(entity)->m_versionHash = hash.result();
  }
  return true;
}

QVariantMap ManagedObjectModel::entityVersionHashesByName() const {
  QVariantMap hashes;
  for (const EntityDescription* entity : m_entities)
    hashes.insert(entity->name(), entity->versionHash());
  return hashes;
}

bool ManagedObjectModel::isConfigurationCompatibleWithStoreMetadata(
    const QVariantMap& metadata) const {
  // Metadata without any hashes is accepted as compatible, as there is nothing to compare.
  if (!metadata.contains(StoreModelVersionHashesKey)) return true;
  const QVariantMap stored = metadata.value(StoreModelVersionHashesKey).toMap();
  const QVariantMap own = entityVersionHashesByName();
  // With equal sizes, checking our own names is enough: stored {A, B} against own {A, C} fails at
  // C, whose stored hash comes back empty.
  if (stored.size() != own.size()) return false;
  for (auto it = own.cbegin(); it != own.cend(); ++it)
    if (stored.value(it.key()).toByteArray() != it.value().toByteArray()) return false;
  return true;
}

}  // namespace kvp
