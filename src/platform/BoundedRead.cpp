#include "BoundedRead.h"

#include <QtCore/QIODevice>

#include <algorithm>

namespace kvp {

QByteArray BoundedRead::atMost(QIODevice& device, qint64 maxBytes) {
  constexpr qint64 kChunk = 64 * 1024;
  QByteArray bytes;
  // A file says how much is left: one read of that (and one byte more, in case it grew).
  if (!device.isSequential())
    bytes.reserve(qsizetype(std::clamp<qint64>(device.size() - device.pos() + 1, 0, maxBytes)));
  while (bytes.size() < maxBytes) {
    const qsizetype before = bytes.size();
    const qint64 room = bytes.capacity() - before;
    const qint64 wanted = std::min<qint64>(room > 0 ? room : kChunk, maxBytes - before);
    bytes.resize(before + qsizetype(wanted));
    const qint64 read = device.read(bytes.data() + before, wanted);
    bytes.resize(before + qsizetype(std::max<qint64>(read, 0)));
    if (read <= 0) break;
  }
  return bytes;
}

}  // namespace kvp
