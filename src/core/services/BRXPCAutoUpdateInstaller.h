#pragma once

#include <QtCore/QString>

// Hands a downloaded, checked archive to the update helper: starts "kavaro-update-helper"
// (beside the running program) detached with the install prefix, this process's ID and the
// archive's path. The helper waits for this process to end, checks the archive once more
// against the signed offer stored beside it and replaces the installation.
// A value type; main thread only.
class BRXPCAutoUpdateInstaller {
 public:
  BRXPCAutoUpdateInstaller(const QString& archivePath, const QString& prefix, qint64 pid);

  // 0 when the helper started (the caller then quits), 11 when it could not be started.
  int run() const;

  const QString& pathToApplication() const { return m_pathToApplication; }
  const QString& dmgPath() const { return m_dmgPath; }
  const QString& pid() const { return m_pid; }
  // The helper's path: beside the program in the prefix.
  QString helperPath() const;

 private:
  QString m_pathToApplication;
  QString m_dmgPath;
  QString m_pid;
};
