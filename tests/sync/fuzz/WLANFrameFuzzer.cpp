// libFuzzer entry: every input is a stream from a peer. It is cut into frames under the frame
// bound (first byte picks where the stream is split in two reads); each data frame, and the
// whole input, is read as a data-session message and as a handshake dictionary. Nothing may
// crash, read out of bounds or leak; a message that reads is archived again and must read back.
#include "KeyedUnarchiver.h"
#include "KvCWLANMessageObject.h"
#include "NearbyFrame.h"

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void readMessage(const QByteArray& bytes) {
  const auto message = KvCWLANMessageObject::messageFromArchivedData(bytes, 1 << 20);
  if (message) {
    (void)message->description();
    const QByteArray again = message->archivedData();
    if (!again.isEmpty() && !KvCWLANMessageObject::messageFromArchivedData(again, 1 << 22))
      std::abort();  // what we wrote must read back
  }
  kvp::KeyedUnarchiverLimits limits;
  limits.maxBytes = 256 * 1024;
  limits.maxDepth = 8;
  limits.maxObjects = 1000;
  kvp::KeyedUnarchiver coder(bytes, limits);
  (void)coder.decodeTopLevelObject({QStringLiteral("NSDictionary"), QStringLiteral("NSString"),
                                    QStringLiteral("NSNumber"), QStringLiteral("NSDate")});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype split = qsizetype(data[0]) % qsizetype(size);
  kvp::NearbyFrameReader reader(64 * 1024);
  if (reader.append(input.left(split))) reader.append(input.mid(split));
  for (const kvp::NearbyFrame& frame : reader.takeFrames()) {
    if (!kvp::NearbyFrame::isKnownKind(frame.kind)) std::abort();
    if (frame.payload.size() > 64 * 1024) std::abort();
    if (frame.kind == kvp::NearbyFrame::kData) readMessage(frame.payload);
  }
  readMessage(input);
  return 0;
}
