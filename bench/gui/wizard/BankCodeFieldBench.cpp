// Typing one digit into the set-up wizard's bank-code field over the full FinTS bank directory:
// the keystroke, the completion search it starts (run at once instead of after its delay) and the
// paint of the field and the completion list ("…/Ours"), beside the directory's own bank-code
// prefix look-up for the same text ("…/Lookup"), in the same run. The keys alternate between a
// digit and Backspace, so the field holds two texts in turn and the look-up asks for both. The
// directory is the one the build made (KV_BANKINFO_DATA, else the one beside this benchmark's
// build). Run from the source root, optimised.
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KavaroHBCIController.h"
#include "KvAutocompletionView.h"
#include "KvBankInfoManager.h"
#include "KvBankleitzahlAutocompletionCtrl.h"
#include "KvCOnlineManager.h"
#include "KvCTransportSettings.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "KvWizardCtrl.h"
#include "KvWizardHBCIBankNumberView.h"
#include "KvWizardProtocol.h"

namespace {

QString storePath() {
  const QString path = qEnvironmentVariable("KV_BANKINFO_DATA");
  return path.isEmpty() ? QStringLiteral(KV_BENCH_BANKINFO_DATA) : path;
}

// The directory the wizard's online manager searches through the FinTS controller.
std::shared_ptr<KvBankInfoManager> theDirectory;

// Holds the wizard's view in a shown, active window.
class Host : public KvWizardProtocol {
 public:
  Host() {
    window.resize(1000, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window, 2000);
  }
  void showWizardView(QWidget* view) override {
    view->setParent(&window);
    if (auto* v = dynamic_cast<kvp::ViewInterface*>(view)) v->setFrame(QRectF(0, 0, 1000, 600));
    view->show();
  }
  void wizardDidFinishWithObject(kvp::ManagedObject*) override {}
  void wizardWasCanceled() override {}
  QWidget window;
};

// The field holds `start`; each run types `digit` or Backspace in turn.
void BM_BankCodeKeystroke(benchmark::State& state, const QString& start, Qt::Key digit) {
  KvCOnlineManager online(nullptr);
  Host host;
  KvWizardCtrl ctrl(&online, 1, &host);
  auto* step = dynamic_cast<KvWizardHBCIBankNumberView*>(ctrl.currentView());
  if (!step || !step->completion()) return state.SkipWithError("no bank-code step");
  KvTextField* field = step->bankNumberTextField();
  field->setText(start);
  field->becomeFirstResponder();
  QWidget* editor = field->currentEditor();
  if (!editor) return state.SkipWithError("the field did not start editing");
  // Editing starts with the text selected: the cursor goes behind it, as after typing.
  QTest::keyClick(editor, Qt::Key_End);
  KvBankleitzahlAutocompletionCtrl* completion = step->completion();
  QImage fieldImage(field->size(), QImage::Format_ARGB32_Premultiplied);
  QImage listImage;
  qsizetype rows = 0;
  bool typeDigit = true;
  for (auto _ : state) {
    QTest::keyClick(editor, typeDigit ? digit : Qt::Key_Backspace);
    typeDigit = !typeDigit;
    completion->invalidateTimer();
    completion->doAutocompletion();
    field->render(&fieldImage, QPoint(), QRegion(), QWidget::DrawChildren);
    KvAutocompletionView* list = completion->autocompletionView();
    if (!list) {
      const std::string message = "no completion list for \"" + field->text().toStdString() + "\"";
      return state.SkipWithError(message.c_str());
    }
    if (listImage.size() != list->size())
      listImage = QImage(list->size(), QImage::Format_ARGB32_Premultiplied);
    list->render(&listImage, QPoint(), QRegion(), QWidget::DrawChildren);
    rows += list->completionObjects().size();
  }
  state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

void BM_PrefixLookup(benchmark::State& state, const QString& start, const QString& typed) {
  const QString texts[2] = {typed, start};
  qsizetype rows = 0;
  int at = 0;
  for (auto _ : state) {
    const auto banks = theDirectory->findBanksForBankIDPrefixCountry(texts[at], 280);
    at = 1 - at;
    rows += banks ? banks->size() : 0;
    benchmark::DoNotOptimize(banks);
  }
  state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  if (!QFile::exists(storePath())) {
    std::fprintf(stderr, "no bank directory at %s\n", qPrintable(storePath()));
    return 1;
  }
  theDirectory = std::make_shared<KvBankInfoManager>(storePath());
  if (!theDirectory->isOpen()) {
    std::fprintf(stderr, "the bank directory does not open\n");
    return 1;
  }
  KavaroHBCIController::defaultHBCIController().installBackend(
      std::make_shared<KvHBCIJobsControllerBackend>(KvCTransportSettings(), nullptr, theDirectory));
  // The second digit lists every bank of a region; the fourth a town's few.
  struct Case {
    const char* name;
    QString start;
    Qt::Key key;
    QString typed;
  };
  const Case cases[] = {{"SecondDigit", QStringLiteral("1"), Qt::Key_0, QStringLiteral("10")},
                        {"FourthDigit", QStringLiteral("100"), Qt::Key_5, QStringLiteral("1005")}};
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark((std::string("BankCodeDigit_") + c.name + "/Ours").c_str(),
                                 BM_BankCodeKeystroke, c.start, c.key)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BankCodeDigit_") + c.name + "/Lookup").c_str(),
                                 BM_PrefixLookup, c.start, c.typed)
        ->Unit(benchmark::kMicrosecond);
  }
  const int result = kvbench::runWithRatios(argc, argv, "Lookup");
  KavaroHBCIController::defaultHBCIController().installBackend(nullptr);
  theDirectory.reset();
  return result;
}
