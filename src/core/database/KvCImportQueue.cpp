#include "KvCImportQueue.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

bool KvCImportQueue::isFileOfKind(const QUrl& file, Kind kind) {
  static const QStringList extensions[kKindCount] = {
      {"csv", "tab"}, {"ofx", "sgml", "qbo"}, {"qif"}, {"mt940", "sta", "txt", "940"}, {"kvo3cat"}};
  const QString suffix = QFileInfo(file.path()).suffix().toLower();
  return !suffix.isEmpty() && extensions[kind].contains(suffix);
}

void KvCImportQueue::addFile(const QVariant& entry) {
  if (entry.isValid()) queue_.append(entry);
}

void KvCImportQueue::addFiles(const QVariantList& entries) {
  for (const QVariant& entry : entries) addFile(entry);
}

std::optional<QVariant> KvCImportQueue::next() {
  if (queue_.isEmpty()) return std::nullopt;
  return queue_.takeFirst();
}
