// Merging two local databases: the start with its overlap refusals, the delegate's answers to
// the merge engine, and the merged database package built from the engine's result.

#include "KvCDatabaseManager.h"

#include "KvCDatabaseGuiCtrlProtocol.h"
#include "KvCDatabaseMergeEngineInterface.h"
#include "KvCDatabasePackageLock.h"
#include "KvCEntityManagerFactory.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "ForeignFileName.h"
#include "Localization.h"
#include "DataFolder.h"
#include "OpenedFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <sys/stat.h>

namespace {

const QString kFinalDatabaseInfos = QStringLiteral("finalDatabaseInfos");
const QString kContainer = QStringLiteral("finalRessourceContainer");
const QString kKeyFileURL = QStringLiteral("keyFileURL");
const QString kLostFiles = QStringLiteral("lostNewFiles");

QString mergeManagerText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

QString mergePathOf(const QUrl& url) {
  return KvCOpenDatabaseManager::canonicalDatabaseURL(url).toLocalFile();
}

// The key under which a new folder of that kind is recorded.
QString newFilesKeyForKind(KvDatabaseMergeDelegateProtocol::ResourceKind kind) {
  static const QString keys[] = {
      QStringLiteral("newCategoryImageFiles"), QStringLiteral("newEncryptedCategoryImageFiles"),
      QStringLiteral("newContactImageFiles"),  QStringLiteral("newEncryptedContactImageFiles"),
      QStringLiteral("newAccountImageFiles"),  QStringLiteral("newEncryptedAccountImageFiles"),
      QStringLiteral("newMediaFiles"),         QStringLiteral("newEncryptedMediaFiles")};
  return keys[kind];
}

const QString kSkippedLinks = QStringLiteral("skippedLinks");

// The path of `path` below `root` ("" for the root itself), or null when it lies elsewhere.
QString relativeBelow(const QString& root, const QString& path) {
  const QString cleanRoot = QDir::cleanPath(root);
  const QString cleanPath = QDir::cleanPath(path);
  if (cleanPath == cleanRoot) return QStringLiteral("");
  if (!cleanPath.startsWith(cleanRoot + QLatin1Char('/'))) return QString();
  return cleanPath.mid(cleanRoot.size() + 1);
}

// A resource folder of a database, the package and every folder below it reached with no link
// followed (made with `create`); invalid when it is missing or a link, whose path then goes to
// `link`.
kvp::OpenedFolder openedResourceFolder(const QUrl& database, const QUrl& folder, bool create,
                                       QString* link = nullptr) {
  const QString relative = relativeBelow(database.toLocalFile(), folder.toLocalFile());
  if (relative.isEmpty()) return {};
  return kvp::OpenedFolder::openedInside(database.toLocalFile(), relative, create, link);
}

// Copies the tree in `from` (at `path`) into `to`, never over an entry there and never through
// a link: links are left out and listed in `links`, paths that could not be copied in
// `failures`.
void copyMergeTree(const kvp::OpenedFolder& from, const QString& path, const kvp::OpenedFolder& to,
                   QStringList* failures, QStringList* links) {
  for (const QString& name : from.entryNames()) {
    const QString source = path + QLatin1Char('/') + name;
    if (!kvp::ForeignFileName::isAcceptable(name)) {
      failures->append(source);
      continue;
    }
    switch (from.kindOf(name)) {
      case kvp::OpenedFolder::Kind::Folder: {
        const kvp::OpenedFolder below = to.folder(name, true);
        if (below.isValid())
          copyMergeTree(from.folder(name), source, below, failures, links);
        else
          failures->append(source);
        break;
      }
      case kvp::OpenedFolder::Kind::File:
        if (!kvp::OpenedFolder::copyFile(from, name, to, name) && errno != EEXIST)
          failures->append(source);
        break;
      case kvp::OpenedFolder::Kind::Link:
        if (links) links->append(source);
        break;
      default:
        break;
    }
  }
}

// A rename, or a copy and removal across file systems.
bool moveMergeFile(const QString& from, const QString& to) {
  QString fromName, toName;
  const kvp::OpenedFolder source = kvp::OpenedFolder::holderOf(from, &fromName);
  const kvp::OpenedFolder target = kvp::OpenedFolder::holderOf(to, &toName);
  if (!source.isValid() || !target.isValid()) return false;
  if (kvp::OpenedFolder::rename(source, fromName, target, toName)) return true;
  if (!kvp::OpenedFolder::copyFile(source, fromName, target, toName, true)) return false;
  source.removeFile(fromName);
  return true;
}

// A folder renamed, or across file systems copied whole and then removed; nothing is removed
// unless every file arrived.
bool moveMergeFolder(const QString& from, const QString& to) {
  QString fromName, toName;
  const kvp::OpenedFolder source = kvp::OpenedFolder::holderOf(from, &fromName);
  const kvp::OpenedFolder target = kvp::OpenedFolder::holderOf(to, &toName);
  if (!source.isValid() || !target.isValid()) return false;
  if (kvp::OpenedFolder::renameNoReplace(source, fromName, target, toName)) return true;
  const kvp::OpenedFolder sourceFolder = source.folder(fromName);
  if (!sourceFolder.isValid() || target.kindOf(toName) != kvp::OpenedFolder::Kind::Missing)
    return false;
  QStringList failures;
  copyMergeTree(sourceFolder, from, target.folder(toName, true), &failures, nullptr);
  if (!failures.isEmpty()) {
    target.removeTree(toName);
    return false;
  }
  source.removeTree(fromName);
  return true;
}

// Records a link of a merged database that was left out, to be named to the user once at the end.
void recordSkippedLinks(KvCDatabaseMergeEngineInterface* manager, const QStringList& links) {
  if (links.isEmpty()) return;
  QVariantMap& cache = manager->delegateCacheDict();
  QStringList known = cache.value(kSkippedLinks).toStringList();
  for (const QString& link : links)
    if (!known.contains(link)) known << link;
  cache.insert(kSkippedLinks, known);
}

}  // namespace

// ---- Start.

bool KvCDatabaseManager::workingOnDatabaseMergeFor(const QUrl& url) const {
  if (url.isEmpty()) return false;
  const QString path = mergePathOf(url);
  for (const auto& merge : m_runningDBMergeManagers)
    if (mergePathOf(merge->databaseAURL()) == path || mergePathOf(merge->databaseBURL()) == path)
      return true;
  return false;
}

bool KvCDatabaseManager::mergeDatabaseAWithDatabaseBError(const QUrl& databaseA,
                                                          const QUrl& databaseB,
                                                          KvErrorPtr* error) {
  bool inUse = false;
  for (const QUrl& url : {databaseA, databaseB}) {
    if (!workingOnDatabaseMergeFor(url)) continue;
    inUse = true;
    if (!error) continue;
    QString name =
        presentationNameFromDatabaseFileName(QFileInfo(url.toLocalFile()).completeBaseName());
    if (name.isEmpty()) name = kvp::tr("_UNKNOWN");
    // The name is an argument of the text, never its format.
    KvError::chainError(
        error, KvError::errorWithTitleDescription(
                   mergeManagerText("_DB_MERGE_START_FAILED"),
                   mergeManagerText("_DB_MERGE_DATABASE_XY_IS_PART_OF_OTHER_MERGE").arg(name)));
  }
  if (inUse) return false;
  // The merge copies the first database's store file as it is: never while another program has
  // the database open and may be writing it (the engine holds the package's lock for the copy;
  // this early look spares the user a merge window that could not start). The second is read
  // through a read-only connection, which the store's own locking keeps consistent.
  const std::optional<KvCDatabasePackageLock::Holder> holder =
      KvCDatabasePackageLock::holderOfPackage(databaseA.toLocalFile());
  if (holder && holder->processID != QCoreApplication::applicationPid()) {
    KvError::chainError(
        error, KvError::errorWithTitleDescription(mergeManagerText("_DB_MERGE_START_FAILED"),
                                                  KvCDatabasePackageLock::describeHolder(*holder)));
    return false;
  }

  std::shared_ptr<KvCDatabaseMergeEngineInterface> engine =
      m_factory ? m_factory->newDatabaseMergeManager(databaseA, databaseB) : nullptr;
  if (!engine) {
    KvError::chainError(
        error, KvError::errorWithTitleDescription(mergeManagerText("_DB_MERGE_START_FAILED"),
                                                  QStringLiteral("No merge engine is available")));
    return false;
  }
  engine->setMergeDelegate(this);
  engine->setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(true);
  // Listed before the thread can report its end.
  m_runningDBMergeManagers.append(engine);
  if (!engine->startMergeWithError(error)) {
    m_runningDBMergeManagers.removeAll(engine);
    return false;
  }
  return true;
}

std::shared_ptr<KvCDatabaseMergeEngineInterface> KvCDatabaseManager::runningMergeManager(
    const Engine* manager) const {
  for (const auto& merge : m_runningDBMergeManagers)
    if (merge.get() == manager) return merge;
  return nullptr;
}

// ---- The container of the result's files.

QVariantMap KvCDatabaseManager::mergeInfoDictForFinalDatabaseforMergeManager(Engine* manager) {
  QVariantMap& cache = manager->delegateCacheDict();
  if (cache.contains(kFinalDatabaseInfos)) return cache.value(kFinalDatabaseInfos).toMap();
  QVariantMap infos;
  const QUrl mergeFolder = KvCMainAppManager::mergeFolderURL();
  const QString container =
      QDir(mergeFolder.toLocalFile())
          .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  if (!mergeFolder.isEmpty() && kvp::DataFolder::made(container)) {
    kvp::DataFolder::restrictToOwner(container);
    infos.insert(kContainer, QUrl::fromLocalFile(container));
  } else {
    qWarning().noquote() << "Error creating conatiner folder for merge:" << container;
  }
  cache.insert(kFinalDatabaseInfos, infos);
  return infos;
}

void KvCDatabaseManager::deleteDatabaseInfosForMergeManager(Engine* manager) {
  const QVariantMap infos = manager->delegateCacheDict().value(kFinalDatabaseInfos).toMap();
  const QUrl container = infos.value(kContainer).toUrl();
  if (container.isLocalFile()) kvp::DataFolder::removeTree(container.toLocalFile());
}

void KvCDatabaseManager::endMergeForMergeManager(Engine* manager) {
  deleteDatabaseInfosForMergeManager(manager);
  // Nothing of the merge stays in the merge folder once it no longer counts as running.
  manager->releaseWorkingCopy();
  // The engine keeps itself alive until its thread has ended.
  m_runningDBMergeManagers.removeAll(runningMergeManager(manager));
}

// ---- End reports.

void KvCDatabaseManager::mergeFailedWithErrorForMergeManager(const KvErrorPtr& error,
                                                             Engine* manager) {
  if (!runningMergeManager(manager)) return;
  endMergeForMergeManager(manager);
  if (error) presentError(error);
}

void KvCDatabaseManager::mergeCanceledforMergeManager(Engine* manager) {
  if (!runningMergeManager(manager)) return;
  endMergeForMergeManager(manager);
}

QString KvCDatabaseManager::uniqueMergedDatabaseName(const QString& base) {
  // Letter case and character width do not make two names different.
  auto folded = [](const QString& name) {
    return name.normalized(QString::NormalizationForm_KC).toCaseFolded();
  };
  QStringList existing;
  for (const QUrl& url : availableDatabases())
    existing << folded(
        presentationNameFromDatabaseFileName(QFileInfo(url.toLocalFile()).completeBaseName()));
  QString name = base;
  for (quint64 counter = 2; existing.contains(folded(name)); ++counter)
    name = QStringLiteral("%1 %2").arg(base).arg(counter);
  return name;
}

QUrl KvCDatabaseManager::createNewMergeDatabaseWithResultingStoreFileAtAndName(const QUrl& storeURL,
                                                                               const QString& name,
                                                                               KvErrorPtr* error) {
  if (name.isEmpty() || storeURL.isEmpty() || !QFileInfo::exists(storeURL.toLocalFile()))
    return QUrl();
  const QString packageName = technicalDatabaseNameWithDatabaseIDAndReadableName(
      newDatabaseID(), filteredDatabaseName(name));
  const QString path = QDir(m_databasesFolderURL.toLocalFile()).filePath(packageName);
  if (QFileInfo::exists(path)) return QUrl();
  kvp::DataFolder::made(m_databasesFolderURL.toLocalFile());
  if (!kvp::DataFolder::makeFolder(path)) {
    qWarning().noquote() << "Error:"
                         << "cannot create the merged database folder" << path;
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   mergeManagerText("_DB_MERGE_ERROR_TITLE"),
                                   QStringLiteral("The merged database could not be created.")));
    return QUrl();
  }
  const QUrl url = QUrl::fromLocalFile(path);
  // A package without its store would be a broken database: it is removed again.
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  if (!moveMergeFile(storeURL.toLocalFile(), store)) {
    qWarning().noquote() << "Error moving merged storefile to new database:" << store;
    kvp::OpenedFolder::removeTreeAtPath(path);
    KvError::chainError(
        error, KvError::errorWithTitleDescription(
                   mergeManagerText("_DB_MERGE_ERROR_TITLE"),
                   QStringLiteral("The merged store could not be moved into the new database.")));
    return QUrl();
  }
  kvp::DataFolder::restrictToOwner(store);
  return url;
}

bool KvCDatabaseManager::moveContentsOfFolderAtURLToNewURL(const QUrl& source, const QUrl& target) {
  if (source.isEmpty() || target.isEmpty()) return false;
  // The target is a folder of the new package, made here; the source the merge's own container.
  QString targetName, sourceName;
  const QString targetPath = target.toLocalFile();
  if (!QFileInfo(targetPath).isDir() && !kvp::DataFolder::made(targetPath)) return false;
  const kvp::OpenedFolder to =
      kvp::OpenedFolder::holderOf(targetPath, &targetName).folder(targetName);
  const kvp::OpenedFolder from =
      kvp::OpenedFolder::holderOf(source.toLocalFile(), &sourceName).folder(sourceName);
  if (!to.isValid() || !from.isValid()) return false;
  for (const QString& name : from.entryNames())
    if (kvp::ForeignFileName::isAcceptable(name))
      kvp::OpenedFolder::renameNoReplace(from, name, to, name);
  return true;
}

void KvCDatabaseManager::mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(
    const QUrl& storeURL, Engine* manager) {
  const auto engine = runningMergeManager(manager);
  if (!engine) return;
  const QUrl databaseA = engine->databaseAURL();
  if (!storeURL.isEmpty()) {
    // 1–2. The name.
    const QString nameA =
        presentationNameFromDatabaseFileName(QFileInfo(databaseA.toLocalFile()).completeBaseName());
    const QString nameB = presentationNameFromDatabaseFileName(
        QFileInfo(engine->databaseBURL().toLocalFile()).completeBaseName());
    QString base =
        nameA.isEmpty() || nameB.isEmpty() ? QString() : QStringLiteral("%1+%2").arg(nameA, nameB);
    if (base.isEmpty()) base = mergeManagerText("_MERGED_DATABASE_NAME");
    const QString name = uniqueMergedDatabaseName(base);

    // 3. The package with its store and, when A has one, its key file: all or nothing.
    KvErrorPtr buildError;
    const QUrl package =
        createNewMergeDatabaseWithResultingStoreFileAtAndName(storeURL, name, &buildError);
    const QVariantMap infos = manager->delegateCacheDict().value(kFinalDatabaseInfos).toMap();
    bool complete = !package.isEmpty();
    if (complete && infos.contains(kKeyFileURL)) {
      const QString keyFile =
          KvCOpenDatabaseManager::keyFileURLForDatabaseURL(package).toLocalFile();
      const QString keyFolder = QFileInfo(keyFile).absolutePath();
      if (!QFileInfo(keyFolder).isDir() && !kvp::DataFolder::made(keyFolder)) {
        qWarning().noquote() << "Error creating keyFile folder:" << keyFolder;
        complete = false;
      } else if (!moveMergeFile(infos.value(kKeyFileURL).toUrl().toLocalFile(), keyFile)) {
        qWarning().noquote() << "Error moving key file to final database:" << keyFile;
        complete = false;
      }
      if (!complete) {
        kvp::OpenedFolder::removeTreeAtPath(package.toLocalFile());
        KvError::chainError(
            &buildError,
            KvError::errorWithTitleDescription(
                mergeManagerText("_DB_MERGE_ERROR_TITLE"),
                QStringLiteral("The key file could not be moved into the merged database.")));
      }
    }
    if (!complete) {
      presentError(buildError ? buildError
                              : KvError::errorWithTitleDescription(
                                    mergeManagerText("_DB_MERGE_ERROR_TITLE"),
                                    QStringLiteral("The merged database could not be created.")));
    } else {
      availableDatabases();
      m_databaseURLsArray->append(package);
      tellGuiDatabasesChanged();

      // 4–5. A's resources, then the new ones the engine handed over; a file of A wins. A's
      // folders are read with no link followed: a link there is left out and named.
      QStringList failures = infos.value(kLostFiles).toStringList();
      QStringList links;
      const auto copyResourcesOfA = [&](int kind) {
        const QUrl from = resourceFolderURLOfKindForDatabaseURL(ResourceKind(kind), databaseA);
        QString link;
        const kvp::OpenedFolder source = openedResourceFolder(databaseA, from, false, &link);
        if (!link.isEmpty()) links << link;
        if (!source.isValid()) return;
        const QUrl to = resourceFolderURLOfKindForDatabaseURL(ResourceKind(kind), package);
        const kvp::OpenedFolder target = openedResourceFolder(package, to, true);
        if (!target.isValid()) {
          failures << to.toLocalFile();
          return;
        }
        copyMergeTree(source, from.toLocalFile(), target, &failures, &links);
      };
      for (int kind = 0; kind < ResourceKindCount; kind += 2) copyResourcesOfA(kind);
      recordSkippedLinks(manager, links);
      if (!infos.isEmpty()) {
        links.clear();
        for (int kind = 1; kind < ResourceKindCount; kind += 2) copyResourcesOfA(kind);
        recordSkippedLinks(manager, links);
        // Encrypted before plain, kind by kind.
        for (int pair = 0; pair < ResourceKindCount; pair += 2) {
          for (const int kind : {pair + 1, pair}) {
            const QString key = newFilesKeyForKind(ResourceKind(kind));
            if (!infos.contains(key)) continue;
            if (!moveContentsOfFolderAtURLToNewURL(
                    infos.value(key).toUrl(),
                    resourceFolderURLOfKindForDatabaseURL(ResourceKind(kind), package)))
              failures << infos.value(key).toUrl().toLocalFile();
          }
        }
      }
      const QStringList skipped = manager->delegateCacheDict().value(kSkippedLinks).toStringList();
      if (!skipped.isEmpty())
        presentError(KvError::warningWithTitleDescription(
            kvp::tr("_WARNING"),
            mergeManagerText("_DB_MERGE_LINKS_NOT_FOLLOWED").arg(skipped.join(QLatin1Char('\n')))));
      if (!failures.isEmpty()) {
        qWarning().noquote() << "Error copying resources into the merged database:"
                             << failures.join(", ");
        presentError(KvError::errorWithTitleDescription(
            mergeManagerText("_DB_MERGE_ERROR_TITLE"),
            QStringLiteral("%1 resource files could not be copied into the merged database.")
                .arg(failures.size())));
      }
    }
  }
  // 6–7.
  deleteDatabaseInfosForMergeManager(manager);
  manager->releaseWorkingCopy();
  tellGuiDatabasesChanged();
  m_runningDBMergeManagers.removeAll(engine);
}

// ---- Questions.

void KvCDatabaseManager::passwordForDatabaseNameForMergeManager(const QString& question,
                                                                Engine* manager) {
  if (!manager) return;
  const std::shared_ptr<KvCDatabaseMergeEngineInterface> running = runningMergeManager(manager);
  if (!running) {
    // Not a merge of ours: it is not asked for, but it still gets its one answer.
    manager->databasePasswordAnswer(QString());
    return;
  }
  const std::weak_ptr<KvCDatabaseMergeEngineInterface> weak = running;
  KvCMainAppManager* main = KvCMainAppManager::defaultManager();
  // The engine waits for exactly one answer: no dialog means no password.
  auto answered = std::make_shared<bool>(false);
  auto answer = [weak, answered](const QString& password) {
    if (*answered) return;
    *answered = true;
    if (const auto engine = weak.lock()) engine->databasePasswordAnswer(password);
  };
  const bool asked =
      main && main->askUserForPasswordWithLocalizedQuestion(
                  question, nullptr,
                  [answer](const QString& password, const QVariant&) { answer(password); },
                  [answer](const QVariant&) { answer(QString()); }, QVariant(),
                  manager->databaseURLOfPasswordQuestion());
  if (!asked) answer(QString());
}

void KvCDatabaseManager::localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl& databaseURL,
                                                                        Engine* manager) {
  if (!manager) return;
  // The key file, as the resource files, is taken only as a regular file reached with no link.
  const QUrl keyFile = KvCOpenDatabaseManager::keyFileURLForDatabaseURL(databaseURL);
  QString link;
  const kvp::OpenedFolder folder = openedResourceFolder(
      databaseURL, QUrl::fromLocalFile(QFileInfo(keyFile.toLocalFile()).path()), false, &link);
  if (!link.isEmpty()) recordSkippedLinks(manager, {link});
  const QString name = QFileInfo(keyFile.toLocalFile()).fileName();
  const kvp::OpenedFolder::Kind kind =
      folder.isValid() ? folder.kindOf(name) : kvp::OpenedFolder::Kind::Missing;
  if (kind == kvp::OpenedFolder::Kind::Link) recordSkippedLinks(manager, {keyFile.toLocalFile()});
  manager->fileURLAnswer(kind == kvp::OpenedFolder::Kind::File ? keyFile : QUrl());
}

void KvCDatabaseManager::saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(
    const QUrl& keyFileURL, const QUrl& databaseURL, Engine* manager) {
  if (!manager || !keyFileURL.isLocalFile()) return;
  if (databaseURL != manager->databaseAURL()) {
    QString name;
    kvp::OpenedFolder::holderOf(keyFileURL.toLocalFile(), &name).removeFile(name);
    return;
  }
  QVariantMap infos = mergeInfoDictForFinalDatabaseforMergeManager(manager);
  const QUrl container = infos.value(kContainer).toUrl();
  const QString target =
      QDir(container.toLocalFile()).filePath(QFileInfo(keyFileURL.toLocalFile()).fileName());
  if (container.isEmpty() || !moveMergeFile(keyFileURL.toLocalFile(), target)) {
    qWarning().noquote() << "Error moving file:" << keyFileURL.toLocalFile();
    return;
  }
  infos.insert(kKeyFileURL, QUrl::fromLocalFile(target));
  manager->delegateCacheDict().insert(kFinalDatabaseInfos, infos);
}

QUrl KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(ResourceKind kind, const QUrl& url) {
  if (url.isEmpty()) return QUrl();
  QUrl plain;
  switch (kind / 2) {
    case 0:
      plain = KvCOpenDatabaseManager::databaseCategoryImagesURLForDatabaseURL(url);
      break;
    case 1:
      plain = KvCOpenDatabaseManager::databaseContactImagesURLForDatabaseURL(url);
      break;
    case 2:
      plain = KvCOpenDatabaseManager::databaseAccountImagesURLForDatabaseURL(url);
      break;
    default:
      plain = KvCOpenDatabaseManager::databaseMediaObjectFilesURLForDatabaseURL(url);
      break;
  }
  if (kind % 2 == 0) return plain;
  const QString encrypted =
      KvCOpenDatabaseManager::encryptedFilePathForForDatabaseURL(plain.toLocalFile(), url);
  if (encrypted.isEmpty()) return QUrl();
  const QFileInfo info(encrypted);
  return QUrl::fromLocalFile(QDir(info.path()).filePath(info.completeBaseName()));
}

void KvCDatabaseManager::contentsOfFolderOfKindForDatabaseURLForMergeManager(
    ResourceKind kind, const QUrl& databaseURL, Engine* manager) {
  if (!manager) return;
  // Either side may have come from elsewhere: its folder and files are taken with no link
  // followed, and a link is left out and named to the user when the merge ends.
  QString link;
  const kvp::OpenedFolder folder = openedResourceFolder(
      databaseURL, resourceFolderURLOfKindForDatabaseURL(kind, databaseURL), false, &link);
  if (!folder.isValid()) {
    if (!link.isEmpty()) recordSkippedLinks(manager, {link});
    manager->fileNamesArrayForContentsOfFolderAnswer(std::nullopt);
    return;
  }
  QStringList links;
  const QStringList files = folder.fileNames(&links);
  for (QString& name : links)
    name = resourceFolderURLOfKindForDatabaseURL(kind, databaseURL).toLocalFile() +
           QLatin1Char('/') + name;
  recordSkippedLinks(manager, links);
  manager->fileNamesArrayForContentsOfFolderAnswer(files);
}

void KvCDatabaseManager::localFileURLOfKindForImageNameForDatabaseURLForMergeManager(
    ResourceKind kind, const QString& name, const QUrl& databaseURL, Engine* manager) {
  if (!manager) return;
  const QUrl folderURL = resourceFolderURLOfKindForDatabaseURL(kind, databaseURL);
  const kvp::OpenedFolder folder = openedResourceFolder(databaseURL, folderURL, false);
  if (!kvp::ForeignFileName::isAcceptable(name) || !folder.isValid() ||
      folder.kindOf(name) != kvp::OpenedFolder::Kind::File) {
    manager->fileURLAnswer(QUrl());
    return;
  }
  manager->fileURLAnswer(
      QUrl::fromLocalFile(kvp::ForeignFileName::joined(folderURL.toLocalFile(), name)));
}

void KvCDatabaseManager::saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(
    ResourceKind kind, const QUrl& folderURL, const QUrl& databaseURL, Engine* manager) {
  if (!manager || !folderURL.isLocalFile()) return;
  if (databaseURL != manager->databaseAURL()) {
    kvp::OpenedFolder::removeTreeAtPath(folderURL.toLocalFile());
    return;
  }
  QVariantMap infos = mergeInfoDictForFinalDatabaseforMergeManager(manager);
  const QUrl container = infos.value(kContainer).toUrl();
  const QString target =
      QDir(container.toLocalFile()).filePath(QFileInfo(folderURL.toLocalFile()).fileName());
  if (container.isEmpty() || !moveMergeFolder(folderURL.toLocalFile(), target)) {
    // Kept in the list of what the final database lacks, so the merge does not end as complete
    // while its new files are missing.
    qWarning().noquote() << "Error moving file:" << folderURL.toLocalFile();
    QStringList lost = infos.value(kLostFiles).toStringList();
    lost << folderURL.toLocalFile();
    infos.insert(kLostFiles, lost);
    manager->delegateCacheDict().insert(kFinalDatabaseInfos, infos);
    return;
  }
  infos.insert(newFilesKeyForKind(kind), QUrl::fromLocalFile(target));
  manager->delegateCacheDict().insert(kFinalDatabaseInfos, infos);
}
