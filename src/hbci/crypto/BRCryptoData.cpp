/*
 * Forwards triple-DES calls on a plain `QByteArray` to the static operations of `BRCrypto`, adding
 * no checks or state of its own. Results and errors come back just as those operations produce
 * them.
 */
#include "BRCryptoData.h"

#include "BRCrypto.h"

namespace BRCryptoData {

std::optional<QByteArray> encryptWithTripleDESusingKey1Key2ModeOfOperationInitVectorPaddingMode(
    const QByteArray& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode, BRCryptoError* error) {
  // The buffer converts to an optional that always holds a value, so "no data" cannot occur on
  // this route. Empty data can, and gives no result and no error.
  return BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
      data, key1, key2, mode, initVector, paddingMode, error);
}

std::optional<QByteArray> decryptWithTripleDESusingKey1Key2ModeOfOperationInitVectorPaddingMode(
    const QByteArray& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode, BRCryptoError* error) {
  // `paddingMode` is passed along but has no effect on decryption, so the result still carries its
  // padding.
  return BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
      data, key1, key2, mode, initVector, paddingMode, error);
}

std::optional<QByteArray> encryptWithTripleDESusingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
    const QByteArray& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, const std::optional<QByteArray>& key3, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode, BRCryptoError* error) {
  // Empty data is padded here and not refused, so PKCS#7 gives one 8-byte block.
  return BRCrypto::TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
      data, key1, key2, key3, mode, initVector, paddingMode, error);
}

std::optional<QByteArray> decryptWithTripleDESusingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
    const QByteArray& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, const std::optional<QByteArray>& key3, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode, BRCryptoError* error) {
  // The cipher text must be a multiple of 8 bytes long, otherwise the call reports
  // "InvalidDataLength".
  return BRCrypto::TripleDESdecryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
      data, key1, key2, key3, mode, initVector, paddingMode, error);
}

}  // namespace BRCryptoData
