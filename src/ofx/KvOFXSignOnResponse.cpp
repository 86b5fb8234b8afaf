/*
 * Reads the server's sign-on answer into typed fields and writes it back as an OFX aggregate. The
 * base class constructor takes the status from the same dictionary first; the rest is read here,
 * with dates converted by the shared helper. Two outputs serve different ends: the description is
 * a one-line summary without the session values, while the OFX text includes them.
 */
#include "KvOFXSignOnResponse.h"

#include "KvOFXFinancialInstitutionIdentification.h"
#include "KvOFXHelper.h"
#include "KvOFXStatus.h"

KvOFXSignOnResponse::KvOFXSignOnResponse() = default;
KvOFXSignOnResponse::~KvOFXSignOnResponse() = default;

KvOFXSignOnResponse::KvOFXSignOnResponse(const QVariantMap& parseDict) : KvOFXResponse(parseDict) {
  const KvOFXHelper& helper = KvOFXHelper::instance();
  // A date that is missing or cannot be parsed leaves the field invalid, and the description then
  // skips it.
  auto date = [&](const char* key, QDateTime& field) {
    if (const auto text = textValue(parseDict, QLatin1String(key))) {
      const QDateTime d = helper.dateFromOFXDateString(*text);
      if (d.isValid()) field = d;
    }
  };
  auto text = [&](const char* key, QString& field) {
    if (const auto t = textValue(parseDict, QLatin1String(key))) field = *t;
  };
  date("DTSERVER", dateOfServer_);
  text("LANGUAGE", language_);
  date("DTPROFUP", dateOflastProfileInfoUpdate_);
  date("DTACCTUP", dateOflastAccountInfoUpdate_);
  if (const auto fi = dictValue(parseDict, QStringLiteral("FI")))
    fi_ = std::make_shared<KvOFXFinancialInstitutionIdentification>(*fi);
  text("SESSCOOKIE", sessionCookie_);
  text("ACCESSKEY", accessKey_);
  text("USERKEY", userKey_);
  date("TSKEYEXPIRE", tskeyExpire_);
}

QString KvOFXSignOnResponse::dateText(const QDateTime& date) {
  // Converts to UTC before formatting, which makes the fixed "+0000" true: 14:30 at two hours
  // ahead of UTC prints as 12:30:00 +0000.
  return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QString KvOFXSignOnResponse::description() const {
  QString text = QStringLiteral("Sign On Response:");
  if (status()) text += QStringLiteral(" [") + status()->description() + QLatin1Char(']');
  if (!language_.isEmpty()) text += QStringLiteral(" Language:") + language_;
  if (dateOfServer_.isValid()) text += QStringLiteral(" ServerTime:") + dateText(dateOfServer_);
  if (fi_) text += QLatin1Char(' ') + fi_->description();
  if (dateOflastProfileInfoUpdate_.isValid())
    text += QStringLiteral(" lastProfileInfoUpdate:") + dateText(dateOflastProfileInfoUpdate_);
  if (dateOflastAccountInfoUpdate_.isValid())
    text += QStringLiteral(" lastAccountInfoUpdate:") + dateText(dateOflastAccountInfoUpdate_);
  return text;
}

QString KvOFXSignOnResponse::ofxString() const {
  QString out = QStringLiteral("<SONRS>\n");
  // Empty values produce no element at all. Values are escaped here, so callers pass them raw;
  // escaping beforehand would do it twice.
  auto element = [&](const char* name, const QString& value) {
    if (value.isEmpty()) return;
    const QString tag = QLatin1String(name);
    out += QLatin1Char('<') + tag + QLatin1Char('>') + KvOFXHelper::escapeOFXText(value) +
           close(tag) + QLatin1Char('\n');
  };
  if (status()) {
    // The status is shared, so a copy receives this response's OFX version. Setting it on the
    // original would change it for other holders and break this method's constness in effect.
    KvOFXStatus written = *status();
    written.setOfxVersion(ofxVersion());
    out += written.ofxString();
  }
  element("DTSERVER", KvOFXHelper::ofxDateTimeStringFromDate(dateOfServer_));
  element("LANGUAGE", language_);
  element("DTPROFUP", KvOFXHelper::ofxDateTimeStringFromDate(dateOflastProfileInfoUpdate_));
  element("DTACCTUP", KvOFXHelper::ofxDateTimeStringFromDate(dateOflastAccountInfoUpdate_));
  if (fi_) {
    // Copied for the same reason as the status, so both nested aggregates are written for the same
    // version as the enclosing one.
    KvOFXFinancialInstitutionIdentification written = *fi_;
    written.setOfxVersion(ofxVersion());
    out += written.ofxString();
  }
  element("SESSCOOKIE", sessionCookie_);
  element("ACCESSKEY", accessKey_);
  element("USERKEY", userKey_);
  element("TSKEYEXPIRE", KvOFXHelper::ofxDateTimeStringFromDate(tskeyExpire_));
  return out + QStringLiteral("</SONRS>\n");
}
