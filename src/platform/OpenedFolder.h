#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <sys/stat.h>

namespace kvp {

// A folder held by an open descriptor. What is done through it happens in that very folder, even
// when a name on its path is renamed or replaced by a link meanwhile, and nothing below it is
// reached through a link: every folder opened from it and every entry removed or renamed in it is
// taken as the entry itself (a link is removed or moved as the link it is, never followed). For
// the program's own folders in the user's data folder, where a planted or swapped link must never
// carry a removal or a write elsewhere.
//
// Entry names are single components ("a", never "a/b", ".", ".." or empty): any other name fails
// with EINVAL. Move-only, since the descriptor has one owner; one thread at a time.
class OpenedFolder {
 public:
  enum class Kind { Missing, File, Folder, Link, Other };

  OpenedFolder() = default;  // invalid
  ~OpenedFolder();
  OpenedFolder(OpenedFolder&& other) noexcept;
  OpenedFolder& operator=(OpenedFolder&& other) noexcept;
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;

  // The folder at `path`, links on the way followed: for a place the caller trusts as it stands
  // (the data folder, the databases folder). Invalid, with errno set, when it is no folder.
  static OpenedFolder atPath(const QString& path);

  bool isValid() const { return m_fd >= 0; }
  int descriptor() const { return m_fd; }
  // Where the folder is now, for messages only (it may have moved since it was opened).
  QString path() const;

  // The folder `name` in this one; invalid (errno ELOOP or ENOTDIR) when that is a link or no
  // folder, and (ENOENT) when it is missing unless `create` makes it (mode 0700) first.
  OpenedFolder folder(const QString& name, bool create = false) const;
  // The folder reached through the '/'-separated components of `relativePath` (empty ones are
  // skipped), each taken as `folder` takes it; this folder itself (a second descriptor) for "".
  OpenedFolder folderAtPath(const QString& relativePath, bool create = false) const;

  // The names in this folder (no "." or ".."), in the order the system lists them; empty when
  // it cannot be read.
  QStringList entryNames() const;

  // What `name` is, without following a link.
  Kind kindOf(const QString& name) const;
  // lstat of `name`; false with errno set when it cannot be read.
  bool statOf(const QString& name, struct stat* st) const;

  // Removes the file, link or other non-folder `name`; true also when there was none. A folder
  // there is left, with false (EISDIR).
  bool removeFile(const QString& name) const;
  // Removes `name` whatever it is: a file or link itself, a folder with everything below it
  // (links below removed, never followed). True when nothing by that name is left.
  bool removeTree(const QString& name) const;
  // Removes everything in this folder as removeTree does; the folder itself stays. True when it
  // is empty afterwards.
  bool removeContents() const;
  // Removes what stands at `path` as removeTree does: the folder holding it is taken as atPath
  // takes it, its last component never followed, so a link there goes itself and what it points
  // to stays. True when nothing is left at `path` (also when there was nothing).
  static bool removeTreeAtPath(const QString& path);

  // Moves `fromName` in `from` to `toName` in `to` in one step, replacing a file or link there.
  // False with errno set (nothing moved) on failure.
  static bool rename(const OpenedFolder& from, const QString& fromName, const OpenedFolder& to,
                     const QString& toName);

  // Writes `data` as the file `name` (mode 0600) in one step: a new file beside it is written,
  // synced and moved over whatever file or link stands there (a link is replaced, never written
  // through), then the folder is synced. False with errno set when it fails; what stood there
  // then stays.
  bool writeFile(const QString& name, const QByteArray& data) const;

  // Writes the folder's entries (renames, removals, new names in it) to the disk.
  bool sync() const;

  // ---- Reading from folders the program did not make (a package that arrived, a cloud copy,
  // the other side of a merge), and copying between held folders. Nothing here follows a link:
  // a link where a file or folder is read is refused (ELOOP) and left as it is.

  // The regular file `name` here opened for reading: a descriptor the caller closes, or -1 with
  // errno set (ELOOP for a link, EINVAL for anything but a regular file, ENOENT when missing).
  int openFileForReading(const QString& name) const;
  // The names of the regular files here; the names of links are put in `links` when given
  // (folders and other entries are in neither). Empty when the folder cannot be read.
  QStringList fileNames(QStringList* links = nullptr) const;
  // Copies the regular file `fromName` in `from` to `toName` in `to` (owner-only, its data on the
  // disk before true). Without `replace`, an existing entry at `toName` fails with EEXIST; with
  // it, a file or link there is replaced in one step by way of a temporary beside it whose name
  // does not grow with `toName`. False with errno set, `toName` then as it was and no temporary
  // left.
  static bool copyFile(const OpenedFolder& from, const QString& fromName, const OpenedFolder& to,
                       const QString& toName, bool replace = false);
  // Moves `fromName` in `from` to `toName` in `to` in one step, never over an existing entry
  // (EEXIST, nothing moved). False with errno set on failure.
  static bool renameNoReplace(const OpenedFolder& from, const QString& fromName,
                              const OpenedFolder& to, const QString& toName);
  // For callers that hold a path: the folder holding its last component, taken as atPath takes
  // it, and that component in `name`. Invalid (EINVAL) for a path without a last component.
  static OpenedFolder holderOf(const QString& path, QString* name);
  // The folder at `relativePath` below the folder at `root`: `root` itself and every component
  // below are taken as `folder` takes them (with `create`, missing ones are made), the folder
  // holding `root` as atPath takes it. For a package the program did not make, where a link at
  // the package or anywhere in it is never followed. Invalid with errno set on failure; when a
  // link stood on the way (ELOOP) and `link` is given, its path is put there.
  static OpenedFolder openedInside(const QString& root, const QString& relativePath,
                                   bool create = false, QString* link = nullptr);

  // ---- Whole files by name, never through a link at the name.

  // The bytes of the regular file `name` here, opened as openFileForReading opens it (a link
  // there is refused with ELOOP and left). False with errno set; EFBIG when it holds more than
  // `maxBytes`.
  bool readFile(const QString& name, QByteArray* data, qint64 maxBytes = qint64(1) << 31) const;
  // Writes as writeFile does (a link at `name` replaced, never written through), the bytes read
  // from the open descriptor `source` to its end, streamed. The caller keeps `source`.
  bool writeFileFrom(const QString& name, int source) const;

 private:
  explicit OpenedFolder(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

}  // namespace kvp
