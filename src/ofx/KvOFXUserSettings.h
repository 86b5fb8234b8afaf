#pragma once

#include "SecureBuffer.h"

#include <QtCore/QString>

// The connection settings of one OFX user at one institution: who signs on with which password,
// at which institution (ORG, FID) and server, in which OFX version, under which application
// identity, and under which context key results are cached. A plain value object; not
// thread-safe. The password appears in no description or log text and is held masked.
class KvOFXUserSettings {
 public:
  // `initWithContextKey:`: the defaults (application "BreloraOFX", version "1000").
  explicit KvOFXUserSettings(const QString& contextKey);

  const QString& contextKey() const { return contextKey_; }
  const QString& userID() const { return userID_; }
  void setUserID(const QString& value) { userID_ = value; }
  const kvp::SecureBuffer& userPassword() const { return userPassword_; }
  void setUserPassword(kvp::SecureBuffer value) { userPassword_ = std::move(value); }
  // The caller still wipes `value`.
  void setUserPassword(QStringView value) { userPassword_ = kvp::SecureBuffer(value); }
  const QString& financialInstituteOrganization() const { return financialInstituteOrganization_; }
  void setFinancialInstituteOrganization(const QString& value) {
    financialInstituteOrganization_ = value;
  }
  const QString& financialInstituteID() const { return financialInstituteID_; }
  void setFinancialInstituteID(const QString& value) { financialInstituteID_ = value; }
  const QString& serverURL() const { return serverURL_; }
  void setServerURL(const QString& value) { serverURL_ = value; }
  quint64 ofxVersion() const { return ofxVersion_; }
  void setOfxVersion(quint64 value) { ofxVersion_ = value; }
  const QString& countryID() const { return countryID_; }
  void setCountryID(const QString& value) { countryID_ = value; }
  const QString& authenticateAsAppName() const { return authenticateAsAppName_; }
  void setAuthenticateAsAppName(const QString& value) { authenticateAsAppName_ = value; }
  const QString& authenticateAsAppVersion() const { return authenticateAsAppVersion_; }
  void setAuthenticateAsAppVersion(const QString& value) { authenticateAsAppVersion_ = value; }

  // "KvOFXUserSettings = user: <id>, FID/Org: <fid>/<org>, url: <url>, ofxVersion: <n>";
  // never the password.
  QString description() const;

 private:
  QString contextKey_;
  QString userID_;
  kvp::SecureBuffer userPassword_;
  QString financialInstituteOrganization_;
  QString financialInstituteID_;
  QString serverURL_;
  quint64 ofxVersion_ = 0;
  QString countryID_;
  QString authenticateAsAppName_;
  QString authenticateAsAppVersion_;
};
