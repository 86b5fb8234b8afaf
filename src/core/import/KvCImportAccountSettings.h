#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

class KvCDAccount;

// The import settings an account keeps per file source ("csv", "mt940") in its info archive,
// read with the encoding objects they may hold ("CharacterEncoding"). The account's own
// reader knows only plain values and would take such an archive for damaged (and a write
// through it would drop every other source), so every file importer reads and writes the
// settings here. Main thread only (the account's context).
class KvCImportAccountSettings {
 public:
  // The settings of `source`; none without account, without settings of the source, or when
  // the archive cannot be read (logged).
  static std::optional<QVariantMap> importSettingsForFileSource(const KvCDAccount* account,
                                                                const QString& source);
  // Stores the settings of `source`, keeping the other sources. False without account or
  // source, or when the existing archive cannot be read (it is then left as it is, logged).
  static bool setImportSettingsForFileSource(KvCDAccount* account, const QVariantMap& settings,
                                             const QString& source);

 private:
  static std::optional<QVariantMap> allSettings(const KvCDAccount* account, bool* damaged);
};
