// The transfer-form printing window with a 60-field form: building the fields and filling them
// from a transaction beside creating 60 plain line edits with the same texts, and drawing the
// printed page beside drawing the same strings at the same places with QPainter::drawText, both
// into a QPdfWriter.

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <benchmark/benchmark.h>

#include <memory>

#include "CryptStore.h"
#include "Decimal.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCManagedObjectContext.h"
#include "KvPrintController.h"
#include "KvTransferPrintingTextField.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplatePrintingCtrl.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "Bundle.h"
#include "PropertyList.h"

namespace {

namespace K = KvTransferTemplateKeys;
// The cases share one Fixture, built on first use: a store in a temporary folder, a small object
// graph around one entry, and a controller that has loaded the form and been given that entry.
// BM_FillForm builds the controller's fields anew, and the plain counterparts copy texts and
// positions out of those fields before their loops, so both sides handle the same content.
// drawIntoPdf holds the timed loop of both page cases. Registration comes before the run and
// release after it, with the application object still alive.
constexpr int kFields = 60;

// Every filled type, over 60 elements in reading order, each row one element.
QString writeForm(const QString& folder) {
  // Twenty values, so the 60 fields use each one three times.
  static const qint64 types[] = {1,   2,   3,   12,   13,   14,   23,   24,   25,   100,
                                 101, 200, 300, 1000, 1001, 1002, 1003, 1010, 1011, 10};
  QVariantList elements;
  // Two columns of 30 rows: i % 2 picks x = 0.5 or 10.5, and i / 2 the row. Field 5 gets x = 10.5,
  // y = 28.0 - 2 * 0.9 = 26.2 and type 14, without boxes. The last, field 59, has y = 28.0 - 29 *
  // 0.9 = 1.9, still on the page.
  for (int i = 0; i < kFields; ++i)
    elements << QVariantMap{{K::kX, 0.5 + (i % 2) * 10.0},
                            {K::kY, 28.0 - (i / 2) * 0.9},
                            {K::kWidth, 9.0},
                            {K::kHeight, 0.5},
                            {K::kType, types[i % 20]},
                            {K::kMaxChars, 27},
                            {K::kUseBoxes, i % 3 == 0},
                            {K::kNumBoxes, 27}};
  const QString path = QDir(folder).filePath(QStringLiteral("Bench.kvotmpl"));
  QDir().mkpath(path);
  // The template is a folder with this data file inside, and the folder's path is what gets
  // returned. The file is closed, and so flushed, on return, before the caller loads the template.
  QFile file(QDir(path).filePath(K::kDataFileName));
  if (file.open(QIODevice::WriteOnly))
    file.write(
        kvp::PropertyList::dataFromPropertyList(QVariantMap{{K::kName, QStringLiteral("Bench")},
                                                            {K::kUnit, K::kUnitCm},
                                                            {K::kDocumentWidth, 21.0},
                                                            {K::kDocumentHeight, 29.7},
                                                            {K::kPrinterRight, false},
                                                            {K::kTextElements, elements}},
                                                kvp::PropertyList::Format::Binary));
  return path;
}

// A window controller over the 60-field form with one outgoing transaction of a real graph.
struct Fixture {
  Fixture() {
    // Has to precede addPersistentStore, which asks for the store by this type.
    CryptStore::registerStoreType();
    const auto model = kvp::ManagedObjectModel::fromFile(kvp::Bundle::pathForResource(
        QStringLiteral("Kavaro4_DataModel_3"), QStringLiteral("json"), QStringLiteral("model")));
    coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
    kvp::StoreError error;
    coordinator->addPersistentStore(
        CryptStore::StoreType, QString(),
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("s.kvstore"))),
        {{CryptStore::PasswordOption, QStringLiteral("pw")}}, &error);
    context = std::make_unique<KvCManagedObjectContext>(nullptr);
    context->setPersistentStoreCoordinator(coordinator);
    auto* account = KvCDAccount::insertNewObjectInContext(context.get());
    account->setIban(QStringLiteral("DE89370400440532013000"));
    account->setBic(QStringLiteral("COBADEFFXXX"));
    account->setHolder_name(QStringLiteral("Erika Mustermann"));
    account->setBank_name(QStringLiteral("Commerzbank"));
    account->setCurrency(QStringLiteral("EUR"));
    auto* payee = KvCDAccountRelationship::insertNewObjectInContext(context.get());
    payee->setIban(QStringLiteral("DE02100100100006820101"));
    payee->setBic(QStringLiteral("PBNKDEFFXXX"));
    payee->setBank_name(QStringLiteral("Postbank"));
    // The entry is tied to the account only by way of this object: the day is given the account,
    // and the entry the day.
    auto* day = KvCDDayBalance::insertNewObjectInContext(context.get());
    day->setAccount(account);
    day->setDate(QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC));
    entry = KvCDEntry::insertNewObjectInContext(context.get());
    // Parsed from text, so the cents never pass through binary floating point.
    entry->setAmount(kvp::Decimal::fromString(u"-1234.56"));
    entry->setDay_balance(day);
    entry->setTitle(QStringLiteral("Rechnung 2026-0042 Kundennummer 77 vom 5. März"));
    entry->setTransfer_text(QStringLiteral("Max Mustermann"));
    entry->setTransfer_account_relation(payee);
    ctrl = std::make_unique<KvTransferTemplatePrintingCtrl>();
    ctrl->loadTemplateAtPath(writeForm(folder.path()));
    ctrl->setDataEntry(entry);
  }
  // Members are destroyed in reverse order: the controller before the context whose entry it was
  // given, and the folder last, after the store that has its file there.
  QTemporaryDir folder;
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<KvCManagedObjectContext> context;
  KvCDEntry* entry = nullptr;
  std::unique_ptr<KvTransferTemplatePrintingCtrl> ctrl;
};

// Made at the first case, released before the application object goes.
std::unique_ptr<Fixture>& sharedFixture() {
  // Returned by reference so that fixture() can fill it and the release function can empty it.
  // Left to static destruction, the controller would be destroyed only after main had returned,
  // with the application already gone.
  static std::unique_ptr<Fixture> shared;
  return shared;
}

// Called only from the case functions, and there ahead of the timed loop, so the set-up is not
// measured and a run that filters these cases out never builds it.
Fixture& fixture() {
  if (!sharedFixture()) sharedFixture() = std::make_unique<Fixture>();
  return *sharedFixture();
}

void BM_FillForm(benchmark::State& state) {
  KvTransferTemplatePrintingCtrl& ctrl = *fixture().ctrl;
  for (auto _ : state) {
    ctrl.setTemplate();
    ctrl.updateDataFromEntry();
    // Objects passed to deleteLater() are freed only when this event is delivered, and no event
    // loop runs between rounds. Sending it here keeps discarded objects from piling up and counts
    // their destruction in the round that caused it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    benchmark::DoNotOptimize(ctrl.textFieldsArray().size());
  }
}

void BM_PlainLineEdits(benchmark::State& state) {
  QStringList texts;
  QList<QRect> frames;
  for (const auto* field : fixture().ctrl->textFieldsArray()) {
    texts << field->stringValue();
    frames << field->geometry();
  }
  for (auto _ : state) {
    // The parent goes at the end of each round and takes its 60 edits along, so their destruction
    // is timed as well.
    auto parent = std::make_unique<QWidget>();
    for (qsizetype i = 0; i < texts.size(); ++i) {
      auto* edit = new QLineEdit(texts[i], parent.get());  // owned by the parent
      edit->setGeometry(frames[i]);
    }
    benchmark::DoNotOptimize(parent->children().size());
  }
}

template <typename Draw>
void drawIntoPdf(benchmark::State& state, Draw draw) {
  for (auto _ : state) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one painter unit is one point, so an A4 page measures about 595 × 842 units and
    // rectangles in points need no scaling. The empty margins below put the origin at the corner
    // of the sheet.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    draw(painter);
    // Ending the painter completes the PDF, so bytes holds the whole document when its size is
    // read.
    painter.end();
    benchmark::DoNotOptimize(bytes.size());
  }
}

void BM_PrintPage(benchmark::State& state) {
  KvTransferTemplatePrintingCtrl& ctrl = *fixture().ctrl;
  KvPrintController printCtrl;
  // The layout is set up once, outside the timing, with the same page size that each draw call
  // passes.
  ctrl.printCtrlInitializeLayoutWithSize(printCtrl, QSizeF(595, 842));
  drawIntoPdf(state, [&ctrl](QPainter& painter) {
    ctrl.drawPageInContext(&painter, QRectF(0, 0, 595, 842));
  });
}

void BM_PlainDrawText(benchmark::State& state) {
  KvTransferTemplatePrintingCtrl& ctrl = *fixture().ctrl;
  const auto& dict = *ctrl.templateDictionary();
  const QRectF form = KvTransferTemplateStore::templateRectOf(dict);
  QStringList texts;
  QList<QRectF> places;
  // Relies on fields and elements sharing one order: field i gives the text, element i the place.
  // The rectangle is flipped within the form because the painter's y axis runs downwards.
  for (qsizetype i = 0; i < ctrl.textFieldsArray().size(); ++i) {
    texts << ctrl.textFieldsArray()[i]->stringValue();
    places << KvTransferTemplateStore::flipRectInRect(
        *KvTransferTemplateStore::elementRectInPoints(*ctrl.fieldElements()[i], true), form);
  }
  const QFont font = KvTransferTemplatePrintingCtrl::fieldFont(11);
  drawIntoPdf(state, [&](QPainter& painter) {
    painter.setFont(font);
    for (qsizetype i = 0; i < texts.size(); ++i)
      painter.drawText(places[i], Qt::AlignLeft | Qt::AlignTop, texts[i]);
  });
}

}  // namespace

// Does nothing if no case has built the fixture.
void releaseTransferPrintingBenchmarks() { sharedFixture().reset(); }

void registerTransferPrintingBenchmarks() {
  benchmark::RegisterBenchmark("Fill60_vs_lineedits/Ours", BM_FillForm)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Fill60_vs_lineedits/Baseline", BM_PlainLineEdits)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PrintPage60_vs_drawText/Ours", BM_PrintPage)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PrintPage60_vs_drawText/Baseline", BM_PlainDrawText)
      ->Unit(benchmark::kMicrosecond);
}
