#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

// One running application per user: the first start holds a lock file and listens on an
// owner-only local socket (in a short private folder when the lock's folder has a path too long
// for a socket); a later start hands its arguments to it and ends. The running one
// receives them as argumentsReceived (an empty list: started again without documents).
//
// Message: the arguments as a JSON array of strings, at most kMaxMessageBytes, then the sender
// closes. Main thread only.
class KvAppSingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kMaxMessageBytes = 1 << 20;

  // `folder` holds "kavaro.lock" and "kavaro.socket" (defaultFolder() when empty). It is used
  // only when it is the user's own with mode 0700 (made so when missing); the instance listening
  // gets arguments only when it runs as the same user, and takes them only from that user.
  explicit KvAppSingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
  ~KvAppSingleInstance() override;

  enum class Role { Primary, HandedOver, Failed };
  // Takes the lock and listens (Primary), or hands `arguments` to the running instance
  // (HandedOver). Failed with the reason when neither works.
  Role acquireOrHandOver(const QStringList& arguments, QString* reason = nullptr);

  // Where the instance listens: "kavaro.socket" in the folder, or, when that path is too long
  // for a socket address, a socket in a short owner-only folder of the listening run's own,
  // named in the folder's "kavaro.socket-place". Empty when no listening instance says where.
  QString socketPath() const;
  // $XDG_RUNTIME_DIR when it is the user's own with mode 0700, else a folder in the user's cache
  // folder.
  static QString defaultFolder();

 signals:
  void argumentsReceived(const QStringList& arguments);

 private:
  void readConnection();
  QString folderSocketPath() const;
  QString socketPlaceFilePath() const;
  // Where the primary instance listens (see socketPath); empty with the reason on failure.
  QString listeningPlace(QString* reason);

  QString m_folder;
  QString m_shortFolder;  // made for this run's socket; removed with the instance
  QString m_listeningAt;
  std::unique_ptr<QLockFile> m_lock;
  std::unique_ptr<QLocalServer> m_server;
};
