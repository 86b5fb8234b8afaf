/*
 * Splits package folder names into ID and readable name, and turns a database ID back into the one
 * package it means. Both look-ups draw their candidates from the virtual databasesWithDatabaseID,
 * so an implementation decides which packages are known. The look-up by path tries an exact
 * location first and then hands over to the look-up by ID, which refuses to choose between several
 * packages.
 */
#include "KvCDatabaseManagerInterface.h"

#include "LocalizedCount.h"
#include "Localization.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

QString KvCDatabaseManagerInterface::databaseIDFromDatabaseFileName(const QString& fileName) {
  // The first separator counts, so a readable name may contain it too: "A1 - Home - old" gives the
  // ID "A1" here and the name "Home - old" below.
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

QUrl KvCDatabaseManagerInterface::databaseURLForDatabaseID(const QString& databaseID,
                                                           KvErrorPtr* error) {
  if (databaseID.isEmpty()) return QUrl();
  const QList<QUrl> found = databasesWithDatabaseID(databaseID);
  if (found.size() == 1) return found.first();
  // No match leaves `error` untouched, so an empty URL without an error means an unknown ID.
  if (found.size() > 1)
    KvError::chainError(error, sharedIdentityError(found, kvp::tr("_DB_SHARED_IDENTITY_TITLE"),
                                                   kvp::tr("_DB_SHARED_IDENTITY_OPEN_DESC")));
  return QUrl();
}

QUrl KvCDatabaseManagerInterface::databaseURLForDatabaseIDAtPath(const QString& databaseID,
                                                                 const QString& path,
                                                                 KvErrorPtr* error) {
  if (databaseID.isEmpty()) return QUrl();
  // Compared as the file system resolves them: a link or another spelling of the same folder
  // names the same package.
  const QString wanted = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
  // A path that does not exist resolves to an empty string. Unguarded, it would equal the equally
  // empty result of a listed package whose folder is gone.
  if (!wanted.isEmpty())
    for (const QUrl& package : databasesWithDatabaseID(databaseID))
      if (QFileInfo(package.toLocalFile()).canonicalFilePath() == wanted) return package;
  return databaseURLForDatabaseID(databaseID, error);
}

KvErrorPtr KvCDatabaseManagerInterface::sharedIdentityError(const QList<QUrl>& packages,
                                                            const QString& title,
                                                            const QString& description) {
  // Being static, this cannot call the virtual name parser. A package without a separator or with
  // nothing after it is shown by its full file name, extension included.
  const auto nameOf = [](const QUrl& package) {
    const QString fileName = QFileInfo(package.toLocalFile()).completeBaseName();
    const qsizetype at = fileName.indexOf(kFileNameSeparator);
    const QString name = at < 0 ? QString() : fileName.mid(at + kFileNameSeparator.size());
    return QStringLiteral("“%1”").arg(name.isEmpty() ? package.fileName() : name);
  };
  QStringList others;
  // Starts at 1 because the first package fills its own placeholder.
  for (qsizetype i = 1; i < packages.size(); ++i) others << nameOf(packages.at(i));
  return KvError::errorWithTitleDescription(
      title,
      kvp::filledInOrder(description, {packages.isEmpty() ? QString() : nameOf(packages.first()),
                                       others.join(QStringLiteral(", "))}));
}
