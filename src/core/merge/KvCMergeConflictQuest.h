#pragma once

#include "KeyedArchivable.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

namespace kvp {
class KeyedUnarchiver;
class ManagedObject;
}  // namespace kvp

// One question of a merge to the user: the question text, the two versions, an optional context
// object, the property that differs, extra pictures and name lists, and which answers to offer.
//
// A question is a snapshot: managed objects are turned into dictionaries of their values (with
// "ObjectClass") when the question is made, on the thread that owns them, so the question can
// cross to the main thread or, archived, to another device without touching a merge context.
// Values are texts, numbers, dates, data, decimals, QImage, dictionaries and lists.
// Immutable once handed to the GUI; not thread-safe while being built.
class KvCMergeConflictQuest : public kvp::KeyedArchivable {
 public:
  // `objectA`, `objectB`: a kvp::ManagedObject* (snapshotted now) or a plain value.
  KvCMergeConflictQuest(const QString& question, const QVariant& objectA, const QVariant& objectB);

  QString question() const { return m_question; }
  QVariant objectA() const { return m_objectA; }
  QVariant objectB() const { return m_objectB; }
  QString propertyToHighlight() const { return m_propertyToHighlight; }
  void setPropertyToHighlight(const QString& name) { m_propertyToHighlight = name; }
  std::optional<QVariantMap> userInfoDict() const { return m_userInfoDict; }
  void setUserInfoDict(const std::optional<QVariantMap>& dict) { m_userInfoDict = dict; }
  QVariant contextObject() const { return m_contextObject; }
  void setContextObject(const QVariant& object) { m_contextObject = snapshotOfValue(object); }
  bool isSameObjectQuestion() const { return m_isSameObjectQuestion; }
  void setIsSameObjectQuestion(bool value) { m_isSameObjectQuestion = value; }
  bool showBothButton() const { return m_showBothButton; }
  void setShowBothButton(bool value) { m_showBothButton = value; }
  bool showAlwaysButtons() const { return m_showAlwaysButtons; }
  void setShowAlwaysButtons(bool value) { m_showAlwaysButtons = value; }

  // ---- Coding (a wire format between two running programs).
  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // The archive of the question; empty when it cannot be archived.
  QByteArray archivedData() const;
  // A question from an archive of another program: only plain value classes, within the
  // unarchiver's depth and size bounds; PNG pictures are read under an allocation limit. Null
  // for anything else.
  static std::shared_ptr<KvCMergeConflictQuest> questionFromArchivedData(const QByteArray& data);
  static void registerWithUnarchiver(kvp::KeyedUnarchiver& coder);

  // ---- Value coding.
  // The value as written: a dictionary of a managed object, PNG data for an image, a dictionary
  // with its images as PNG data (nothing for an empty one), the value itself otherwise.
  static QVariant codedValue(const QVariant& value);
  // The value as read: data that is a picture becomes the picture (nothing when it is not one);
  // in a dictionary, data values that are pictures become pictures and others stay data.
  static QVariant decodedValue(const QVariant& value);

  // ---- Managed objects as dictionaries.
  // The attribute values (nil ones left out), the relationships named for the object's class,
  // and "ObjectClass"; none for a null object. Objects reached through relationships carry their
  // attributes and "ObjectClass" only.
  static std::optional<QVariantMap> dictionaryForManagedObjectWithRelations(
      const kvp::ManagedObject* object, bool withRelations);
  static std::optional<QVariantMap> dictionaryWithRelationshipsForManagedObjectRelationsToInclude(
      const kvp::ManagedObject* object, const QStringList& relations);
  // A managed object as its dictionary; any other value unchanged.
  static QVariant snapshotOfValue(const QVariant& value);

  // PNG data of a QImage; empty for anything else or an image that cannot be written.
  static QByteArray pngDataFromImageObject(const QVariant& value);
  // The picture in PNG (or other image) data, read under an allocation limit; null when the data
  // is no picture.
  static QVariant imageFromData(const QByteArray& data);

 private:
  KvCMergeConflictQuest() = default;

  QString m_question;
  QVariant m_objectA;
  QVariant m_objectB;
  QString m_propertyToHighlight;
  std::optional<QVariantMap> m_userInfoDict;
  QVariant m_contextObject;
  bool m_isSameObjectQuestion = false;
  bool m_showBothButton = false;
  bool m_showAlwaysButtons = false;
};
