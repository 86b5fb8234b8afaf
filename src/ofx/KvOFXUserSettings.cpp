/*
 * Presets the application identity of new connection settings and formats the main ones as one
 * line.
 */
#include "KvOFXUserSettings.h"

KvOFXUserSettings::KvOFXUserSettings(const QString& contextKey)
    : contextKey_(contextKey),
      authenticateAsAppName_(QStringLiteral("BreloraOFX")),
      authenticateAsAppVersion_(QStringLiteral("1000")) {}

QString KvOFXUserSettings::description() const {
  // One arg() call fills all places, so a "%1" inside a value is not replaced in turn.
  return QStringLiteral("KvOFXUserSettings = user: %1, FID/Org: %2/%3, url: %4, ofxVersion: %5")
      .arg(userID_, financialInstituteID_, financialInstituteOrganization_, serverURL_,
           QString::number(ofxVersion_));
}
