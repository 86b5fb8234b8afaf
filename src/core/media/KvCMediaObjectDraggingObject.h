#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

class KvCDMediaObject;

// An attachment as it travels on the pasteboard (type "MediaDraggingObject"): the stored file's
// name, its title and the URI of the entry it comes from. A plain value; archived with keyed
// coding under "file_name", "title" and "associatedEntryURI".
class KvCMediaObjectDraggingObject {
 public:
  static const QString kPasteboardType;  // "MediaDraggingObject"

  QString file_name;
  QString title;
  QUrl associatedEntryURI;

  // From a record: its file name and title and the URI of its entry's object ID (a temporary
  // ID is made permanent first; when that fails the temporary URI is taken). None for null.
  static std::optional<KvCMediaObjectDraggingObject> draggingObjectFromMediaObject(
      KvCDMediaObject* mediaObject);

  // A keyed archive of a list of them; empty on failure.
  static QByteArray archivedDataWithObjects(const QList<KvCMediaObjectDraggingObject>& objects);
  // The list of such an archive (it comes from outside: only these classes are accepted); none
  // for anything else.
  static std::optional<QList<KvCMediaObjectDraggingObject>> objectsFromArchivedData(
      const QByteArray& data);
};

Q_DECLARE_METATYPE(KvCMediaObjectDraggingObject)
