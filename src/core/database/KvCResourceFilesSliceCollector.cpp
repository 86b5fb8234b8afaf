#include "KvCResourceFilesSliceCollector.h"

#include "KvCManagedObjectContext.h"
#include "KvCOpenDatabaseManager.h"

#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "StringMatching.h"
#include "DataFolder.h"
#include "EntityDescription.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// The form a contains[cd] predicate compares, so the key set agrees with the store's fetch.
QString folded(const QString& text) {
  return kvp::StringMatching::fold(text, kvp::CaseInsensitive | kvp::DiacriticInsensitive);
}

}  // namespace

KvCResourceFilesSliceCollector::KvCResourceFilesSliceCollector(
    QString entityName, QString attribute, std::function<std::vector<Folder>()> folders,
    ContextProvider context)
    : m_entityName(std::move(entityName)),
      m_attribute(std::move(attribute)),
      m_folders(std::move(folders)),
      m_context(std::move(context)) {}

void KvCResourceFilesSliceCollector::clear() {
  m_lists.clear();
  m_opened.clear();
  m_keys.reset();
}

bool KvCResourceFilesSliceCollector::runSlice() {
  const std::vector<Folder> folders = m_folders ? m_folders() : std::vector<Folder>();
  m_lists.resize(folders.size());
  bool allDone = true;
  for (const auto& list : m_lists) allDone = allDone && list && list->isEmpty();
  if (allDone) return true;

  QElapsedTimer start;
  start.start();
  m_opened.resize(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (m_lists[i]) continue;
    m_lists[i] = listFolder(folders[i], &m_opened[i]);
    if (start.elapsed() > kSliceMilliseconds) return false;
  }
  for (std::size_t i = 0; i < m_lists.size(); ++i) {
    auto& list = m_lists[i];
    if (list->isEmpty()) continue;
    cleanUpFilePathsInArray(&*list, m_opened[i], start);
    // A list left unfinished (its time ran out) needs another slice.
    if (!list->isEmpty() || start.elapsed() > kSliceMilliseconds) return false;
  }
  return true;
}

std::vector<KvCResourceFilesSliceCollector::Folder> KvCResourceFilesSliceCollector::pictureFolders(
    const KvCOpenDatabaseManager* database, const QString& plainFolder, const QString& what) {
  std::vector<Folder> folders;
  if (!database) return folders;
  const QString root = database->databaseURL().toLocalFile();
  folders.push_back(
      {plainFolder,
       QStringLiteral("error scanning %1 image files folder: %2").arg(what, QStringLiteral("%1")),
       root});
  QString encrypted = database->encryptedFilePathFor(plainFolder);
  if (!encrypted.isEmpty()) {
    const QFileInfo info(encrypted);
    encrypted = QDir(info.path()).filePath(info.completeBaseName());
  }
  folders.push_back({encrypted,
                     QStringLiteral("error scanning encrypted %1 images folder: %2")
                         .arg(what, QStringLiteral("%1")),
                     root});
  return folders;
}

QStringList KvCResourceFilesSliceCollector::listFolder(const Folder& folder,
                                                       kvp::OpenedFolder* opened) {
  QStringList paths;
  if (folder.path.isEmpty()) return paths;
  // Reached from the package with no link followed: a link at the folder's place lists nothing
  // (it is named to the user), so no file it points to is ever taken for one of ours.
  *opened = folder.root.isEmpty() ? kvp::OpenedFolder::atPath(folder.path)
                                  : kvp::DataFolder::openedBelow(folder.root, folder.path);
  if (!opened->isValid()) {
    if (errno != ENOENT)
      qWarning().noquote() << folder.listingErrorLog.arg(QStringLiteral("not a folder: ") +
                                                         folder.path);
    return paths;
  }
  const QDir dir(folder.path);
  const QStringList names = opened->entryNames();
  paths.reserve(names.size());
  for (const QString& name : names) paths.append(dir.filePath(name));
  return paths;
}

void KvCResourceFilesSliceCollector::cleanUpFilePathsInArray(QStringList* paths,
                                                             const kvp::OpenedFolder& folder,
                                                             const QElapsedTimer& start) {
  kvp::ManagedObjectContext* context = m_context ? m_context() : nullptr;
  if (!context || !folder.isValid()) {
    paths->clear();
    return;
  }
  while (!paths->isEmpty()) {
    const QString path = paths->takeLast();
    const QString name = QFileInfo(path).fileName();
    // Only files and links go, each as itself, in the folder listed; a folder stays.
    const kvp::OpenedFolder::Kind kind = folder.kindOf(name);
    if (kind != kvp::OpenedFolder::Kind::Missing && kind != kvp::OpenedFolder::Kind::Folder &&
        !isReferenced(path, context) && !folder.removeFile(name))
      qWarning().noquote() << QStringLiteral("error deleting file %1: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (start.elapsed() >= kSliceMilliseconds) return;
  }
}

bool KvCResourceFilesSliceCollector::isReferenced(const QString& path,
                                                  kvp::ManagedObjectContext* context) {
  if (!m_keys) m_keys = referencedKeys(m_entityName, m_attribute, context);
  if (m_keys) {
    const QString key = referenceKeyForFileName(QFileInfo(path).fileName());
    if (key.isEmpty() || m_keys->contains(folded(key))) return true;
  }
  return foundRecordForFilePath(path, m_entityName, m_attribute, context);
}

std::optional<QSet<QString>> KvCResourceFilesSliceCollector::referencedKeys(
    const QString& entityName, const QString& attribute, kvp::ManagedObjectContext* context) {
  kvp::FetchRequest request;
  request.setEntityName(entityName);
  request.setPredicate(kvp::Predicate::format(QStringLiteral("%K != nil"), attribute));
  const auto found = context->executeFetchRequest(request);
  if (!found) return std::nullopt;
  QSet<QString> keys;
  keys.reserve(found->size());
  // A name's own key is contained in the name, so a file with that key is referred to.
  for (kvp::ManagedObject* object : *found)
    keys.insert(folded(referenceKeyForFileName(object->valueForKey(attribute).toString())));
  keys.remove(QString());
  return keys;
}

QString KvCResourceFilesSliceCollector::referenceKeyForFileName(const QString& fileName) {
  const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
  return dot < 0 ? fileName : fileName.left(dot);
}

bool KvCResourceFilesSliceCollector::foundRecordForFilePath(const QString& filePath,
                                                            const QString& entityName,
                                                            const QString& attribute,
                                                            kvp::ManagedObjectContext* context) {
  const QString key = referenceKeyForFileName(QFileInfo(filePath).fileName());
  if (key.isEmpty() || !context) return true;
  // A deletion saved already that an undo can still take back needs the file then.
  if (const auto* ours = dynamic_cast<const KvCManagedObjectContext*>(context))
    if (const auto* database =
            dynamic_cast<const KvCOpenDatabaseManager*>(ours->openDatabaseManager()))
      if (database->isFileKeptForUndo(QFileInfo(filePath).fileName())) return true;
  kvp::FetchRequest request;
  request.setEntityName(entityName);
  // The key comes from a file name: it is only ever an argument of the predicate.
  request.setPredicate(
      kvp::Predicate::format(QStringLiteral("%K contains[cd] %@"), attribute, key));
  request.setFetchLimit(1);
  const auto found = context->executeFetchRequest(request);
  if (!found) return true;
  if (!found->isEmpty()) return true;
  // Deleted but unsaved records are dropped by fetches, yet an undo brings them back with
  // their files.
  const QString foldedKey = folded(key);
  for (kvp::ManagedObject* object : context->deletedObjects()) {
    bool ofEntity = false;
    for (const kvp::EntityDescription* e = object->entity(); e && !ofEntity; e = e->superentity())
      ofEntity = e->name() == entityName;
    if (!ofEntity) continue;
    // A deletion may already have cleared the name; the saved one still counts.
    QString name = object->valueForKey(attribute).toString();
    if (name.isEmpty())
      name = object->committedValuesForKeys({attribute}).value(attribute).toString();
    if (folded(name).contains(foldedKey)) return true;
  }
  return false;
}
