// The digest and hex-text operations of BRCrypto.
#include "BRCrypto.h"

#include "BRRIPEMD160.h"

#include <openssl/evp.h>

namespace {

std::uint32_t readLittleEndianWord(const char* bytes) {
  std::uint32_t word = 0;
  // Runs from the last byte to the first so that byte 0 ends up lowest: 01 23 45 67 reads as
  // 0x67452301. The cast to unsigned keeps a byte of 0x80 or more from spreading sign bits over
  // the word.
  for (int i = 3; i >= 0; --i) {
    word = (word << 8) | static_cast<std::uint8_t>(bytes[i]);
  }
  return word;
}

// Shared by the three SHA methods. Missing data gives no result, while an empty buffer is hashed
// as the empty message.
std::optional<QByteArray> platformDigest(const std::optional<QByteArray>& data,
                                         const EVP_MD* digest) {
  if (!data) {
    return std::nullopt;
  }
  QByteArray result(EVP_MD_get_size(digest), Qt::Uninitialized);
  unsigned int written = 0;
  // The whole buffer is hashed, whatever its length.
  if (EVP_Digest(data->constData(), static_cast<std::size_t>(data->size()),
                 reinterpret_cast<unsigned char*>(result.data()), &written, digest, nullptr) != 1) {
    return std::nullopt;
  }
  result.truncate(static_cast<qsizetype>(written));
  return result;
}

int hexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'A' && c <= u'Z') {
    return c - u'A' + 10;
  }
  if (c >= u'a' && c <= u'z') {
    return c - u'a' + 10;
  }
  return -1;
}

}  // namespace

std::optional<QByteArray> BRCrypto::RIPEMD160(const std::optional<QByteArray>& data) {
  // Tested here because `RIPEMD160InitVector` would treat missing data as an empty message and
  // return a digest for it.
  if (!data) {
    return std::nullopt;
  }
  return RIPEMD160InitVector(data, std::nullopt);
}

QByteArray BRCrypto::RIPEMD160InitVector(const std::optional<QByteArray>& data,
                                         const std::optional<QByteArray>& initVector) {
  BRRIPEMD160::State state{};
  if (initVector && initVector->size() == 20) {
    const char* iv = initVector->constData();
    BRRIPEMD160::MDinitWithIV(state, readLittleEndianWord(iv), readLittleEndianWord(iv + 4),
                              readLittleEndianWord(iv + 8), readLittleEndianWord(iv + 12),
                              readLittleEndianWord(iv + 16));
  } else {
    BRRIPEMD160::MDinit(state);
  }

  const QByteArray message = data.value_or(QByteArray());
  const auto length = static_cast<std::uint64_t>(message.size());
  const char* bytes = message.constData();
  std::uint64_t offset = 0;
  // Compresses whole 64-byte blocks and leaves 0 to 63 bytes for `MDfinish`: a message of 150
  // bytes runs twice and leaves 22 bytes at offset 128. `offset` never passes `length`, so the
  // unsigned subtraction cannot wrap.
  for (; length - offset >= 64; offset += 64) {
    BRRIPEMD160::Block block{};
    for (std::size_t i = 0; i < 16; ++i) {
      block[i] = readLittleEndianWord(bytes + offset + 4 * i);
    }
    BRRIPEMD160::compress(state, block);
  }
  // The full 64-bit length goes into the padding, so long messages hash completely.
  BRRIPEMD160::MDfinish(state, reinterpret_cast<const std::uint8_t*>(bytes + offset),
                        static_cast<std::uint32_t>(length),
                        static_cast<std::uint32_t>(length >> 32));

  // Writes the five state words with the low byte first, the same order in which the initial
  // vector is read, so a digest can serve as the `initVector` of a later call.
  QByteArray digest(20, Qt::Uninitialized);
  for (std::size_t word = 0; word < 5; ++word) {
    for (std::size_t byte = 0; byte < 4; ++byte) {
      digest[static_cast<qsizetype>(4 * word + byte)] =
          static_cast<char>((state[word] >> (8 * byte)) & 0xFFu);
    }
  }
  return digest;
}

std::optional<QByteArray> BRCrypto::SHA1(const std::optional<QByteArray>& data) {
  return platformDigest(data, EVP_sha1());
}

std::optional<QByteArray> BRCrypto::SHA256(const std::optional<QByteArray>& data) {
  return platformDigest(data, EVP_sha256());
}

std::optional<QByteArray> BRCrypto::SHA512(const std::optional<QByteArray>& data) {
  return platformDigest(data, EVP_sha512());
}

QString BRCrypto::dataToHexString(const std::optional<QByteArray>& data) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  QString text;
  if (!data || data->isEmpty()) {
    return text;
  }
  // Two digits and a separator per byte, one character more than needed because the first byte has
  // no blank before it.
  text.reserve(data->size() * 3);
  for (qsizetype i = 0; i < data->size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(data->at(i));
    if (i > 0) {
      text += QLatin1Char(' ');
    }
    // The high half comes first and both halves are always written, so 0x0F becomes "0F".
    text += QChar(kDigits[byte >> 4]);
    text += QChar(kDigits[byte & 0x0Fu]);
  }
  return text;
}

QByteArray BRCrypto::hexStringToData(const QString& text) {
  QByteArray data;
  data.reserve(text.size() / 2);
  // Remembers whether a first digit is waiting. Skipped characters leave it untouched, so a pair
  // may be split: "A B" still gives the byte 0xAB.
  bool haveHigh = false;
  std::uint8_t high = 0;
  for (const QChar c : text) {
    const int value = hexDigitValue(c.unicode());
    if (value < 0) {
      continue;
    }
    if (!haveHigh) {
      high = static_cast<std::uint8_t>(value << 4);
      haveHigh = true;
    } else {
      data.append(static_cast<char>(high | value));
      haveHigh = false;
    }
  }
  return data;
}
