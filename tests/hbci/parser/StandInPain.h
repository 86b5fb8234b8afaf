#pragma once

#include "SepaPainMessage.h"

// A pain document as the answer objects need it, without the banking-formats subsystem: accepted
// when it has a Document element.
class StandInPain : public SepaPainMessage {
 public:
  void setDebtorInformationWithNameIBANBIC(const QString&, const QString&,
                                           const QString&) override {}
  void addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(
      const QString&, const QString&, const QString&, const QString&, const QString&,
      const QString&) override {}
  void setExecutionDate(const QDate&) override {}
  QString sepaDescriptor() const override { return QString(); }
  QByteArray data() const override { return data_; }
  bool parseFromData(const QByteArray& data) override {
    data_ = data;
    return data.contains("<Document");
  }

 private:
  QByteArray data_;
};

// Makes a StandInPain for every request.
class StandInPainFactory : public SepaPainMessageFactory {
 public:
  std::shared_ptr<SepaPainMessage> create(std::optional<qint32>,
                                          const std::optional<QStringList>&) const override {
    return std::make_shared<StandInPain>();
  }
};
