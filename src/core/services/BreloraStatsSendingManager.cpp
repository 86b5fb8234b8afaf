/*
 * Packs finished statistics files into a zip on a worker thread and uploads the folder's archives
 * from the main thread. startSendingFilesStatsFolderURL starts a Pass whose thread runs packFiles,
 * deletes the sources and queues packingFinished back to the main thread, which goes on to
 * uploadArchives or, after a failure, straight to endSendingPasses. The pass ends when
 * m_uploadsInFlight falls back to zero. m_pass names the pass whose result still counts, so a
 * result from a stopped pass is recognised and dropped. An archive that was not accepted stays in
 * the folder, and that folder is the only queue for later passes.
 */
#include "BreloraStatsSendingManager.h"
#include "DataFolder.h"

#include "KvMakerRequest.h"
#include "KvMakerServicesConfig.h"
#include "ReadOnlyFile.h"

#include <minizip/zip.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QUuid>

namespace {

// Starts with a slash because KvMakerServicesConfig::endpoint joins it directly to a base path
// whose trailing slash was removed.
const char* const kUploadPath = "/userstats.php";

QString uniqueName() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace

// Shared by the main thread and the packing thread. The flag is atomic because the main thread
// sets it while packFiles reads it.
struct BreloraStatsSendingManager::Pass {
  std::atomic<bool> cancel{false};
  std::unique_ptr<QThread> thread;
};

BreloraStatsSendingManager::BreloraStatsSendingManager(std::function<void()> passEnded)
    : m_passEnded(std::move(passEnded)), m_context(std::make_unique<QObject>()) {}

BreloraStatsSendingManager::~BreloraStatsSendingManager() {
  // Each thread must have ended before the members go, since its lambda uses this and posts to
  // m_context. The flag is set first, so the wait lasts no longer than the file being packed.
  for (const std::shared_ptr<Pass>& pass : m_packing) {
    pass->cancel = true;
    pass->thread->wait();
  }
  // Deleting the context also discards a packingFinished call that is still queued for it.
  m_context.reset();  // drops the uploads without calling back
}

// A cancelled pass posts no result and so stays in m_packing after its thread ended. That is why
// the thread itself is asked and not just whether the list is empty.
bool BreloraStatsSendingManager::isPacking() const {
  for (const std::shared_ptr<Pass>& pass : m_packing)
    if (!pass->thread->isFinished()) return true;
  return false;
}

bool BreloraStatsSendingManager::startSendingFilesStatsFolderURL(const QStringList& files,
                                                                 const QString& folder) {
  if (m_isSending || files.isEmpty() || folder.isEmpty()) return false;
  m_isSending = true;
  m_folder = folder;
  auto pass = std::make_shared<Pass>();
  m_pass = pass;
  QPointer<QObject> context(m_context.get());
  // Copied here on the main thread, so replacing the hook later does not touch what the packing
  // thread calls.
  const std::function<void(int)> hook = m_beforeFile;
  // Taken once, so every entry of the archive carries the time the pass started.
  const QDateTime when = QDateTime::currentDateTime();
  pass->thread.reset(QThread::create([this, pass, files, folder, when, hook, context] {
    // The sources are deleted only after packFiles has closed the archive without error. After a
    // failure or a cancel they stay where they are.
    const PackResult result = packFiles(files, folder, when, pass->cancel, hook);
    if (result.cancelled) return;  // stop() ended the pass already
    if (!result.failed)
      for (const QString& file : files) kvp::DataFolder::removeFile(file);
    // The manager outlives the thread (its destructor waits), and the context is its member.
    QMetaObject::invokeMethod(
        context, [this, pass, result] { packingFinished(pass, result); }, Qt::QueuedConnection);
  }));
  pass->thread->setObjectName(QStringLiteral("zipStatsThread"));
  // Listed before it starts, so the destructor and isPacking know of the thread from its first
  // moment.
  m_packing.append(pass);
  pass->thread->start(QThread::LowPriority);
  return true;
}

BreloraStatsSendingManager::PackResult BreloraStatsSendingManager::packFiles(
    const QStringList& files, const QString& folder, const QDateTime& when,
    const std::atomic<bool>& cancel, const std::function<void(int)>& beforeFile) {
  PackResult result;
  result.archive = QDir(folder).filePath(uniqueName() + QStringLiteral(".zip"));
  const QByteArray archivePath = QFile::encodeName(result.archive);
  zipFile zip = zipOpen64(archivePath.constData(), APPEND_STATUS_CREATE);
  if (!zip) {
    qWarning("Error creating zip file");
    result.failed = true;
    return result;
  }
  zip_fileinfo info{};
  const QDate day = when.date();
  const QTime time = when.time();
  info.tmz_date.tm_year = uInt(day.year());
  // Months count from 0 in this structure, so March is stored as 2.
  info.tmz_date.tm_mon = uInt(day.month() - 1);
  info.tmz_date.tm_mday = uInt(day.day());
  info.tmz_date.tm_hour = uInt(time.hour());
  info.tmz_date.tm_min = uInt(time.minute());
  info.tmz_date.tm_sec = uInt(time.second());
  for (int i = 0; i < files.size() && !result.failed; ++i) {
    if (beforeFile) beforeFile(i);
    // Read after the hook, so a hook that stops the pass takes effect before this same file.
    if (cancel) {
      result.cancelled = true;
      break;
    }
    QFile file;
    // A file that cannot be opened or is empty is left out of the archive without failing the
    // pass.
    if (!kvp::openReadOnly(file, files.at(i))) continue;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) continue;
    const QByteArray name = QFileInfo(files.at(i)).fileName().toUtf8();
    if (zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, 9, 0) != ZIP_OK ||
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      qWarning("Zip Exception: writing %s failed", name.constData());
      result.failed = true;
      break;
    }
    ++result.entries;
  }
  // Must run on every path once the archive is open: it writes the directory and releases the
  // file, which is removed below if the pass failed or was cancelled. A cancelled pass does not
  // count a close error as a failure.
  if (zipClose(zip, nullptr) != ZIP_OK && !result.cancelled) {
    qWarning("Zip Exception: closing the archive failed");
    result.failed = true;
  }
  if (result.failed) qWarning("Error creating zip file");
  if (result.failed || result.cancelled) kvp::DataFolder::removeFile(result.archive);
  return result;
}

void BreloraStatsSendingManager::packingFinished(const std::shared_ptr<Pass>& pass,
                                                 const PackResult& result) {
  // The result is posted from inside the thread's function, so the thread may still be finishing.
  // A QThread must not be destroyed while it runs.
  pass->thread->wait();
  m_packing.removeOne(pass);
  // A stop that came after the last cancel check lands here: the archive is complete and stays in
  // the folder for a later pass.
  if (pass != m_pass) return;  // a pass that was stopped meanwhile
  if (result.failed) {
    endSendingPasses();
    return;
  }
  uploadArchives();
}

void BreloraStatsSendingManager::uploadArchives() {
  const KvMakerServicesConfig& config = KvMakerServicesConfig::current();
  const QUrl endpoint =
      KvMakerServicesConfig::endpoint(config.statisticsURL(), QLatin1String(kUploadPath));
  // Without a statistics address the pass ends here and the archives are kept.
  if (!m_isSending || endpoint.isEmpty()) {
    endSendingPasses();
    return;
  }
  for (const QString& archive : archivePathsInFolder(m_folder)) {
    QFile file;
    if (!kvp::openReadOnly(file, archive)) continue;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) continue;
    QUrl url = endpoint;
    url.setQuery(QStringLiteral("filename=") + QFileInfo(archive).fileName());
    // Counted before the request starts. KvMakerRequest never answers from inside start, so the
    // count cannot drop to zero while this loop is still adding uploads.
    ++m_uploadsInFlight;
    KvMakerRequest::start(
        "POST", url, bytes, {{"Content-Type", "application/zip"}}, config.transportSettings(),
        m_uploadTimeoutMs,
        [this, archive](const KvMakerRequest::Result& reply) {
          // Only this exact answer says the server has the archive.
          if (reply.completed && reply.body == "OK") kvp::DataFolder::removeFile(archive);
          uploadEnded();
        },
        m_context.get());
  }
  // No archive had anything to send: the pass is over.
  if (m_uploadsInFlight == 0) endSendingPasses();
}

void BreloraStatsSendingManager::uploadEnded() {
  if (--m_uploadsInFlight == 0) endSendingPasses();
}

// The state is cleared before the callback, so passEnded may start the next pass at once.
void BreloraStatsSendingManager::endSendingPasses() {
  m_pass.reset();
  m_folder.clear();
  m_isSending = false;
  if (m_passEnded) m_passEnded();
}

// Does not call passEnded itself. Clearing m_pass is what makes packingFinished ignore a result
// that is already on its way.
void BreloraStatsSendingManager::stop() {
  if (!m_isSending) return;
  if (m_pass) m_pass->cancel = true;
  m_pass.reset();
  m_folder.clear();
  m_isSending = false;
}

QStringList BreloraStatsSendingManager::archivePathsInFolder(const QString& folder) {
  if (folder.isEmpty()) return {};
  QStringList paths;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name))
    paths.append(dir.filePath(name));
  return paths;
}
