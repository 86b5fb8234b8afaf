// Attachments of transactions: by sync ID; deleted ones leave A at once; B's new ones only under
// a transaction whose counterpart survives the merge; differences by the winner rule or asked
// with previews of both files. The files follow last.

#include "KvCDatabaseMergeManager.h"

#include "KvCImageHelper.h"
#include "KvCMergeConflictQuest.h"
#include "KvColor.h"
#include "KvDatabaseMergeDelegateProtocol.h"
#include "KvHelper.h"
#include "KvSVGSource.h"

#include "ForeignFileName.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ReadOnlyFile.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMimeDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImage>

namespace {

const QString kMediaIdKey = QStringLiteral("sync_unique_id");
const QString kMediaStampKey = QStringLiteral("sync_last_change_date");
const QSizeF kPreviewSize(128, 128);
// An attachment is read whole only for a picture of this size at most.
constexpr qint64 kMaxPreviewFileBytes = qint64(64) << 20;

// An invalid variant and a typed null both count as absent.
bool mediaValueAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

// Absence matches only absence: a title missing in A and an empty one in B count as different, so
// the user is asked.
bool mediaTextsSame(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const QString& key) {
  const QVariant x = a->primitiveValueForKey(key), y = b->primitiveValueForKey(key);
  if (mediaValueAbsent(x) || mediaValueAbsent(y)) return mediaValueAbsent(x) == mediaValueAbsent(y);
  return x.toString() == y.toString();
}

}  // namespace

// Pairs the attachments of both databases, merges each pair and then turns to the files. False
// means an error; a cancelled merge returns true.
bool KvCDatabaseMergeManager::mergeMediaObjectsWithErrorMinProgressMaxProgress(KvErrorPtr* error,
                                                                               float min,
                                                                               float max) {
  if (isThreadCancelled()) return true;
  updateGuiProgressTo(min);
  ObjectMapTable map;
  const auto mediaB =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("MediaObject"), m_mocB.get(), error);
  if (!mediaB) return false;
  if (!mediaB->isEmpty())
    updateGuiProgressDescription(kvp::tr("_MERGE_MEDIA_OBJECTS", "KvCDatabaseMerge"));
  // Needed even when B has no attachments, because this call also removes from A the ones recorded
  // as deleted.
  if (!buildMediaMapTableWithBMediaObjectsWithMediaMapTableWithError(*mediaB, map, error))
    return false;
  if (map.count() > 0 && !isThreadCancelled()) {
    for (kvp::ManagedObject* b : std::as_const(*mediaB)) {
      const auto a = map.objectForKey(b);
      if (!a || !*a || (*a)->entity()->name() != QLatin1String("MediaObject")) continue;
      if (!mergeMediaAWithMediaBWithMediaMapTableWithError(*a, b, map, error)) return false;
      if (isThreadCancelled()) break;
    }
    // Refreshed only after the loop, as the pairs still read their values from B; a cancelled loop
    // gets here too.
    for (kvp::ManagedObject* b : std::as_const(*mediaB)) m_mocB->refreshObject(b, false);
  }
  map.removeAllObjects();
  // By now the file names and hashes taken over from B are set in A.
  if (!mergeMediaFiles(error)) return false;
  updateGuiProgressTo(max);
  return true;
}

// Works in three steps: remove A's deleted attachments, pair the rest with B by sync ID, then
// create what B alone has. The first step must come first, so that no B object is paired with a
// deleted one.
bool KvCDatabaseMergeManager::buildMediaMapTableWithBMediaObjectsWithMediaMapTableWithError(
    const QList<kvp::ManagedObject*>& mediaB, ObjectMapTable& map, KvErrorPtr* error) {
  auto candidates =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("MediaObject"), m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(QStringLiteral("MediaObject"), error);
  if (!deleted) return false;
  // Runs backwards, so that removeAt does not shift the entries still to be visited.
  for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
    kvp::ManagedObject* media = candidates->at(i);
    if (!deleted->contains(media->stringValue(kMediaIdKey))) continue;
    candidates->removeAt(i);
    media->setRelatedObject(QStringLiteral("entry"), nullptr);
    m_mocA->deleteObject(media);
  }
  if (mediaB.isEmpty()) return true;
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* media : std::as_const(*candidates)) {
    const QString id = media->stringValue(kMediaIdKey);
    // An attachment without an ID cannot be paired and stays in A as it is.
    if (!id.isEmpty()) byID.insert(id, media);
  }
  QList<kvp::ManagedObject*> created;
  for (kvp::ManagedObject* b : mediaB) {
    const QString id = b->stringValue(kMediaIdKey);
    // take() hands out each A object once, so two B objects never share a counterpart.
    if (!id.isEmpty() && byID.contains(id))
      map.setObjectForKey(byID.take(id), b);
    else if (!deleted->contains(id))
      created << b;
  }
  fillMapTableByCreateNewMediaForMediasFromBWithMediaMapTable(created, map);
  return true;
}

// Relies on specialTransactionsMapTable and transactionObjectsToDelete, so the transactions must
// have been matched before. An attachment whose transaction has no counterpart in A, or one that
// is about to be deleted, is left out.
void KvCDatabaseMergeManager::fillMapTableByCreateNewMediaForMediasFromBWithMediaMapTable(
    const QList<kvp::ManagedObject*>& mediaB, ObjectMapTable& map) {
  for (kvp::ManagedObject* b : mediaB) {
    kvp::ManagedObject* entryB = b->relatedObject(QStringLiteral("entry"));
    kvp::ManagedObject* entryA =
        entryB ? specialTransactionsMapTable.objectForKey(entryB).value_or(nullptr) : nullptr;
    if (!entryA || transactionObjectsToDelete.contains(entryA)) continue;
    kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(QStringLiteral("MediaObject"));
    if (!a) continue;
    for (const char* key :
         {"file_name", "last_modification_date", "last_hash", "media_type", "title"})
      a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)), QLatin1String(key));
    a->setRelatedObject(QStringLiteral("entry"), entryA);
    // With B's ID and stamp the next merge pairs the two by ID, and equal valid stamps end the
    // comparison at once.
    a->setPrimitiveValueForKey(b->primitiveValueForKey(kMediaIdKey), kMediaIdKey);
    a->setPrimitiveValueForKey(b->primitiveValueForKey(kMediaStampKey), kMediaStampKey);
    map.setObjectForKey(a, b);
  }
}

// Source first, target second. An absent file attribute in B keeps A's value, but the title is
// copied even when absent: if B has neither hash nor title, A keeps its hash and loses its title.
void KvCDatabaseMergeManager::transferAttributesFromMediaBToMediaA(kvp::ManagedObject* b,
                                                                   kvp::ManagedObject* a) {
  for (const char* name : {"file_name", "last_modification_date", "last_hash", "media_type"}) {
    const QString key = QLatin1String(name);
    const QVariant value = b->primitiveValueForKey(key);
    if (!mediaValueAbsent(value)) a->setPrimitiveValueForKey(value, key);
  }
  a->setPrimitiveValueForKey(b->primitiveValueForKey(QStringLiteral("title")),
                             QStringLiteral("title"));
  a->setPrimitiveValueForKey(b->primitiveValueForKey(kMediaStampKey), kMediaStampKey);
}

// Settles one pair in order of cost: equal stamps, the winner rule, a comparison of the contents,
// and only then a question. A null winner means that the rule could not decide.
bool KvCDatabaseMergeManager::mergeMediaAWithMediaBWithMediaMapTableWithError(kvp::ManagedObject* a,
                                                                              kvp::ManagedObject* b,
                                                                              ObjectMapTable&,
                                                                              KvErrorPtr*) {
  const QDateTime dateA = a->dateValue(kMediaStampKey), dateB = b->dateValue(kMediaStampKey);
  // Both stamps must be valid, since two invalid QDateTime values compare equal and would pass for
  // the same state.
  if (dateA.isValid() && dateB.isValid() && dateA == dateB) return true;
  kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
  if (w == b) {
    transferAttributesFromMediaBToMediaA(b, a);
    return true;
  }
  if (w) return true;
  // Only title, hash and file name count as a conflict. A pair that differs just in media type or
  // modification date keeps A's values without a question.
  if (mediaTextsSame(a, b, QStringLiteral("title")) &&
      mediaTextsSame(a, b, QStringLiteral("last_hash")) &&
      mediaTextsSame(a, b, QStringLiteral("file_name"))) {
    raiseKeptDateToB(a, b);
    return true;
  }
  std::optional<QVariantMap> previews;
  {
    const QImage previewA = previewImageForMediaObject(a);
    const QImage previewB = previewImageForMediaObject(b);
    // Stays without a value when neither side has a picture; otherwise only the sides that have
    // one get an entry.
    if (!previewA.isNull() || !previewB.isNull()) {
      previews = QVariantMap();
      if (!previewA.isNull()) previews->insert(QStringLiteral("mediaAPreviewImage"), previewA);
      if (!previewB.isNull()) previews->insert(QStringLiteral("mediaBPreviewImage"), previewB);
    }
  }
  const quint64 answer =
      askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
          kvp::tr("_MEDIA_OBJECT_CONFLICT_QUEST", "KvCDatabaseMerge"),
          QVariant::fromValue<kvp::ManagedObject*>(a), QVariant::fromValue<kvp::ManagedObject*>(b),
          false, QString(), previews,
          QVariant::fromValue<kvp::ManagedObject*>(a->relatedObject(QStringLiteral("entry"))));
  // Any other answer, such as a cancelled question, leaves A and its stamp untouched.
  if (answer == AnswerTakeB)
    transferAttributesFromMediaBToMediaA(b, a);
  else if (answer == AnswerKeepA)
    raiseKeptDateToB(a, b);
  return true;
}

// Tries the exact icon of the file type before the generic one, for a PDF application-pdf and then
// x-office-document. A null image means that the theme has neither.
QImage KvCDatabaseMergeManager::fileTypeIconForPath(const QString& path) {
  // Theme icons need the graphical application and its thread.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QImage();
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  for (const QString& name : {type.iconName(), type.genericIconName()}) {
    if (name.isEmpty() || !QIcon::hasThemeIcon(name)) continue;
    const QImage icon = QIcon::fromTheme(name).pixmap(128, 128).toImage();
    if (!icon.isNull()) return KvCImageHelper::resizedImageWithMaxSize(icon, kPreviewSize);
  }
  return QImage();
}

// Falls back step by step: the picture itself, the icon of its file type, then a drawn file
// symbol. A null image is a normal result, and the caller then leaves out that side.
QImage KvCDatabaseMergeManager::previewImageForMediaObject(kvp::ManagedObject* media) {
  if (!media) return QImage();
  const QString name = media->stringValue(QStringLiteral("file_name"));
  if (name.isEmpty() || !kvp::ForeignFileName::isAcceptable(name)) return QImage();
  const QUrl database =
      media->managedObjectContext() == m_mocB.get() ? m_databaseBURL : m_databaseAURL;
  // Only the clear file: an attachment kept only encrypted gives no preview.
  const QUrl url =
      askDelegateForFileURL(KvDatabaseMergeDelegateProtocol::DecryptedMediaFiles, name, database);
  if (url.isEmpty()) return QImage();
  const QString path = url.toLocalFile();
  {
    QFile file;
    // The size is checked before readAll, so a file above 64 << 20 = 67108864 bytes is never
    // loaded and goes on to the icon.
    if (kvp::openReadOnly(file, path) && file.size() <= kMaxPreviewFileBytes) {
      const QImage picture = KvCMergeConflictQuest::imageFromData(file.readAll()).value<QImage>();
      if (!picture.isNull()) return KvCImageHelper::resizedImageWithMaxSize(picture, kPreviewSize);
    }
  }
  QImage icon;
  // Capturing by reference is possible because the call waits for the lambda to finish.
  runOnMainThreadAndWait([&icon, &path] { icon = fileTypeIconForPath(path); });
  if (!icon.isNull()) return icon;
  const std::shared_ptr<const KvSVGSource> source = KvSVGSource::sharedSource();
  if (!source) return QImage();
  const auto svg =
      source->svgNamedWithMainColor(QStringLiteral("file.svg"), KvColor::darkGrayColor().cgColor());
  if (!svg) return QImage();
  return KvHelper::helper()->convertSVGDataToImageOfSizeScaleFactorForiOS(svg.get(), kPreviewSize,
                                                                          1.0);
}
