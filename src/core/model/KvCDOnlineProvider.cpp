/*
 * Converts the stored import settings between their archived bytes and a dictionary, unarchiving
 * them anew on each read.
 */
#include "KvCDOnlineProvider.h"

std::optional<QVariantMap> KvCDOnlineProvider::standardImportSettingsDictionary() const {
  return dictionaryFromArchive(std_import_settings());
}

void KvCDOnlineProvider::setStandardImportSettingsDictionary(
    const std::optional<QVariantMap>& dictionary) {
  // An empty dictionary is a value and is stored; only a missing one leaves the old settings
  // alone.
  if (dictionary) setStd_import_settings(archiveOfDictionary(*dictionary));
}

std::optional<QStringList> KvCDOnlineProvider::availableStandardImportSettingsKeys() const {
  const std::optional<QVariantMap> dictionary = dictionaryFromArchive(std_import_settings());
  if (!dictionary) return std::nullopt;
  return dictionary->keys();
}
