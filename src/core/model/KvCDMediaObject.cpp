#include "KvCDMediaObject.h"

#include "KvCDStoredPicture.h"
#include "KvCOpenDatabaseManagerInterface.h"

#include "ForeignFileName.h"
#include "ManagedObjectContext.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

void KvCDMediaObject::prepareForDeletion() {
  KvCDMediaObjectBase::prepareForDeletion();
  // In other contexts (merge, imports) the files stay.
  if (!databaseContext()) return;
  logDeletionOfKind(EntityName);
  deleteAssociatedFiles();
}

QString KvCDMediaObject::cachedFallbackSVGName() const {
  const QMutexLocker locker(&m_lock);
  return m_fallbackSVGName;
}

void KvCDMediaObject::setCachedFallbackSVGName(const QString& name) {
  const QMutexLocker locker(&m_lock);
  m_fallbackSVGName = name;
}

void KvCDMediaObject::deleteAssociatedFiles() {
  KvCOpenDatabaseManagerInterface* database = openDatabaseManager();
  const QString name = file_name();
  if (!database || name.isEmpty()) return;
  if (!KvCDStoredPicture::isSafeFileName(name)) {
    qWarning().noquote() << QStringLiteral("Refused attachment file name: %1").arg(name);
    return;
  }
  const QString files = database->databaseMediaObjectFilesURL().toLocalFile();
  const QString thumbnails = database->databaseMediaObjectThumbnailFilesURL().toLocalFile();
  if (files.isEmpty() || thumbnails.isEmpty()) return;
  // An undo of the deletion brings the record back, and it needs its bytes then.
  kvp::ManagedObjectContext* context = managedObjectContext();
  database->registerFilesForDeletionOnceFinal(
      {kvp::ForeignFileName::joined(files, name),
       kvp::ForeignFileName::joined(thumbnails,
                                    QFileInfo(name).completeBaseName() + QStringLiteral(".png"))},
      context ? context->undoManager() : nullptr, context);
}

QUrl KvCDMediaObject::previewItemURL() const {
  const KvCOpenDatabaseManagerInterface* database = openDatabaseManager();
  const QString name = file_name();
  if (!database || !KvCDStoredPicture::isSafeFileName(name)) return {};
  const QString files = database->databaseMediaObjectFilesURL().toLocalFile();
  return files.isEmpty() ? QUrl() : QUrl::fromLocalFile(kvp::ForeignFileName::joined(files, name));
}
