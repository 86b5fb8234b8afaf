#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

// Reads a zip archive held in memory (minizip with in-memory file functions), so that clear
// archive contents never touch the disk. Not thread-safe; one reader per archive.
class KvZipMemoryReader {
 public:
  struct Entry {
    QString name;
    quint64 uncompressedSize = 0;
    bool isLink = false;       // a Unix symbolic link
    bool isDirectory = false;  // name ends with "/"
  };

  explicit KvZipMemoryReader(const QByteArray& archive);
  ~KvZipMemoryReader();
  KvZipMemoryReader(const KvZipMemoryReader&) = delete;
  KvZipMemoryReader& operator=(const KvZipMemoryReader&) = delete;

  bool isOpen() const { return zip_ != nullptr; }
  // Moves to the first or next entry; false at the end or on a damaged directory.
  bool goToFirstEntry();
  bool goToNextEntry();
  std::optional<Entry> currentEntry() const;
  // The current entry's bytes when they are exactly its declared size (at most `maxBytes`) and
  // pass the checksum; none otherwise.
  std::optional<QByteArray> readCurrentEntry(qint64 maxBytes);

  struct Stream {
    const QByteArray* data = nullptr;
    quint64 position = 0;
  };

 private:
  QByteArray archive_;
  Stream stream_;
  void* zip_ = nullptr;
};
