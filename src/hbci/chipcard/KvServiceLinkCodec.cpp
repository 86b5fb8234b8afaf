/*
 * Turns a dictionary into a length-prefixed frame and takes such frames off a growing receive
 * buffer again. Both directions apply the same size limit, so encode produces no frame that
 * takeMessage would refuse for its length. takeMessage consumes at most one frame a call, so
 * callers repeat it until it asks for more bytes.
 */
#include "KvServiceLinkCodec.h"

#include "BinaryPropertyListReader.h"
#include "BinaryPropertyListWriter.h"
#include "PropertyList.h"

#include <QtCore/QtEndian>

QByteArray KvServiceLinkCodec::encode(const QVariantMap& message, QString* error) {
  kvp::SystemError writeError;
  const QByteArray payload = kvp::BinaryPropertyListWriter::write(message, &writeError);
  if (payload.isEmpty()) {
    if (error) *error = QStringLiteral("The message could not be written as a property list.");
    return QByteArray();
  }
  if (payload.size() > kMaxFrameBytes) {
    if (error) *error = QStringLiteral("The message is larger than a frame may be.");
    return QByteArray();
  }
  QByteArray frame(4, '\0');
  // The length counts the payload without its own 4 bytes: a payload of 300 bytes gets the prefix
  // 00 00 01 2C and makes a frame of 304 bytes.
  qToBigEndian(quint32(payload.size()), frame.data());
  frame.append(payload);
  return frame;
}

KvServiceLinkCodec::Status KvServiceLinkCodec::takeMessage(QByteArray* buffer, QVariantMap* message,
                                                           QString* error) {
  if (buffer->size() < 4) return Status::NeedMore;
  const quint32 length = qFromBigEndian<quint32>(buffer->constData());
  // Tested before waiting for the body, so a huge announced length cannot make the caller collect
  // bytes without end.
  if (length > quint32(kMaxFrameBytes)) {
    if (error) *error = QStringLiteral("A frame of %1 bytes exceeds the limit.").arg(length);
    return Status::Error;
  }
  if (buffer->size() - 4 < qsizetype(length)) return Status::NeedMore;
  const QByteArray payload = buffer->mid(4, length);
  // Removed before decoding, so the frame is off the buffer even when the checks below reject it.
  buffer->remove(0, 4 + qsizetype(length));
  kvp::PropertyList::Limits limits;
  limits.maxBytes = kMaxFrameBytes;
  limits.maxObjects = kMaxObjects;
  limits.maxDepth = kMaxDepth;
  kvp::SystemError readError;
  const QVariant root = kvp::BinaryPropertyListReader::read(payload, limits, &readError);
  if (!root.isValid()) {
    if (error) *error = QStringLiteral("A frame did not decode as a property list.");
    return Status::Error;
  }
  if (root.typeId() != QMetaType::QVariantMap) {
    if (error) *error = QStringLiteral("A frame did not hold a dictionary.");
    return Status::Error;
  }
  *message = root.toMap();
  return Status::Message;
}
