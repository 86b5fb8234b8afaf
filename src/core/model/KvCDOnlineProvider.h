#pragma once

#include "KvCDOnlineProviderBase.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// An online-banking access (FinTS or OFX); gives sync identity at insertion for both kinds.
class KvCDOnlineProvider : public KvCDOnlineProviderBase {
 public:
  using KvCDOnlineProviderBase::KvCDOnlineProviderBase;

  // The unarchived `std_import_settings`; none without data or when the archive is damaged
  // (logged).
  std::optional<QVariantMap> standardImportSettingsDictionary() const;
  // Archives and stores the dictionary (stamping); none keeps the stored settings.
  void setStandardImportSettingsDictionary(const std::optional<QVariantMap>& dictionary);
  // The keys of the stored dictionary; none without archive.
  std::optional<QStringList> availableStandardImportSettingsKeys() const;
};
