#pragma once

#include "KvOFXResponse.h"

#include <QtCore/QDateTime>

#include <memory>

class KvOFXFinancialInstitutionIdentification;

// The SONRS aggregate of every answer: status, server time, language, profile and account-list
// update times, the institution, and the session values a server may hand out.
class KvOFXSignOnResponse : public KvOFXResponse {
 public:
  KvOFXSignOnResponse();
  explicit KvOFXSignOnResponse(const QVariantMap& parseDict);
  ~KvOFXSignOnResponse() override;

  QString className() const override { return QStringLiteral("KvOFXSignOnResponse"); }
  // "Sign On Response:" with the status, language, server time, institution and update times
  // that are set.
  QString description() const override;
  QString ofxString() const override;

  const QDateTime& dateOfServer() const { return dateOfServer_; }
  void setDateOfServer(const QDateTime& v) { dateOfServer_ = v; }
  const QString& language() const { return language_; }
  void setLanguage(const QString& v) { language_ = v; }
  const QDateTime& dateOflastProfileInfoUpdate() const { return dateOflastProfileInfoUpdate_; }
  void setDateOflastProfileInfoUpdate(const QDateTime& v) { dateOflastProfileInfoUpdate_ = v; }
  const QDateTime& dateOflastAccountInfoUpdate() const { return dateOflastAccountInfoUpdate_; }
  void setDateOflastAccountInfoUpdate(const QDateTime& v) { dateOflastAccountInfoUpdate_ = v; }
  const std::shared_ptr<KvOFXFinancialInstitutionIdentification>& financialInstitutionID() const {
    return fi_;
  }
  void setFinancialInstitutionID(
      const std::shared_ptr<KvOFXFinancialInstitutionIdentification>& v) {
    fi_ = v;
  }
  const QString& sessionCookie() const { return sessionCookie_; }
  void setSessionCookie(const QString& v) { sessionCookie_ = v; }
  const QString& accessKey() const { return accessKey_; }
  void setAccessKey(const QString& v) { accessKey_ = v; }
  const QString& userKey() const { return userKey_; }
  void setUserKey(const QString& v) { userKey_ = v; }
  const QDateTime& tskeyExpire() const { return tskeyExpire_; }
  void setTskeyExpire(const QDateTime& v) { tskeyExpire_ = v; }

  // A date as the platform prints one: "yyyy-MM-dd HH:mm:ss +0000".
  static QString dateText(const QDateTime& date);

 private:
  QDateTime dateOfServer_;
  QString language_;
  QDateTime dateOflastProfileInfoUpdate_;
  QDateTime dateOflastAccountInfoUpdate_;
  std::shared_ptr<KvOFXFinancialInstitutionIdentification> fi_;
  QString sessionCookie_;
  QString accessKey_;
  QString userKey_;
  QDateTime tskeyExpire_;
};
