// Import queues and kept CSV files of KvCOpenDatabaseManager.
#include "KvCDatabasePackageFiles.h"
#include "DataFolder.h"
#include "KvCEntityManagerFactory.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"

#include "ForeignFileName.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

// An entry is a QUrl, or a map with "FileUrl" and perhaps "AccountID"; processImportQueue drops
// other types. Nothing is started here: the entry waits until that method runs.
void KvCOpenDatabaseManager::addImportFileToQueue(ImportKind kind, const QVariant& entry) {
  m_importQueues[kind].addFile(entry);
}

void KvCOpenDatabaseManager::addImportCopyToQueue(ImportKind kind, const QUrl& copy) {
  m_importQueues[kind].addCopy(copy);
}

void KvCOpenDatabaseManager::addImportFilesToQueue(ImportKind kind, const QVariantList& entries) {
  m_importQueues[kind].addFiles(entries);
}

std::optional<QVariant> KvCOpenDatabaseManager::nextFileFromImportQueue(ImportKind kind) {
  return m_importQueues[kind].next();
}

// processImportQueue takes no entry while this is true, so a running import of one kind holds back
// the queues of the others too.
bool KvCOpenDatabaseManager::isAnyImportRunning() const {
  for (const KvCImportQueue& queue : m_importQueues)
    if (queue.running) return true;
  return false;
}

// Narrower than running: importStartsWriting sets the flag and endedImport clears it, so an import
// still waiting for its account does not count.
bool KvCOpenDatabaseManager::isAnyImportWriting() const {
  for (const KvCImportQueue& queue : m_importQueues)
    if (queue.writing) return true;
  return false;
}

// True also when there is no context, nothing to save or work that holds the save back; false only
// when the save itself fails.
bool KvCOpenDatabaseManager::saveCommittedChangesBeforeImport() {
  if (!m_managedObjectContext || isWorkHoldingSaveBack() || !hasChangesToSave()) return true;
  return saveOnItsOwn();
}

void KvCOpenDatabaseManager::importStartsWriting(ImportKind kind) {
  // Edits made before the import (and while its panel and sheet were open) are kept apart from
  // its rows: a kill during the import loses only those.
  saveCommittedChangesBeforeImport();
  // Only an import of the queues is told its end, which lets the save go on again.
  KvCImportQueue& queue = m_importQueues[kind];
  if (queue.running) queue.writing = true;
}

void KvCOpenDatabaseManager::startedImport(ImportKind kind) { m_importQueues[kind].running = true; }

void KvCOpenDatabaseManager::endedImport(ImportKind kind) {
  KvCImportQueue& queue = m_importQueues[kind];
  // Read before the flag is cleared, so that a second end for the same import does not mark the
  // queue as changed again.
  const bool wasRunning = queue.running;
  queue.running = false;
  queue.writing = false;
  if (wasRunning && kind != KvCImportQueue::CategoryFile) queue.changed = true;
}

bool KvCOpenDatabaseManager::startImportFromURL(ImportKind kind, const QUrl& file) {
  if (file.isEmpty()) return false;
  if (kind == KvCImportQueue::CSV || kind == KvCImportQueue::MT940) {
    if (!m_openDatabaseGuiCtrl) return false;
    if (kind == KvCImportQueue::CSV)
      m_openDatabaseGuiCtrl->showAccountSelectionForFile(file);
    else
      m_openDatabaseGuiCtrl->showAccountSelectionForMT940File(file);
    // True here means only that the account selection was asked for. No importer exists yet; the
    // import begins with startImportFromURLForAccount.
    return true;
  }
  return startImportFromURLForAccount(kind, file, nullptr);
}

bool KvCOpenDatabaseManager::startImportFromURLForAccount(ImportKind kind, const QUrl& file,
                                                          kvp::ManagedObject* account) {
  if (file.isEmpty()) return false;
  if ((kind == KvCImportQueue::CSV || kind == KvCImportQueue::MT940) && !account) return false;
  KvCImportQueue& queue = m_importQueues[kind];
  queue.importer = m_factory->newImportManager(kind, file, account, this);
  if (!queue.importer) return false;
  // Set before startImport, so that an importStartsWriting call made from inside it already finds
  // the queue running.
  queue.running = true;
  queue.importer->startImport();
  return true;
}

// With two CSV files queued, the first call starts one and returns. Its importEnded calls this
// again for the second; after that one the queue is empty but changed, so the other kinds get
// their turn.
void KvCOpenDatabaseManager::processImportQueue(ImportKind kind) {
  KvCImportQueue& queue = m_importQueues[kind];
  if (!isAnyImportRunning()) {
    if (const std::optional<QVariant> entry = queue.next()) {
      // Set before the start because a CSV or MT940 file may wait for its account with no
      // importer, and the other queues must wait meanwhile.
      queue.running = true;
      bool started = false;
      if (entry->typeId() == QMetaType::QUrl) {
        queue.setCurrentFile(entry->toUrl());
        started = startImportFromURL(kind, entry->toUrl());
      } else if (entry->typeId() == QMetaType::QVariantMap &&
                 kind != KvCImportQueue::CategoryFile) {
        const QVariantMap map = entry->toMap();
        const QUrl file = map.value(QStringLiteral("FileUrl")).toUrl();
        // The key's presence decides, not its value: an entry whose account cannot be found is
        // dropped, and the user is not asked for another.
        const bool hasAccount = map.contains(QStringLiteral("AccountID"));
        queue.setCurrentFile(file);
        if (!file.isEmpty() && !hasAccount) {
          started = startImportFromURL(kind, file);
        } else if (!file.isEmpty() &&
                   (kind == KvCImportQueue::CSV || kind == KvCImportQueue::MT940) &&
                   m_managedObjectContext && m_coordinator) {
          const kvp::ObjectID id = m_coordinator->managedObjectIDForURIRepresentation(
              QUrl(map.value(QStringLiteral("AccountID")).toString()));
          kvp::ManagedObject* account =
              id.isNull() ? nullptr : m_managedObjectContext->existingObjectWithID(id);
          if (account && !account->isDeleted())
            started = startImportFromURLForAccount(kind, file, account);
        }
      }
      if (!started) {
        // Nothing runs for this entry: drop it and give the queues their turn.
        queue.finishCurrent();
        queue.running = false;
        queue.changed = true;
      }
    }
  }
  if (!queue.running && queue.changed) {
    // Cleared before the call, which comes back to this method for the same kind; left set on an
    // empty queue, it would recurse without end.
    queue.changed = false;
    checkForProcessingImportQueue();
  }
}

void KvCOpenDatabaseManager::importEnded(ImportKind kind,
                                         const KvCImportManagerInterface* importer) {
  KvCImportQueue& queue = m_importQueues[kind];
  // Only the importer the queue holds now may end it; a late call from one already replaced or
  // canceled changes nothing.
  if (!importer || queue.importer.get() != importer) return;
  queue.importer.reset();
  queue.finishCurrent();
  endedImport(kind);
  if (kind != KvCImportQueue::CategoryFile) processImportQueue(kind);
}

// Needs no importer, since a cancel can come during the account selection, before one was made.
void KvCOpenDatabaseManager::importCanceled(ImportKind kind) {
  m_importQueues[kind].importer.reset();
  m_importQueues[kind].finishCurrent();
  endedImport(kind);
  processImportQueue(kind);
}

void KvCOpenDatabaseManager::checkForProcessingImportQueue() {
  // The order is a priority: the first queue that starts an entry makes the later ones wait.
  for (const ImportKind kind : {KvCImportQueue::CSV, KvCImportQueue::OFX, KvCImportQueue::QIF,
                                KvCImportQueue::MT940, KvCImportQueue::CategoryFile})
    processImportQueue(kind);
}

// Moves the file, so it is gone from its old place afterwards. An empty URL means that it was not
// kept.
QUrl KvCOpenDatabaseManager::saveFileForImportTemporary(const QUrl& file) {
  if (file.isEmpty() || !QFileInfo::exists(file.toLocalFile())) return QUrl();
  const QString folder = databaseCSVImportFilesURL().toLocalFile();
  if (!KvCDatabasePackageFiles::makeFolder(folder, nullptr)) return QUrl();
  const QFileInfo source(file.toLocalFile());
  // The picked file's name survives, made plain (":x" would name no file in the folder).
  const QString name = kvp::ForeignFileName::mapped(source.fileName());
  QString target = kvp::ForeignFileName::joined(folder, name);
  if (QFileInfo::exists(target)) {
    const qint64 number = numberForNextFileAtURL(file);
    if (number >= 0) {
      const QFileInfo plain(name);
      // Only the last suffix is split off: "bank.old.csv" with number 1 becomes "bank.old-1.csv".
      const QString suffix =
          plain.suffix().isEmpty() ? QString() : QStringLiteral(".") + plain.suffix();
      target = kvp::ForeignFileName::joined(
          folder, plain.completeBaseName() + QStringLiteral("-%1").arg(number) + suffix);
    }
  }
  if (!kvp::DataFolder::rename(source.filePath(), target)) return QUrl();
  return QUrl::fromLocalFile(target);
}

QList<QUrl> KvCOpenDatabaseManager::existingCSVFiles() const {
  const QDir folder(databaseCSVImportFilesURL().toLocalFile());
  QList<QUrl> files;
  for (const QString& name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
    if (const QString path = kvp::ForeignFileName::joined(folder.path(), name); !path.isEmpty())
      files.append(QUrl::fromLocalFile(path));
  return files;
}

qint64 KvCOpenDatabaseManager::numberForNextFileAtURL(const QUrl& file) const {
  const QList<QUrl> kept = existingCSVFiles();
  // -1 tells that no file is kept, so no number is needed; otherwise the result is at least 1.
  if (kept.isEmpty()) return -1;
  const QString base = QFileInfo(file.toLocalFile()).completeBaseName();
  qint64 greatest = 0;
  for (const QUrl& keptFile : kept) {
    QString name = QFileInfo(keptFile.toLocalFile()).completeBaseName();
    if (!name.startsWith(base)) continue;
    name.remove(base);
    name.remove(QLatin1Char('-'));
    // With "bank.csv", "bank-1.csv" and "bank-4.csv" kept, "bank" leaves 0, 1 and 4, so the result
    // is 5; gaps are not filled. A rest that is no number counts as 0.
    greatest = std::max(greatest, name.toLongLong());
  }
  return greatest + 1;
}

bool KvCOpenDatabaseManager::deleteImportedCSVFileAtURL(const QUrl& file) {
  if (file.isEmpty() || !QFileInfo::exists(file.toLocalFile())) return false;
  return kvp::DataFolder::removeFile(file.toLocalFile());
}
