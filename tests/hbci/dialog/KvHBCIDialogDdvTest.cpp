// Runs inside tests/support/with_virtual_pcscd.sh (see CMakeLists.txt): the dialog signs its
// messages and opens the bank's answers with a DDV card in the virtual reader
// (tests/chipwarden/vcard/vcard.py), reached through the real chip-card service, against the
// test bank's plain TCP port for DDV customers.
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIDialogBase.h"
#include "KvHBCIDialogProtocol.h"

#include "KavaroHBCIController.h"
#include "KvCTransportSettings.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCICardDDV.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobUpdateBpdUpd.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultBankMessage.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "KvHBCI_HKSAL_JobValues.h"
#include "KvSmartCardController.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

class DdvRecorder : public KvHBCIDialogProtocol {
 public:
  void dialogResultLogHbciMessages(
      const std::any& r, const QString& l,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>&) override {
    reports << QStringLiteral("result");
    result = r;
    log = l;
  }
  void dialogProgressUpdateLog(float, const QString&) override {}
  void dialogEndedWithErrorLogHbciMessages(
      const KvHBCIErrorPtr& e, const QString& l,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>&) override {
    reports << QStringLiteral("error");
    error = e;
    log = l;
  }
  void dialogCanceled_log(const QString&) override { reports << QStringLiteral("canceled"); }
  std::string why() const { return error ? error->logDescription().toStdString() : std::string(); }
  QStringList reports;
  std::any result;
  KvHBCIErrorPtr error;
  QString log;
};

// The test bank with the base scenario; its HTTPS port is not used here.
class DdvBank {
 public:
  // The base scenario with `changes` applied.
  explicit DdvBank(const QJsonObject& changes = {}) {
    if (!kvtest::copyTestCertificates(dir.filePath(QStringLiteral("certs")))) return;
    QFile base(QStringLiteral("tests/hbci/testbank/scenarios/statement.json"));
    if (!base.open(QIODevice::ReadOnly)) return;
    QJsonObject scenario = QJsonDocument::fromJson(base.readAll()).object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
      scenario.insert(it.key(), it.value());
    QFile out(dir.filePath(QStringLiteral("scenario.json")));
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(QJsonDocument(scenario).toJson());
    out.close();
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("tests/hbci/testbank/testbank.py"), QStringLiteral("--scenario"),
                   out.fileName(), QStringLiteral("--certs"), dir.filePath(QStringLiteral("certs")),
                   QStringLiteral("--record"), record()});
    for (int line = 0; line < 2; ++line) {
      kvtest::waitUntil(
          [&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, 30s);
      const QByteArray text = process.readLine().trimmed();
      if (text.startsWith("DDVPORT ")) ddvPort = quint16(text.mid(8).toUInt());
    }
  }
  ~DdvBank() {
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) process.kill();
  }
  QString record() const { return dir.filePath(QStringLiteral("record.json")); }
  QJsonArray records() const {
    QFile file(record());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array()
                                          : QJsonArray();
  }
  QTemporaryDir dir;
  QProcess process;
  quint16 ddvPort = 0;
};

class KvHBCIDialogDdvTest : public testing::Test {
 protected:
  void SetUp() override {
    if (qgetenv("KV_VIRTUAL_PCSCD_INSIDE").isEmpty())
      GTEST_SKIP() << "runs inside tests/support/with_virtual_pcscd.sh";
    KavaroHBCIController::defaultHBCIController().setApplicationName(QStringLiteral("Kavaro"));
    KavaroHBCIController::defaultHBCIController().setApplicationVersion(QStringLiteral("4.2"));
    cache = std::make_shared<KvHBCICacheDataController>();
    KvHBCICacheDataController::install(cache);
    KvHBCICacheTanParameterSource::installShared();
    KvHBCIFormats::install();
    cache->loadContext(QStringLiteral("ddv-ctx"));
  }
  void TearDown() override {
    KvSmartCardController::tearDown();
    if (card.state() != QProcess::NotRunning) {
      card.terminate();
      card.waitForFinished(5000);
    }
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
  }

  // A DDV card of version 1 in the first virtual reader, seen through the real service.
  std::shared_ptr<KvHBCICardDDV> insertCard() {
    card.setProcessChannelMode(QProcess::ForwardedChannels);
    card.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("tests/chipwarden/vcard/vcard.py"), QStringLiteral("--kind"),
                QStringLiteral("ddv1"), QStringLiteral("--log"),
                cardDir.filePath(QStringLiteral("apdus.json"))});
    if (!card.waitForStarted(10000)) return nullptr;
    KvSmartCardController::tearDown();
    KvSmartCardController::Options options;
    options.startDelay = 1ms;
    options.restartDelay = 1h;
    options.useCardReaderDetector = false;
    options.servicePath = QDir(QCoreApplication::applicationDirPath())
                              .absoluteFilePath(QStringLiteral("../../../src/app/chipwarden"));
    controller = &KvSmartCardController::createSharedSmartCardController(options);
    controller->cardReaderFound();
    if (!kvtest::waitUntil([&] { return !controller->chipcards().isEmpty(); }, 30s)) return nullptr;
    auto ddv = std::dynamic_pointer_cast<KvHBCICardDDV>(controller->chipcards().first());
    // The virtual card needs no PIN; the application learns that only from a PIN entry at a
    // reader's PIN pad, which vpcd does not have: as after that entry.
    if (ddv) ddv->setCardRequiresVerification(false);
    return ddv;
  }

  std::shared_ptr<KvHBCIOnlineAccountSettings> settingsFor(
      const std::shared_ptr<KvHBCICardDDV>& ddv) const {
    auto s = std::make_shared<KvHBCIOnlineAccountSettings>(QStringLiteral("ddv-ctx"));
    s->country = QStringLiteral("280");
    s->bank_id = QStringLiteral("12030000");
    s->user_id = QStringLiteral("testuser");  // the user of the card's bank record
    s->customer_id = QStringLiteral("testuser");
    s->account_id = QStringLiteral("1234567");
    s->server_url = QStringLiteral("127.0.0.1");
    s->hbci_version = 300;
    s->use_base64 = false;
    s->setSecurityProfile(std::make_shared<KvHBCISecurityProfile>(
        KvHBCISecurityProfile::initForChipcardWithMethodAndVersion(
            KvHBCISecurityProfile::kMethodDDV, 1)));
    s->setHbciCard(ddv);
    return s;
  }

  // Starts one dialog; `during` runs on each turn of the event loop until the report.
  DdvRecorder runJob(const DdvBank& bank, const std::shared_ptr<KvHBCIJobValues>& job,
                     const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
                     const std::function<void()>& during = {}) {
    DdvRecorder recorder;
    KvHBCIDialogBase dialog{KvCTransportSettings()};
    dialog.setTcpPort(bank.ddvPort);
    EXPECT_TRUE(dialog.startDialogAccountSettingsDelegate(job, settings, &recorder));
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          if (during) during();
          return !recorder.reports.isEmpty();
        },
        90s));
    return recorder;
  }

  QTemporaryDir cardDir;
  QProcess card;
  KvSmartCardController* controller = nullptr;
  std::shared_ptr<KvHBCICacheDataController> cache;
};

// Parameter data, a balance and a transfer: every message signed by the card (counter, key and
// MAC) and every answer opened with the key the card deciphers; the bank checked each MAC and
// counter and accepted the order without TAN.
TEST_F(KvHBCIDialogDdvTest, BalanceAndATransferSignedByTheCard) {
  DdvBank bank;
  ASSERT_GT(bank.ddvPort, 0) << "the test bank did not start";
  const auto ddv = insertCard();
  ASSERT_NE(ddv, nullptr);
  const auto settings = settingsFor(ddv);

  const DdvRecorder parameters = runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings);
  ASSERT_EQ(parameters.reports, QStringList{QStringLiteral("result")}) << parameters.why();
  const DdvRecorder balance = runJob(bank, std::make_shared<KvHBCI_HKSAL_JobValues>(), settings);
  ASSERT_EQ(balance.reports, QStringList{QStringLiteral("result")}) << balance.why();
  const auto amount = std::any_cast<std::shared_ptr<KvHBCIResult_AccountBalance>>(&balance.result);
  ASSERT_TRUE(amount && *amount);
  EXPECT_EQ((*amount)->amount()->toString(), QStringLiteral("1234.56"));

  auto transfer = std::make_shared<KvHBCI_HKCCS_JobValues>();
  transfer->creditorName = QStringLiteral("Erika Mustermann");
  transfer->creditorAccIBAN = QStringLiteral("DE88100900001234567892");
  transfer->creditorAgentBIC = QStringLiteral("BEVODEBBXXX");
  transfer->amount = QStringLiteral("12.34");
  transfer->currency = QStringLiteral("EUR");
  transfer->remittanceInformation = QStringLiteral("Rechnung 42");
  transfer->fallbackIBAN = QStringLiteral("DE02120300000000202051");
  transfer->fallbackBIC = QStringLiteral("BYLADEM1001");
  const DdvRecorder sent = runJob(bank, transfer, settings);
  ASSERT_EQ(sent.reports, QStringList{QStringLiteral("result")}) << sent.why();

  // The parameter update (initialisation and end) and two dialogs of three messages, all over
  // the DDV port and all found sound.
  const QJsonArray records = bank.records();
  EXPECT_EQ(records.size(), 8);
  int orders = 0;
  for (const QJsonValue& entry : records) {
    const QJsonObject record = entry.toObject();
    EXPECT_EQ(record.value(QStringLiteral("transport")).toString(), QStringLiteral("ddv"));
    EXPECT_EQ(record.value(QStringLiteral("note")).toString(), QStringLiteral("ok"))
        << record.value(QStringLiteral("request")).toString().toStdString();
    const QString request = record.value(QStringLiteral("request")).toString();
    EXPECT_TRUE(request.contains(QStringLiteral("'HNSHK:2:4+DDV:1+")));
    if (request.contains(QStringLiteral("'HKCCS:"))) ++orders;
  }
  EXPECT_EQ(orders, 1);
  const QString pain = bank.record() + QStringLiteral(".pain1.xml");
  ASSERT_TRUE(QFile::exists(pain));
  QProcess xmllint;
  xmllint.start(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"), QStringLiteral("--schema"),
                 QStringLiteral("resources/SEPA_XML_Schemata/pain.001.003.03.xsd"), pain});
  if (xmllint.waitForStarted(10000)) {
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
  }

  // The card computed a MAC (INTERNAL AUTHENTICATE after the hash) and deciphered a message key
  // for every message and answer.
  QFile apdus(cardDir.filePath(QStringLiteral("apdus.json")));
  ASSERT_TRUE(apdus.open(QIODevice::ReadOnly));
  int authentications = 0;
  for (const QByteArray& line : apdus.readAll().split('\n'))
    if (QJsonDocument::fromJson(line).object().value(QStringLiteral("apdu")).toString().mid(2, 2) ==
        QLatin1String("88"))
      ++authentications;
  EXPECT_GE(authentications, 8 * 2);
}

// The card pulled while a dialog runs: the dialog ends with an error report, and no hang.
TEST_F(KvHBCIDialogDdvTest, ACardPulledMidDialogEndsItWithAnError) {
  DdvBank bank;
  ASSERT_GT(bank.ddvPort, 0) << "the test bank did not start";
  const auto ddv = insertCard();
  ASSERT_NE(ddv, nullptr);
  const auto settings = settingsFor(ddv);
  ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings).reports,
            QStringList{QStringLiteral("result")});
  const qsizetype before = bank.records().size();
  const DdvRecorder pulled =
      runJob(bank, std::make_shared<KvHBCI_HKSAL_JobValues>(), settings, [&] {
        if (card.state() != QProcess::NotRunning && bank.records().size() > before) {
          card.kill();
          card.waitForFinished(5000);
        }
      });
  ASSERT_FALSE(pulled.reports.isEmpty());
  EXPECT_EQ(pulled.reports.first(), QStringLiteral("error"));
  EXPECT_EQ(card.state(), QProcess::NotRunning);
}

}  // namespace

namespace {

// The bank's TCP answer to the balance job in pieces of a few bytes is read whole; a connection
// the bank closes, or an answer cut short before it closes, ends the dialog with an error.
TEST_F(KvHBCIDialogDdvTest, TcpAnswersInPiecesClosedOrCutShort) {
  const auto ddv = insertCard();
  ASSERT_NE(ddv, nullptr);
  const auto settings = settingsFor(ddv);
  const struct {
    const char* fault;
    bool result;
  } rows[] = {{"split", true}, {"closed", false}, {"cut", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    // Message 2 of the second dialog: the balance job.
    DdvBank bank(QJsonObject{{"faults", QJsonObject{{"2:2", row.fault}}}});
    ASSERT_GT(bank.ddvPort, 0) << "the test bank did not start";
    ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings).reports,
              QStringList{QStringLiteral("result")});
    const DdvRecorder balance = runJob(bank, std::make_shared<KvHBCI_HKSAL_JobValues>(), settings);
    ASSERT_FALSE(balance.reports.isEmpty());
    EXPECT_EQ(balance.reports.first(),
              row.result ? QStringLiteral("result") : QStringLiteral("error"))
        << balance.why();
    if (row.result) {
      const auto amount =
          std::any_cast<std::shared_ptr<KvHBCIResult_AccountBalance>>(&balance.result);
      ASSERT_TRUE(amount && *amount);
      EXPECT_EQ((*amount)->amount()->toString(), QStringLiteral("1234.56"));
    }
  }
}

}  // namespace
