#include "ReadOnlyFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace kvp {

bool openReadOnly(QFile& file, const QString& path, QIODevice::OpenMode extra) {
  const QIODevice::OpenMode reading = QIODevice::Text | QIODevice::Unbuffered;
  if ((extra & ~reading) || file.isOpen() || !file.fileName().isEmpty() || path.isEmpty()) {
    errno = EINVAL;
    return false;
  }
  const QByteArray native = QFile::encodeName(path);
  int fd;
  do {
    fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Qt's own account of the failure, for the caller's message: the same open by name, which
    // reads at most; the name goes again at once.
    const int saved = errno;
    file.setFileName(path);
    if (file.open(QIODevice::ReadOnly)) file.close();
    file.setFileName(QString());
    errno = saved;
    return false;
  }
  if (!file.open(fd, QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    errno = EIO;
    return false;
  }
  return true;
}

}  // namespace kvp
