// What the user waits for between "send" and the TAN prompt: the check of a SEPA transfer with
// 140-character texts, its pain.001 document and the schema check ("SepaTransfer/Ours"), beside
// the document and schema check alone ("SepaTransfer/Document") in the same run. Run from the
// source root, optimised.
#include "BenchRatioReporter.h"
#include "KvHBCIError.h"
#include "KvHBCIFormats.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "SepaPainMessageDocument.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <cstdlib>

namespace {

const QString kText =
    QString(140, QLatin1Char('a')).replace(0, 20, QStringLiteral("Rechnung 2026-0042 ()"));

KvHBCI_HKCCS_JobValues transfer() {
  KvHBCI_HKCCS_JobValues job(std::make_shared<KvHBCIParameterObject>(QVariantMap(), 1));
  job.creditorName = QString(70, QLatin1Char('B'));
  job.creditorAccIBAN = QStringLiteral("DE89370400440532013000");
  job.creditorAgentBIC = QStringLiteral("COBADEFFXXX");
  job.amount = QStringLiteral("1234.56");
  job.currency = QStringLiteral("EUR");
  job.remittanceInformation = kText.left(140);
  return job;
}

bool documentAndSchema(const KvHBCI_HKCCS_JobValues& job) {
  const std::shared_ptr<SepaPainMessageDocument> pain =
      SepaPainMessageDocument::createWithTransactionTypeSepaDataFormats(
          0, QStringList{QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.003.03")});
  pain->setDebtorInformationWithNameIBANBIC(QStringLiteral("Anna Beispiel"),
                                            QStringLiteral("DE02120300000000202051"),
                                            QStringLiteral("BYLADEM1001"));
  pain->addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(
      *job.creditorName, *job.creditorAccIBAN, *job.creditorAgentBIC, *job.amount, *job.currency,
      *job.remittanceInformation);
  benchmark::DoNotOptimize(pain->data());
  return pain->validateAgainstSchemaAndReturnError(nullptr);
}

void BM_Document(benchmark::State& state) {
  const KvHBCI_HKCCS_JobValues job = transfer();
  for (auto _ : state) {
    if (!documentAndSchema(job)) state.SkipWithError("the document fails its schema");
  }
}

void BM_CheckDocument(benchmark::State& state) {
  const KvHBCI_HKCCS_JobValues job = transfer();
  for (auto _ : state) {
    KvHBCIErrorPtr error;
    if (!job.validValues(&error)) state.SkipWithError("the transfer fails its check");
    if (!documentAndSchema(job)) state.SkipWithError("the document fails its schema");
  }
}

}  // namespace

BENCHMARK(BM_Document)->Name("SepaTransfer/Document");
BENCHMARK(BM_CheckDocument)->Name("SepaTransfer/Ours");

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the transport benchmark runs an event loop
  if (!qEnvironmentVariableIsSet("KAVARO_RESOURCES"))
    qputenv("KAVARO_RESOURCES",
            QDir::current().absoluteFilePath(QStringLiteral("resources")).toLocal8Bit());
  KvHBCIFormats::install();
  return kvbench::runWithRatios(argc, argv, "Document");
}
