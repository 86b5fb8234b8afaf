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

  // Copies the file `fromName` in `from` (a regular file; a link or anything else there fails with
  // ELOOP or EINVAL) to `toName` in `to` as writeFile writes, streaming (mode 0600). False with
  // errno set when it fails; what stood at `toName` then stays.
  static bool copyFile(const OpenedFolder& from, const QString& fromName, const OpenedFolder& to,
                       const QString& toName);

  // Writes the folder's entries (renames, removals, new names in it) to the disk.
  bool sync() const;

 private:
  explicit OpenedFolder(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

}  // namespace kvp
