#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>

// One bank of the FinTS bank directory: bank code, BIC, name, city and whether the directory
// marks it for deletion. A value record; the directory hands out shared records.
class KvBankInfoBank {
 public:
  KvBankInfoBank() = default;
  KvBankInfoBank(QString bankID, QString bic, QString name, QString city,
                 bool markedToDelete = false);

  const QString& bank_id() const { return bankID_; }
  void setBank_id(const QString& value) { bankID_ = value; }
  const QString& bic() const { return bic_; }
  void setBic(const QString& value) { bic_ = value; }
  const QString& name() const { return name_; }
  void setName(const QString& value) { name_ = value; }
  const QString& city() const { return city_; }
  void setCity(const QString& value) { city_ = value; }
  bool marked_to_delete() const { return markedToDelete_; }
  void setMarked_to_delete(bool value) { markedToDelete_ = value; }

 private:
  QString bankID_;
  QString bic_;
  QString name_;
  QString city_;
  bool markedToDelete_ = false;
};

Q_DECLARE_METATYPE(std::shared_ptr<KvBankInfoBank>)
