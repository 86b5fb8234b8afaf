#pragma once

#include "BRCryptoError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

class BigUnsigned;

// The one entry point of the application's general-purpose cryptography: a class without
// state whose operations take and return byte buffers. Safe to call from any thread.
//
// Buffers: an argument of type std::optional<QByteArray> distinguishes "no buffer"
// (std::nullopt) from an empty one; results use the same type, std::nullopt meaning "no
// result". DES keys, IVs and blocks are big-endian: the first byte is the most significant.
//
// Errors: bad arguments are reported through the optional `error` slot with a name and a
// reason (for instance "InvalidLength") and an empty result; a soft failure (a weak key, a key
// with wrong parity, a cipher that cannot decrypt) gives an empty result and leaves the slot
// untouched. Nothing is thrown to the caller.
class BRCrypto {
 public:
  BRCrypto() = delete;

  // Mode of operation for DES and triple DES: CBC; every other value means ECB.
  static constexpr std::int32_t kModeCBC = 1;
  static constexpr std::int32_t kModeECB = 0;

  // Padding modes applied before every DES and triple-DES encryption.
  static constexpr std::int32_t kPaddingPKCS7 = 0;
  static constexpr std::int32_t kPaddingZero = 1;
  static constexpr std::int32_t kPaddingANSIX923 = 2;
  static constexpr std::int32_t kPaddingISO10126 = 3;

  // --- DES key operations -------------------------------------------------------------------

  // The first 8 bytes of `data` as a 64-bit value, byte 0 most significant (missing bytes
  // count as zero).
  static std::uint64_t reversedByteOrderKeyFromData(const QByteArray& data);

  // A random DES key with odd parity that is neither weak nor semi-weak.
  static std::uint64_t generateDESkey();

  // True for no buffer, a buffer that is not 8 bytes long, and the weak and semi-weak keys.
  static bool isWeakDESKey(const std::optional<QByteArray>& key);

  // The 8 key bytes with the low bit of each byte set for odd parity; none for no buffer or a
  // buffer that is not 8 bytes long.
  static std::optional<QByteArray> performDESKeyParityAdjustment(
      const std::optional<QByteArray>& key);

  // `data` (none counts as empty) followed by the padding of `paddingMode`. A block size of 0
  // or above 255 cannot be padded and gives none with "InvalidBlockSize".
  static std::optional<QByteArray> performPaddingForDataPaddingModeBlockSize(
      const std::optional<QByteArray>& data, std::int32_t paddingMode, std::uint64_t blockSize,
      BRCryptoError* error = nullptr);

  // --- DES and triple DES ---------------------------------------------------------------------
  // Encryption pads first; decryption never removes padding (its padding mode is ignored).

  static std::optional<QByteArray> DESencryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
      const std::optional<QByteArray>& data, const std::optional<QByteArray>& key,
      std::int32_t mode, const std::optional<QByteArray>& initVector, std::int32_t paddingMode,
      BRCryptoError* error = nullptr);
  static std::optional<QByteArray> DESdecryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
      const std::optional<QByteArray>& data, const std::optional<QByteArray>& key,
      std::int32_t mode, const std::optional<QByteArray>& initVector, std::int32_t paddingMode,
      BRCryptoError* error = nullptr);

  // Two-key triple DES (E k1, D k2, E k1).
  static std::optional<QByteArray>
  TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
      const std::optional<QByteArray>& data, const std::optional<QByteArray>& key1,
      const std::optional<QByteArray>& key2, std::int32_t mode,
      const std::optional<QByteArray>& initVector, std::int32_t paddingMode,
      BRCryptoError* error = nullptr);
  static std::optional<QByteArray>
  TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
      const std::optional<QByteArray>& data, const std::optional<QByteArray>& key1,
      const std::optional<QByteArray>& key2, std::int32_t mode,
      const std::optional<QByteArray>& initVector, std::int32_t paddingMode,
      BRCryptoError* error = nullptr);

  // Three-key triple DES (E k1, D k2, E k3).
  static std::optional<QByteArray>
  TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
      const std::optional<QByteArray>& data, const std::optional<QByteArray>& key1,
      const std::optional<QByteArray>& key2, const std::optional<QByteArray>& key3,
      std::int32_t mode, const std::optional<QByteArray>& initVector, std::int32_t paddingMode,
      BRCryptoError* error = nullptr);
  static std::optional<QByteArray>
  TripleDESdecryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
      const std::optional<QByteArray>& data, const std::optional<QByteArray>& key1,
      const std::optional<QByteArray>& key2, const std::optional<QByteArray>& key3,
      std::int32_t mode, const std::optional<QByteArray>& initVector, std::int32_t paddingMode,
      BRCryptoError* error = nullptr);

  // --- AES: CBC, all-zero IV, PKCS#7 padding; 16-, 24- or 32-byte keys -----------------------

  static std::optional<QByteArray> AESencryptDataWithKey(const std::optional<QByteArray>& data,
                                                         const std::optional<QByteArray>& key,
                                                         BRCryptoError* error = nullptr);
  // None (no error) when the data does not decrypt with the key: wrong key, damaged padding.
  static std::optional<QByteArray> AESdecryptDataWithKey(const std::optional<QByteArray>& data,
                                                         const std::optional<QByteArray>& key,
                                                         BRCryptoError* error = nullptr);

  // --- Digests -------------------------------------------------------------------------------

  // RIPEMD-160 of `data`; none for no data.
  static std::optional<QByteArray> RIPEMD160(const std::optional<QByteArray>& data);
  // RIPEMD-160 of `data` (none counts as empty) starting from the chaining value `initVector`
  // (20 bytes, five little-endian words); an IV of any other length is ignored.
  static QByteArray RIPEMD160InitVector(const std::optional<QByteArray>& data,
                                        const std::optional<QByteArray>& initVector);
  static std::optional<QByteArray> SHA1(const std::optional<QByteArray>& data);
  static std::optional<QByteArray> SHA256(const std::optional<QByteArray>& data);
  static std::optional<QByteArray> SHA512(const std::optional<QByteArray>& data);

  // --- Hex text ------------------------------------------------------------------------------

  // Upper-case hex pairs separated by one blank ("00 AB 0F"); empty for no or empty data.
  static QString dataToHexString(const std::optional<QByteArray>& data);
  // Reads hex digits, skipping every other character; a digit left over at the end is dropped.
  static QByteArray hexStringToData(const QString& text);

  // --- RSA and big-integer conversions --------------------------------------------------------
  // Integers in byte buffers are big-endian. Implemented beside the big-integer classes.

  // RSA padding modes: PKCS #1 v1.5 encryption padding (block type 2), and none.
  static constexpr std::int32_t kRSAPaddingPKCS1 = 4;
  static constexpr std::int32_t kRSAPaddingNone = 99;

  // The integer of `data` (OS2IP of PKCS #1); zero for an empty buffer.
  static BigUnsigned dataToBigUnsigned(const QByteArray& data);
  // The integer in whole 64-bit blocks, most significant first: 8 bytes per block, empty for
  // zero.
  static QByteArray bigUnsignedToData(const BigUnsigned& x);

  // A new RSA key pair with public exponent 65537: modulus N, public exponent E and private
  // exponent D, each as `bigUnsignedToData` writes it. The bit length must be a positive
  // multiple of 16 ("InvalidKeyLength" otherwise); N, E and D are emptied on failure.
  static bool generateRSAkeysWithBitLengthNED(std::int64_t bitLength, QByteArray* N, QByteArray* E,
                                              QByteArray* D, BRCryptoError* error = nullptr);

  // RSA encryption with the modulus and public exponent. Padding mode 4 (PKCS #1 v1.5) or 99
  // (none); the data may be at most k - 11 bytes long, k being the modulus length in bytes. The
  // ciphertext is k bytes long. Errors: "UnsupportetPaddingModeException", "WrongLengthException".
  static std::optional<QByteArray> RSAencryptDataWithModulusAndPublicExponentPaddingMode(
      const std::optional<QByteArray>& data, const std::optional<QByteArray>& modulus,
      const std::optional<QByteArray>& publicExponent, std::int32_t paddingMode,
      BRCryptoError* error = nullptr);

  // RSA decryption of a k-byte ciphertext. Padding mode 4 removes the PKCS #1 v1.5 padding
  // ("DecryptionError" when there is none); every other mode returns the whole k-byte block.
  // Errors: "WrongLengthException", "DecryptionError".
  static std::optional<QByteArray> RSAdecryptDataWithModulusAndPrivateExponentPaddingMode(
      const std::optional<QByteArray>& data, const std::optional<QByteArray>& modulus,
      const std::optional<QByteArray>& privateExponent, std::int32_t paddingMode,
      BRCryptoError* error = nullptr);
};
