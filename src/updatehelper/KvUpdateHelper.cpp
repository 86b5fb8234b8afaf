#include "KvUpdateHelper.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QXmlStreamReader>

#include <openssl/evp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

constexpr qint64 kBlock = 512;

QByteArray readFile(const QString& path, qint64 limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > limit) return QByteArray();
  return file.readAll();
}

// The few values of the signed offer the helper needs, from its XML property list.
QHash<QString, QString> offerValues(const QByteArray& payload) {
  QHash<QString, QString> values;
  QXmlStreamReader xml(payload);
  int depth = 0;
  QString key;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      ++depth;
      const QStringView name = xml.name();
      if (depth == 3 && name == QLatin1String("key")) {
        key = xml.readElementText();
        --depth;
      } else if (depth == 3 &&
                 (name == QLatin1String("string") || name == QLatin1String("integer"))) {
        if (!key.isEmpty()) values.insert(key, xml.readElementText());
        --depth;
        key.clear();
      } else if (depth == 3) {
        key.clear();
      }
    } else if (xml.isEndElement()) {
      --depth;
    }
  }
  if (xml.hasError()) return {};
  return values;
}

QString field(const QByteArray& header, int offset, int length) {
  const QByteArray raw = header.mid(offset, length);
  const qsizetype end = raw.indexOf('\0');
  return QString::fromUtf8(end < 0 ? raw : raw.left(end));
}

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
  for (const QString& part : path.split(QLatin1Char('/')))
    if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String(".")) return {};
  return path;
}

QFileDevice::Permissions permissionsFromMode(qint64 mode) {
  QFileDevice::Permissions p;
  if (mode & 0400) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
  if (mode & 0200) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
  if (mode & 0100) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
  if (mode & 0040) p |= QFileDevice::ReadGroup;
  if (mode & 0010) p |= QFileDevice::ExeGroup;
  if (mode & 0004) p |= QFileDevice::ReadOther;
  if (mode & 0001) p |= QFileDevice::ExeOther;
  return p;
}

}  // namespace

KvUpdateHelper::KvUpdateHelper(Options options) : m_options(std::move(options)) {}

bool KvUpdateHelper::fail(const QString& why) {
  m_error = why;
  return false;
}

bool KvUpdateHelper::verifySignature(const QByteArray& payload, const QByteArray& signature,
                                     const QByteArray& publicKey) {
  if (publicKey.size() != 32 || signature.size() != 64 || payload.isEmpty()) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
      size_t(publicKey.size()));
  if (!key) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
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

bool KvUpdateHelper::verifyArchive() {
  const QString archive = m_options.archivePath;
  const QByteArray payload = readFile(archive + QStringLiteral(".payload"), 256 * 1024);
  const QByteArray signature = readFile(archive + QStringLiteral(".signature"), 64);
  if (!verifySignature(payload, signature, m_options.publicKey))
    return fail(QStringLiteral("the offer beside the archive is not signed by the maker"));
  const QHash<QString, QString> offer = offerValues(payload);
  const QByteArray expected = QByteArray::fromHex(offer.value(QStringLiteral("sha256")).toLatin1());
  bool sizeOk = false;
  const qint64 size = offer.value(QStringLiteral("size")).toLongLong(&sizeOk);
  QFile file(archive);
  if (expected.size() != 32 || !sizeOk || !file.open(QIODevice::ReadOnly) || file.size() != size)
    return fail(QStringLiteral("the archive is not the one the offer names"));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file) || hash.result() != expected)
    return fail(QStringLiteral("the archive's SHA-256 does not match the offer"));
  return true;
}

bool KvUpdateHelper::waitForProcess() {
  if (m_options.pid <= 0) return true;
  QDeadlineTimer deadline(qint64(m_options.waitSeconds) * 1000);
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
  gzip.setStandardOutputFile(tarPath);
  gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), m_options.archivePath});
  if (!gzip.waitForFinished(600000) || gzip.exitStatus() != QProcess::NormalExit ||
      gzip.exitCode() != 0)
    return fail(QStringLiteral("the archive could not be decompressed"));
  QFile tar(tarPath);
  if (!tar.open(QIODevice::ReadOnly)) return fail(QStringLiteral("the archive could not be read"));
  const QDir root(staging + QStringLiteral("/tree"));
  if (!QDir().mkpath(root.path())) return fail(QStringLiteral("no staging folder"));
  QSet<QString> links;
  QString longName;
  QString longLink;
  while (true) {
    const QByteArray header = tar.read(kBlock);
    if (header.size() < kBlock) return fail(QStringLiteral("the archive ends early"));
    if (header.count('\0') == kBlock) break;  // end of the archive
    const qint64 size = octal(header, 124, 12);
    if (size < 0) return fail(QStringLiteral("a damaged archive entry"));
    const char type = header.at(156);
    const qint64 padded = (size + kBlock - 1) / kBlock * kBlock;
    if (type == 'L' || type == 'K' || type == 'x') {
      if (size > 65536) return fail(QStringLiteral("a damaged archive entry"));
      const QByteArray data = tar.read(padded).left(size);
      if (type == 'L')
        longName =
            QString::fromUtf8(data.left(data.indexOf('\0') < 0 ? data.size() : data.indexOf('\0')));
      if (type == 'K')
        longLink =
            QString::fromUtf8(data.left(data.indexOf('\0') < 0 ? data.size() : data.indexOf('\0')));
      if (type == 'x') {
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
    if (header.mid(257, 5) == "ustar" && !prefix.isEmpty()) name = prefix + QLatin1Char('/') + name;
    if (!longName.isEmpty()) name = std::exchange(longName, QString());
    QString linkTarget = field(header, 157, 100);
    if (!longLink.isEmpty()) linkTarget = std::exchange(longLink, QString());
    if (QString(name).remove(QLatin1Char('/')).remove(QLatin1Char('.')).isEmpty() && type == '5') {
      continue;  // the archive's own top folder "./"
    }
    const QString path = insidePath(name);
    if (path.isEmpty()) return fail(QStringLiteral("an entry outside the tree: ") + name);
    for (QString parent = path.section(QLatin1Char('/'), 0, -2); !parent.isEmpty();
         parent = parent.section(QLatin1Char('/'), 0, -2)) {
      if (links.contains(parent)) return fail(QStringLiteral("an entry under a link: ") + name);
      if (!parent.contains(QLatin1Char('/'))) break;
    }
    const QString target = root.filePath(path);
    if (type == '5') {
      if (!QDir().mkpath(target)) return fail(QStringLiteral("a folder could not be made"));
      continue;
    }
    if (!QDir().mkpath(QFileInfo(target).path()))
      return fail(QStringLiteral("a folder could not be made"));
    if (type == '0' || type == '\0') {
      QFile out(target);
      if (!out.open(QIODevice::WriteOnly)) return fail(QStringLiteral("a file could not be made"));
      qint64 left = size;
      while (left > 0) {
        const QByteArray data = tar.read(qMin<qint64>(left, 1 << 20));
        if (data.isEmpty()) return fail(QStringLiteral("the archive ends early"));
        if (out.write(data) != data.size())
          return fail(QStringLiteral("a file could not be written"));
        left -= data.size();
      }
      tar.skip(padded - size);
      out.close();
      QFile::setPermissions(target, permissionsFromMode(octal(header, 100, 8)));
    } else if (type == '2') {
      // A link may point anywhere inside the tree, never out of it.
      const QString dir = path.section(QLatin1Char('/'), 0, -2);
      if (linkTarget.isEmpty() || linkTarget.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("a link leaving the tree: ") + name);
      const QString resolved =
          QDir::cleanPath((dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + linkTarget);
      if (resolved == QLatin1String("..") || resolved.startsWith(QLatin1String("../")) ||
          resolved.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("a link leaving the tree: ") + name);
      if (!QFile::link(linkTarget, target)) return fail(QStringLiteral("a link could not be made"));
      links.insert(path);
    } else {
      return fail(QStringLiteral("an entry that is no file, folder or link: ") + name);
    }
    entries->append(path);
  }
  tar.close();
  QFile::remove(tarPath);
  if (entries->isEmpty()) return fail(QStringLiteral("the archive holds no files"));
  return true;
}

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
    if (!QDir().mkpath(QFileInfo(target).path()))
      return fail(QStringLiteral("a folder could not be made in the installation"));
    Replaced step{target, QString()};
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
      if (existing.isDir() && !existing.isSymLink())
        return fail(QStringLiteral("a folder stands where a file goes: ") + path);
      step.backup = target + backupSuffix();
      QFile::remove(step.backup);
      if (!renamePath(target, step.backup))
        return fail(QStringLiteral("could not back up ") + path);
    }
    m_replaced.append(step);
    if (!renamePath(root.filePath(path), target))
      return fail(QStringLiteral("could not put in place ") + path);
  }
  return true;
}

void KvUpdateHelper::rollBack() {
  for (auto it = m_replaced.crbegin(); it != m_replaced.crend(); ++it) {
    const QByteArray target = QFile::encodeName(it->target);
    if (it->backup.isEmpty()) {
      std::remove(target.constData());
    } else if (QFileInfo(it->backup).exists() || QFileInfo(it->backup).isSymLink()) {
      std::rename(QFile::encodeName(it->backup).constData(), target.constData());
    }
  }
  m_replaced.clear();
}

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
  QTemporaryDir staging(parent.filePath(QStringLiteral(".kavaro-update-XXXXXX")));
  QStringList entries;
  if (!staging.isValid() || !unpack(staging.path(), &entries)) {
    startProgram(failedArguments);
    return Result::Refused;
  }
  if (!replace(staging.path(), entries)) {
    rollBack();
    startProgram(failedArguments);
    return Result::Failed;
  }
  for (const Replaced& step : m_replaced)
    if (!step.backup.isEmpty()) QFile::remove(step.backup);
  for (const QString& suffix :
       {QString(), QStringLiteral(".payload"), QStringLiteral(".signature")})
    QFile::remove(m_options.archivePath + suffix);
  startProgram({});
  return Result::Installed;
}
