#include "KvAppSingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <unistd.h>

KvAppSingleInstance::KvAppSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder) {
  if (m_folder.isEmpty())
    m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (m_folder.isEmpty()) m_folder = QDir::tempPath() + QStringLiteral("/kavaro-%1").arg(getuid());
}

KvAppSingleInstance::~KvAppSingleInstance() {
  if (m_server) m_server->close();
}

QString KvAppSingleInstance::socketPath() const {
  return QDir(m_folder).filePath(QStringLiteral("kavaro.socket"));
}

KvAppSingleInstance::Role KvAppSingleInstance::acquireOrHandOver(const QStringList& arguments,
                                                                 QString* reason) {
  if (!QDir().mkpath(m_folder)) {
    if (reason) *reason = QStringLiteral("cannot make %1").arg(m_folder);
    return Role::Failed;
  }
  QFile::setPermissions(m_folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  auto lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral("kavaro.lock")));
  lock->setStaleLockTime(0);  // a lock of a process that is gone is taken over (checked by its PID)
  if (lock->tryLock(0)) {
    m_lock = std::move(lock);
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
      if (reason) *reason = m_server->errorString();
      return Role::Failed;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this,
            &KvAppSingleInstance::readConnection);
    return Role::Primary;
  }
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(3000)) {
    if (reason)
      *reason = QStringLiteral("another instance holds the lock but does not answer: %1")
                    .arg(socket.errorString());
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
