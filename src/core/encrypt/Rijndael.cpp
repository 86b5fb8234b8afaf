/*
 * Encrypts and decrypts with two OpenSSL contexts, one for each direction, and handles the
 * format's padding itself. A key must be set first; each block or length operation then passes
 * ready() and hands whole blocks to crypt(). The contexts are reused between calls, which works
 * because the blocks are not chained and OpenSSL's own padding is off.
 */
#include "Rijndael.h"

#include <QtCore/QThread>

#include <openssl/evp.h>

#include <climits>
#include <cstring>

namespace {

const EVP_CIPHER* cipherForKeyBits(int bits) {
  switch (bits) {
    case 128:
      return EVP_aes_128_ecb();
    case 192:
      return EVP_aes_192_ecb();
    case 256:
      return EVP_aes_256_ecb();
    default:
      return nullptr;
  }
}

void fail(KvErrorPtr* error, const QString& text) {
  KvError::chainError(error, KvError::errorWithTitleDescription(QString(), text));
}

}  // namespace

void Rijndael::ContextDeleter::operator()(evp_cipher_ctx_st* context) const {
  EVP_CIPHER_CTX_free(context);
}

Rijndael::Rijndael() = default;
Rijndael::~Rijndael() = default;

// Any value is stored; a size other than 128 is refused later, by ready().
void Rijndael::SetBlockSize(int bits) { blockSizeBits_ = bits; }

QList<int> Rijndael::validBlockSizes() { return {128, 160, 192, 224, 256}; }
QList<int> Rijndael::validKeySizes() { return {128, 160, 192, 224, 256}; }

bool Rijndael::SetKeyWithLength(const unsigned char* key, int lengthBits, KvErrorPtr* error) {
  // The old contexts go first, so a failed call leaves the object without a key instead of working
  // on with the former one. The new pair is stored only when both are set up.
  encryptContext_.reset();
  decryptContext_.reset();
  const EVP_CIPHER* cipher = cipherForKeyBits(lengthBits);
  if (!key || !cipher) {
    fail(error, QStringLiteral("Invalid Key Size"));
    return false;
  }
  std::unique_ptr<evp_cipher_ctx_st, ContextDeleter> enc(EVP_CIPHER_CTX_new());
  std::unique_ptr<evp_cipher_ctx_st, ContextDeleter> dec(EVP_CIPHER_CTX_new());
  if (!enc || !dec || EVP_EncryptInit_ex(enc.get(), cipher, nullptr, key, nullptr) != 1 ||
      EVP_DecryptInit_ex(dec.get(), cipher, nullptr, key, nullptr) != 1) {
    fail(error, QStringLiteral("The cipher could not be set up."));
    return false;
  }
  // With its padding on, OpenSSL would hold back the last block when decrypting, and the length
  // check in crypt() would fail.
  EVP_CIPHER_CTX_set_padding(enc.get(), 0);
  EVP_CIPHER_CTX_set_padding(dec.get(), 0);
  encryptContext_ = std::move(enc);
  decryptContext_ = std::move(dec);
  keySizeBits_ = lengthBits;
  return true;
}

// Data that fills its last block still gets a block of padding: 15 bytes take 16, 16 bytes take
// 32.
size_t Rijndael::GetEncryptedSize(size_t n) const { return kBlockBytes * (n / kBlockBytes + 1); }

bool Rijndael::ready(KvErrorPtr* error) const {
  if (blockSizeBits_ != 128) {
    fail(error, QStringLiteral("Invalid Block Size"));
    return false;
  }
  if (!encryptContext_ || !decryptContext_) {
    fail(error, QStringLiteral("No key was set for the cipher."));
    return false;
  }
  return true;
}

// The context must not be null, which callers ensure through ready(). Zero blocks succeed without
// touching the buffers.
bool Rijndael::crypt(evp_cipher_ctx_st* context, const unsigned char* source,
                     unsigned char* destination, size_t blocks) const {
  // EVP takes int lengths; go in slices well below that.
  constexpr size_t kSliceBlocks = size_t(1) << 20;
  while (blocks > 0) {
    // A slice is at most 1,048,576 blocks, or 16 MiB, so its byte count fits an int.
    const size_t slice = blocks < kSliceBlocks ? blocks : kSliceBlocks;
    int written = 0;
    if (EVP_CipherUpdate(context, destination, &written, source, int(slice * kBlockBytes)) != 1 ||
        size_t(written) != slice * kBlockBytes)
      return false;
    source += slice * kBlockBytes;
    destination += slice * kBlockBytes;
    blocks -= slice;
  }
  return true;
}

bool Rijndael::EncryptBlockTo(const unsigned char* source, unsigned char* destination,
                              KvErrorPtr* error) {
  if (!ready(error)) return false;
  return crypt(encryptContext_.get(), source, destination, 1);
}

bool Rijndael::DecryptBlockTo(const unsigned char* source, unsigned char* destination,
                              KvErrorPtr* error) {
  if (!ready(error)) return false;
  return crypt(decryptContext_.get(), source, destination, 1);
}

size_t Rijndael::EncryptToLengthInBytes(const unsigned char* source, unsigned char* destination,
                                        size_t n, KvErrorPtr* error) {
  if (!ready(error)) return 0;
  const size_t whole = n / kBlockBytes;
  // 150 blocks go in steps of 64, 64 and 22, with a look at the interruption flag after the first
  // two. Stopping returns 0 without setting an error and leaves the blocks done so far in the
  // destination.
  for (size_t done = 0; done < whole;) {
    const size_t step =
        whole - done < kBlocksBetweenCancelChecks ? whole - done : kBlocksBetweenCancelChecks;
    if (!crypt(encryptContext_.get(), source + done * kBlockBytes, destination + done * kBlockBytes,
               step))
      return 0;
    done += step;
    // A newer save may have asked this worker to stop.
    if (done % kBlocksBetweenCancelChecks == 0 &&
        QThread::currentThread()->isInterruptionRequested())
      return 0;
  }
  // For 20 bytes, one block is already done; this one holds the 4 left over, 0x01 and eleven
  // zeros, and the result is 32.
  unsigned char last[kBlockBytes] = {};
  const size_t rest = n % kBlockBytes;
  if (rest > 0) std::memcpy(last, source + whole * kBlockBytes, rest);
  last[rest] = 0x01;
  if (!crypt(encryptContext_.get(), last, destination + whole * kBlockBytes, 1)) return 0;
  return kBlockBytes * (whole + 1);
}

size_t Rijndael::DecryptToLengthInBytes(const unsigned char* source, unsigned char* destination,
                                        size_t n, KvErrorPtr* error) {
  if (!ready(error)) return 0;
  // Bytes after the last whole block are ignored.
  const size_t whole = n / kBlockBytes;
  if (whole == 0) return 0;
  if (!crypt(decryptContext_.get(), source, destination, whole)) return 0;
  // The zeros are stripped from the end back to the 0x01. With 32 bytes and the 0x01 at index 20,
  // end is 21, the padding is 12 bytes and the result 20; at index 15 it would be 17 bytes, more
  // than a block, and is refused. Empty plain text also gives 0, and the destination is
  // overwritten even when the padding is refused.
  size_t end = whole * kBlockBytes;
  while (end > 0 && destination[end - 1] == 0x00) --end;
  // The padding is 0x01 and up to fifteen zero bytes inside the last block; anything else is no
  // padding of this format.
  if (end == 0 || destination[end - 1] != 0x01 || whole * kBlockBytes - (end - 1) > kBlockBytes)
    return 0;
  return end - 1;
}
