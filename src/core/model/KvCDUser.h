#pragma once

#include "KvCDUserBase.h"

#include <QtCore/QVariantMap>

#include <optional>

// The single user record of a database: main currency, the user's name, recurring-entry
// settings, password check data, the root folders of the trees and the per-database
// preferences (a keyed archive in `prefs_data`). No delete log is written for it.
class KvCDUser : public KvCDUserBase {
 public:
  using KvCDUserBase::KvCDUserBase;

  // The unarchived preferences; none without `prefs_data` or when the archive is damaged
  // (logged, the data is kept).
  std::optional<QVariantMap> prefsDictionary() const;
  // Archives and stores the preferences (stamping); none clears `prefs_data`.
  void setPrefsDictionary(const std::optional<QVariantMap>& dictionary);

  // The attribute naming the database's banking caches, set anew for a database that is created,
  // imported or merged (read and written without a change stamp: it is no user change).
  static constexpr char kUniqueContextKey[] = "uniqueContextKey";

  // The full name of the logged-in system user (the login name when the account has none).
  static QString systemUserFullName();

 protected:
  // Gives the identity, then the system user's full name (stamping).
  void awakeFromInsert() override;
};
