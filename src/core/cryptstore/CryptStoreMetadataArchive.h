#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QVariantMap>

#include <optional>

// The form of the store metadata in the single row of T_METADATA.
class CryptStoreMetadataArchive {
 public:
  // Empty data when the dictionary holds a value that cannot be archived.
  static QByteArray archive(const QVariantMap& metadata);
  // Nullopt for data that is no archive of a dictionary.
  static std::optional<QVariantMap> unarchive(const QByteArray& data);
};
