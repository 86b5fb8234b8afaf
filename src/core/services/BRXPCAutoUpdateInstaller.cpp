/*
 * Builds the helper's path and arguments from prefix, archive and process ID, and launches it; an
 * empty prefix or archive gives the same 11 as a failed start.
 */
#include "BRXPCAutoUpdateInstaller.h"

#include "BRXPCAutoUpdate.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>

BRXPCAutoUpdateInstaller::BRXPCAutoUpdateInstaller(const QString& archivePath,
                                                   const QString& prefix, qint64 pid)
    : m_pathToApplication(prefix), m_dmgPath(archivePath), m_pid(QString::number(pid)) {}

// A prefix of "/opt/kv" gives "/opt/kv/bin/kavaro-update-helper".
QString BRXPCAutoUpdateInstaller::helperPath() const {
  return QDir(m_pathToApplication)
      .filePath(QStringLiteral("bin/") + BRXPCAutoUpdate::helperProgramName());
}

// Started in the root directory, the helper does not inherit a working directory inside the
// prefix.
int BRXPCAutoUpdateInstaller::run() const {
  if (m_pathToApplication.isEmpty() || m_dmgPath.isEmpty()) return 11;
  // Detached: the helper has to outlive this process, whose end it waits for.
  const bool started = QProcess::startDetached(
      helperPath(), {m_pathToApplication, m_pid, m_dmgPath}, QDir::rootPath());
  if (!started)
    qWarning("AUTOUPDATE ERROR: the update helper %s did not start", qPrintable(helperPath()));
  return started ? 0 : 11;
}
