#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>

// One bank of the OFX bank directory: its name and the online services it offers, each with the
// FID and ORG a client sends. A value record; the directory hands out shared records.
class KvOFXBankInfoBank {
 public:
  struct OnlineService {
    QString fid;
    QString org;
  };

  KvOFXBankInfoBank() = default;
  KvOFXBankInfoBank(QString name, QList<OnlineService> services);

  const QString& name() const { return name_; }
  void setName(const QString& value) { name_ = value; }
  const QList<OnlineService>& onlineServices() const { return services_; }
  void setOnlineServices(const QList<OnlineService>& services) { services_ = services; }

 private:
  QString name_;
  QList<OnlineService> services_;
};

Q_DECLARE_METATYPE(std::shared_ptr<KvOFXBankInfoBank>)
