/*
 * Declares free functions for two-key and three-key triple DES that take their data as a plain
 * `QByteArray`, while keys and IV stay optional. Failure shows as an empty optional, with details
 * in `error` only for bad arguments.
 */
#pragma once

#include <QtCore/QByteArray>
#include <cstdint>
#include <optional>

#include "BRCryptoError.h"

// Triple DES called on a byte buffer: each function hands `data` and its other arguments
// unchanged to the matching operation of `BRCrypto`.
namespace BRCryptoData {

// The two keys must differ and, like the IV, be 8 bytes long.
std::optional<QByteArray> encryptWithTripleDESusingKey1Key2ModeOfOperationInitVectorPaddingMode(
    const QByteArray& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode,
    BRCryptoError* error = nullptr);

// Use the keys, mode and IV of the encryption, in the same order.
std::optional<QByteArray> decryptWithTripleDESusingKey1Key2ModeOfOperationInitVectorPaddingMode(
    const QByteArray& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode,
    BRCryptoError* error = nullptr);

// All three keys must differ from each other; one equal pair gives "InvalidKeySet".
std::optional<QByteArray> encryptWithTripleDESusingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
    const QByteArray& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, const std::optional<QByteArray>& key3, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode,
    BRCryptoError* error = nullptr);

// Keys are not compared here, only their lengths are checked.
std::optional<QByteArray> decryptWithTripleDESusingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
    const QByteArray& data, const std::optional<QByteArray>& key1,
    const std::optional<QByteArray>& key2, const std::optional<QByteArray>& key3, std::int32_t mode,
    const std::optional<QByteArray>& initVector, std::int32_t paddingMode,
    BRCryptoError* error = nullptr);

}  // namespace BRCryptoData
