/*
 * Does file work relative to open directory descriptors instead of path strings, so an operation
 * stays tied to the folder that was opened even if that folder is later moved. An OpenedFolder
 * owns one descriptor; atPath() or holderOf() obtains the first one from a path, and folder(),
 * folderAtPath() and openedInside() descend from there one name at a time without following links.
 * Names given as text pass through componentName() before they reach a system call. Failures come
 * back as false, -1 or an invalid folder with the reason in errno, which is why the code saves
 * errno around clean-up calls. New contents are written and synced before a rename puts them under
 * the wanted name, except in copyFile() without replace.
 */
#include "OpenedFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>

namespace kvp {

namespace {

// The name in the file system's encoding, or empty (errno EINVAL) when it is not one component.
QByteArray componentName(const QString& name) {
  // A single component cannot lead out of the folder it is resolved in, so "a/b" and ".." are
  // refused. A null character is refused because the system call would stop there and act on a
  // shorter name: "a\0b" would become "a".
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QChar(0))) {
    errno = EINVAL;
    return {};
  }
  return QFile::encodeName(name);
}

// O_NOFOLLOW covers the last component only, which is enough because these flags are used with
// one-component names. O_DIRECTORY makes the open fail on anything that is not a folder, and
// removeTreeAt() relies on that to tell folders from the rest.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

OpenedFolder::~OpenedFolder() {
  if (m_fd >= 0) ::close(m_fd);
}

// The source is left with -1, so exactly one object closes the descriptor.
OpenedFolder::OpenedFolder(OpenedFolder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

OpenedFolder& OpenedFolder::operator=(OpenedFolder&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its number, which the
  // system may hand out again for something else.
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

// Links are followed here, in the last component too, unlike in folder(). An empty path gives
// ENOENT.
OpenedFolder OpenedFolder::atPath(const QString& path) {
  if (path.isEmpty()) {
    errno = ENOENT;
    return {};
  }
  return OpenedFolder(
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Asks the kernel where the descriptor points now, so a folder renamed since it was opened answers
// with its new path.
QString OpenedFolder::path() const {
  if (m_fd < 0) return {};
  return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(m_fd)).symLinkTarget();
}

OpenedFolder OpenedFolder::folder(const QString& name, bool create) const {
  if (m_fd < 0) {
    errno = EBADF;
    return {};
  }
  const QByteArray native = componentName(name);
  if (native.isEmpty()) return {};
  // EEXIST is not a failure yet: the open below decides whether what has the name is a real
  // folder, and fails for a file or a link.
  if (create && ::mkdirat(m_fd, native.constData(), 0700) != 0 && errno != EEXIST) return {};
  return OpenedFolder(::openat(m_fd, native.constData(), kFolderFlags));
}

OpenedFolder OpenedFolder::folderAtPath(const QString& relativePath, bool create) const {
  if (m_fd < 0) {
    errno = EBADF;
    return {};
  }
  // Starts from a duplicate, so the result has its own descriptor and this object keeps its own.
  // An empty relative path therefore returns this same folder.
  OpenedFolder current(::fcntl(m_fd, F_DUPFD_CLOEXEC, 0));
  for (const QString& component : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (!current.isValid()) break;
    // The move assignment closes the parent as soon as the child is open. A ".." component is
    // refused by folder(), which ends the walk with an invalid result.
    current = current.folder(component, create);
  }
  return current;
}

bool OpenedFolder::statOf(const QString& name, struct stat* st) const {
  const QByteArray native = componentName(name);
  if (native.isEmpty()) return false;
  return ::fstatat(m_fd, native.constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Looks at the entry itself, so a link is reported as Link whatever it points to. Missing stands
// for any failed look, including a refused name or an invalid folder.
OpenedFolder::Kind OpenedFolder::kindOf(const QString& name) const {
  struct stat st {};
  if (!statOf(name, &st)) return Kind::Missing;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  if (S_ISREG(st.st_mode)) return Kind::File;
  return Kind::Other;
}

// Success means the name is gone afterwards, so a missing file counts as removed. A link is
// removed itself, not its target; a folder makes the call fail.
bool OpenedFolder::removeFile(const QString& name) const {
  const QByteArray native = componentName(name);
  if (native.isEmpty()) return false;
  return ::unlinkat(m_fd, native.constData(), 0) == 0 || errno == ENOENT;
}

namespace {

bool removeContentsOf(int fd);

// `name` in the folder `fd`, whatever it is; names stay in their bytes, which need not be text.
bool removeTreeAt(int fd, const char* name) {
  // Opened without following a link: whatever stands there now is what goes, also when a
  // folder was swapped for a link a moment ago.
  const int below = ::openat(fd, name, kFolderFlags);
  if (below < 0) {
    if (errno == ENOENT) return true;
    // The open failed, so this is usually a file or a link, which goes with a plain unlink. A
    // folder that could not be opened makes this unlink fail too, and that is the result.
    return ::unlinkat(fd, name, 0) == 0 || errno == ENOENT;
  }
  // The result can be ignored: if anything is left inside, removing the folder below fails and
  // reports it.
  removeContentsOf(below);
  ::close(below);
  return ::unlinkat(fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// The names in the folder `fd` as the file system spells them (no "." or ".."), in the order it
// lists them; none when it cannot be read.
std::optional<QList<QByteArray>> namesIn(int fd) {
  // Opens the folder anew instead of duplicating `fd`, because a duplicate shares its read
  // position and a second listing would start where the first ended. After fdopendir() succeeds
  // the descriptor belongs to `dir`, and closedir() closes it.
  const int listing = ::openat(fd, ".", kFolderFlags);
  if (listing < 0) return std::nullopt;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return std::nullopt;
  }
  // The names are collected before anything is done with them, so callers can delete entries
  // without disturbing a running listing, and the listing's descriptor is closed before
  // removeTreeAt() goes deeper.
  QList<QByteArray> names;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    names << QByteArray(name);
  }
  ::closedir(dir);
  return names;
}

bool removeContentsOf(int fd) {
  const std::optional<QList<QByteArray>> names = namesIn(fd);
  if (!names) return false;
  bool ok = true;
  // The removal stands to the left of `&& ok` so that it still runs after an earlier failure; the
  // other way round, the first failure would skip the remaining entries.
  for (const QByteArray& name : *names) ok = removeTreeAt(fd, name.constData()) && ok;
  return ok;
}

}  // namespace

bool OpenedFolder::removeTree(const QString& name) const {
  const QByteArray native = componentName(name);
  if (native.isEmpty()) return false;
  return removeTreeAt(m_fd, native.constData());
}

QStringList OpenedFolder::entryNames() const {
  QStringList names;
  if (m_fd < 0) return names;
  for (const QByteArray& name : namesIn(m_fd).value_or(QList<QByteArray>()))
    names << QFile::decodeName(name);
  return names;
}

bool OpenedFolder::removeContents() const {
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  return removeContentsOf(m_fd);
}

// Opens the parent, then removes the last component inside it. cleanPath() drops a trailing slash,
// so "/a/b/" removes "b" in "/a"; "/" has no last component and gives EINVAL.
bool OpenedFolder::removeTreeAtPath(const QString& path) {
  if (path.isEmpty()) return true;
  const QFileInfo info(QDir::cleanPath(path));
  if (info.fileName().isEmpty()) {
    errno = EINVAL;
    return false;
  }
  const OpenedFolder holder = atPath(info.path());
  // With no parent folder there is nothing to remove, which counts as success, just as an empty
  // path does.
  if (!holder.isValid()) return errno == ENOENT || errno == ENOTDIR;
  return holder.removeTree(info.fileName());
}

// An existing file under the target name is replaced, as renameat() does; renameNoReplace() is the
// variant that refuses.
bool OpenedFolder::rename(const OpenedFolder& from, const QString& fromName, const OpenedFolder& to,
                          const QString& toName) {
  const QByteArray source = componentName(fromName);
  const QByteArray target = componentName(toName);
  if (source.isEmpty() || target.isEmpty()) return false;
  return ::renameat(from.m_fd, source.constData(), to.m_fd, target.constData()) == 0;
}

namespace {

// Writes a new file in the folder `folderFd` under a name of our own, fills it with `fill` (which
// writes to the descriptor it gets, false with errno set on failure), syncs it and moves it over
// `target` (a file or link there is replaced, never written through), then syncs the folder.
template <typename Fill>
bool writeInPlace(int folderFd, const QByteArray& target, Fill fill) {
  // A name of our own beside the target; the target's own name may already use all 255 bytes.
  QByteArray temporary;
  int fd = -1;
  // O_EXCL guarantees that the file is newly created here. A name left over from another run gives
  // EEXIST and moves on to the next number, such as ".kv-write-4711-0" and then
  // ".kv-write-4711-1"; any other error ends the attempt at once.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = QByteArrayLiteral(".kv-write-") + QByteArray::number(::getpid()) + '-' +
                QByteArray::number(attempt);
    fd = ::openat(folderFd, temporary.constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // The data is synced before the rename, so the target name is not switched to contents that have
  // not reached the disk.
  bool ok = fill(fd) && ::fsync(fd) == 0;
  int reason = errno;
  // close() can report a late write error, which must also prevent the rename. An earlier failure
  // keeps its own reason.
  if (::close(fd) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  if (ok && ::renameat(folderFd, temporary.constData(), folderFd, target.constData()) == 0) {
    ::fsync(folderFd);
    return true;
  }
  if (ok) reason = errno;
  ::unlinkat(folderFd, temporary.constData(), 0);
  errno = reason;
  return false;
}

bool writeAll(int fd, const char* data, qsizetype size) {
  qsizetype written = 0;
  // write() may take only part of the data, so the loop continues from what was accepted. Empty
  // data makes no call and succeeds, leaving an empty file.
  while (written < size) {
    const ssize_t step = ::write(fd, data + written, size_t(size - written));
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) return false;
    written += step;
  }
  return true;
}

}  // namespace

bool OpenedFolder::writeFile(const QString& name, const QByteArray& data) const {
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  const QByteArray target = componentName(name);
  if (target.isEmpty()) return false;
  return writeInPlace(m_fd, target,
                      [&data](int fd) { return writeAll(fd, data.constData(), data.size()); });
}

bool OpenedFolder::sync() const { return m_fd >= 0 && ::fsync(m_fd) == 0; }

// The caller owns the returned descriptor and must close it.
int OpenedFolder::openFileForReading(const QString& name) const {
  if (m_fd < 0) {
    errno = EBADF;
    return -1;
  }
  const QByteArray native = componentName(name);
  if (native.isEmpty()) return -1;
  // O_NONBLOCK: a pipe planted under the name must not hang the reader; it is refused below.
  const int fd = ::openat(m_fd, native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A refused link is reported as EMLINK on some systems; callers see ELOOP in both cases.
    if (errno == ELOOP || errno == EMLINK) errno = ELOOP;
    return -1;
  }
  struct stat st {};
  // The check is made on the open descriptor, so it describes the very object that will be read,
  // even if the name has been given to another one meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Names are appended to `links` without clearing it. Folders, other kinds and entries that vanish
// after the listing are left out.
QStringList OpenedFolder::fileNames(QStringList* links) const {
  QStringList files;
  for (const QString& name : entryNames()) {
    const Kind kind = kindOf(name);
    if (kind == Kind::File)
      files << name;
    else if (kind == Kind::Link && links)
      *links << name;
  }
  return files;
}

namespace {

// Copies everything from `in` to `out`; false with errno set.
bool copyBytes(int in, int out) {
  // The kernel copies between the two descriptors when it can; otherwise, or after a partial
  // start, the rest goes through a buffer.
  for (;;) {
    // Null offsets make the kernel advance both descriptors' own positions. After a partial copy
    // the buffer loop below therefore continues at the right byte, and a lasting error shows up
    // again there with its reason.
    const ssize_t put = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
    if (put > 0) continue;
    if (put == 0) return true;
    if (errno == EINTR) continue;
    break;
  }
  static constexpr size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    const ssize_t got = ::read(in, buffer.get(), kChunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.get() + done, size_t(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
  }
}

}  // namespace

// With `replace`, the bytes go to a temporary name that is then renamed over the target. Without
// it, the target itself is created with O_EXCL, so an existing entry fails with EEXIST and stays
// untouched.
bool OpenedFolder::copyFile(const OpenedFolder& from, const QString& fromName,
                            const OpenedFolder& to, const QString& toName, bool replace) {
  const QByteArray target = componentName(toName);
  if (target.isEmpty()) return false;
  if (to.m_fd < 0) {
    errno = EBADF;
    return false;
  }
  const int in = from.openFileForReading(fromName);
  if (in < 0) return false;
  // A fixed-length temporary: a name at the length limit still gets its copy.
  const QByteArray written =
      replace ? QByteArray(".") + QUuid::createUuid().toByteArray(QUuid::Id128) + ".tmp" : target;
  const int out = ::openat(to.m_fd, written.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int saved = errno;
    ::close(in);
    errno = saved;
    return false;
  }
  bool ok = copyBytes(in, out) && ::fsync(out) == 0;
  int saved = errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  ::close(in);
  if (ok && replace && ::renameat(to.m_fd, written.constData(), to.m_fd, target.constData()) != 0) {
    ok = false;
    saved = errno;
  }
  // Removing the name is right in both modes, because O_EXCL has shown that this call created it.
  if (!ok) {
    ::unlinkat(to.m_fd, written.constData(), 0);
    errno = saved ? saved : EIO;
  }
  return ok;
}

bool OpenedFolder::renameNoReplace(const OpenedFolder& from, const QString& fromName,
                                   const OpenedFolder& to, const QString& toName) {
  const QByteArray source = componentName(fromName);
  const QByteArray target = componentName(toName);
  if (source.isEmpty() || target.isEmpty()) return false;
  if (::renameat2(from.m_fd, source.constData(), to.m_fd, target.constData(), RENAME_NOREPLACE) ==
      0)
    return true;
  // These two errors can mean that the flag is not supported. Others, such as EEXIST for a taken
  // name, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: look first, then move.
  struct stat st {};
  if (::fstatat(to.m_fd, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(from.m_fd, source.constData(), to.m_fd, target.constData()) == 0;
}

// Splits a path into its opened parent folder and last name: "/a/b/" gives "/a" and "b". `name` is
// set before the parent is opened, so it may be filled although the result is invalid.
OpenedFolder OpenedFolder::holderOf(const QString& path, QString* name) {
  const QFileInfo info(QDir::cleanPath(path));
  if (path.isEmpty() || info.fileName().isEmpty() || info.fileName() == QLatin1String("..")) {
    errno = EINVAL;
    return {};
  }
  if (name) *name = info.fileName();
  return atPath(info.absolutePath());
}

OpenedFolder OpenedFolder::openedInside(const QString& root, const QString& relativePath,
                                        bool create, QString* link) {
  QString name;
  OpenedFolder current = holderOf(root, &name);
  QString path = QFileInfo(QDir::cleanPath(root)).absolutePath();
  QStringList components = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // The root's own last component joins the walk, so it too may not be a link and is created when
  // `create` is set. For root "/a/b" and relative path "c/d", "/a" is opened first, then "b", "c"
  // and "d" in turn. Links above the root are followed.
  components.prepend(name);
  for (const QString& component : std::as_const(components)) {
    if (!current.isValid()) return {};
    path += QLatin1Char('/') + component;
    OpenedFolder next = current.folder(component, create);
    if (!next.isValid()) {
      const int saved = errno;
      // The failed open may report a link merely as "not a folder", so the entry is looked at
      // again to give ELOOP and the link's path. errno is saved first because this look can change
      // it.
      const bool isLink = current.kindOf(component) == Kind::Link;
      if (isLink && link) *link = path;
      errno = isLink ? ELOOP : saved;
      return {};
    }
    current = std::move(next);
  }
  return current;
}

bool OpenedFolder::readFile(const QString& name, QByteArray* data, qint64 maxBytes) const {
  const int fd = openFileForReading(name);
  if (fd < 0) return false;
  QByteArray bytes;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  int reason = errno;
  // Refuses an oversized file before reading. A file of exactly `maxBytes` is accepted.
  if (ok && st.st_size > maxBytes) {
    ok = false;
    reason = EFBIG;
  }
  if (ok) bytes.reserve(qsizetype(st.st_size));
  char buffer[1 << 16];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      reason = errno;
    } else if (got == 0) {
      break;
    } else if (bytes.size() + got > maxBytes) {
      ok = false;
      reason = EFBIG;
    } else {
      bytes.append(buffer, got);
    }
  }
  ::close(fd);
  if (!ok) {
    errno = reason;
    return false;
  }
  // `data` is changed only on success; without it the call just tells whether the file can be read
  // within the limit.
  if (data) *data = std::move(bytes);
  return true;
}

// Reading starts at the current position of `source` and advances it; the descriptor stays open
// and remains the caller's.
bool OpenedFolder::writeFileFrom(const QString& name, int source) const {
  if (m_fd < 0 || source < 0) {
    errno = EBADF;
    return false;
  }
  const QByteArray target = componentName(name);
  if (target.isEmpty()) return false;
  return writeInPlace(m_fd, target, [source](int fd) { return copyBytes(source, fd); });
}

}  // namespace kvp
