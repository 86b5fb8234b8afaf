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

// Copies a folder tree; the paths that could not be copied are added to `failures`.
void copyMergeFolder(const QString& source, const QString& target, QStringList* failures) {
  if (!QDir().mkpath(target)) {
    failures->append(target);
    return;
  }
  QFile::setPermissions(target,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QFileInfoList entries = QDir(source).entryInfoList(
      QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& entry : entries) {
    const QString to = kvp::ForeignFileName::joined(target, entry.fileName());
    if (to.isEmpty()) {
      failures->append(entry.absoluteFilePath());
    } else if (entry.isDir()) {
      copyMergeFolder(entry.absoluteFilePath(), to, failures);
    } else if (!QFileInfo::exists(to) && !QFile::copy(entry.absoluteFilePath(), to)) {
      failures->append(entry.absoluteFilePath());
    }
  }
}

// A rename, or a copy and removal across file systems.
bool moveMergeFile(const QString& from, const QString& to) {
  if (QFile::rename(from, to)) return true;
  if (!QFile::copy(from, to)) return false;
  QFile::remove(from);
  return true;
}

// A folder renamed, or across file systems copied whole and then removed; nothing is removed
// unless every file arrived.
bool moveMergeFolder(const QString& from, const QString& to) {
  if (QFile::rename(from, to)) return true;
  QStringList failures;
  copyMergeFolder(from, to, &failures);
  if (!failures.isEmpty()) {
    kvp::OpenedFolder::removeTreeAtPath(to);
    return false;
  }
  kvp::OpenedFolder::removeTreeAtPath(from);
  return true;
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
    QFile::setPermissions(container,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
  if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0) {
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
  QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return url;
}

bool KvCDatabaseManager::moveContentsOfFolderAtURLToNewURL(const QUrl& source, const QUrl& target) {
  if (source.isEmpty() || target.isEmpty()) return false;
  const QString to = target.toLocalFile();
  if (!QFileInfo(to).isDir() && !QDir().mkpath(to)) return false;
  const QFileInfoList entries =
      QDir(source.toLocalFile())
          .entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QFileInfo& entry : entries) {
    const QString destination = kvp::ForeignFileName::joined(to, entry.fileName());
    if (!destination.isEmpty() && !QFileInfo::exists(destination))
      QFile::rename(entry.absoluteFilePath(), destination);
  }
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
      if (!QFileInfo(keyFolder).isDir() && !QDir().mkpath(keyFolder)) {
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

      // 4–5. A's resources, then the new ones the engine handed over; a file of A wins.
      QStringList failures = infos.value(kLostFiles).toStringList();
      for (int kind = 0; kind < ResourceKindCount; kind += 2) {
        const QUrl from = resourceFolderURLOfKindForDatabaseURL(ResourceKind(kind), databaseA);
        if (QFileInfo(from.toLocalFile()).isDir())
          copyMergeFolder(
              from.toLocalFile(),
              resourceFolderURLOfKindForDatabaseURL(ResourceKind(kind), package).toLocalFile(),
              &failures);
      }
      if (!infos.isEmpty()) {
        for (int kind = 1; kind < ResourceKindCount; kind += 2) {
          const QUrl from = resourceFolderURLOfKindForDatabaseURL(ResourceKind(kind), databaseA);
          if (QFileInfo(from.toLocalFile()).isDir())
            copyMergeFolder(
                from.toLocalFile(),
                resourceFolderURLOfKindForDatabaseURL(ResourceKind(kind), package).toLocalFile(),
                &failures);
        }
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
  const QUrl keyFile = KvCOpenDatabaseManager::keyFileURLForDatabaseURL(databaseURL);
  manager->fileURLAnswer(!keyFile.isEmpty() && QFileInfo(keyFile.toLocalFile()).isFile() ? keyFile
                                                                                         : QUrl());
}

void KvCDatabaseManager::saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(
    const QUrl& keyFileURL, const QUrl& databaseURL, Engine* manager) {
  if (!manager || !keyFileURL.isLocalFile()) return;
  if (databaseURL != manager->databaseAURL()) {
    QFile::remove(keyFileURL.toLocalFile());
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
  const QUrl folder = resourceFolderURLOfKindForDatabaseURL(kind, databaseURL);
  if (folder.isEmpty() || !QFileInfo(folder.toLocalFile()).isDir()) {
    manager->fileNamesArrayForContentsOfFolderAnswer(std::nullopt);
    return;
  }
  manager->fileNamesArrayForContentsOfFolderAnswer(
      QDir(folder.toLocalFile())
          .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden));
}

void KvCDatabaseManager::localFileURLOfKindForImageNameForDatabaseURLForMergeManager(
    ResourceKind kind, const QString& name, const QUrl& databaseURL, Engine* manager) {
  if (!manager) return;
  const QUrl folder = resourceFolderURLOfKindForDatabaseURL(kind, databaseURL);
  const QString path = kvp::ForeignFileName::joined(folder.toLocalFile(), name);
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    manager->fileURLAnswer(QUrl());
    return;
  }
  manager->fileURLAnswer(QUrl::fromLocalFile(path));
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
