/*
 * Installs a downloaded archive over an installation and starts the program again. It checks the
 * signed offer and the archive's hash, waits for the old process to end, unpacks into a staging
 * folder and moves the files into place by renaming. Replaced files and newly made folders are
 * recorded as they change, so that a failure halfway can be rolled back. The order matters:
 * nothing under the prefix is touched until the archive has been verified and completely unpacked.
 */
#include "KvUpdateHelper.h"

#include "UpdateOffer.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <openssl/evp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tar's unit: a header fills one block, and an entry's data is padded to whole blocks.
constexpr qint64 kBlock = 512;

// An unreadable file, one above the limit and an empty one all give an empty array, which
// verifySignature refuses as payload or signature.
QByteArray readFile(const QString& path, qint64 limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > limit) return QByteArray();
  return file.readAll();
}

QString field(const QByteArray& header, int offset, int length) {
  const QByteArray raw = header.mid(offset, length);
  // Tar pads short text with NUL bytes, but a value filling the whole field has none, so the full
  // length is then taken.
  const qsizetype end = raw.indexOf('\0');
  return QString::fromUtf8(end < 0 ? raw : raw.left(end));
}

// Tar stores numbers as octal text: "00000001750" is 1000. Text that is no octal number, including
// an empty field, gives -1.
qint64 octal(const QByteArray& header, int offset, int length) {
  bool ok = false;
  const qint64 value = field(header, offset, length).trimmed().toLongLong(&ok, 8);
  return ok ? value : -1;
}

// A relative path inside the tree, "./" dropped; empty when absolute or leaving the tree.
QString insidePath(QString path) {
  while (path.startsWith(QLatin1String("./"))) path = path.mid(2);
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) return {};
  // Such paths are refused, not normalised: "a//b" and "a/../b" both give an empty result. An
  // accepted path therefore has one spelling, which the lookups in links and entries rely on.
  for (const QString& part : path.split(QLatin1Char('/')))
    if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String(".")) return {};
  return path;
}

// A file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // The source is left with -1, so the descriptor is closed once, by its new holder.
  Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (m_fd >= 0) ::close(m_fd);
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// The folder `components` below the open folder `root`, made where missing. Each step is opened
// without following a link, so no path can lead out of the tree; invalid when a step is no folder.
Descriptor folderBelow(int root, const QStringList& components) {
  // A duplicate, because the returned object closes what it holds while the caller goes on using
  // root. With no components the duplicate itself is the result.
  Descriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (const QString& component : components) {
    if (!current.valid()) break;
    const QByteArray name = QFile::encodeName(component);
    // An existing name is no failure here; the openat below decides whether it is a real folder
    // and fails on a link or a file.
    if (::mkdirat(current.get(), name.constData(), 0755) != 0 && errno != EEXIST)
      return Descriptor();
    current = Descriptor(
        ::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

// A single write may take only part of the data, so it continues from where the last one stopped.
// An interrupted call is repeated; a write of zero bytes counts as failure, or the loop might
// never end.
bool writeAll(int fd, const QByteArray& data) {
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

// Whether the link at `path` leads to a place inside the tree, following the archive's own links
// (the only links in the tree) component by component, as the file system would.
bool resolvesInside(const QHash<QString, QString>& links, const QString& path) {
  constexpr int kMaxLinksFollowed = 40;  // the kernel's own bound
  // done holds the folders walked so far with links already replaced; pending holds the parts
  // still to walk.
  QStringList done;
  QStringList pending = path.split(QLatin1Char('/'));
  // Link text is relative to the folder holding the link, so the link's own name is dropped. For a
  // link "a/b" with text "../c" the walk is a, .., c and ends at "c"; with "../../c" the second
  // ".." finds done empty and the link is refused.
  pending.removeLast();
  pending += links.value(path).split(QLatin1Char('/'));
  int followed = 0;
  while (!pending.isEmpty()) {
    const QString part = pending.takeFirst();
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      if (done.isEmpty()) return false;
      done.removeLast();
      continue;
    }
    done.append(part);
    const auto link = links.constFind(done.join(QLatin1Char('/')));
    if (link == links.constEnd()) continue;
    // The count ends cycles: two links naming each other would otherwise be followed forever.
    if (++followed > kMaxLinksFollowed || link->startsWith(QLatin1Char('/'))) return false;
    // The link's name gives way to its text, which is walked before the remaining parts. Its
    // folder stays in done as the starting point.
    done.removeLast();
    pending = link->split(QLatin1Char('/')) + pending;
  }
  return true;
}

}  // namespace

KvUpdateHelper::KvUpdateHelper(Options options) : m_options(std::move(options)) {}

// Returns false so that a caller can record the reason and leave in one statement.
bool KvUpdateHelper::fail(const QString& why) {
  m_error = why;
  return false;
}

bool KvUpdateHelper::verifySignature(const QByteArray& payload, const QByteArray& signature,
                                     const QByteArray& publicKey) {
  // A raw Ed25519 public key has 32 bytes and a signature 64.
  if (publicKey.size() != 32 || signature.size() != 64 || payload.isEmpty()) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
      size_t(publicKey.size()));
  if (!key) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 does its own hashing, so no digest is named and the payload is passed in one call.
  // Only a result of 1 means a match; errors can be zero or negative.
  const bool valid =
      context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                       size_t(signature.size()),
                       reinterpret_cast<const unsigned char*>(payload.constData()),
                       size_t(payload.size())) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return valid;
}

// The signature covers the payload, and the payload names the archive's size and SHA-256, so
// changing any of the three files makes a check fail.
bool KvUpdateHelper::verifyArchive() {
  const QString archive = m_options.archivePath;
  const QByteArray payload = readFile(archive + QStringLiteral(".payload"), 256 * 1024);
  const QByteArray signature = readFile(archive + QStringLiteral(".signature"), 64);
  if (!verifySignature(payload, signature, m_options.publicKey))
    return fail(QStringLiteral("the offer beside the archive is not signed by the maker"));
  // The application read the offer with the same reader before it downloaded the archive.
  const std::optional<kvp::UpdateOffer> offer = kvp::UpdateOffer::fromPayload(payload);
  QFile file(archive);
  // The size is compared before hashing, so a file of the wrong length is refused without being
  // read through.
  if (!offer || !offer->namesArchive() || !file.open(QIODevice::ReadOnly) ||
      file.size() != offer->size)
    return fail(QStringLiteral("the archive is not the one the offer names"));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file) || hash.result() != offer->sha256)
    return fail(QStringLiteral("the archive's SHA-256 does not match the offer"));
  return true;
}

bool KvUpdateHelper::waitForProcess() {
  // Without a process id there is nothing to wait for; kill would also take zero or a negative
  // number as a process group.
  if (m_options.pid <= 0) return true;
  QDeadlineTimer deadline(qint64(m_options.waitSeconds) * 1000);
  // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
  // exists but may not be signalled, so the wait goes on.
  while (::kill(pid_t(m_options.pid), 0) == 0 || errno == EPERM) {
    if (deadline.hasExpired()) return fail(QStringLiteral("the application did not end"));
    QThread::msleep(50);
  }
  return true;
}

bool KvUpdateHelper::unpack(const QString& staging, QStringList* entries) {
  // gzip only undoes the compression; the tar stream is read here, entry by entry.
  const QString tarPath = QDir(staging).filePath(QStringLiteral(".archive.tar"));
  QProcess gzip;
  // The tar file lies beside "tree", not in it, so no entry can collide with it.
  gzip.setStandardOutputFile(tarPath);
  gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), m_options.archivePath});
  // Waits up to ten minutes. The call also returns false when gzip could not be started.
  if (!gzip.waitForFinished(600000) || gzip.exitStatus() != QProcess::NormalExit ||
      gzip.exitCode() != 0)
    return fail(QStringLiteral("the archive could not be decompressed"));
  QFile tar(tarPath);
  if (!tar.open(QIODevice::ReadOnly)) return fail(QStringLiteral("the archive could not be read"));
  const QString rootPath = staging + QStringLiteral("/tree");
  if (!QDir().mkpath(rootPath)) return fail(QStringLiteral("no staging folder"));
  const Descriptor root(::open(QFile::encodeName(rootPath).constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.valid()) return fail(QStringLiteral("no staging folder"));
  QHash<QString, QString> links;  // path → link text
  // Names from 'L', 'K' and 'x' entries describe the entry that follows, so they are kept across
  // loop turns until that entry takes them.
  QString longName;
  QString longLink;
  while (true) {
    const QByteArray header = tar.read(kBlock);
    if (header.size() < kBlock) return fail(QStringLiteral("the archive ends early"));
    // One block of zeros ends the loop. A file that stops without it runs into the short read
    // above and is refused as cut off.
    if (header.count('\0') == kBlock) break;  // end of the archive
    const qint64 size = octal(header, 124, 12);
    if (size < 0) return fail(QStringLiteral("a damaged archive entry"));
    const char type = header.at(156);
    // Rounds up to whole blocks: 700 bytes give (700 + 511) / 512 = 2 blocks, or 1024 bytes.
    const qint64 padded = (size + kBlock - 1) / kBlock * kBlock;
    if (type == 'L' || type == 'K' || type == 'x') {
      // These entries are read into memory whole, so their size is limited first.
      if (size > 65536) return fail(QStringLiteral("a damaged archive entry"));
      const QByteArray data = tar.read(padded).left(size);
      if (type == 'L')
        longName =
            QString::fromUtf8(data.left(data.indexOf('\0') < 0 ? data.size() : data.indexOf('\0')));
      if (type == 'K')
        longLink =
            QString::fromUtf8(data.left(data.indexOf('\0') < 0 ? data.size() : data.indexOf('\0')));
      if (type == 'x') {
        // A record reads "19 path=bin/kavaro": the key lies between the first space and the first
        // equals sign, the value after it. The empty piece behind the last newline has no space
        // and is skipped.
        for (const QByteArray& record : data.split('\n')) {
          const qsizetype space = record.indexOf(' ');
          const qsizetype equals = record.indexOf('=');
          if (space < 0 || equals < space) continue;
          const QByteArray name = record.mid(space + 1, equals - space - 1);
          if (name == "path") longName = QString::fromUtf8(record.mid(equals + 1));
          if (name == "linkpath") longLink = QString::fromUtf8(record.mid(equals + 1));
        }
      }
      continue;
    }
    if (type == 'g') {
      tar.skip(padded);
      continue;
    }
    QString name = field(header, 0, 100);
    const QString prefix = field(header, 345, 155);
    // The ustar format splits a long path into a prefix and a name, without storing the slash
    // between them.
    if (header.mid(257, 5) == "ustar" && !prefix.isEmpty()) name = prefix + QLatin1Char('/') + name;
    // Taking the long name also clears it, or later entries would get it as well.
    if (!longName.isEmpty()) name = std::exchange(longName, QString());
    QString linkTarget = field(header, 157, 100);
    if (!longLink.isEmpty()) linkTarget = std::exchange(longLink, QString());
    // Must come before insidePath, which returns an empty path for "./" and would make the whole
    // archive fail.
    if (QString(name).remove(QLatin1Char('/')).remove(QLatin1Char('.')).isEmpty() && type == '5') {
      continue;  // the archive's own top folder "./"
    }
    const QString path = insidePath(name);
    if (path.isEmpty()) return fail(QStringLiteral("an entry outside the tree: ") + name);
    QStringList components = path.split(QLatin1Char('/'));
    // Looks at the folders above the entry: for "a/b/c" these are "a" and "a/b". The entry's own
    // path is checked next.
    for (qsizetype n = 1; n < components.size(); ++n)
      if (links.contains(components.mid(0, n).join(QLatin1Char('/'))))
        return fail(QStringLiteral("an entry under a link: ") + name);
    if (links.contains(path)) return fail(QStringLiteral("an entry replacing a link: ") + name);
    if (type == '5') {
      if (!folderBelow(root.get(), components).valid())
        return fail(QStringLiteral("a folder could not be made: ") + name);
      // Folders are not added to entries; replace makes the ones its files need, so an empty
      // folder does not reach the installation.
      continue;
    }
    // takeLast also shortens components to the parent folder, which the next line depends on.
    const QByteArray leaf = QFile::encodeName(components.takeLast());
    const Descriptor parent = folderBelow(root.get(), components);
    if (!parent.valid()) return fail(QStringLiteral("a folder could not be made: ") + name);
    // Older tar archives mark a plain file with a NUL type.
    if (type == '0' || type == '\0') {
      // Never through a link: a link standing at the name makes the open fail.
      const Descriptor out(::openat(parent.get(), leaf.constData(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!out.valid()) return fail(QStringLiteral("a file could not be made: ") + name);
      qint64 left = size;
      while (left > 0) {
        // Reads at most 1 MiB at a time, so a large file is never held in memory whole.
        const QByteArray data = tar.read(qMin<qint64>(left, 1 << 20));
        if (data.isEmpty()) return fail(QStringLiteral("the archive ends early"));
        if (!writeAll(out.get(), data)) return fail(QStringLiteral("a file could not be written"));
        left -= data.size();
      }
      // Moves past the padding to the next header.
      tar.skip(padded - size);
      // Set through fchmod because the umask would cut a mode passed to openat. The mask keeps
      // only the permission bits, so 04755 becomes 0755.
      if (::fchmod(out.get(), mode_t(octal(header, 100, 8) & 0777)) != 0)
        return fail(QStringLiteral("a file could not be made: ") + name);
    } else if (type == '2') {
      // Only absolute and empty targets are decided here; a relative one can be judged once all
      // links are known, after the loop.
      if (linkTarget.isEmpty() || linkTarget.startsWith(QLatin1Char('/')) ||
          linkTarget.contains(QChar(0)))
        return fail(QStringLiteral("a link leaving the tree: ") + name);
      if (::symlinkat(QFile::encodeName(linkTarget).constData(), parent.get(), leaf.constData()) !=
          0)
        return fail(QStringLiteral("a link could not be made: ") + name);
      links.insert(path, linkTarget);
    } else {
      return fail(QStringLiteral("an entry that is no file, folder or link: ") + name);
    }
    // A file that occurs twice is overwritten but listed once. Listed twice, its second rename in
    // replace would fail because the first had moved it away.
    if (!entries->contains(path)) entries->append(path);
  }
  tar.close();
  QFile::remove(tarPath);
  // Checked once every link stands: a later link can change where an earlier one leads.
  for (auto it = links.constBegin(); it != links.constEnd(); ++it)
    if (!resolvesInside(links, it.key()))
      return fail(QStringLiteral("a link leaving the tree: ") + it.key());
  if (entries->isEmpty()) return fail(QStringLiteral("the archive holds no files"));
  return true;
}

// Counts from 1 and lets the failRename hook make a chosen rename fail before anything is touched.
// rollBack calls std::rename directly, so the hook cannot disturb it.
bool KvUpdateHelper::renamePath(const QString& from, const QString& to) {
  ++m_renames;
  if (m_options.failRename && m_options.failRename(m_renames)) return false;
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool KvUpdateHelper::replace(const QString& staging, const QStringList& entries) {
  const QDir prefix(m_options.prefix);
  const QDir root(staging + QStringLiteral("/tree"));
  for (const QString& path : entries) {
    const QString target = prefix.filePath(path);
    // The folder part of the entry: "bin" for "bin/kavaro", and empty for a file directly under
    // the prefix.
    if (!makeFolders(path.section(QLatin1Char('/'), 0, -2)))
      return fail(QStringLiteral("a folder could not be made in the installation"));
    Replaced step{target, QString()};
    const QFileInfo existing(target);
    // exists follows links and is false for a dangling one, so links are asked for separately. A
    // link to a folder is backed up like a file.
    if (existing.exists() || existing.isSymLink()) {
      if (existing.isDir() && !existing.isSymLink())
        return fail(QStringLiteral("a folder stands where a file goes: ") + path);
      step.backup = target + backupSuffix();
      QFile::remove(step.backup);
      if (!renamePath(target, step.backup))
        return fail(QStringLiteral("could not back up ") + path);
    }
    // Recorded between the two renames: if the next one fails, rollBack already knows the backup.
    // If the backup itself failed, nothing had moved and nothing is recorded.
    m_replaced.append(step);
    if (!renamePath(root.filePath(path), target))
      return fail(QStringLiteral("could not put in place ") + path);
  }
  return true;
}

bool KvUpdateHelper::makeFolders(const QString& relative) {
  QString folder = m_options.prefix;
  for (const QString& component : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    folder += QLatin1Char('/') + component;
    if (QFileInfo(folder).isDir()) continue;
    if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0) return false;
    // Only folders made here are listed, parents before children, so rollBack leaves older ones
    // alone.
    m_madeFolders.append(folder);
  }
  return true;
}

// Goes on when a single step fails, so one file that cannot be restored does not keep the others
// from being restored.
void KvUpdateHelper::rollBack() {
  for (auto it = m_replaced.crbegin(); it != m_replaced.crend(); ++it) {
    const QByteArray target = QFile::encodeName(it->target);
    // No backup means that nothing stood there before, so the new file is removed. If it never got
    // into place, the call finds nothing.
    if (it->backup.isEmpty()) {
      std::remove(target.constData());
    } else if (QFileInfo(it->backup).exists() || QFileInfo(it->backup).isSymLink()) {
      std::rename(QFile::encodeName(it->backup).constData(), target.constData());
    }
  }
  m_replaced.clear();
  // Deepest first: each was made inside the one made before it.
  for (auto it = m_madeFolders.crbegin(); it != m_madeFolders.crend(); ++it)
    ::rmdir(QFile::encodeName(*it).constData());
  m_madeFolders.clear();
}

// Detached, so the program outlives this helper.
bool KvUpdateHelper::startProgram(const QStringList& arguments) {
  return QProcess::startDetached(QDir(m_options.prefix).filePath(QStringLiteral("bin/kavaro")),
                                 arguments, QDir::homePath());
}

KvUpdateHelper::Result KvUpdateHelper::run() {
  const QStringList failedArguments{QStringLiteral("--update-install-failed")};
  if (!verifyArchive()) {
    // The old program starts only once the quitting one has gone, or it would hand its
    // arguments over to that one.
    const QString why = m_error;
    waitForProcess();
    // A timeout in waitForProcess records its own reason, so the one for the refusal is put back.
    m_error = why;
    startProgram(failedArguments);
    return Result::Refused;
  }
  if (!waitForProcess()) {
    startProgram(failedArguments);
    return Result::Refused;
  }
  QDir parent(m_options.prefix);
  parent.cdUp();
  // A rename cannot cross file systems, so staging lies next to the installation instead of in the
  // system's temporary folder. The folder and what is left in it are removed when run returns.
  QTemporaryDir staging(parent.filePath(QStringLiteral(".kavaro-update-XXXXXX")));
  QStringList entries;
  if (!staging.isValid() || !unpack(staging.path(), &entries)) {
    startProgram(failedArguments);
    // Refused means that the installation was not changed; Failed, below, means that replacing had
    // begun and was rolled back.
    return Result::Refused;
  }
  if (!replace(staging.path(), entries)) {
    rollBack();
    startProgram(failedArguments);
    return Result::Failed;
  }
  // Backups go only after every entry is in place, because rollBack needs them until then.
  for (const Replaced& step : m_replaced)
    if (!step.backup.isEmpty()) QFile::remove(step.backup);
  // Reached only on success; after a refusal or failure the archive and its two companion files
  // stay.
  for (const QString& suffix :
       {QString(), QStringLiteral(".payload"), QStringLiteral(".signature")})
    QFile::remove(m_options.archivePath + suffix);
  startProgram({});
  return Result::Installed;
}
