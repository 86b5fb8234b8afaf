#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>
#include <utility>

// One bank of the OFX bank directory: its name, country (ISO 3166 numeric, 0 when unknown),
// running number, and the online services it offers, each with the FID and ORG a client sends,
// the server address and the OFX version. The record of the directory's entity "Bank"; the
// directory hands out shared records that are read-only by contract.
class KvOFXBankInfoBank {
 public:
  struct OnlineService {
    OnlineService() = default;
    OnlineService(QString fidText, QString orgText, QString address = QString(), qint64 version = 0)
        : fid(std::move(fidText)),
          org(std::move(orgText)),
          serverAddress(std::move(address)),
          protocolVersion(version) {}

    QString fid;
    QString org;
    QString serverAddress;
    qint64 protocolVersion = 0;
  };

  KvOFXBankInfoBank() = default;
  KvOFXBankInfoBank(QString name, QList<OnlineService> services);

  const QString& name() const { return name_; }
  void setName(const QString& value) { name_ = value; }
  qint64 country() const { return country_; }
  void setCountry(qint64 value) { country_ = value; }
  qint64 identifier() const { return identifier_; }
  void setIdentifier(qint64 value) { identifier_ = value; }
  const QList<OnlineService>& onlineServices() const { return services_; }
  void setOnlineServices(const QList<OnlineService>& services) { services_ = services; }

 private:
  QString name_;
  qint64 country_ = 0;
  qint64 identifier_ = 0;
  QList<OnlineService> services_;
};

Q_DECLARE_METATYPE(std::shared_ptr<KvOFXBankInfoBank>)
