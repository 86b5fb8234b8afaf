#pragma once

#include <QtCore/QByteArray>

#include <cstddef>
#include <memory>
#include <vector>

class KvSmartCard_TLV_Object;

// Parses BER-TLV bytes from a chip card into trees of KvSmartCard_TLV_Object. Card data is
// outside input: nothing is read beyond the given length, and an object is rejected when a
// declared length runs past the end, a tag is longer than 8 bytes (it would not fit `tag`), a
// length takes more than 4 bytes, its children do not fill it exactly or one of them is rejected,
// or it nests deeper than kMaxDepth levels. The indefinite length form (0x80) gives an empty value
// without children. Stateless and thread-safe.
class KvSmartCard_TLV_Parser {
 public:
  static constexpr int kMaxDepth = 32;

  // The object at `bytes` with its whole subtree; null when `bytes` is null, `length` is 0 or the
  // object is rejected. The caller owns the result.
  static std::unique_ptr<KvSmartCard_TLV_Object> parseSingleTlvObject(const unsigned char* bytes,
                                                                      std::size_t length);
  // The objects found one after the other in `length` bytes; parsing stops at the first rejected
  // object and the objects before it are returned.
  static std::vector<std::unique_ptr<KvSmartCard_TLV_Object>> parseTlvList(
      const unsigned char* bytes, std::size_t length);

  static std::unique_ptr<KvSmartCard_TLV_Object> parseSingleTlvObject(const QByteArray& data);
  static std::vector<std::unique_ptr<KvSmartCard_TLV_Object>> parseTlvList(const QByteArray& data);
};
