#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>
#include <optional>

class KvBankInfoOnlineService;

// One bank of the FinTS bank directory (entity "Bank"): bank code, country, name, BIC, city,
// address, homepage, whether it is a main office, the deletion and change marks, the follow-up
// code, the account check-digit method, the IBAN rule, its online services and, for a branch,
// its main office. A value record copied out of the directory; a branch without its own name,
// BIC or homepage answers those of its main office. Not thread-safe.
class KvBankInfoBank {
 public:
  KvBankInfoBank() = default;
  KvBankInfoBank(QString bankID, QString bic, QString name, QString city,
                 bool markedToDelete = false);

  const QString& bank_id() const { return bankID_; }
  void setBank_id(const QString& value) { bankID_ = value; }
  qint64 country() const { return country_; }
  void setCountry(qint64 value) { country_ = value; }
  // Own value, else the main office's.
  QString bic() const;
  void setBic(const QString& value) { bic_ = value; }
  QString name() const;
  void setName(const QString& value) { name_ = value; }
  QString homepage() const;
  // Stored without blanks, line breaks and tabs.
  void setHomepage(const QString& value) { homepage_ = removeUselessChars(value); }
  const QString& city() const { return city_; }
  void setCity(const QString& value) { city_ = value; }
  const QString& address() const { return address_; }
  void setAddress(const QString& value) { address_ = value; }
  const QString& zip_code() const { return zipCode_; }
  void setZip_code(const QString& value) { zipCode_ = value; }
  const std::optional<bool>& is_main_office() const { return isMainOffice_; }
  void setIs_main_office(std::optional<bool> value) { isMainOffice_ = value; }
  bool marked_to_delete() const { return markedToDelete_; }
  void setMarked_to_delete(bool value) { markedToDelete_ = value; }
  const std::optional<qint64>& pruefziffermethode() const { return pruefziffermethode_; }
  void setPruefziffermethode(std::optional<qint64> value) { pruefziffermethode_ = value; }
  // The two-character code of the check-digit method ("09", "A0" … "J9"); none above 199.
  std::optional<QString> pruefziffermethodeAsString() const;
  // None clears the method; a malformed code changes nothing.
  void setPruefziffermethodeAsString(const std::optional<QString>& code);
  // Rule × 100 + version; none for the standard rule.
  const std::optional<qint64>& iban_rule() const { return ibanRule_; }
  void setIban_rule(std::optional<qint64> value) { ibanRule_ = value; }
  const QString& follow_up_bank_id() const { return followUpBankID_; }
  void setFollow_up_bank_id(const QString& value) { followUpBankID_ = value; }
  // 1 added, 2 deleted, 3 unchanged, 4 modified.
  const std::optional<qint64>& change_mark() const { return changeMark_; }
  void setChange_mark(std::optional<qint64> value) { changeMark_ = value; }

  const std::shared_ptr<const KvBankInfoBank>& main_bank() const { return mainBank_; }
  void setMain_bank(std::shared_ptr<const KvBankInfoBank> bank) { mainBank_ = std::move(bank); }
  qsizetype subsidiaryCount() const { return subsidiaryCount_; }
  void setSubsidiaryCount(qsizetype count) { subsidiaryCount_ = count; }
  const QList<std::shared_ptr<const KvBankInfoOnlineService>>& online_services() const {
    return onlineServices_;
  }
  void setOnline_services(QList<std::shared_ptr<const KvBankInfoOnlineService>> services) {
    onlineServices_ = std::move(services);
  }

  // One line for logs, and the same with a line per online service.
  QString description() const;
  QString descriptionWithOnlineServices() const;
  // The text without blanks, line breaks and tabs; none stays none.
  static std::optional<QString> removeUselessChars(const std::optional<QString>& text);
  static QString removeUselessChars(const QString& text) {
    return *removeUselessChars(std::optional<QString>(text));
  }

 private:
  QString bankID_;
  qint64 country_ = 0;
  QString bic_;
  QString name_;
  QString city_;
  QString address_;
  QString zipCode_;
  QString homepage_;
  std::optional<bool> isMainOffice_;
  bool markedToDelete_ = false;
  std::optional<qint64> pruefziffermethode_;
  std::optional<qint64> ibanRule_;
  QString followUpBankID_;
  std::optional<qint64> changeMark_;
  std::shared_ptr<const KvBankInfoBank> mainBank_;
  qsizetype subsidiaryCount_ = 0;
  QList<std::shared_ptr<const KvBankInfoOnlineService>> onlineServices_;
};

Q_DECLARE_METATYPE(std::shared_ptr<KvBankInfoBank>)
