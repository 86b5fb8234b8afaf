/*
 * Converts between frames and stream bytes: append() buffers input split at any point and cuts out
 * each complete frame, which takeFrames() then hands over in arrival order.
 */
#include "NearbyFrame.h"

#include <QtCore/QtEndian>

namespace kvp {

bool NearbyFrame::isKnownKind(quint8 kind) {
  return (kind >= kPairCommit && kind <= kPairConfirm) || (kind >= kHello && kind <= kHeartbeat);
}

QByteArray NearbyFrame::encode(quint8 kind, const QByteArray& payload) {
  QByteArray bytes(5, Qt::Uninitialized);
  // The length counts the kind byte too: a 3-byte payload gives length 4 and 8 bytes in all.
  qToBigEndian<quint32>(quint32(payload.size() + 1), bytes.data());
  bytes[4] = char(kind);
  bytes.append(payload);
  return bytes;
}

bool NearbyFrameReader::append(const QByteArray& bytes) {
  if (failed_) return false;
  buffer_.append(bytes);
  qsizetype offset = 0;
  while (buffer_.size() - offset >= 4) {
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + offset);
    // Judged from the prefix alone, so an oversized frame is refused before its body is buffered.
    if (length == 0 || qint64(length) - 1 > qint64(maxPayload_)) {
      failed_ = true;
      break;
    }
    if (buffer_.size() - offset - 4 < qsizetype(length)) break;
    const quint8 kind = quint8(buffer_.at(offset + 4));
    if (!NearbyFrame::isKnownKind(kind)) {
      failed_ = true;
      break;
    }
    frames_.append(NearbyFrame{kind, buffer_.mid(offset + 5, qsizetype(length) - 1)});
    offset += 4 + qsizetype(length);
  }
  if (failed_) {
    buffer_.clear();
    return false;
  }
  // Drops the consumed frames in one go; an unfinished one stays for the next call.
  buffer_.remove(0, offset);
  return true;
}

QList<NearbyFrame> NearbyFrameReader::takeFrames() {
  QList<NearbyFrame> frames;
  frames.swap(frames_);
  return frames;
}

}  // namespace kvp
