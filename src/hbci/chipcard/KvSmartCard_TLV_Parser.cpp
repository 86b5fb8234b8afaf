/*
 * Turns raw BER-TLV bytes into owned trees by recursive descent. Single-object and list parsing
 * both start the same function at depth 1; it reads tag, length and value in turn and calls itself
 * for the children of a constructed node. Failure travels up as null, so one bad descendant
 * discards its whole top-level object.
 */
#include "KvSmartCard_TLV_Parser.h"

#include "KvSmartCard_TLV_Object.h"

namespace {

constexpr std::size_t kMaxTagBytes = 8;
constexpr std::size_t kMaxLengthBytes = 4;

std::unique_ptr<KvSmartCard_TLV_Object> parseTlvAt(const unsigned char* bytes,
                                                   std::size_t available, int depth) {
  if (!bytes || available == 0 || depth > KvSmartCard_TLV_Parser::kMaxDepth) return nullptr;
  auto object = std::make_unique<KvSmartCard_TLV_Object>();
  const unsigned char first = bytes[0];
  // For a first byte of 0xE1 the top two bits give class 3, bit 0x20 marks it constructed and the
  // low five bits give tag number 1.
  object->setType(first >> 6);
  object->setIsConstructed((first & 0x20) != 0);
  quint64 tag = first;
  quint64 cleanTag = 0;
  std::size_t pos = 1;
  if ((first & 0x1F) == 0x1F) {
    for (;;) {
      // `pos` already counts the first byte, so at most seven more are accepted.
      if (pos >= available || pos >= kMaxTagBytes) return nullptr;
      const unsigned char c = bytes[pos++];
      tag = (tag << 8) | c;
      cleanTag = (cleanTag << 8) | (c & 0x7F);
      if ((c & 0x80) == 0) break;
    }
  } else {
    cleanTag = first & 0x1F;
  }
  object->setTag(tag);
  object->setCleanTag(cleanTag);

  if (pos >= available) return nullptr;
  const unsigned char lengthByte = bytes[pos++];
  quint64 length = 0;
  if (lengthByte < 0x80) {
    length = lengthByte;
  } else {
    const std::size_t count = lengthByte & 0x7F;
    // `pos` never exceeds `available` here, so the subtraction cannot wrap around.
    if (count > kMaxLengthBytes || count > available - pos) return nullptr;
    // Big-endian: 82 01 00 gives length 256.
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | bytes[pos++];
  }
  if (length > available - pos) return nullptr;
  object->setLength(length);
  object->setTotalLength(pos + length);

  if (object->isConstructed()) {
    // Children are bounded by this node's length, not by the input's end, so none can reach into a
    // following sibling.
    std::size_t remaining = length;
    while (remaining > 0) {
      auto child = parseTlvAt(bytes + pos, remaining, depth + 1);
      if (!child) return nullptr;
      const auto used = std::size_t(child->totalLength());
      pos += used;
      remaining -= used;
      object->addChildObject(std::move(child));
    }
  } else {
    // Copies the bytes, so the tree outlives the input buffer.
    object->setValue(QByteArray(reinterpret_cast<const char*>(bytes + pos), qsizetype(length)));
  }
  return object;
}

}  // namespace

std::unique_ptr<KvSmartCard_TLV_Object> KvSmartCard_TLV_Parser::parseSingleTlvObject(
    const unsigned char* bytes, std::size_t length) {
  return parseTlvAt(bytes, length, 1);
}

std::vector<std::unique_ptr<KvSmartCard_TLV_Object>> KvSmartCard_TLV_Parser::parseTlvList(
    const unsigned char* bytes, std::size_t length) {
  std::vector<std::unique_ptr<KvSmartCard_TLV_Object>> objects;
  std::size_t offset = 0;
  while (bytes && offset < length) {
    auto object = parseTlvAt(bytes + offset, length - offset, 1);
    if (!object) break;
    // The length must be read before the move below empties `object`.
    offset += std::size_t(object->totalLength());
    objects.push_back(std::move(object));
  }
  return objects;
}

std::unique_ptr<KvSmartCard_TLV_Object> KvSmartCard_TLV_Parser::parseSingleTlvObject(
    const QByteArray& data) {
  return parseSingleTlvObject(reinterpret_cast<const unsigned char*>(data.constData()),
                              std::size_t(data.size()));
}

std::vector<std::unique_ptr<KvSmartCard_TLV_Object>> KvSmartCard_TLV_Parser::parseTlvList(
    const QByteArray& data) {
  return parseTlvList(reinterpret_cast<const unsigned char*>(data.constData()),
                      std::size_t(data.size()));
}
