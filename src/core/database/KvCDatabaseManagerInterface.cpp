#include "KvCDatabaseManagerInterface.h"

QString KvCDatabaseManagerInterface::databaseIDFromDatabaseFileName(const QString& fileName) {
  const qsizetype at = fileName.indexOf(kFileNameSeparator);
  return at < 0 ? fileName : fileName.left(at);
}

QString KvCDatabaseManagerInterface::databaseNameFromDatabaseFileName(const QString& fileName) {
  const qsizetype at = fileName.indexOf(kFileNameSeparator);
  return at < 0 ? fileName : fileName.mid(at + kFileNameSeparator.size());
}
