#include "KvAppSingleInstance.h"

#include "OpenedFolder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLockFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cerrno>

#include <cstdlib>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A folder the user alone can enter: owned by them, mode 0700 and no link. One the user owns with
// a wider mode is narrowed; one someone else made first is never used.
bool isOwnPrivateFolder(const QString& folder, QString* reason) {
  const QByteArray path = QFile::encodeName(folder);
  if (!QDir().mkpath(QFileInfo(folder).path()) ||
      (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)) {
    if (reason) *reason = QStringLiteral("cannot make %1").arg(folder);
    return false;
  }
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    if (reason) *reason = QStringLiteral("%1 is not the user's own folder").arg(folder);
    return false;
  }
  if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
    if (reason) *reason = QStringLiteral("cannot make %1 private").arg(folder);
    return false;
  }
  return true;
}

// Whether the system can bind a local socket at `path`: its bytes and the closing NUL fit the
// socket address (108 bytes on Linux). A longer path fails to listen ("Name error").
bool fitsSocketAddress(const QString& path) {
  return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// A folder only this user can enter, named at random beside the shared temporary files (mkdtemp
// makes it with mode 0700, and no one can have made it first); empty when none can be made.
QString makeShortPrivateFolder() {
  for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
    QByteArray name = QFile::encodeName(QDir(base).filePath(QStringLiteral("kavaro-XXXXXX")));
    if (!fitsSocketAddress(QFile::decodeName(name) + QStringLiteral("/kavaro.socket"))) continue;
    if (::mkdtemp(name.data())) return QFile::decodeName(name);
  }
  return QString();
}

// Whether `path` names a socket in a folder that is this user's alone (owned, mode 0700, no
// link): only then does a later start hand its documents there.
bool isInOwnPrivateFolder(const QString& path) {
  if (!QDir::isAbsolutePath(path) || !fitsSocketAddress(path)) return false;
  struct stat info {};
  return ::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &info) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The short folder a run killed before it could remove it left behind, as the lock's folder
// names it ("kavaro.socket-place"): removed through the folder layer when it is one this program
// makes (a "kavaro-XXXXXX" folder right in the temporary folder) and this user's alone. Called
// only by the lock's holder: the run that named the folder held the lock before and is gone, so
// no live run uses it. Anything else named there is left alone.
void removeLeftShortFolder(const kvp::OpenedFolder& lockFolder) {
  QByteArray named;
  if (!lockFolder.readFile(QStringLiteral("kavaro.socket-place"), &named, 4096)) return;
  const QFileInfo socket(QDir::cleanPath(QFile::decodeName(named.trimmed())));
  const QFileInfo folder(socket.path());
  static const QRegularExpression ownName(QStringLiteral("^kavaro-[A-Za-z0-9]{6}$"));
  if (!socket.isAbsolute() || socket.fileName() != QLatin1String("kavaro.socket") ||
      !ownName.match(folder.fileName()).hasMatch())
    return;
  const QString base = folder.path();
  if (base != QDir::cleanPath(QDir::tempPath()) && base != QLatin1String("/tmp")) return;
  const kvp::OpenedFolder temporary = kvp::OpenedFolder::atPath(base);
  struct stat info {};
  if (!temporary.isValid() || !temporary.statOf(folder.fileName(), &info) ||
      !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    return;
  if (!temporary.removeTree(folder.fileName()))
    qWarning().noquote() << "Cannot remove the socket folder a killed run left:"
                         << folder.filePath();
}

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(const QLocalSocket& socket) {
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  return socket.socketDescriptor() >= 0 &&
         ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                      &length) == 0 &&
         length == sizeof(credentials) && credentials.uid == ::geteuid();
}

}  // namespace

KvAppSingleInstance::KvAppSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder.isEmpty() ? defaultFolder() : folder) {}

QString KvAppSingleInstance::defaultFolder() {
  // Never a fixed name in the shared temporary folder (where Qt's runtime location falls back
  // to): anyone could make it first.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  struct stat info {};
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
      ::lstat(QFile::encodeName(runtime).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
    return runtime;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
      .filePath(QStringLiteral("kavaro-instance"));
}

KvAppSingleInstance::~KvAppSingleInstance() {
  if (m_server) m_server->close();
  // The short folder was made for this run alone.
  if (!m_shortFolder.isEmpty()) kvp::OpenedFolder::removeTreeAtPath(m_shortFolder);
}

QString KvAppSingleInstance::folderSocketPath() const {
  return QDir(m_folder).filePath(QStringLiteral("kavaro.socket"));
}

QString KvAppSingleInstance::socketPlaceFilePath() const {
  return QDir(m_folder).filePath(QStringLiteral("kavaro.socket-place"));
}

QString KvAppSingleInstance::socketPath() const {
  if (!m_listeningAt.isEmpty()) return m_listeningAt;
  const QString inFolder = folderSocketPath();
  if (fitsSocketAddress(inFolder)) return inFolder;
  // The running instance listens in a short folder of its own and wrote down where.
  QByteArray place;
  if (!kvp::OpenedFolder::atPath(m_folder).readFile(QStringLiteral("kavaro.socket-place"), &place,
                                                    4096))
    return QString();
  const QString path = QFile::decodeName(place.trimmed());
  return isInOwnPrivateFolder(path) ? path : QString();
}

QString KvAppSingleInstance::listeningPlace(QString* reason) {
  const QString inFolder = folderSocketPath();
  if (fitsSocketAddress(inFolder)) return inFolder;
  // The folder's path leaves no room for a socket's name (a long XDG_RUNTIME_DIR): the socket
  // goes into a short folder of this run's own, and the folder, which a later start finds
  // first, says where.
  m_shortFolder = makeShortPrivateFolder();
  if (m_shortFolder.isEmpty()) {
    if (reason) *reason = QStringLiteral("cannot make a folder for the socket");
    return QString();
  }
  const QString path = QDir(m_shortFolder).filePath(QStringLiteral("kavaro.socket"));
  if (!kvp::OpenedFolder::atPath(m_folder).writeFile(QStringLiteral("kavaro.socket-place"),
                                                     QFile::encodeName(path))) {
    if (reason) *reason = QStringLiteral("cannot write %1").arg(socketPlaceFilePath());
    return QString();
  }
  return path;
}

KvAppSingleInstance::Role KvAppSingleInstance::acquireOrHandOver(const QStringList& arguments,
                                                                 QString* reason) {
  if (!isOwnPrivateFolder(m_folder, reason)) return Role::Failed;
  auto lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral("kavaro.lock")));
  lock->setStaleLockTime(0);  // a lock of a process that is gone is taken over (checked by its PID)
  if (lock->tryLock(0)) {
    m_lock = std::move(lock);
    removeLeftShortFolder(kvp::OpenedFolder::atPath(m_folder));
    const QString place = listeningPlace(reason);
    if (place.isEmpty()) return Role::Failed;
    QLocalServer::removeServer(place);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(place)) {
      if (reason) *reason = m_server->errorString();
      return Role::Failed;
    }
    m_listeningAt = place;
    connect(m_server.get(), &QLocalServer::newConnection, this,
            &KvAppSingleInstance::readConnection);
    return Role::Primary;
  }
  const QString place = socketPath();
  if (place.isEmpty()) {
    if (reason) *reason = QStringLiteral("another instance holds the lock but says nowhere where");
    return Role::Failed;
  }
  QLocalSocket socket;
  socket.connectToServer(place);
  if (!socket.waitForConnected(3000)) {
    if (reason)
      *reason = QStringLiteral("another instance holds the lock but does not answer: %1")
                    .arg(socket.errorString());
    return Role::Failed;
  }
  // The documents named go only to this user's own instance.
  if (!peerIsThisUser(socket)) {
    if (reason) *reason = QStringLiteral("the instance listening is not the user's own");
    socket.abort();
    return Role::Failed;
  }
  socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
  socket.waitForBytesWritten(3000);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(3000);
  return Role::HandedOver;
}

void KvAppSingleInstance::readConnection() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    socket->setParent(this);
    if (!peerIsThisUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
      buffer->append(socket->readAll());
      if (buffer->size() > kMaxMessageBytes) socket->abort();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      socket->deleteLater();
      if (buffer->size() > kMaxMessageBytes) return;
      const QJsonDocument document = QJsonDocument::fromJson(*buffer);
      if (!document.isArray()) return;
      QStringList arguments;
      for (const QJsonValue& value : document.array())
        if (value.isString()) arguments << value.toString();
      emit argumentsReceived(arguments);
    });
  }
}
