/*
 * Holds one merge question as a snapshot, writes it as a keyed archive and reads such an archive
 * back. Construction passes both versions through snapshotOfValue, which flattens a managed object
 * and its direct relationships into maps. Writing goes through codedValue, which turns pictures
 * into PNG bytes, and reading goes through decodedValue, which turns them back. The reader must be
 * registered before the root is decoded, and its keys must match those of encodeWithCoder.
 * Archives from a peer are bounded in size, depth and classes, and a refused one gives null.
 */
#include "KvCMergeConflictQuest.h"

#include "AttributeDescription.h"
#include "EntityDescription.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "ManagedObject.h"
#include "ObjectGraphTypes.h"
#include "RelationshipDescription.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

namespace {

// Part of the wire format: it is written into the archive, registered with the reader and demanded
// as the root class. Changing it cuts off programs that still use the old name.
const QString kClassName = QStringLiteral("KvCMergeConflictQuest");
// Pictures of a question are previews: a peer cannot make us allocate more than this.
constexpr int kImageAllocationLimitMB = 64;
constexpr qint64 kMaxArchiveBytes = 16 * 1024 * 1024;

// The classes accepted for the values inside a question. Pictures need no entry of their own
// because they travel as data.
const QStringList& plainValueClasses() {
  static const QStringList classes = {
      QStringLiteral("NSString"),       QStringLiteral("NSMutableString"),
      QStringLiteral("NSNumber"),       QStringLiteral("NSData"),
      QStringLiteral("NSMutableData"),  QStringLiteral("NSDate"),
      QStringLiteral("NSArray"),        QStringLiteral("NSMutableArray"),
      QStringLiteral("NSDictionary"),   QStringLiteral("NSMutableDictionary"),
      QStringLiteral("NSDecimalNumber")};
  return classes;
}

// The type must match exactly: a variant made from a KvCDContact* is not recognised, so callers
// have to wrap the pointer as kvp::ManagedObject*.
kvp::ManagedObject* questManagedObject(const QVariant& value) {
  return value.canConvert<kvp::ManagedObject*>() &&
                 value.metaType() == QMetaType::fromType<kvp::ManagedObject*>()
             ? value.value<kvp::ManagedObject*>()
             : nullptr;
}

bool questIsImage(const QVariant& value) { return value.metaType().id() == QMetaType::QImage; }

}  // namespace

KvCMergeConflictQuest::KvCMergeConflictQuest(const QString& question, const QVariant& objectA,
                                             const QVariant& objectB)
    : m_question(question),
      m_objectA(snapshotOfValue(objectA)),
      m_objectB(snapshotOfValue(objectB)) {}

QStringList KvCMergeConflictQuest::archiveClassChain() const {
  return {kClassName, QStringLiteral("NSObject")};
}

void KvCMergeConflictQuest::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  // A value without a coded form leaves its key out of the archive instead of writing an empty
  // entry.
  auto encode = [&coder](const QVariant& value, const QString& key) {
    const QVariant coded = codedValue(value);
    if (coded.isValid()) coder.encodeObject(coded, key);
  };
  encode(m_question, QStringLiteral("question"));
  // codedValue lets a null text through, so a null property name is made invalid here to keep its
  // key out. The question text has no such step and is written even when null.
  encode(m_propertyToHighlight.isNull() ? QVariant() : QVariant(m_propertyToHighlight),
         QStringLiteral("propertyToHighlight"));
  encode(m_userInfoDict ? QVariant(*m_userInfoDict) : QVariant(), QStringLiteral("userInfoDict"));
  encode(m_objectA, QStringLiteral("objectA"));
  encode(m_objectB, QStringLiteral("objectB"));
  encode(m_contextObject, QStringLiteral("contextObject"));
  coder.encodeBool(m_isSameObjectQuestion, QStringLiteral("isSameObjectQuestion"));
  coder.encodeBool(m_showBothButton, QStringLiteral("showBothButton"));
  coder.encodeBool(m_showAlwaysButtons, QStringLiteral("showAlwaysButtons"));
}

QByteArray KvCMergeConflictQuest::archivedData() const {
  kvp::SystemError error;
  // The archiver wants a shared pointer, but this object may not be owned by one, so a copy is
  // archived.
  const auto self = std::make_shared<KvCMergeConflictQuest>(*this);
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(
      std::static_pointer_cast<kvp::KeyedArchivable>(self), &error);
  if (data.isEmpty()) qWarning().noquote() << "Error: a merge question cannot be archived";
  return data;
}

void KvCMergeConflictQuest::registerWithUnarchiver(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(kClassName, [](kvp::KeyedUnarchiver& in) -> kvp::ArchivableObject {
    // The default constructor is private, which std::make_shared could not reach; hence the plain
    // new.
    std::shared_ptr<KvCMergeConflictQuest> quest(new KvCMergeConflictQuest());
    auto object = [&in](const QString& key) {
      return decodedValue(in.decodeObjectForKey(key, plainValueClasses()));
    };
    const QVariant question =
        in.decodeObjectForKey(QStringLiteral("question"), plainValueClasses());
    quest->m_question = question.toString();
    const QVariant property =
        in.decodeObjectForKey(QStringLiteral("propertyToHighlight"), plainValueClasses());
    // The type is tested, not converted: a number under this key leaves the property name null
    // instead of becoming text such as "5".
    if (property.metaType().id() == QMetaType::QString)
      quest->m_propertyToHighlight = property.toString();
    const QVariant info = object(QStringLiteral("userInfoDict"));
    if (info.metaType().id() == QMetaType::QVariantMap) quest->m_userInfoDict = info.toMap();
    quest->m_isSameObjectQuestion = in.decodeBoolForKey(QStringLiteral("isSameObjectQuestion"));
    quest->m_showBothButton = in.decodeBoolForKey(QStringLiteral("showBothButton"));
    quest->m_showAlwaysButtons = in.decodeBoolForKey(QStringLiteral("showAlwaysButtons"));
    quest->m_objectA = object(QStringLiteral("objectA"));
    quest->m_objectB = object(QStringLiteral("objectB"));
    quest->m_contextObject = object(QStringLiteral("contextObject"));
    // Asked after the last read, so a failure along the way discards the half-filled question.
    if (in.hasFailed()) return nullptr;
    return quest;
  });
}

std::shared_ptr<KvCMergeConflictQuest> KvCMergeConflictQuest::questionFromArchivedData(
    const QByteArray& data) {
  // The size is tested before the unarchiver sees the data; exactly 16 MiB still passes.
  if (data.isEmpty() || data.size() > kMaxArchiveBytes) return nullptr;
  kvp::KeyedUnarchiverLimits limits;
  limits.maxBytes = kMaxArchiveBytes;
  // Snapshots made here stay well below this: question, object map, relationship list, member map
  // and value make five levels.
  limits.maxDepth = 16;
  limits.maxObjects = 100 * 1000;
  kvp::KeyedUnarchiver coder(data, limits);
  registerWithUnarchiver(coder);
  kvp::SystemError error;
  const QVariant root = coder.decodeTopLevelObject({kClassName}, &error);
  if (!root.canConvert<kvp::ArchivableObject>()) {
    qWarning().noquote() << "A merge question from the peer was refused:" << error.description();
    return nullptr;
  }
  auto quest =
      std::dynamic_pointer_cast<KvCMergeConflictQuest>(root.value<kvp::ArchivableObject>());
  // A pointer that is empty or of another archivable type passes the test above and ends here as
  // null.
  if (!quest) qWarning() << "A merge question from the peer was refused";
  return quest;
}

QVariant KvCMergeConflictQuest::codedValue(const QVariant& value) {
  // Null values are dropped except for texts, so a null string is still written as a text.
  if (!value.isValid() || value.isNull()) {
    if (value.metaType().id() != QMetaType::QString) return {};
  }
  if (kvp::ManagedObject* object = questManagedObject(value)) {
    const auto dict = dictionaryForManagedObjectWithRelations(object, true);
    return dict ? QVariant(*dict) : QVariant();
  }
  if (questIsImage(value)) {
    const QByteArray png = pngDataFromImageObject(value);
    return png.isEmpty() ? QVariant() : QVariant(png);
  }
  if (value.metaType().id() == QMetaType::QVariantMap) {
    QVariantMap out;
    const QVariantMap in = value.toMap();
    // Only the map's direct values are examined, as in decodedValue. A picture that cannot be
    // written loses its key while the other entries stay.
    for (auto it = in.cbegin(); it != in.cend(); ++it) {
      if (questIsImage(it.value())) {
        const QByteArray png = pngDataFromImageObject(it.value());
        if (!png.isEmpty()) out.insert(it.key(), png);
      } else {
        out.insert(it.key(), it.value());
      }
    }
    return out.isEmpty() ? QVariant() : QVariant(out);
  }
  return value;
}

QVariant KvCMergeConflictQuest::decodedValue(const QVariant& value) {
  if (value.metaType().id() == QMetaType::QByteArray) return imageFromData(value.toByteArray());
  if (value.metaType().id() == QMetaType::QVariantMap) {
    QVariantMap out = value.toMap();
    for (auto it = out.begin(); it != out.end(); ++it) {
      // Data that does not decode as a picture keeps its bytes here, whereas a bare data value
      // would become an invalid variant.
      if (it.value().metaType().id() != QMetaType::QByteArray) continue;
      const QVariant image = imageFromData(it.value().toByteArray());
      if (image.isValid()) it.value() = image;
    }
    return out;
  }
  return value;
}

QByteArray KvCMergeConflictQuest::pngDataFromImageObject(const QVariant& value) {
  if (!questIsImage(value)) return {};
  const QImage image = value.value<QImage>();
  if (image.isNull()) return {};
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // Gives the writer one pixel layout with alpha, whatever format the picture came in.
  if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) return {};
  return data;
}

QVariant KvCMergeConflictQuest::imageFromData(const QByteArray& data) {
  if (data.isEmpty()) return {};
  QBuffer buffer;
  // The data must be set before the buffer is opened; QBuffer does not accept setData while open.
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // This limit is static in Qt and so applies to the whole process. It must be set before the
  // read: a picture of 5000 by 5000 pixels at 4 bytes needs about 95 MiB and is refused.
  QImageReader::setAllocationLimit(kImageAllocationLimitMB);
  QImage image;
  if (!reader.read(&image) || image.isNull()) return {};
  return image;
}

QVariant KvCMergeConflictQuest::snapshotOfValue(const QVariant& value) {
  if (kvp::ManagedObject* object = questManagedObject(value)) {
    const auto dict = dictionaryForManagedObjectWithRelations(object, true);
    // An object that cannot be flattened gives an invalid variant, never the live pointer.
    return dict ? QVariant(*dict) : QVariant();
  }
  return value;
}

// Calls itself through the relationship helper, but with withRelations false, so the walk ends
// after one step. Otherwise objects that refer to each other could recurse without end.
std::optional<QVariantMap> KvCMergeConflictQuest::dictionaryForManagedObjectWithRelations(
    const kvp::ManagedObject* object, bool withRelations) {
  if (!object || !object->entity()) return std::nullopt;
  QVariantMap dict;
  for (const kvp::AttributeDescription* attribute : object->entity()->attributes()) {
    const QVariant value = object->valueForKey(attribute->name());
    if (value.isValid() && !value.isNull()) dict.insert(attribute->name(), value);
  }
  if (withRelations) {
    auto addRelations = [&dict, object](const QStringList& names) {
      const auto relations =
          dictionaryWithRelationshipsForManagedObjectRelationsToInclude(object, names);
      // Merges into the map made so far; a relationship replaces an attribute of the same name.
      if (relations) dict.insert(*relations);
    };
    if (dynamic_cast<const KvCDContact*>(object)) {
      addRelations({QStringLiteral("emails"), QStringLiteral("addresses"),
                    QStringLiteral("account_relationship"), QStringLiteral("phone_numbers"),
                    QStringLiteral("other_names")});
    }
    if (const auto* entry = dynamic_cast<const KvCDBasisEntry*>(object)) {
      // The account comes from the entry's accessor, with its attributes only, and its key is left
      // out when there is none.
      if (const auto account = dictionaryForManagedObjectWithRelations(entry->account(), false))
        dict.insert(QStringLiteral("account"), *account);
      QStringList names = {QStringLiteral("category"), QStringLiteral("media_objects")};
      if (dynamic_cast<const KvCDEntry*>(object)) names << QStringLiteral("recurring_rule");
      addRelations(names);
      const QString partner = entry->transfer_partner_description();
      if (!partner.isEmpty()) dict.insert(QStringLiteral("transfer_partner_description"), partner);
      // Inserted after the attributes, so the accessor's date replaces a stored attribute called
      // "date".
      const QDateTime date = entry->date();
      if (date.isValid()) dict.insert(QStringLiteral("date"), date);
    }
  }
  // Set last so that no attribute or relationship of this name can hide the class. It also means
  // that the map of an existing object is never empty.
  dict.insert(QStringLiteral("ObjectClass"), object->entity()->managedObjectClassName());
  return dict;
}

std::optional<QVariantMap>
KvCMergeConflictQuest::dictionaryWithRelationshipsForManagedObjectRelationsToInclude(
    const kvp::ManagedObject* object, const QStringList& relations) {
  if (!object || !object->entity()) return std::nullopt;
  QVariantMap dict;
  for (const QString& name : relations) {
    const kvp::RelationshipDescription* relationship = object->entity()->relationshipNamed(name);
    // Names the entity does not know are skipped, so one list can serve classes that lack some of
    // them.
    if (!relationship) continue;
    if (relationship->isToMany()) {
      QVariantList members;
      for (const kvp::ManagedObject* member : object->relatedObjects(name)) {
        if (const auto memberDict = dictionaryForManagedObjectWithRelations(member, false))
          members << *memberDict;
      }
      // A contact with two e-mails gets a list of two maps, and one with none gets no "emails"
      // key. A to-one target is stored as a single map, or left out when missing.
      if (!members.isEmpty()) dict.insert(name, members);
    } else if (const auto target =
                   dictionaryForManagedObjectWithRelations(object->relatedObject(name), false)) {
      dict.insert(name, *target);
    }
  }
  return dict;
}
