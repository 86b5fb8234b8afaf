#pragma once

#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"

#include <QtCore/QStringList>

#include <memory>

namespace kvtest {

// A pain document stand-in: knows the pain.001 formats, writes a small fixed document.
class StandInPainMessage : public SepaPainMessage {
 public:
  explicit StandInPainMessage(QString descriptor) : descriptor_(std::move(descriptor)) {}

  void setDebtorInformationWithNameIBANBIC(const QString& name, const QString& iban,
                                           const QString&) override {
    debtor_ = name + QLatin1Char('/') + iban;
  }
  void addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(
      const QString& name, const QString&, const QString&, const QString& amount,
      const QString& currency, const QString& text) override {
    transaction_ = name + QLatin1Char('/') + amount + currency + QLatin1Char('/') + text;
  }
  void setExecutionDate(const QDate& date) override { date_ = date.toString(Qt::ISODate); }
  QString sepaDescriptor() const override { return descriptor_; }
  QByteArray data() const override {
    return QStringLiteral("<D>%1|%2|%3</D>").arg(debtor_, transaction_, date_).toUtf8();
  }
  bool parseFromData(const QByteArray&) override { return false; }

 private:
  QString descriptor_;
  QString debtor_;
  QString transaction_;
  QString date_;
};

// Installs the stand-ins of the DTAUS conversion and the pain factory for one test.
class StandIns {
 public:
  StandIns();
  ~StandIns();
};

KvHBCIUPDAccountObject account();

}  // namespace kvtest
