#pragma once

#include <QtCore/QByteArray>

class QIODevice;

namespace kvp {

// Reading a device up to a limit. QIODevice::read(maxSize) allocates the whole limit before it
// reads, so a few hundred bytes read with a limit of megabytes cost a block of megabytes each
// time (and a mapping of fresh pages with every read of a small icon). Safe on any thread for
// a device of its own.
class BoundedRead {
 public:
  // The next bytes of `device` up to its end, but at most `maxBytes`; the buffer grows with
  // what is read. A device without an end (a pipe, /dev/zero) stops at `maxBytes`.
  static QByteArray atMost(QIODevice& device, qint64 maxBytes);
};

}  // namespace kvp
