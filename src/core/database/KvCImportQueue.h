#pragma once

#include "KvCImportManagerInterface.h"

#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

#include <memory>
#include <optional>

// The waiting files of one kind of import of an open database, served first in, first out,
// with its running flag, its queue-changed flag and its running importer. An entry is a file
// URL or a dictionary {"FileUrl": URL, "AccountID": text URI of the target account}.
// Main thread only.
class KvCImportQueue {
 public:
  enum Kind { CSV = 0, OFX, QIF, MT940, CategoryFile };
  static constexpr int kKindCount = 5;

  // Whether the file's extension (any case) belongs to the kind: CSV "csv" "tab"; OFX "ofx"
  // "sgml" "qbo"; QIF "qif"; MT940 "mt940" "sta" "txt" "940"; category file "kvo3cat".
  static bool isFileOfKind(const QUrl& file, Kind kind);

  void addFile(const QVariant& entry);
  void addFiles(const QVariantList& entries);
  // Removes and returns the first entry.
  std::optional<QVariant> next();
  qsizetype size() const { return queue_.size(); }

  bool running = false;
  bool changed = false;
  std::unique_ptr<KvCImportManagerInterface> importer;

 private:
  QVariantList queue_;
};
