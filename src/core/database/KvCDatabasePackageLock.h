#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>

// Holds one database package for this process: an advisory lock (flock) on the file ".kvlock"
// inside the package, with the holder's program name, process ID and host written into it for
// the message another program shows when it is refused. The system drops the lock when the
// holder ends in any way (crash, power loss, SIGKILL), so a lock file left by a dead process is
// taken over by the next opening. The file goes when the lock is given back.
//
// One lock per package and process: a second lock of the same package, also in the same
// process, is refused. Safe to use from any thread; not copyable.
class KvCDatabasePackageLock {
 public:
  // Who holds a package: from its lock file (fields empty or 0 when the file does not say).
  struct Holder {
    QString program;
    qint64 processID = 0;
    QString host;
  };

  static const QString kLockFileName;  // ".kvlock"

  ~KvCDatabasePackageLock();
  KvCDatabasePackageLock(const KvCDatabasePackageLock&) = delete;
  KvCDatabasePackageLock& operator=(const KvCDatabasePackageLock&) = delete;

  // Takes the lock of the package folder `packagePath` (which must exist) for this process.
  // Null when another holder has it (`holder` then says who, as far as its file tells) or when
  // the lock file cannot be made or locked (`reason` says why; `holder` is left unchanged).
  static std::unique_ptr<KvCDatabasePackageLock> lockPackage(const QString& packagePath,
                                                             Holder* holder = nullptr,
                                                             QString* reason = nullptr);

  // Who holds the package now; none when nobody does (no file, or a file nobody locks).
  static std::optional<Holder> holderOfPackage(const QString& packagePath);
  // The user's text for a package `holder` holds: its program, process and host.
  static QString describeHolder(const Holder& holder);

 private:
  KvCDatabasePackageLock(QString path, int descriptor);

  QString m_path;
  int m_descriptor = -1;
};
