/*
 * Builds the sign-on aggregate that identifies the user, the institution and the application to
 * the server. The constructors copy what they need from the user settings, filling in an anonymous
 * identity where credentials are empty. One routine then writes the aggregate, and its mode
 * decides whether the password appears in full, as a slot of equal length or as a fixed mask.
 */
#include "KvOFXSignonRequest.h"

#include "KvOFXHelper.h"
#include "KvOFXUserSettings.h"

const QString KvOFXSignonRequest::anonymousIdentity =
    QStringLiteral("anonymous00000000000000000000000");

KvOFXSignonRequest::KvOFXSignonRequest(const KvOFXUserSettings& settings)
    : KvOFXSignonRequest(settings, QDateTime::currentDateTimeUtc()) {}

// User ID and password fall back separately, so a user ID without a password is sent with the
// anonymous password.
KvOFXSignonRequest::KvOFXSignonRequest(const KvOFXUserSettings& settings,
                                       const QDateTime& clientDateTime)
    : clientDateTime_(clientDateTime),
      userID_(settings.userID().isEmpty() ? anonymousIdentity : settings.userID()),
      userPassword_(settings.userPassword().isEmpty() ? kvp::SecureBuffer(anonymousIdentity)
                                                      : settings.userPassword()),
      language_(QStringLiteral("ENG")),
      fiID_(settings.financialInstituteID()),
      fiOrg_(settings.financialInstituteOrganization()),
      appID_(settings.authenticateAsAppName()),
      appVersion_(settings.authenticateAsAppVersion()) {
  setOfxVersion(settings.ofxVersion());
}

// Returns the password in the form it takes inside the OFX text. The result is a plain string, so
// the caller has to wipe it after use.
QString KvOFXSignonRequest::escapedPassword() const {
  QString password = userPassword_.toString();
  kvp::WipeOnExit wipePassword(password);
  QString escaped = KvOFXHelper::escapeOFXText(password);
  // The escape hands back the same text when nothing needed escaping: a copy of our own.
  if (escaped.isSharedWith(password)) escaped = QString(password.constData(), password.size());
  return escaped;
}

QString KvOFXSignonRequest::text(Credentials credentials) const {
  const bool hidden = credentials == Credentials::Hidden;
  QString out = QStringLiteral("<SONRQ>\n");
  auto element = [&](const char* name, const QString& value) {
    const QString tag = QLatin1String(name);
    out += QLatin1Char('<') + tag + QLatin1Char('>') + KvOFXHelper::escapeOFXText(value) +
           close(tag) + QLatin1Char('\n');
  };
  element("DTCLIENT", KvOFXHelper::ofxDateTimeStringFromDate(clientDateTime_));
  // A user key stands in for both the user ID and the password, so the mode makes no difference
  // once one is set.
  if (!userkey_.isEmpty()) {
    element("USERKEY", userkey_);
  } else {
    const QString hiddenText = QStringLiteral("*****");
    element("USERID", hidden ? hiddenText : userID_);
    if (credentials == Credentials::Shown) {
      QString password = userPassword_.toString();
      element("USERPASS", password);
      kvp::SecureBuffer::wipe(password);
    } else if (credentials == Credentials::PasswordSlot) {
      // The slot is as long as the escaped password, not the raw one: if escaping turns 3
      // characters into 7, seven stars are written. The real text can then replace them without
      // shifting what follows.
      QString escaped = escapedPassword();
      out += QStringLiteral("<USERPASS>") + QString(escaped.size(), QLatin1Char('*')) +
             close(QStringLiteral("USERPASS")) + QLatin1Char('\n');
      kvp::SecureBuffer::wipe(escaped);
    } else {
      // The mask has a fixed length, so it does not reveal that of the password.
      element("USERPASS", hiddenText);
    }
  }
  if (generateUserKey_) element("GENUSERKEY", QStringLiteral("Y"));
  element("LANGUAGE", language_);
  // The institution block is written even when both values are empty, unlike the optional elements
  // after it, which are left out.
  out += QStringLiteral("<FI>\n");
  element("ORG", fiOrg_);
  element("FID", fiID_);
  out += QStringLiteral("</FI>\n");
  if (!sessionCookie_.isEmpty()) element("SESSCOOKIE", sessionCookie_);
  element("APPID", appID_);
  element("APPVER", appVersion_);
  if (!clientUID_.isEmpty()) element("CLIENTUID", clientUID_);
  if (!userCredential1_.isEmpty()) element("USERCRED1", userCredential1_);
  if (!userCredential2_.isEmpty()) element("USERCRED2", userCredential2_);
  if (!authToken_.isEmpty()) element("AUTHTOKEN", authToken_);
  if (!accessKey_.isEmpty()) element("ACCESSKEY", accessKey_);
  return out + QStringLiteral("</SONRQ>\n");
}
