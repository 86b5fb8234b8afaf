#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <optional>

// Strict decoding of OFX bytes into text: a byte that the character set does not define, a
// broken UTF-8 sequence or an unpaired UTF-16 surrogate makes the decoding fail; nothing is
// ever replaced. Stateless; safe to use from several threads.
class KvOFXTextDecoder {
 public:
  enum class Charset {
    Ascii,
    Latin1,
    Utf8,
    Utf16,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254
  };

  // The text of `bytes`, or none when they do not decode. UTF-8 drops a leading byte-order
  // mark. UTF-16 takes its byte order from a leading byte-order mark (dropped), else from the
  // zero byte of the first character; text whose first character has no zero byte, or an odd
  // number of bytes, fails.
  static std::optional<QString> decode(QByteArrayView bytes, Charset charset);
};
