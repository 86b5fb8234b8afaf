/*
 * Keeps the preferences as an archive in the user record and names a new record after the system
 * account.
 */
#include "KvCDUser.h"

#include <QtCore/QByteArray>

#include <pwd.h>
#include <unistd.h>

#include <vector>

std::optional<QVariantMap> KvCDUser::prefsDictionary() const {
  return dictionaryFromArchive(prefs_data());
}

void KvCDUser::setPrefsDictionary(const std::optional<QVariantMap>& dictionary) {
  setPrefs_data(dictionary ? archiveOfDictionary(*dictionary) : QByteArray());
}

QString KvCDUser::systemUserFullName() {
  // The strings in `entry` point into this buffer, so it must outlive every read of `result`.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  // getpwuid_r returns 0 with a null result when no account matches, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
    return qEnvironmentVariable("USER");
  // The comment field holds "Full Name,room,phone,…".
  const QString gecos = QString::fromLocal8Bit(result->pw_gecos ? result->pw_gecos : "");
  // "Full Name,12,555" gives "Full Name"; ",12,555" gives nothing and the login name is used.
  const QString fullName = gecos.section(QLatin1Char(','), 0, 0).trimmed();
  return fullName.isEmpty() ? QString::fromLocal8Bit(result->pw_name) : fullName;
}

void KvCDUser::awakeFromInsert() {
  KvCDUserBase::awakeFromInsert();
  setName(systemUserFullName());
}
