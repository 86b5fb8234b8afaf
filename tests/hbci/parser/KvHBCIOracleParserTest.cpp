// Our parser against hbci4java on the answers hbci4java generated from drawn values.
#include "KvHBCIOracleAnswers.h"
#include "SepaPainMessage.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

// The pain documents of the SEPA list answers are read by the banking-formats subsystem; here a
// stand-in takes any document that has a Document element.
class StandInPain : public SepaPainMessage {
 public:
  void setDebtorInformationWithNameIBANBIC(const QString&, const QString&, const QString&) override {}
  void addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(const QString&, const QString&,
                                                                                const QString&, const QString&,
                                                                                const QString&, const QString&) override {}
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

class KvHBCIOracleParser : public ::testing::Test {
 protected:
  void SetUp() override {
    SepaPainMessage::installFactory([](std::optional<qint32>, const std::optional<QStringList>&) {
      return std::make_shared<StandInPain>();
    });
  }
  void TearDown() override { SepaPainMessage::installFactory({}); }
};

TEST_F(KvHBCIOracleParser, EveryAnswerParses) {
  const QList<OracleAnswer> answers = OracleAnswer::all();
  ASSERT_GE(answers.size(), 10);
  const bool print = qEnvironmentVariableIsSet("KV_ORACLE_PRINT");
  for (const OracleAnswer& a : answers) {
    QString why;
    const auto segments = parseOracleAnswer(a.bytes, &why);
    EXPECT_TRUE(segments) << a.name.toStdString() << ": " << why.toStdString();
    if (!segments || !print) continue;
    QList<QMap<QString, QString>> flat;
    flattenSegments(*segments, flat);
    std::cout << "== " << a.name.toStdString() << "\n";
    for (const auto& seg : flat) {
      for (auto it = seg.cbegin(); it != seg.cend(); ++it)
        std::cout << it.key().toStdString() << "=" << it.value().toUtf8().toStdString() << "\n";
      std::cout << "--\n";
    }
  }
}

}  // namespace

namespace {

// Found by the oracle: a procedure whose last element (the number of active TAN media) is empty
// and followed by another procedure made the next procedure start at the empty element.
TEST(KvHBCIOracleFindings, EmptyNumberOfTanMediaBetweenTwoProcedures) {
  const ParseResult r = ParseResult::of(
      "HITANS:4:5:3+1+1+1+J:N:0:942:2:MTAN2:::mobile TAN:6:1:SMS:2048::J:1:0:N:0:2:N:J:00:1::"
      "944:2:SECUREGO:::SecureGo:6:1:TAN:2048::J:2:0:N:0:0:N:N:00:2:3'");
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  const QVariantList procedures = r.first().value("TAN_VerfahrensParameter_Array").toList();
  ASSERT_EQ(procedures.size(), 2);
  EXPECT_FALSE(procedures.at(0).toMap().contains("TAN_AnzahlUnterstuetzterAktiverTANMedien"));
  EXPECT_EQ(procedures.at(1).toMap().value("TAN_SicherheitsfunktionKodiert").toString(), QStringLiteral("944"));
  EXPECT_EQ(procedures.at(1).toMap().value("TAN_AnzahlUnterstuetzterAktiverTANMedien").toLongLong(), 3);
}

}  // namespace
