#include "KvCDatabaseManagerInterface.h"

namespace {
const QString kSeparator = QStringLiteral(" - ");
}

QString KvCDatabaseManagerInterface::databaseIDFromDatabaseFileName(const QString& fileName) {
  const qsizetype at = fileName.indexOf(kSeparator);
  return at < 0 ? fileName : fileName.left(at);
}

QString KvCDatabaseManagerInterface::databaseNameFromDatabaseFileName(const QString& fileName) {
  const qsizetype at = fileName.indexOf(kSeparator);
  return at < 0 ? fileName : fileName.mid(at + kSeparator.size());
}
