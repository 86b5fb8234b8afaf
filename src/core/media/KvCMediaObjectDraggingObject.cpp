/*
 * Converts attachments to and from keyed archives for the pasteboard.
 * draggingObjectFromMediaObject takes the values out of a record, archivedDataWithObjects wraps
 * each value in an ArchivedDraggingObject and archives the list, and objectsFromArchivedData
 * reverses this with a decoder registered for each of the two class names. The keys and class
 * names used for encoding must equal those used for decoding, or a field is lost.
 */
#include "KvCMediaObjectDraggingObject.h"

#include "KvCDBasisEntry.h"
#include "KvCDMediaObject.h"

#include "KeyedArchivable.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "ManagedObjectContext.h"

const QString KvCMediaObjectDraggingObject::kPasteboardType = QStringLiteral("MediaDraggingObject");

namespace {

const QString kClassName = QStringLiteral("KvCMediaObjectDraggingObject");
const QString kURLClassName = QStringLiteral("NSURL");

// An address as the platform archives it: a relative text without base.
class ArchivedURL : public kvp::KeyedArchivable {
 public:
  explicit ArchivedURL(QUrl url) : m_url(std::move(url)) {}
  QStringList archiveClassChain() const override {
    return {kURLClassName, QStringLiteral("NSObject")};
  }
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override {
    // Writes the two keys of an archived NSURL. The decoder below reads NS.relative alone, so the
    // whole address must be in it.
    coder.encodeObject(QVariant(), QStringLiteral("NS.base"));
    coder.encodeObject(m_url.toString(QUrl::FullyEncoded), QStringLiteral("NS.relative"));
  }
  QUrl m_url;
};

class ArchivedDraggingObject : public kvp::KeyedArchivable {
 public:
  explicit ArchivedDraggingObject(KvCMediaObjectDraggingObject value) : m_value(std::move(value)) {}
  QStringList archiveClassChain() const override {
    return {kClassName, QStringLiteral("NSObject")};
  }
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override {
    coder.encodeObject(m_value.file_name, QStringLiteral("file_name"));
    coder.encodeObject(m_value.title, QStringLiteral("title"));
    // An empty URI is archived as null, not as an address with empty text, so an attachment
    // without an entry carries no URL object.
    coder.encodeObject(m_value.associatedEntryURI.isEmpty()
                           ? QVariant()
                           : QVariant::fromValue(kvp::ArchivableObject(
                                 std::make_shared<ArchivedURL>(m_value.associatedEntryURI))),
                       QStringLiteral("associatedEntryURI"));
  }
  KvCMediaObjectDraggingObject m_value;
};

}  // namespace

std::optional<KvCMediaObjectDraggingObject>
KvCMediaObjectDraggingObject::draggingObjectFromMediaObject(KvCDMediaObject* mediaObject) {
  if (!mediaObject) return std::nullopt;
  KvCMediaObjectDraggingObject object;
  object.file_name = mediaObject->file_name();
  object.title = mediaObject->title();
  if (KvCDBasisEntry* entry = mediaObject->entry()) {
    // A temporary ID holds only until the entry is saved, so a URI made from it would not find the
    // entry later.
    if (entry->objectID().isTemporaryID() && entry->managedObjectContext())
      entry->managedObjectContext()->obtainPermanentIDsForObjects({entry});
    object.associatedEntryURI = entry->objectID().URIRepresentation();
  }
  return object;
}

QByteArray KvCMediaObjectDraggingObject::archivedDataWithObjects(
    const QList<KvCMediaObjectDraggingObject>& objects) {
  QVariantList list;
  for (const KvCMediaObjectDraggingObject& object : objects)
    list.append(QVariant::fromValue(
        kvp::ArchivableObject(std::make_shared<ArchivedDraggingObject>(object))));
  return kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(list));
}

std::optional<QList<KvCMediaObjectDraggingObject>>
KvCMediaObjectDraggingObject::objectsFromArchivedData(const QByteArray& data) {
  kvp::KeyedUnarchiver coder(data);
  coder.registerClass(kURLClassName, [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
    const QString text =
        c.decodeObjectForKey(QStringLiteral("NS.relative"), {QStringLiteral("NSString")})
            .toString();
    // StrictMode turns malformed text into an invalid, empty QUrl instead of repairing it.
    return std::make_shared<ArchivedURL>(QUrl(text, QUrl::StrictMode));
  });
  coder.registerClass(kClassName, [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
    static const QStringList kText{QStringLiteral("NSString")};
    KvCMediaObjectDraggingObject value;
    value.file_name = c.decodeObjectForKey(QStringLiteral("file_name"), kText).toString();
    value.title = c.decodeObjectForKey(QStringLiteral("title"), kText).toString();
    const QVariant url =
        c.decodeObjectForKey(QStringLiteral("associatedEntryURI"), {kURLClassName});
    // For null or another kind of object the cast gives null and the URI stays empty; file name
    // and title are still kept.
    if (const auto archived =
            std::dynamic_pointer_cast<ArchivedURL>(url.value<kvp::ArchivableObject>()))
      value.associatedEntryURI = archived->m_url;
    return std::make_shared<ArchivedDraggingObject>(value);
  });
  const QVariant root = coder.decodeTopLevelObject(
      {QStringLiteral("NSArray"), kClassName, kURLClassName, QStringLiteral("NSString")});
  // The root must be a list: a single archived attachment is of an accepted class, yet it is
  // refused here.
  if (coder.hasFailed() || root.typeId() != QMetaType::QVariantList) return std::nullopt;
  QList<KvCMediaObjectDraggingObject> objects;
  for (const QVariant& element : root.toList()) {
    const auto archived =
        std::dynamic_pointer_cast<ArchivedDraggingObject>(element.value<kvp::ArchivableObject>());
    // One element of another kind, such as a plain string, rejects the whole list, so no partial
    // result is returned. An empty list is valid and gives an empty result.
    if (!archived) return std::nullopt;
    objects.append(archived->m_value);
  }
  return objects;
}
