/*
 * Encrypts and decrypts byte buffers with DES, two-key and three-key triple DES and AES, and
 * makes, repairs and tests DES keys. On the DES path the key and IV lengths are checked first,
 * keys and IV then become 64-bit integers, encryption input is padded, and a fresh `BRDES` object
 * fills an output buffer as long as its input. AES leaves chaining and padding to OpenSSL's EVP
 * interface. Bad arguments are thrown as `BRCryptoException` inside a `guard` call, which turns
 * them into the caller's `error` slot, while a cipher that fails just gives `std::nullopt`.
 */
#include "BRCrypto.h"

#include "BRCryptoException.h"
#include "BRDES.h"

#include <openssl/evp.h>

#include <array>
#include <limits>
#include <memory>

namespace {

// Bytes of a buffer as the unsigned pointer the block cipher reads and writes.
const std::uint8_t* bytesOf(const QByteArray& data) {
  return reinterpret_cast<const std::uint8_t*>(data.constData());
}

// Tests presence before emptiness, so an absent buffer is not dereferenced. The decryptions and
// the two-key encryption use it to return no result, without an error, when there is nothing to
// process.
bool isMissingOrEmpty(const std::optional<QByteArray>& data) {
  return !data.has_value() || data->isEmpty();
}

// Keys and IVs of DES are 8 bytes; a missing buffer counts as empty.
void requireEightBytes(std::initializer_list<const std::optional<QByteArray>*> buffers) {
  // Takes pointers so that no key is copied, and must run before the callers dereference their
  // optionals: `*key` and `*initVector` are valid only because a missing buffer throws here.
  for (const std::optional<QByteArray>* buffer : buffers) {
    if (!buffer->has_value() || (*buffer)->size() != 8) {
      throw BRCryptoException(
          QStringLiteral("InvalidLength"),
          QStringLiteral("Invalid key or initialization vector length. Length must be 8 Bytes."));
    }
  }
}

// Decryption input is not padded, so a partial block has to be refused: 20 bytes leave a remainder
// of 4 and throw. A size of 0 would pass, but the callers have already returned for empty data.
void requireWholeBlocks(const QByteArray& data) {
  if (data.size() % 8 != 0) {
    throw BRCryptoException(QStringLiteral("InvalidDataLength"),
                            QStringLiteral("Byte length of input data is not a multiple of 8."));
  }
}

// Runs one `BRDES` buffer operation over `input` on a fresh object; none when it refuses.
template <typename Operation>
std::optional<QByteArray> runBlockCipher(const QByteArray& input, Operation operation) {
  // Output and input have the same length, so `input` must already consist of whole blocks:
  // encryption gets there through `pad`, decryption through `requireWholeBlocks`. The bytes start
  // uninitialized and are handed out only when the operation reports success.
  QByteArray output(input.size(), Qt::Uninitialized);
  BRDES des;
  if (!operation(des, bytesOf(input), static_cast<std::uint64_t>(input.size()),
                 reinterpret_cast<std::uint8_t*>(output.data()))) {
    return std::nullopt;
  }
  return output;
}

// Pads to the 8-byte DES block. The padding method reports failure through an error slot, so its
// name and reason are copied into a new exception that the guard of the calling operation can
// report in turn.
QByteArray pad(const std::optional<QByteArray>& data, std::int32_t paddingMode) {
  BRCryptoError error;
  std::optional<QByteArray> padded =
      BRCrypto::performPaddingForDataPaddingModeBlockSize(data, paddingMode, 8, &error);
  if (!padded) {
    throw BRCryptoException(error.name(), error.reason());
  }
  return *padded;
}

// Lets `std::unique_ptr` release the OpenSSL context, so that each early return in `runAES` frees
// it too.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Picks the AES variant from the key length alone and refuses missing buffers. Empty data is
// accepted, since only presence is tested. The returned cipher description belongs to OpenSSL and
// must not be freed here.
const EVP_CIPHER* aesCipherForKey(const std::optional<QByteArray>& data,
                                  const std::optional<QByteArray>& key) {
  if (!data || !key) {
    throw BRCryptoException(QStringLiteral("NullPointerException"),
                            QStringLiteral("Input data and key cannot be nil."));
  }
  switch (key->size()) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      throw BRCryptoException(QStringLiteral("InvalidKeySizeException"),
                              QStringLiteral("Key must be either 128 or 256 bit (16 or 32 byte)."));
  }
}

// AES-CBC with an all-zero IV and PKCS#7 padding in one pass; none when the cipher fails
// (for decryption: a wrong key or damaged padding). Only bytes the cipher wrote are returned.
std::optional<QByteArray> runAES(const QByteArray& data, const QByteArray& key,
                                 const EVP_CIPHER* cipher, bool encrypting) {
  const std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
  if (!context) {
    return std::nullopt;
  }
  static constexpr std::array<unsigned char, 16> zeroIV{};
  const int enc = encrypting ? 1 : 0;
  // OpenSSL applies PKCS#7 padding by default, and nothing here switches it off. The key length is
  // not passed along: the cipher reads as many bytes as it needs, so `cipher` must have been
  // chosen from this same key by `aesCipherForKey`.
  if (EVP_CipherInit_ex(context.get(), cipher, nullptr, bytesOf(key), zeroIV.data(), enc) != 1) {
    return std::nullopt;
  }
  // Encryption adds between 1 and 16 bytes of padding, so one extra block is enough room: 13 bytes
  // become 16, and 16 bytes become 32. Decryption needs less, and the surplus is cut off at the
  // end.
  QByteArray output(data.size() + 16, Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(output.data());
  qsizetype written = 0;
  // The cipher takes int lengths: feed large inputs in pieces.
  constexpr qsizetype kPiece = qsizetype{1} << 30;
  for (qsizetype offset = 0; offset < data.size(); offset += kPiece) {
    // The minimum is taken in `qsizetype` before the cast, so the value is at most 2^30 and fits
    // an `int`. For empty data the loop does not run, and encryption still gets one block of
    // padding from the final step.
    const int piece = static_cast<int>(std::min(kPiece, data.size() - offset));
    int pieceWritten = 0;
    if (EVP_CipherUpdate(context.get(), out + written, &pieceWritten, bytesOf(data) + offset,
                         piece) != 1) {
      return std::nullopt;
    }
    // The cipher may hold back bytes until a block is complete, so the write position follows what
    // was really written and not the input offset.
    written += pieceWritten;
  }
  int finalWritten = 0;
  // Writes the padded last block when encrypting. When decrypting it checks and strips the
  // padding, so bytes already in `output` must not be returned if this step fails.
  if (EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1) {
    return std::nullopt;
  }
  written += finalWritten;
  output.truncate(written);
  return output;
}

}  // namespace

// --- DES key operations -------------------------------------------------------------------------

std::uint64_t BRCrypto::reversedByteOrderKeyFromData(const QByteArray& data) {
  // Shifts each byte in from the right, so the first one ends up on top. The loop runs eight times
  // even for short data: the two bytes 01 02 give 0x0102000000000000. Bytes after the eighth are
  // ignored, so callers that need an exact length check it themselves.
  std::uint64_t value = 0;
  for (qsizetype i = 0; i < 8; ++i) {
    const std::uint8_t byte = i < data.size() ? static_cast<std::uint8_t>(data.at(i)) : 0;
    value = (value << 8) | byte;
  }
  return value;
}

// Draws random values until one is not weak. Parity is corrected before the weak-key test, so the
// value tested is exactly the value returned.
std::uint64_t BRCrypto::generateDESkey() {
  std::uint64_t key = 0;
  do {
    key = BRDES::get64BitRand();
    if (!BRDES::checkKeyParityBits(key)) {
      key = BRDES::setKeyParityBits(key);
    }
  } while (BRDES::isWeakKey(key));
  return key;
}

// A key of unusable length is reported as weak, so a caller that rejects weak keys rejects it as
// well and needs no separate length check.
bool BRCrypto::isWeakDESKey(const std::optional<QByteArray>& key) {
  if (!key || key->size() != 8) {
    return true;
  }
  return BRDES::isWeakKey(reversedByteOrderKeyFromData(*key));
}

std::optional<QByteArray> BRCrypto::performDESKeyParityAdjustment(
    const std::optional<QByteArray>& key) {
  if (!key || key->size() != 8) {
    return std::nullopt;
  }
  std::uint64_t value = BRDES::setKeyParityBits(reversedByteOrderKeyFromData(*key));
  QByteArray adjusted(8, Qt::Uninitialized);
  // Undoes `reversedByteOrderKeyFromData`: the lowest byte of the integer goes to index 7 and the
  // highest to index 0, which keeps the key in its original byte order.
  for (int i = 7; i >= 0; --i) {
    adjusted[i] = static_cast<char>(value & 0xFFu);
    value >>= 8;
  }
  return adjusted;
}

// Appends padding up to the next multiple of `blockSize`. With blocks of 8 and 13 bytes of data,
// PKCS#7 adds 03 03 03, ANSI X9.23 adds 00 00 03, and ISO 10126 adds two random bytes and 03.
std::optional<QByteArray> BRCrypto::performPaddingForDataPaddingModeBlockSize(
    const std::optional<QByteArray>& data, std::int32_t paddingMode, std::uint64_t blockSize,
    BRCryptoError* error) {
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    // The count byte of the padding holds the block size, so larger blocks cannot be padded.
    if (blockSize == 0 || blockSize > 255) {
      throw BRCryptoException(QStringLiteral("InvalidBlockSize"),
                              QStringLiteral("Block size must be between 1 and 255 bytes."));
    }
    QByteArray padded = data.value_or(QByteArray());
    const auto length = static_cast<std::uint64_t>(padded.size());
    // The outer remainder turns a full block into 0 for data that already fits: length 13 gives 8
    // - 5 = 3, and length 16 gives 8 % 8 = 0.
    std::uint64_t missing = (blockSize - length % blockSize) % blockSize;
    // Zero padding leaves before the full-block rule below, so aligned data, including empty data,
    // comes back unchanged.
    if (paddingMode == kPaddingZero) {
      padded.append(static_cast<qsizetype>(missing), '\0');
      return padded;
    }
    // The other modes add a whole block to aligned data, so that the last byte can be read as a
    // count: 16 bytes under PKCS#7 gain eight bytes of 08.
    if (missing == 0) {
      missing = blockSize;
    }
    const auto count = static_cast<char>(missing);
    switch (paddingMode) {
      case kPaddingPKCS7:
        padded.append(static_cast<qsizetype>(missing), count);
        break;
      case kPaddingANSIX923:
        padded.append(static_cast<qsizetype>(missing - 1), '\0');
        padded.append(count);
        break;
      case kPaddingISO10126: {
        std::uint64_t random = 0;
        // Fills all but the last padding byte. One 64-bit random value serves eight bytes, taken
        // from the top and shifted out, and a new one is drawn at every eighth index. The test is
        // written `i + 1 < missing`, leaving the last place for the count.
        for (std::uint64_t i = 0; i + 1 < missing; ++i) {
          if (i % 8 == 0) {
            random = BRDES::get64BitRand();
          }
          padded.append(static_cast<char>(random >> 56));
          random <<= 8;
        }
        padded.append(count);
        break;
      }
      // An unknown mode pads with zeros like `kPaddingZero`, but aligned data still gains a full
      // block here because `missing` was raised above.
      default:
        padded.append(static_cast<qsizetype>(missing), '\0');
        break;
    }
    return padded;
  });
}

// --- DES and triple DES -------------------------------------------------------------------------

std::optional<QByteArray> BRCrypto::DESencryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
    const std::optional<QByteArray>& data, const std::optional<QByteArray>& key, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode, BRCryptoError* error) {
  // Missing data counts as empty, so with PKCS#7 it encrypts to a single block of padding. The IV
  // must be 8 bytes in every mode, ECB included, because the length check does not look at `mode`.
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    requireEightBytes({&key, &initVector});
    const std::uint64_t k = reversedByteOrderKeyFromData(*key);
    const std::uint64_t iv = reversedByteOrderKeyFromData(*initVector);
    return runBlockCipher(pad(data, paddingMode),
                          [&](BRDES& des, const std::uint8_t* in, std::uint64_t n,
                              std::uint8_t* out) { return des.encrypt(in, n, k, mode, iv, out); });
  });
}

std::optional<QByteArray> BRCrypto::DESdecryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
    const std::optional<QByteArray>& data, const std::optional<QByteArray>& key, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t /*paddingMode*/,
    BRCryptoError* error) {
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    // Missing buffers end quietly here, while a key or IV that is present with the wrong length
    // reaches the next check and gives "InvalidLength".
    if (isMissingOrEmpty(data) || !key || !initVector) {
      return std::nullopt;
    }
    requireEightBytes({&key, &initVector});
    const std::uint64_t k = reversedByteOrderKeyFromData(*key);
    const std::uint64_t iv = reversedByteOrderKeyFromData(*initVector);
    requireWholeBlocks(*data);
    // The plain text comes back as long as the cipher text, with any padding still attached for
    // the caller to remove.
    return runBlockCipher(
        *data, [&](BRDES& des, const std::uint8_t* in, std::uint64_t n, std::uint8_t* out) {
          return des.decrypt(in, n, k, mode, iv, out);
        });
  });
}

std::optional<QByteArray>
BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
    const std::optional<QByteArray>& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode, BRCryptoError* error) {
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    // Missing or empty data gives no result here, unlike in the single-DES and three-key
    // encryptions, which pad it as an empty message.
    if (isMissingOrEmpty(data) || !key1 || !key2 || !initVector) {
      return std::nullopt;
    }
    requireEightBytes({&key1, &key2, &initVector});
    // With equal keys the middle decryption would cancel the first encryption and leave plain
    // single DES, so such a pair is refused.
    if (*key1 == *key2) {
      throw BRCryptoException(QStringLiteral("InvalidKeyPair"),
                              QStringLiteral("The two keys are equal."));
    }
    const std::uint64_t k1 = reversedByteOrderKeyFromData(*key1);
    const std::uint64_t k2 = reversedByteOrderKeyFromData(*key2);
    const std::uint64_t iv = reversedByteOrderKeyFromData(*initVector);
    return runBlockCipher(pad(data, paddingMode), [&](BRDES& des, const std::uint8_t* in,
                                                      std::uint64_t n, std::uint8_t* out) {
      return des.twoKeyTripleDESencrypt(in, n, k1, k2, mode, iv, out);
    });
  });
}

std::optional<QByteArray>
BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
    const std::optional<QByteArray>& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t /*paddingMode*/,
    BRCryptoError* error) {
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    if (isMissingOrEmpty(data) || !key1 || !key2 || !initVector) {
      return std::nullopt;
    }
    // Only lengths are checked: equal keys are accepted when decrypting, so data produced
    // elsewhere with such a pair can still be read.
    requireEightBytes({&key1, &key2, &initVector});
    const std::uint64_t k1 = reversedByteOrderKeyFromData(*key1);
    const std::uint64_t k2 = reversedByteOrderKeyFromData(*key2);
    const std::uint64_t iv = reversedByteOrderKeyFromData(*initVector);
    requireWholeBlocks(*data);
    return runBlockCipher(
        *data, [&](BRDES& des, const std::uint8_t* in, std::uint64_t n, std::uint8_t* out) {
          return des.twoKeyTripleDESdecrypt(in, n, k1, k2, mode, iv, out);
        });
  });
}

std::optional<QByteArray>
BRCrypto::TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
    const std::optional<QByteArray>& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, const std::optional<QByteArray>& key3, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode, BRCryptoError* error) {
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    requireEightBytes({&key1, &key2, &key3, &initVector});
    // All three pairs are compared. If `key2` equals a neighbour, two of the three passes cancel
    // out, and if `key1` equals `key3` the result is only two-key triple DES.
    if (*key1 == *key2 || *key1 == *key3 || *key2 == *key3) {
      throw BRCryptoException(QStringLiteral("InvalidKeySet"),
                              QStringLiteral("At least two keys are equal."));
    }
    const std::uint64_t k1 = reversedByteOrderKeyFromData(*key1);
    const std::uint64_t k2 = reversedByteOrderKeyFromData(*key2);
    const std::uint64_t k3 = reversedByteOrderKeyFromData(*key3);
    const std::uint64_t iv = reversedByteOrderKeyFromData(*initVector);
    return runBlockCipher(pad(data, paddingMode), [&](BRDES& des, const std::uint8_t* in,
                                                      std::uint64_t n, std::uint8_t* out) {
      return des.threeKeyTripleDESencrypt(in, n, k1, k2, k3, mode, iv, out);
    });
  });
}

std::optional<QByteArray>
BRCrypto::TripleDESdecryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
    const std::optional<QByteArray>& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, const std::optional<QByteArray>& key3, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t /*paddingMode*/,
    BRCryptoError* error) {
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    // This test runs before the length check, so a missing third key gives no result and leaves
    // the error slot alone, whereas encryption reports it as "InvalidLength".
    if (isMissingOrEmpty(data) || !key1 || !key2 || !key3 || !initVector) {
      return std::nullopt;
    }
    requireEightBytes({&key1, &key2, &key3, &initVector});
    const std::uint64_t k1 = reversedByteOrderKeyFromData(*key1);
    const std::uint64_t k2 = reversedByteOrderKeyFromData(*key2);
    const std::uint64_t k3 = reversedByteOrderKeyFromData(*key3);
    const std::uint64_t iv = reversedByteOrderKeyFromData(*initVector);
    requireWholeBlocks(*data);
    return runBlockCipher(
        *data, [&](BRDES& des, const std::uint8_t* in, std::uint64_t n, std::uint8_t* out) {
          return des.threeKeyTripleDESdecrypt(in, n, k1, k2, k3, mode, iv, out);
        });
  });
}

// --- AES ----------------------------------------------------------------------------------------

std::optional<QByteArray> BRCrypto::AESencryptDataWithKey(const std::optional<QByteArray>& data,
                                                          const std::optional<QByteArray>& key,
                                                          BRCryptoError* error) {
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    // Must come first: it throws for missing buffers, which makes the dereferences of `data` and
    // `key` on the next line valid.
    const EVP_CIPHER* cipher = aesCipherForKey(data, key);
    return runAES(*data, *key, cipher, true);
  });
}

std::optional<QByteArray> BRCrypto::AESdecryptDataWithKey(const std::optional<QByteArray>& data,
                                                          const std::optional<QByteArray>& key,
                                                          BRCryptoError* error) {
  return BRCryptoException::guard(error, [&]() -> std::optional<QByteArray> {
    // A missing buffer or bad key length reaches the error slot from here, while failed decryption
    // in `runAES` gives only an empty result. A caller can tell the two apart by the slot.
    const EVP_CIPHER* cipher = aesCipherForKey(data, key);
    return runAES(*data, *key, cipher, false);
  });
}
