#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The frames of the link between the application and the chip-card service: a 4-byte big-endian
// length, then one dictionary as a binary property list. The peer is another process, so frames
// are bounded (kMaxFrameBytes, object count and nesting) and decoded defensively. Stateless and
// thread-safe.
class KvServiceLinkCodec {
 public:
  static constexpr qsizetype kMaxFrameBytes = 1024 * 1024;
  static constexpr int kMaxDepth = 16;
  static constexpr qint64 kMaxObjects = 65536;

  // The frame of `message`; empty (and `error` set) when it cannot be written or is too large.
  static QByteArray encode(const QVariantMap& message, QString* error = nullptr);

  enum class Status { NeedMore, Message, Error };
  // Takes the first whole frame off the front of `buffer`: Message with `message` filled, NeedMore
  // when the frame is not complete yet (the buffer is left as it is), Error (with `error`) for a
  // frame over kMaxFrameBytes, one that does not decode or whose root is not a dictionary; after
  // an error the link must end.
  static Status takeMessage(QByteArray* buffer, QVariantMap* message, QString* error = nullptr);
};
