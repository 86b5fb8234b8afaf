#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// The update helper's work: checks a downloaded archive against the signed offer stored beside
// it ("<archive>.payload", "<archive>.signature"), waits for the application's process to end,
// unpacks the archive into a staging folder beside the install prefix, and replaces each file of
// the tree by rename, keeping a backup. On success it starts the new "bin/kavaro" and drops the
// backups; on any failure it puts every replaced file back, removes the folders it made and
// starts the old "bin/kavaro" with "--update-install-failed".
//
// Nothing is ever written through a link. An archive entry that is absolute, contains "..", lies
// under a link or replaces one, is a link whose target (followed through the archive's other
// links) leaves the tree, or is anything but a regular file, a folder or a link aborts before
// anything is replaced.
// Single-threaded; one object per run.
class KvUpdateHelper {
 public:
  struct Options {
    QString prefix;
    qint64 pid = 0;
    QString archivePath;
    QByteArray publicKey;  // raw 32 bytes of the Ed25519 key
    int waitSeconds = 60;
    // Tests: returning true makes the rename of that number (1, 2, …) fail.
    std::function<bool(int)> failRename;
  };
  enum class Result { Installed, Refused, Failed };

  explicit KvUpdateHelper(Options options);

  // Runs the whole installation and starts the new or the old program.
  Result run();
  // What went wrong last (for the log).
  QString lastError() const { return m_error; }

  // The steps, public for the tests.
  bool verifyArchive();
  bool waitForProcess();
  // Unpacks into `staging`; the relative paths of the files and links, in archive order.
  bool unpack(const QString& staging, QStringList* entries);
  bool replace(const QString& staging, const QStringList& entries);

  static bool verifySignature(const QByteArray& payload, const QByteArray& signature,
                              const QByteArray& publicKey);
  static QString backupSuffix() { return QStringLiteral(".kavaro-update-backup"); }

 private:
  bool fail(const QString& why);
  bool renamePath(const QString& from, const QString& to);
  // Makes the folders of `relative` below the prefix that are missing, remembering them for
  // the roll-back; false when one could not be made.
  bool makeFolders(const QString& relative);
  void rollBack();
  bool startProgram(const QStringList& arguments);

  struct Replaced {
    QString target;
    QString backup;  // empty: there was nothing to back up
  };
  Options m_options;
  QList<Replaced> m_replaced;
  QStringList m_madeFolders;  // in the order made
  int m_renames = 0;
  QString m_error;
};
