#pragma once

#include "KvOFXRequest.h"
#include "SecureBuffer.h"

#include <QtCore/QDateTime>

class KvOFXUserSettings;

// The sign-on (SONRQ) at the head of every request message, made from the user settings at the
// moment of the request. No transaction wrapper or ID. Its description is the text with the
// user ID and password hidden, so logs never show the credentials. The password is held masked;
// the message's bytes to send carry it, written over a slot left in the text (`PasswordSlot`).
class KvOFXSignonRequest : public KvOFXRequest {
 public:
  // The anonymous identity of the OFX standard: "anonymous" and 23 zeros.
  static const QString anonymousIdentity;

  // `initWithUserSettings:`: without user ID or password both become the anonymous identity.
  explicit KvOFXSignonRequest(const KvOFXUserSettings& settings);
  // The same at a given moment (DTCLIENT), for a message creator with its own clock.
  KvOFXSignonRequest(const KvOFXUserSettings& settings, const QDateTime& clientDateTime);

  QString className() const override { return QStringLiteral("KvOFXSignonRequest"); }
  QString requestIdentifier() const override { return QStringLiteral("SONRQ"); }
  bool onlyAsks() const override { return true; }
  QString humanReadableName() const override { return QStringLiteral("Sign On Request"); }

  // The SONRQ text; `hidden` writes "*****" for user ID and password. Values are escaped;
  // elements are closed from version 200 on; an absent ORG, FID, APPID or APPVER is written empty.
  QString toStringWithHiddenUserCredentials(bool hidden) const {
    return text(hidden ? Credentials::Hidden : Credentials::Shown);
  }
  // How the text writes the credentials: as they are (the caller wipes the text), as "*****",
  // or the user ID as it is and, for the password, as many "*" as its escaped form has characters
  // (`escapedPassword`), right after the first "<USERPASS>".
  enum class Credentials { Shown, Hidden, PasswordSlot };
  QString text(Credentials credentials) const;
  // The password as the text carries it (escaped), for the caller to wipe.
  QString escapedPassword() const;
  QString ofxString() const override { return toStringWithHiddenUserCredentials(false); }
  QString description() const override { return toStringWithHiddenUserCredentials(true); }

  const QDateTime& clientDateTime() const { return clientDateTime_; }
  const QString& userID() const { return userID_; }
  const kvp::SecureBuffer& userPassword() const { return userPassword_; }
  const QString& userkey() const { return userkey_; }
  bool generateUserKey() const { return generateUserKey_; }
  const QString& language() const { return language_; }
  const QString& fiID() const { return fiID_; }
  const QString& fiOrg() const { return fiOrg_; }
  const QString& sessionCookie() const { return sessionCookie_; }
  const QString& appID() const { return appID_; }
  const QString& appVersion() const { return appVersion_; }

 private:
  QDateTime clientDateTime_;
  QString userID_;
  kvp::SecureBuffer userPassword_;
  QString userkey_;
  bool generateUserKey_ = false;
  QString language_;
  QString fiID_;
  QString fiOrg_;
  QString sessionCookie_;
  QString appID_;
  QString appVersion_;
  QString clientUID_;
  QString userCredential1_;
  QString userCredential2_;
  QString authToken_;
  QString accessKey_;
};
