#pragma once

#include "KvCDOnlineProviderRelationBase.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// The link between an account and the online access that refreshes it.
class KvCDOnlineProviderRelation : public KvCDOnlineProviderRelationBase {
 public:
  using KvCDOnlineProviderRelationBase::KvCDOnlineProviderRelationBase;

  // The unarchived `import_settings`; none without data or when the archive is damaged (logged).
  std::optional<QVariantMap> importSettingsDictionary() const;
  // Archives and stores the dictionary (stamping); none keeps the stored settings.
  void setImportSettingsDictionary(const std::optional<QVariantMap>& dictionary);
  // The keys of the stored dictionary; none without archive.
  std::optional<QStringList> availableImportSettingsKeys() const;

 protected:
  // Writes the delete log of kind "OnlineProviderRelation".
  void prepareForDeletion() override;
};
