/*
 * Turns the metadata dictionary into keyed-archive bytes and back, reporting failure through the
 * result: empty data from archive(), nullopt from unarchive().
 */
#include "CryptStoreMetadataArchive.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"

#include <QtCore/QDebug>

QByteArray CryptStoreMetadataArchive::archive(const QVariantMap& metadata) {
  kvp::SystemError error;
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(metadata, &error);
  if (data.isEmpty()) qWarning().noquote() << QStringLiteral("cannot archive the store metadata");
  return data;
}

std::optional<QVariantMap> CryptStoreMetadataArchive::unarchive(const QByteArray& data) {
  // The plain value classes a metadata dictionary holds; nothing else is accepted.
  static const QStringList allowedClasses{
      QStringLiteral("NSDictionary"),   QStringLiteral("NSArray"), QStringLiteral("NSString"),
      QStringLiteral("NSNumber"),       QStringLiteral("NSData"),  QStringLiteral("NSDate"),
      QStringLiteral("NSDecimalNumber")};
  kvp::SystemError error;
  const QVariant value =
      kvp::KeyedUnarchiver::unarchivedObjectOfClasses(allowedClasses, data, &error);
  // The type must be exactly a map: an archive whose root is an allowed string or array is refused
  // too, where toMap() alone would turn it into an empty dictionary.
  if (value.metaType() != QMetaType::fromType<QVariantMap>()) return std::nullopt;
  return value.toMap();
}
