#pragma once

#include "KvOFXAggregate.h"

// One SIGNONINFO aggregate of an institution's profile: the password rules and sign-on
// requirements of one sign-on realm.
class KvOFXSignOnInfo : public KvOFXAggregate {
 public:
  // CHARTYPE codes.
  enum CharacterSet : qint32 {
    Unknown = 0,
    AlphaOrNumeric = 1,
    AlphaOnly = 2,
    NumericOnly = 3,
    AlphaAndNumeric = 4
  };

  KvOFXSignOnInfo() = default;
  explicit KvOFXSignOnInfo(const QVariantMap& parseDict);

  QString className() const override { return QStringLiteral("KvOFXSignOnInfo"); }
  // The class name, then one "\n   name = value" line per field.
  QString description() const override;

  // "alpha or numeric", "alpha only", "numeric", "alpha and numeric" or "unknown".
  static QString ofxCharacterSetToString(qint32 code);
  // The code of a CHARTYPE text (exact spelling); 0 for any other.
  static qint32 characterSetFromString(const QString& text);

  const QString& signonRealm() const { return signonRealm_; }
  void setSignonRealm(const QString& v) { signonRealm_ = v; }
  qint64 minPasswordChars() const { return minPasswordChars_; }
  void setMinPasswordChars(qint64 v) { minPasswordChars_ = v; }
  qint64 maxPasswordChars() const { return maxPasswordChars_; }
  void setMaxPasswordChars(qint64 v) { maxPasswordChars_ = v; }
  qint32 allowedPasswordCharacters() const { return allowedPasswordCharacters_; }
  void setAllowedPasswordCharacters(qint32 v) { allowedPasswordCharacters_ = v; }
  bool passwordIsCaseSensitive() const { return passwordIsCaseSensitive_; }
  void setPasswordIsCaseSensitive(bool v) { passwordIsCaseSensitive_ = v; }
  bool passwordAllowsSpecialChars() const { return passwordAllowsSpecialChars_; }
  void setPasswordAllowsSpecialChars(bool v) { passwordAllowsSpecialChars_ = v; }
  bool passwordAllowsSpaces() const { return passwordAllowsSpaces_; }
  void setPasswordAllowsSpaces(bool v) { passwordAllowsSpaces_ = v; }
  bool passwordChangeAllowed() const { return passwordChangeAllowed_; }
  void setPasswordChangeAllowed(bool v) { passwordChangeAllowed_ = v; }
  bool passwordChangeRequiredAtFirstSignon() const { return passwordChangeRequiredAtFirstSignon_; }
  void setPasswordChangeRequiredAtFirstSignon(bool v) { passwordChangeRequiredAtFirstSignon_ = v; }

 private:
  QString signonRealm_;
  qint64 minPasswordChars_ = 0;
  qint64 maxPasswordChars_ = 0;
  qint32 allowedPasswordCharacters_ = Unknown;
  bool passwordIsCaseSensitive_ = false;
  bool passwordAllowsSpecialChars_ = false;
  bool passwordAllowsSpaces_ = false;
  bool passwordChangeAllowed_ = false;
  bool passwordChangeRequiredAtFirstSignon_ = false;
  QString userCredentialText1_;
  QString userCredentialText2_;
  bool requiresClientUID_ = false;
  bool requiresSendingAuthToken_ = false;
  QString authTokenText_;
  QString authTokenURL_;
  bool mfaSupport_ = false;
  bool requiresMFAChallengeRequest_ = false;
};
