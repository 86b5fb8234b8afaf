/*
 * Keeps the waiting import files in order and owns the temporary copies among them. next hands out
 * an entry, setCurrentFile records it, and finishCurrent ends its turn and removes the file if it
 * came through addCopy. Files added by addFile alone are left on disk.
 */
#include "KvCImportQueue.h"
#include "DataFolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

bool KvCImportQueue::isFileOfKind(const QUrl& file, Kind kind) {
  static const QStringList extensions[kKindCount] = {
      {"csv", "tab"}, {"ofx", "sgml", "qbo"}, {"qif"}, {"mt940", "sta", "txt", "940"}, {"kvo3cat"}};
  // Only the part after the last dot counts: "May.2.CSV" gives "csv".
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

KvCImportQueue::~KvCImportQueue() {
  for (const QUrl& copy : m_copies) kvp::DataFolder::removeFile(copy.toLocalFile());
}

void KvCImportQueue::addCopy(const QUrl& copy) {
  if (copy.isEmpty()) return;
  addFile(QVariant(copy));
  // Listed once even when queued twice, since the list records ownership, not turns.
  if (!m_copies.contains(copy)) m_copies.append(copy);
}

void KvCImportQueue::finishCurrent() {
  // Copied before the member is cleared, as the checks below still need it.
  const QUrl current = m_current;
  m_current.clear();
  if (current.isEmpty() || !m_copies.contains(current)) return;
  // The same copy may wait a second time (handed over again): it stays for that turn.
  if (queue_.contains(QVariant(current))) return;
  m_copies.removeAll(current);
  kvp::DataFolder::removeFile(current.toLocalFile());
}
