#pragma once

// The loopback test bank for the job-queue tests: one scenario (the committed statement scenario
// with changes), its certificates, its record of requests, and a result target and TAN delegate
// that write down what the queue reports.

#include "KvCTransportSettings.h"
#include "KvHBCICommunicationResultProtocol.h"
#include "KvHBCIJobTanChallengeDelegateProtocol.h"
#include "KvHBCIResultObject.h"
#include "SecureBuffer.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QSslCertificate>

#include <functional>
#include <map>

inline bool jobsRunUntil(const std::function<bool()>& done, int ms = 60000) {
  return kvtest::waitUntil(done, std::chrono::milliseconds(ms));
}

class JobsTestBank {
 public:
  // `patch` may change the scenario's JSON in place before it is written (and it is wiped after):
  // a secret the test must not hold in the clear goes in there.
  explicit JobsTestBank(const QJsonObject& changes = {},
                        const std::function<void(QByteArray&)>& patch = {}) {
    if (!kvtest::copyTestCertificates(dir.filePath(QStringLiteral("certs")))) return;
    QFile base(QStringLiteral("tests/hbci/testbank/scenarios/statement.json"));
    if (!base.open(QIODevice::ReadOnly)) return;
    QJsonObject scenario = QJsonDocument::fromJson(base.readAll()).object();
    scenario.insert(QStringLiteral("users"),
                    QJsonArray{QJsonObject{{QStringLiteral("user"), QStringLiteral("user1")},
                                           {QStringLiteral("pin"), QStringLiteral("Pa:5?")},
                                           {QStringLiteral("tan"), QStringLiteral("T+4'1")}},
                               QJsonObject{{QStringLiteral("user"), QStringLiteral("user2")},
                                           {QStringLiteral("pin"), QStringLiteral("Pa:5?")},
                                           {QStringLiteral("tan"), QStringLiteral("T+4'1")}}});
    // The bank offers SEPA account information and TAN-media lists.
    scenario.insert(QStringLiteral("pin_tan_jobs"),
                    QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKSPA:N"));
    for (auto it = changes.begin(); it != changes.end(); ++it)
      scenario.insert(it.key(), it.value());
    QFile out(dir.filePath(QStringLiteral("scenario.json")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    QByteArray json = QJsonDocument(scenario).toJson();
    if (patch) patch(json);
    out.write(json);
    kvp::SecureBuffer::wipe(json);
    out.close();
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("tests/hbci/testbank/testbank.py"), QStringLiteral("--scenario"),
                   out.fileName(), QStringLiteral("--certs"), dir.filePath(QStringLiteral("certs")),
                   QStringLiteral("--record"), record()});
    jobsRunUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; });
    const QByteArray line = process.readLine().trimmed();
    if (line.startsWith("PORT ")) port = line.mid(5).toInt();
  }
  ~JobsTestBank() {
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) process.kill();
  }
  QString record() const { return dir.filePath(QStringLiteral("record.json")); }
  QJsonArray records() const {
    QFile file(record());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array()
                                          : QJsonArray();
  }
  // Each request in order as "<dialog> <user> <segment codes>", e.g. "dlg1 user1 HKIDN HKVVB".
  QStringList requestLines() const {
    QStringList lines;
    std::map<QString, QString> userOfDialog;
    static const QRegularExpression dialogPattern(QStringLiteral("\\+300\\+(dlg\\d+)\\+"));
    static const QRegularExpression userPattern(
        QStringLiteral("'HKIDN:\\d+:\\d+\\+280:\\d+\\+([^+]+)\\+"));
    static const QRegularExpression codePattern(QStringLiteral("'(HK[A-Z]{3}):"));
    for (const QJsonValue& entry : records()) {
      const QString request = entry.toObject().value(QStringLiteral("request")).toString();
      const QString answer = entry.toObject().value(QStringLiteral("answer")).toString();
      // A follow-up message names its dialog; a first one learns it from the answer.
      QString dialog = dialogPattern.match(request).captured(1);
      if (dialog.isEmpty()) dialog = dialogPattern.match(answer).captured(1);
      const auto user = userPattern.match(request);
      if (user.hasMatch()) userOfDialog[dialog] = user.captured(1);
      QStringList codes;
      for (auto it = codePattern.globalMatch(request); it.hasNext();)
        codes << it.next().captured(1);
      lines << QStringLiteral("%1 %2 %3").arg(dialog, userOfDialog[dialog], codes.join(' '));
    }
    return lines;
  }
  KvCTransportSettings trusting() const {
    return KvCTransportSettings::trustingOnly(
        QSslCertificate::fromPath(dir.filePath(QStringLiteral("certs/ca.pem"))));
  }
  QTemporaryDir dir;
  QProcess process;
  int port = 0;
};

// Writes down every report of the queue, in order, as "<kind> <job ID>".
class JobsRecorder : public KvHBCICommunicationResultProtocol,
                     public KvHBCIJobTanChallengeDelegateProtocol {
 public:
  void jobFinishedSuccessfullyWithResultLogJobID(const std::shared_ptr<KvHBCIResultObject>& result,
                                                 const QString& log, quint64 jobID) override {
    events << QStringLiteral("success %1").arg(jobID);
    results[jobID] = result;
    logs[jobID] = log;
  }
  void jobProgressUpdateLogJobID(float progress, const QString&, quint64 jobID) override {
    progress_[jobID].append(progress);
  }
  void jobEndedWithErrorLogResultJobID(const KvHBCIErrorPtr& error, const QString& log,
                                       const std::shared_ptr<KvHBCIResultObject>& result,
                                       quint64 jobID) override {
    events << QStringLiteral("error %1").arg(jobID);
    errors[jobID] = error;
    results[jobID] = result;
    logs[jobID] = log;
  }
  void jobWasCanceledWithJobIDCommunicationLog(quint64 jobID, const QString& log) override {
    events << QStringLiteral("canceled %1").arg(jobID);
    logs[jobID] = log;
  }
  bool tanForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString& challenge, const std::optional<QByteArray>&,
      std::function<void(const QString&)> action, std::function<void()> cancelAction,
      quint64 jobID) override {
    challenges << QStringLiteral("%1 %2").arg(jobID).arg(challenge);
    if (cancelTans)
      QTimer::singleShot(0, [cancelAction] { cancelAction(); });
    else
      QTimer::singleShot(0, [action, source = tanSource] {
        QString tan = source ? source() : QStringLiteral("T+4'1");
        action(tan);
        kvp::SecureBuffer::wipe(tan);
      });
    return true;
  }
  // The order's steps, each as "out" or "known" with what `orderStepNote` says at that moment.
  bool jobOrderWillBeSentJobID(quint64) override {
    orderSteps << QStringLiteral("out ") + (orderStepNote ? orderStepNote() : QString());
    return !refuseOrders;
  }
  void jobOrderOutcomeKnownJobID(quint64) override {
    orderSteps << QStringLiteral("known ") + (orderStepNote ? orderStepNote() : QString());
  }
  bool ended(quint64 jobID) const {
    for (const QString& event : events)
      if (event.endsWith(QStringLiteral(" %1").arg(jobID))) return true;
    return false;
  }
  QStringList events;
  QStringList challenges;
  bool cancelTans = false;
  QStringList orderSteps;
  std::function<QString()> orderStepNote;
  // The order cannot be written down before it goes out.
  bool refuseOrders = false;
  // Makes the TAN typed for each challenge (wiped after the answer); the test bank's own when
  // unset.
  std::function<QString()> tanSource;
  std::map<quint64, std::shared_ptr<KvHBCIResultObject>> results;
  std::map<quint64, KvHBCIErrorPtr> errors;
  std::map<quint64, QString> logs;
  std::map<quint64, QList<float>> progress_;
};
