// The RSA operations of BRCrypto: PKCS #1 v1.5 encryption padding (block type 2) over the raw
// RSA function of BRRSA.

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <limits>

#include "BRCrypto.h"
#include "BRCryptoException.h"
#include "BRRSA.h"
#include "BigIntegerException.h"
#include "BigUnsigned.h"
#include "RSAIntegerConversions.h"

namespace {

// Runs `body`, turning a failure of the integer arithmetic into a BRCryptoException that
// keeps the integer library's text as its reason.
template <typename Body>
auto withIntegerFailures(Body&& body) -> decltype(body()) {
  // Only BigIntegerException is translated; a BRCryptoException raised inside the body, such as a
  // length error, passes through unchanged.
  try {
    return std::forward<Body>(body)();
  } catch (const BigIntegerException& exception) {
    throw BRCryptoException(QStringLiteral("BigIntegerException"),
                            QString::fromLatin1(exception.what()));
  }
}

// The length of the modulus in bytes (k of PKCS #1), leading zero bytes of its buffer not counted.
qsizetype modulusLength(const BigUnsigned& n) {
  // Rounds up to whole bytes: 1024 bits give (1024 + 7) / 8 = 128, and 1025 bits give 129.
  return static_cast<qsizetype>((std::uint64_t(n.bitLength()) + 7) / 8);
}

// The integer-to-octet-string primitive of PKCS #1: x as exactly `length` bytes, most
// significant first. The RSA results are always below the modulus, so they fit.
QByteArray I2OSP(const BigUnsigned& x, qsizetype length) {
  const QByteArray blocks = BRCrypto::bigUnsignedToData(x);
  // The data comes in whole blocks, so it can be longer or shorter than `length`. With 8-byte
  // blocks and a length of 129, 17 blocks give 136 bytes, of which the last 129 are kept; 16
  // blocks give 128 bytes and get one zero in front.
  if (blocks.size() >= length) return blocks.right(length);
  return QByteArray(length - blocks.size(), '\0') + blocks;
}

// OS2IP is given a 32-bit length, so a longer buffer has to be refused before the cast would
// truncate its size.
bool fitsIndex(const QByteArray& data) {
  return static_cast<std::uint64_t>(data.size()) <= std::numeric_limits<std::uint32_t>::max();
}

// OS2IP of a whole buffer; throws for a buffer beyond the integer's reach (4 GiB).
BigUnsigned integerOfData(const QByteArray& data) {
  if (!fitsIndex(data)) {
    throw BRCryptoException(QStringLiteral("WrongLengthException"),
                            QStringLiteral("The buffer is too long for an integer."));
  }
  return OS2IP(reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<std::uint32_t>(data.size()));
}

}  // namespace

// There is no error slot here and no guard around the body, so an oversized buffer is tested first
// and yields zero instead of reaching the throw in integerOfData.
BigUnsigned BRCrypto::dataToBigUnsigned(const QByteArray& data) {
  if (!fitsIndex(data)) {
    qWarning(
        "BRCrypto::dataToBigUnsigned: a buffer of %lld bytes is too long for an integer; the "
        "result is zero",
        static_cast<long long>(data.size()));
    return BigUnsigned();
  }
  return integerOfData(data);
}

// Writes whole blocks, most significant first, and keeps leading zero bytes: with 8-byte blocks
// the value 1 becomes seven zero bytes and 01. A number without blocks gives an empty array.
QByteArray BRCrypto::bigUnsignedToData(const BigUnsigned& x) {
  constexpr int kBytesPerBlock = sizeof(BigUnsigned::Blk);
  QByteArray data(static_cast<qsizetype>(x.getLength()) * kBytesPerBlock, '\0');
  qsizetype position = 0;
  for (BigUnsigned::Index i = x.getLength(); i > 0; --i) {
    const BigUnsigned::Blk block = x.getBlock(i - 1);
    for (int byte = kBytesPerBlock - 1; byte >= 0; --byte)
      data[position++] = static_cast<char>(block >> (8 * byte));
  }
  return data;
}

bool BRCrypto::generateRSAkeysWithBitLengthNED(std::int64_t bitLength, QByteArray* N, QByteArray* E,
                                               QByteArray* D, BRCryptoError* error) {
  // Cleared before any work, so a failed generation leaves no earlier key parts in the outputs.
  // Each pointer may be null.
  for (QByteArray* out : {N, E, D}) {
    if (out) out->clear();
  }
  return BRCryptoException::guard(error, [&]() -> bool {
    BigUnsigned n, e, d;
    const bool made = withIntegerFailures([&] {
      // The range test comes first: short-circuiting keeps a length that does not fit 32 bits from
      // being narrowed and passed on.
      return bitLength > 0 && bitLength <= std::numeric_limits<std::int32_t>::max() &&
             BRRSA().generateKeys(static_cast<std::int32_t>(bitLength), n, e, d);
    });
    if (!made) {
      throw BRCryptoException(
          QStringLiteral("InvalidKeyLength"),
          QStringLiteral("The key length must be a positive multiple of 16 bits."));
    }
    if (N) *N = bigUnsignedToData(n);
    if (E) *E = bigUnsignedToData(e);
    if (D) *D = bigUnsignedToData(d);
    return true;
  });
}

std::optional<QByteArray> BRCrypto::RSAencryptDataWithModulusAndPublicExponentPaddingMode(
    const std::optional<QByteArray>& data, const std::optional<QByteArray>& modulus,
    const std::optional<QByteArray>& publicExponent, std::int32_t paddingMode,
    BRCryptoError* error) {
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    if (paddingMode != kRSAPaddingPKCS1 && paddingMode != kRSAPaddingNone) {
      throw BRCryptoException(
          QStringLiteral("UnsupportetPaddingModeException"),
          QStringLiteral("The selected padding mode is currently not supportet."));
    }
    // A missing buffer is treated as an empty one, here and for the key parts below.
    const QByteArray message = data.value_or(QByteArray());
    return withIntegerFailures([&] {
      const BigUnsigned n = integerOfData(modulus.value_or(QByteArray()));
      const qsizetype k = modulusLength(n);
      // The limit holds for both padding modes. For k = 128 it is 117 bytes, which leaves 128 -
      // 117 - 3 = 8 padding bytes. The sizes are signed, so a modulus shorter than 11 bytes gives
      // a negative limit and even an empty message is refused.
      if (message.size() > k - 11) {
        throw BRCryptoException(
            QStringLiteral("WrongLengthException"),
            QStringLiteral(
                "Input data is too long. It must be of size x with x <= length(modulus)-11."));
      }
      QByteArray block;
      if (paddingMode == kRSAPaddingPKCS1) {
        // EME-PKCS1-v1_5: 00 02, at least 8 non-zero random bytes, 00, the message.
        QByteArray padding(k - message.size() - 3, '\0');
        my_arc4random_buf(padding.data(), static_cast<std::uint64_t>(padding.size()));
        block.reserve(k);
        // The parts add up to exactly k bytes. The leading 00 keeps the number below the modulus,
        // whose own top byte is not zero.
        block.append('\0').append('\x02').append(padding).append('\0').append(message);
      } else {
        block = message;
      }
      const BigUnsigned m = integerOfData(block);
      const BigUnsigned e = integerOfData(publicExponent.value_or(QByteArray()));
      // I2OSP puts back leading zeros that the integer form drops, so the ciphertext has the k
      // bytes that decryption demands.
      return std::optional<QByteArray>(I2OSP(BRRSA().encrypt(m, n, e), k));
    });
  });
}

std::optional<QByteArray> BRCrypto::RSAdecryptDataWithModulusAndPrivateExponentPaddingMode(
    const std::optional<QByteArray>& data, const std::optional<QByteArray>& modulus,
    const std::optional<QByteArray>& privateExponent, std::int32_t paddingMode,
    BRCryptoError* error) {
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    const QByteArray ciphertext = data.value_or(QByteArray());
    return withIntegerFailures([&] {
      const BigUnsigned n = integerOfData(modulus.value_or(QByteArray()));
      const qsizetype k = modulusLength(n);
      if (ciphertext.size() != k) {
        throw BRCryptoException(QStringLiteral("WrongLengthException"),
                                QStringLiteral("Length of modulus and input must be equal."));
      }
      const BigUnsigned c = integerOfData(ciphertext);
      const BigUnsigned d = integerOfData(privateExponent.value_or(QByteArray()));
      const QByteArray block = I2OSP(BRRSA().decrypt(c, n, d), k);
      // Returns all k bytes, so a shorter message encrypted without padding comes back with zeros
      // in front.
      if (paddingMode != kRSAPaddingPKCS1) return std::optional<QByteArray>(block);

      // The search starts behind the 00 02 header, because the leading 00 would match otherwise.
      // The size tests, here and in the next condition, come before any byte is read, since a tiny
      // modulus gives a block of fewer than two bytes.
      const qsizetype separator = block.size() >= 2 ? block.indexOf('\0', 2) : -1;
      if (block.size() < 2 || block[0] != '\0' || block[1] != '\x02' || separator < 0) {
        throw BRCryptoException(QStringLiteral("DecryptionError"),
                                QStringLiteral("Error removing padding."));
      }
      // With eight padding bytes the separator is at index 10 and the message starts at 11. A
      // separator in the last position gives an empty message.
      return std::optional<QByteArray>(block.mid(separator + 1));
    });
  });
}
