#pragma once

#include "KvError.h"

#include <QtCore/QList>

#include <memory>

struct evp_cipher_ctx_st;

// The block cipher of the program's file format: AES (FIPS 197) through OpenSSL, applied block by
// block (electronic codebook), with the format's padding (0x01 after the data, then zero bytes up
// to the end of the last block, always at least one byte).
//
// Only 128-bit blocks exist; other block sizes make the block operations fail with "Invalid Block
// Size". Keys of 128, 192 and 256 bits are accepted. Every operation without a key fails with an
// error and writes nothing. One object per thread.
class Rijndael {
 public:
  Rijndael();  // init: block and key size 128 bits, no key
  ~Rijndael();
  Rijndael(const Rijndael&) = delete;
  Rijndael& operator=(const Rijndael&) = delete;

  void SetBlockSize(int bits);
  int GetBlockSize() const { return blockSizeBits_; }
  int GetKeySize() const { return keySizeBits_; }
  // Expands the key; false (and an error) for a length the cipher has not.
  bool SetKeyWithLength(const unsigned char* key, int lengthBits, KvErrorPtr* error = nullptr);

  static QList<int> validBlockSizes();  // 128, 160, 192, 224, 256
  static QList<int> validKeySizes();    // 128, 160, 192, 224, 256

  // Bytes the encryption of n bytes takes: 16 × (⌊n / 16⌋ + 1).
  size_t GetEncryptedSize(size_t n) const;

  // Encrypts n bytes with the padding into `destination` (GetEncryptedSize(n) bytes); the cipher
  // length, or 0 when there is no key or the thread was asked to stop (checked every 64 blocks).
  size_t EncryptToLengthInBytes(const unsigned char* source, unsigned char* destination, size_t n,
                                KvErrorPtr* error = nullptr);
  // Decrypts the whole blocks of n bytes into `destination` (n bytes) and returns the length of
  // the plain text before the padding; 0 without a key, without a whole block or when the
  // padding is not there (a wrong key, most likely).
  size_t DecryptToLengthInBytes(const unsigned char* source, unsigned char* destination, size_t n,
                                KvErrorPtr* error = nullptr);

  bool EncryptBlockTo(const unsigned char* source, unsigned char* destination,
                      KvErrorPtr* error = nullptr);
  bool DecryptBlockTo(const unsigned char* source, unsigned char* destination,
                      KvErrorPtr* error = nullptr);

  static constexpr size_t kBlockBytes = 16;
  static constexpr size_t kBlocksBetweenCancelChecks = 64;

 private:
  struct ContextDeleter {
    void operator()(evp_cipher_ctx_st* context) const;
  };
  bool ready(KvErrorPtr* error) const;
  bool crypt(evp_cipher_ctx_st* context, const unsigned char* source, unsigned char* destination,
             size_t blocks) const;

  int blockSizeBits_ = 128;
  int keySizeBits_ = 128;
  std::unique_ptr<evp_cipher_ctx_st, ContextDeleter> encryptContext_;
  std::unique_ptr<evp_cipher_ctx_st, ContextDeleter> decryptContext_;
};
