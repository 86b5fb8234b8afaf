#include "KvCDatabaseManagerInterface.h"

#include "LocalizedCount.h"
#include "Localization.h"

QString KvCDatabaseManagerInterface::databaseIDFromDatabaseFileName(const QString& fileName) {
  const qsizetype at = fileName.indexOf(kFileNameSeparator);
  return at < 0 ? fileName : fileName.left(at);
}

QString KvCDatabaseManagerInterface::databaseNameFromDatabaseFileName(const QString& fileName) {
  const qsizetype at = fileName.indexOf(kFileNameSeparator);
  return at < 0 ? fileName : fileName.mid(at + kFileNameSeparator.size());
}

KvErrorPtr KvCDatabaseManagerInterface::passwordWaitError(int seconds) {
  return KvError::errorWithTitleDescription(
      kvp::tr("_DB_PASSWORD_WAIT_TITLE"), kvp::trCount("_DB_PASSWORD_WAIT", seconds).arg(seconds));
}
