/*
 * Fetches one archive into a ".part" file, hashing each chunk as it is written, and renames the
 * file once length and SHA-256 match. startDownload() checks the expectation and opens the file;
 * from then on the reply's signals drive readAvailable() and finished(). Errors from either, or
 * from a redirect or a status, go through fail(), which clears m_running before it cleans up and
 * tells the delegate. Because fail() can run inside readAvailable(), callers look at m_reply and
 * m_running again before going on.
 */
#include "BRXPCAutoUpdateDownloader.h"
#include "DataFolder.h"

#include "Localization.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 60000;

kvp::SystemError ownError(int code, const char* key) {
  return kvp::SystemError::withDescription(BRXPCAutoUpdateDownloader::errorDomain(), code,
                                           kvp::tr(key, "BRAutoUpdate"));
}

}  // namespace

BRXPCAutoUpdateDownloader::BRXPCAutoUpdateDownloader(const QString& url,
                                                     const Expectation& expectation,
                                                     const QString& host,
                                                     const KvCTransportSettings& transport,
                                                     const QString& folder)
    : m_path(url),
      m_expectation(expectation),
      m_host(host),
      m_transport(transport),
      m_folder(folder) {
  // An unusable name leaves m_targetPath empty; startDownload() then refuses with AddressRefused,
  // and dropPartial() knows there is no file to remove.
  const QString name = safeArchiveName(expectation.archiveName);
  if (!name.isEmpty()) m_targetPath = QDir(folder).filePath(name);
}

BRXPCAutoUpdateDownloader::~BRXPCAutoUpdateDownloader() { closeConnection(); }

// Cuts at both kinds of separator, so "x/y\kv.tar" gives "kv.tar", while "x/" leaves nothing and
// is refused. Names with a leading dot are refused too, which rules out hidden files.
QString BRXPCAutoUpdateDownloader::safeArchiveName(const QString& name) {
  QString last = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
  if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..") ||
      last.startsWith(QLatin1Char('.')) || last.contains(QChar(0)))
    return QString();
  return last;
}

QString BRXPCAutoUpdateDownloader::defaultFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
      .filePath(QStringLiteral("Updates"));
}

// An empty host refuses every address. Used for the first address and again for each redirect
// target, so both obey the same rule.
bool BRXPCAutoUpdateDownloader::allowedAddress(const QUrl& url) const {
  return url.isValid() && url.scheme() == QLatin1String("https") && !m_host.isEmpty() &&
         url.host().compare(m_host, Qt::CaseInsensitive) == 0;
}

void BRXPCAutoUpdateDownloader::startDownload() {
  if (m_started) return;
  // Never reset, so one object serves one download; a retry needs a new object.
  m_started = true;
  m_running = true;
  const QUrl url(m_path, QUrl::TolerantMode);
  if (!allowedAddress(url) || m_targetPath.isEmpty() || m_expectation.size <= 0 ||
      m_expectation.size > kMaxArchiveBytes || m_expectation.sha256.size() != 32) {
    // Deferred so that the caller has returned from startDownload() before the delegate hears of
    // the failure. With this as context the call is dropped if the object dies first, and a
    // cancelDownload() in between clears m_running, which silences fail().
    QTimer::singleShot(0, this,
                       [this] { fail(ownError(AddressRefused, "_AutoUpdateDownloadRefused")); });
    return;
  }
  // Owner-only: the archive is run as the user's own program once installed.
  if (!kvp::DataFolder::made(m_folder) || !kvp::DataFolder::restrictToOwner(m_folder)) {
    QTimer::singleShot(0, this, [this] { fail(ownError(FileError, "_AutoUpdateDownloadNoFile")); });
    return;
  }
  // Files left by an earlier run go first, so a download that fails later cannot leave an old
  // archive under the final name.
  kvp::DataFolder::removeFile(m_targetPath);
  kvp::DataFolder::removeFile(partialPath());
  m_file = std::make_unique<QFile>();
  const int fd = kvp::DataFolder::createFile(partialPath());
  if (fd < 0 || !m_file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    // QFile did not take the descriptor over, so it is closed by hand. The empty ".part" file goes
    // later, when fail() calls dropPartial().
    if (fd >= 0) ::close(fd);
    m_file.reset();
    QTimer::singleShot(0, this, [this] { fail(ownError(FileError, "_AutoUpdateDownloadNoFile")); });
    return;
  }
  m_hash.reset();
  m_bytesRead = 0;
  m_manager = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  m_transport.applyToRequest(request);
  // With this policy Qt holds every redirect until redirectAllowed() is emitted, which the handler
  // below does only for permitted targets.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  // Counts time without any transferred bytes, not the whole download, so a slow but steady
  // transfer goes on.
  request.setTransferTimeout(kTimeoutMs);
  m_reply = m_manager->get(request);
  // Limits what Qt buffers to 1 MiB, so a fast server cannot fill memory before readAvailable()
  // drains it.
  m_reply->setReadBufferSize(1024 * 1024);
  connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
    if (!m_reply) return;
    // resolved() completes a relative target against the current address and leaves an absolute
    // one as it is.
    if (allowedAddress(m_reply->url().resolved(target)))
      emit m_reply->redirectAllowed();
    else
      fail(ownError(RedirectRefused, "_AutoUpdateDownloadRedirectRefused"));
  });
  connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
    if (!m_reply) return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) return;  // a redirect, judged above
    if (status != 200) {
      fail(kvp::SystemError::withDescription(
          statusCodeErrorDomain(), status,
          kvp::tr("_AutoUpdateDownloadStatus", "BRAutoUpdate").arg(status)));
      return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Only an early exit: a missing length passes, and a smaller one ends as Damaged in
    // finished().
    if (length.isValid() && length.toLongLong() > m_expectation.size) {
      fail(ownError(TooLarge, "_AutoUpdateDownloadTooLarge"));
      return;
    }
    m_expectedLength = double(m_expectation.size);
    if (m_delegate) m_delegate->expectedFileSizeReceived(m_expectation.size);
  });
  connect(m_reply, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
  connect(m_reply, &QNetworkReply::finished, this, [this] { finished(); });
}

void BRXPCAutoUpdateDownloader::readAvailable() {
  if (!m_reply || !m_file) return;
  const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 200) return;
  const QByteArray data = m_reply->readAll();
  if (data.isEmpty()) return;
  // Tested before writing, so the file never exceeds the expected size: with 1000 expected and 900
  // read, a chunk of 100 fits and one of 101 fails.
  if (m_bytesRead + data.size() > m_expectation.size) {
    fail(ownError(TooLarge, "_AutoUpdateDownloadTooLarge"));
    return;
  }
  if (m_file->write(data) != data.size()) {
    fail(kvp::SystemError::fromFileDevice(*m_file));
    return;
  }
  // Hash and count advance only after a full write, so both describe exactly the bytes handed to
  // the file.
  m_hash.addData(data);
  m_bytesRead += data.size();
  if (m_delegate && m_expectedLength > 0)
    m_delegate->takeProgress(double(m_bytesRead) / m_expectedLength);
}

void BRXPCAutoUpdateDownloader::finished() {
  if (!m_reply || !m_running) return;
  // Takes what is still buffered. This may call fail(), which closes the connection, hence the
  // second check before m_reply is used.
  readAvailable();
  if (!m_reply || !m_running) return;
  if (m_reply->error() != QNetworkReply::NoError) {
    fail(kvp::SystemError::withDescription(QStringLiteral("QNetworkReply"), m_reply->error(),
                                           m_reply->errorString()));
    return;
  }
  if (m_bytesRead != m_expectation.size || m_hash.result() != m_expectation.sha256) {
    fail(ownError(Damaged, "_AutoUpdateDownloadDamaged"));
    return;
  }
  // Whole and on the disk before it takes the archive's name.
  if (!m_file->flush() || ::fsync(m_file->handle()) != 0) {
    fail(kvp::SystemError::fromErrno(errno, partialPath()));
    return;
  }
  // Closes the file before the rename. If the rename fails, fail() still removes the ".part" file
  // by its path.
  m_file.reset();
  if (!kvp::DataFolder::rename(partialPath(), m_targetPath)) {
    fail(kvp::SystemError::fromErrno(errno, m_targetPath));
    return;
  }
  closeConnection();
  m_running = false;
  if (m_delegate) m_delegate->downloadDone(m_targetPath);
}

// The guard lets only the first failure through, and none after success or cancel.
void BRXPCAutoUpdateDownloader::fail(const kvp::SystemError& error) {
  if (!m_running) return;
  m_running = false;
  closeConnection();
  dropPartial();
  if (m_delegate) m_delegate->downloadFailed(error);
}

void BRXPCAutoUpdateDownloader::cancelDownload() {
  m_running = false;
  closeConnection();
  dropPartial();
}

QString BRXPCAutoUpdateDownloader::partialPath() const {
  return m_targetPath + QStringLiteral(".part");
}

// Without the check for an empty target, partialPath() would be a bare ".part" in the working
// directory.
void BRXPCAutoUpdateDownloader::dropPartial() {
  m_file.reset();
  if (!m_targetPath.isEmpty()) kvp::DataFolder::removeFile(partialPath());
}

// Disconnects before abort(), which emits finished() and would otherwise re-enter this object.
// Reply and manager are deleted later because this can run inside one of the reply's own signals.
void BRXPCAutoUpdateDownloader::closeConnection() {
  if (m_reply) {
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
  }
  m_reply = nullptr;
  if (m_manager) m_manager.release()->deleteLater();
}
