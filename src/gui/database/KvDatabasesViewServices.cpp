/*
 * Answers each request to remove an iCloud database with one fixed, translated error.
 */
#include "KvDatabasesViewServices.h"

#include "Localization.h"

KvErrorPtr KvDatabasesViewServices::removeDatabaseAtCloudURLFromiCloud(const QUrl& /*url*/) {
  return KvError::errorWithTitleDescription(kvp::tr("_COULD_NOT_REMOVE_DB_FROM_ICLOUD"), QString());
}
