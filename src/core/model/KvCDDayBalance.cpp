/*
 * Converts a day's preferences between dictionary and archived bytes, with null bytes standing for
 * none.
 */
#include "KvCDDayBalance.h"

std::optional<QVariantMap> KvCDDayBalance::prefsDictionary() const {
  return dictionaryFromArchive(prefs_data());
}

void KvCDDayBalance::setPrefsDictionary(const std::optional<QVariantMap>& dictionary) {
  setPrefs_data(dictionary ? archiveOfDictionary(*dictionary) : QByteArray());
}
