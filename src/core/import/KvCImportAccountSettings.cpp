/*
 * Keeps import settings per file source as entries of one keyed archive stored in the account.
 * Reading and writing both decode the whole archive through allSettings(); a write then replaces
 * one entry and archives the whole dictionary again, so entries of other sources survive.
 */
#include "KvCImportAccountSettings.h"

#include "KvCDAccount.h"
#include "KvCImportEncodingObject.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"

#include <QtCore/QDebug>

namespace {

// Sets these entries apart from others in the same dictionary: source "csv" is stored under
// "importsettings_csv".
const QString kPrefix = QStringLiteral("importsettings_");

}  // namespace

std::optional<QVariantMap> KvCImportAccountSettings::allSettings(const KvCDAccount* account,
                                                                 bool* damaged) {
  *damaged = false;
  const QByteArray data = account->info_dict();
  // No data is a normal start, not damage: the empty map lets the first write go ahead.
  if (data.isEmpty()) return QVariantMap();
  kvp::KeyedUnarchiver reader(data);
  // Must come before decoding, because the settings may contain such objects.
  KvCImportEncodingObject::registerArchiveClass(reader);
  kvp::SystemError error;
  const QVariant value = reader.decodeTopLevelObject(
      {QStringLiteral("NSDictionary"), QStringLiteral("NSMutableDictionary"),
       QStringLiteral("NSArray"), QStringLiteral("NSMutableArray"), QStringLiteral("NSString"),
       QStringLiteral("NSMutableString"), QStringLiteral("NSNumber"),
       QStringLiteral("NSDecimalNumber"), QStringLiteral("NSData"), QStringLiteral("NSMutableData"),
       QStringLiteral("NSDate"), QStringLiteral("KvCImportEncodingObject")},
      &error);
  // Also catches an archive that decodes without error but whose top object is no dictionary.
  if (value.typeId() != QMetaType::QVariantMap) {
    qWarning().noquote() << QStringLiteral("Exception: %1")
                                .arg(error.isNull()
                                         ? QStringLiteral("the archive holds no dictionary")
                                         : error.description());
    *damaged = true;
    return std::nullopt;
  }
  return value.toMap();
}

std::optional<QVariantMap> KvCImportAccountSettings::importSettingsForFileSource(
    const KvCDAccount* account, const QString& source) {
  if (!account || source.isEmpty()) return std::nullopt;
  bool damaged = false;
  const std::optional<QVariantMap> all = allSettings(account, &damaged);
  if (!all || !all->contains(kPrefix + source)) return std::nullopt;
  return all->value(kPrefix + source).toMap();
}

bool KvCImportAccountSettings::setImportSettingsForFileSource(KvCDAccount* account,
                                                              const QVariantMap& settings,
                                                              const QString& source) {
  if (!account || source.isEmpty()) return false;
  bool damaged = false;
  std::optional<QVariantMap> all = allSettings(account, &damaged);
  // Going on with an empty map here would overwrite the unreadable archive and lose the other
  // sources' settings.
  if (!all) return false;
  all->insert(kPrefix + source, settings);
  kvp::SystemError error;
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(*all), &error);
  // Empty output means archiving failed; returning now leaves the account's stored data unchanged.
  if (data.isEmpty()) {
    qWarning().noquote() << QStringLiteral("Exception: %1").arg(error.description());
    return false;
  }
  account->setInfo_dict(data);
  return true;
}
