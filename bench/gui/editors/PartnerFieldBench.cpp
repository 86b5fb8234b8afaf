// Typing into a transfer-partner field over 10,000 contacts beside a plain QLineEdit: one
// keystroke and the field's paint (the search it schedules runs later, not measured here). Then
// the search such a keystroke starts and the list's paint beside a case-insensitive contains over
// the same 10,000 names.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KvAppBankingServices.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAutocompletionView.h"
#include "KvCContactManager.h"
#include "KvCDContact.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTransferPartnerAutoCompletionCtrl.h"
#include "KvView.h"

namespace {

constexpr int kCandidates = 10000;
const QString kQuery = QStringLiteral("mann");  // one last-name ending in twenty

// 10,000 distinct names: 20 first names, 25 × 20 last names from two syllables.
QStringList candidateNames() {
  const char* first[] = {"Anna", "Ben",  "Clara", "David", "Emma",  "Felix", "Greta",
                         "Hans", "Ida",  "Jonas", "Karla", "Lukas", "Mia",   "Noah",
                         "Olga", "Paul", "Rita",  "Sven",  "Tina",  "Ulf"};
  const char* front[] = {"Acker",  "Bauer", "Dorn", "Eich", "Feld",  "Gross", "Hof",
                         "Jung",   "Kalt",  "Lind", "Moor", "Neu",   "Ober",  "Pfeif",
                         "Quell",  "Roth",  "Sand", "Tann", "Unter", "Vogel", "Wald",
                         "Zeller", "Brück", "Müll", "Schön"};
  const char* back[] = {"berg",  "mann", "hofer",  "bach",   "feld",   "meier", "huber",
                        "stein", "wald", "bauer",  "brunn",  "dorf",   "egger", "graf",
                        "haus",  "kamp", "linger", "rieder", "schmid", "weber"};
  QStringList names;
  for (const char* f : first)
    for (const char* a : front)
      for (const char* b : back)
        names << QStringLiteral("%1 %2%3").arg(QString::fromUtf8(f), QString::fromUtf8(a),
                                               QString::fromUtf8(b));
  return names.mid(0, kCandidates);
}

struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  QStringList names = candidateNames();

  World() {
    KvAppBankingServices::install();
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("Partners.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    auto* contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
    for (const QString& name : names) {
      KvCDContact* contact = contacts->addNewContact();
      const qsizetype space = name.indexOf(QLatin1Char(' '));
      contacts->setFirstNameForContact(name.left(space), contact);
      contacts->setLastNameForContact(name.mid(space + 1), contact);
    }
    db->saveChanges(nullptr);
    db->waitForCryptAndSyncThread();
  }
  ~World() { db->closeDatabase(); }
};

// Made in main, so that the database closes before the application object goes.
World* theWorld = nullptr;
World& world() { return *theWorld; }

// A window with one field, shown and active, the field's text `start` and the field focused.
struct FieldWindow {
  KvView window{QRectF(0, 0, 400, 300)};
  KvTextField* field = new KvTextField(QRectF(10, 10, 240, 22));
  QImage image{QSize(240, 22), QImage::Format_ARGB32_Premultiplied};
  FieldWindow() {
    window.addSubview(field);
    window.show();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window, 2000);
    field->setText(QStringLiteral("mu"));
    field->becomeFirstResponder();
  }
};

// Keys alternate between a letter and Backspace, so the text stays short; each is one keystroke.
void BM_PartnerFieldKeystroke(benchmark::State& state) {
  World& w = world();
  FieldWindow f;
  QObject owner;
  KvTransferPartnerAutoCompletionCtrl ctrl(
      f.field, nullptr, w.db.get(), [](const QVariant&) {}, &owner);
  QWidget* editor = f.field->currentEditor();
  if (!editor) {
    state.SkipWithError("the field did not start editing");
    return;
  }
  bool letter = true;
  for (auto _ : state) {
    QTest::keyClick(editor, letter ? Qt::Key_A : Qt::Key_Backspace);
    letter = !letter;
    f.field->render(&f.image, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  ctrl.close();
}

void BM_LineEditKeystroke(benchmark::State& state) {
  QWidget window;
  window.resize(400, 300);
  auto* edit = new QLineEdit(&window);
  edit->setGeometry(10, 10, 240, 22);
  edit->setText(QStringLiteral("mu"));
  window.show();
  QApplication::setActiveWindow(&window);
  (void)QTest::qWaitForWindowActive(&window, 2000);
  edit->setFocus();
  QImage image(QSize(240, 22), QImage::Format_ARGB32_Premultiplied);
  bool letter = true;
  for (auto _ : state) {
    QTest::keyClick(edit, letter ? Qt::Key_A : Qt::Key_Backspace);
    letter = !letter;
    edit->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  }
}

// The search of the typed text and the list's paint (the list stays open between runs, as when
// the user goes on typing).
void BM_PartnerSearchAndList(benchmark::State& state) {
  World& w = world();
  FieldWindow f;
  QObject owner;
  KvTransferPartnerAutoCompletionCtrl ctrl(
      f.field, nullptr, w.db.get(), [](const QVariant&) {}, &owner);
  f.field->setText(kQuery);
  QImage image;
  qsizetype rows = 0;
  for (auto _ : state) {
    ctrl.autocompletion();
    KvAutocompletionView* list = ctrl.autocompletionView();
    if (!list) {
      state.SkipWithError("no list");
      return;
    }
    if (image.size() != list->size())
      image = QImage(list->size(), QImage::Format_ARGB32_Premultiplied);
    list->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    rows = list->completionObjects().size();
  }
  state.counters["rows"] = double(rows);
  ctrl.close();
}

void BM_ContainsOverNames(benchmark::State& state) {
  const QStringList& names = world().names;
  qsizetype rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const QString& name : names)
      if (name.contains(kQuery, Qt::CaseInsensitive)) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(rows);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  World w;  // the database before any timing
  theWorld = &w;
  benchmark::RegisterBenchmark("PartnerKeystroke_vs_QLineEdit/Ours", BM_PartnerFieldKeystroke)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PartnerKeystroke_vs_QLineEdit/Baseline", BM_LineEditKeystroke)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PartnerSearch_vs_contains/Ours", BM_PartnerSearchAndList)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PartnerSearch_vs_contains/Baseline", BM_ContainsOverNames)
      ->Unit(benchmark::kMicrosecond);
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  theWorld = nullptr;
  return result;
}
