#pragma once

#include "KvCImportManagerInterface.h"

#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

#include <memory>
#include <optional>

// The waiting files of one kind of import of an open database, served first in, first out,
// with its running flag (from the file panel to the end), its writing flag (from the first row
// written into the context to the end), its queue-changed flag and its running importer. An entry
// is a file URL or a dictionary {"FileUrl": URL, "AccountID": text URI of the target account}. Main
// thread only.
class KvCImportQueue {
 public:
  enum Kind { CSV = 0, OFX, QIF, MT940, CategoryFile };
  static constexpr int kKindCount = 5;

  // Whether the file's extension (any case) belongs to the kind: CSV "csv" "tab"; OFX "ofx"
  // "sgml" "qbo"; QIF "qif"; MT940 "mt940" "sta" "txt" "940"; category file "kvo3cat".
  static bool isFileOfKind(const QUrl& file, Kind kind);

  KvCImportQueue() = default;
  // Removes the copies still waiting (their import never started).
  ~KvCImportQueue();
  KvCImportQueue(const KvCImportQueue&) = delete;
  KvCImportQueue& operator=(const KvCImportQueue&) = delete;

  void addFile(const QVariant& entry);
  void addFiles(const QVariantList& entries);
  // Adds a copy made for this import only (a document handed over from outside): the queue
  // removes the file when its import ends, however it ends, or when the queue goes.
  void addCopy(const QUrl& copy);
  // The entry whose import runs now (set when it starts).
  void setCurrentFile(const QUrl& file) { m_current = file; }
  // The running entry's import ended (done, cancelled or never started): a copy is removed.
  void finishCurrent();
  // Removes and returns the first entry.
  std::optional<QVariant> next();
  qsizetype size() const { return queue_.size(); }

  bool running = false;
  bool writing = false;
  bool changed = false;
  std::unique_ptr<KvCImportManagerInterface> importer;

 private:
  QVariantList queue_;
  QList<QUrl> m_copies;
  QUrl m_current;
};
