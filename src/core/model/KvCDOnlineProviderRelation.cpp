/*
 * Converts the import settings of one account's link to its online access between archived bytes
 * and a dictionary, and logs the link's deletion. Nothing is cached, so each read sees the bytes
 * as stored.
 */
#include "KvCDOnlineProviderRelation.h"

void KvCDOnlineProviderRelation::prepareForDeletion() {
  KvCDOnlineProviderRelationBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

std::optional<QVariantMap> KvCDOnlineProviderRelation::importSettingsDictionary() const {
  return dictionaryFromArchive(import_settings());
}

void KvCDOnlineProviderRelation::setImportSettingsDictionary(
    const std::optional<QVariantMap>& dictionary) {
  // No dictionary means no change here; an empty one replaces the stored settings.
  if (dictionary) setImport_settings(archiveOfDictionary(*dictionary));
}

std::optional<QStringList> KvCDOnlineProviderRelation::availableImportSettingsKeys() const {
  const std::optional<QVariantMap> dictionary = dictionaryFromArchive(import_settings());
  if (!dictionary) return std::nullopt;
  return dictionary->keys();
}
