#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>

// Links planted in a package the program reads from (one that arrived from elsewhere), at places
// taken from walking the package's own tree: a new folder or file of the package is covered
// without editing a test.
namespace plantedlinks {

// Every file and folder below `root` (links not followed), relative to it, parents before their
// children.
inline QStringList treeEntries(const QString& root) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(root).relativeFilePath(it.next());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Writes, at `target`, what stands at `source` with every file's bytes replaced by `marker`: the
// user's own files a planted link leads to, named as the package expects them.
inline bool writeMarkedCopy(const QString& source, const QString& target,
                            const QByteArray& marker) {
  const QFileInfo info(source);
  if (info.isDir() && !info.isSymLink()) {
    if (!QDir().mkpath(target)) return false;
    for (const QString& name :
         QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      if (!writeMarkedCopy(source + "/" + name, target + "/" + name, marker)) return false;
    return true;
  }
  QDir().mkpath(QFileInfo(target).path());
  QFile file(target);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(marker) >= 0;
}

// Replaces the entry `relative` below `root` by a link to a copy of it in `outside` whose files
// hold `marker`. False when the link could not be made.
inline bool plantLink(const QString& root, const QString& relative, const QString& outside,
                      const QByteArray& marker) {
  const QString place = root + "/" + relative;
  const QString target = outside + "/" + relative;
  if (!writeMarkedCopy(place, target, marker)) return false;
  const QFileInfo info(place);
  const bool removed =
      info.isDir() && !info.isSymLink() ? QDir(place).removeRecursively() : QFile::remove(place);
  return removed && QFile::link(target, place);
}

// The files below `root` (links neither followed nor read) whose bytes hold `marker`.
inline QStringList filesHolding(const QString& root, const QByteArray& marker) {
  QStringList found;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(marker)) found << it.filePath();
  }
  return found;
}

}  // namespace plantedlinks
