// The merge window's question view under load. Goals: 1,000 questions of mixed kinds, each
// shown, painted and answered by a click, with the last 100 taking at most 1.2 times the first
// 100 (cells are reused, nothing piles up); one entry question shown (cells filled, laid out,
// painted) within 3 times filling and painting as many labels with the same texts (the cells
// are painted, not the window's buttons and progress bar around them).
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchHome.h"
#include "Bundle.h"
#include "Decimal.h"
#include "KvCMergeConflictQuest.h"
#include "KvDatabaseMergeQuestionCell.h"
#include "KvDatabaseMergeQuestionProgressView.h"
#include "KvDescriptionTitleView.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "KvViewBorderedContainerView.h"

namespace {

// Puts the merge question view under load and reports ratios rather than plain times. question()
// builds conflicts of six kinds, and entry() supplies the fullest of them. BM_ThousandQuestions
// sends a thousand through one view and compares the last hundred with the first.
// BM_EntryQuestionAgainstLabels compares one entry question with bare labels that show the same
// texts. Both take their own timings inside the loop and publish them as counters; main sets up
// the application and the resources folder before it runs them.
QVariantMap entry(int n) {
  // Neighbouring numbers differ in title, comment, flag, amount and date, so a pair of entries has
  // several rows in conflict: entry(0) is "Rent 0", 800, 1 March, and entry(1) is "Rent 1", 801, 2
  // March. The remainder by 28 keeps the day between 1 and 28, valid in any month.
  return {{"ObjectClass", "KvCDEntry"},
          {"title", QStringLiteral("Rent %1").arg(n)},
          {"comment", QStringLiteral("paid by standing order %1").arg(n)},
          {"tags", "home flat"},
          {"is_active", true},
          {"flag", n % 10},
          {"amount", QVariant::fromValue(kvp::Decimal(800 + n))},
          {"date", QDateTime(QDate(2026, 3, 1 + n % 28), QTime(12, 0), QTimeZone::utc())},
          {"account", QVariantMap{{"ObjectClass", "KvCDAccount"}, {"title", "Giro"}}},
          {"category", QVariantMap{{"ObjectClass", "KvCDCategory"}, {"name", "Housing"}}}};
}

// The remainder by 6 picks the kind, so any six questions in a row cover all of them. question(8),
// for example, gives 8 % 6 = 2, the pair of plain texts.
std::shared_ptr<const KvCMergeConflictQuest> question(int n) {
  QVariant a, b, context;
  switch (n % 6) {
    case 0:
      a = entry(n);
      b = entry(n + 1);
      break;
    case 1:
      a = QVariantMap{
          {"ObjectClass", "KvCDAccount"}, {"title", "Giro"}, {"iban", "DE02"}, {"currency", "EUR"}};
      // Has no currency, unlike the other side, so this kind also covers a property that only one
      // version holds.
      b = QVariantMap{{"ObjectClass", "KvCDAccount"}, {"title", "Giro 2"}, {"iban", "DE03"}};
      break;
    case 2:
      // Both sides are bare texts that do not say what they belong to, so the category comes along
      // as the context object. The other kinds leave the context invalid.
      a = QStringLiteral("Food");
      b = QStringLiteral("Meals");
      context =
          QVariantMap{{"ObjectClass", "KvCDCategory"}, {"name", "Food"}, {"key_words", "eat"}};
      break;
    case 3:
      a = QVariantMap{{"ObjectClass", "KvCDContact"},
                      {"is_person", true},
                      {"representation_name_no_nickname", "Clara Brandt"},
                      {"keywords", "landlord"},
                      {"emails", QVariantList{QVariantMap{{"email", "c@b.example"}}}}};
      // Both sides are equal, so the cells are filled although no value differs.
      b = a;
      break;
    case 4:
      a = QVariantMap{{"ObjectClass", "KvCDChart"},
                      {"name", "Spending"},
                      {"chart_type", 2},
                      {"transfer_entry_option", 1},
                      {"currency", "EUR"}};
      b = a;
      break;
    default:
      a = QVariantMap{
          {"ObjectClass", "KvCDAddress"}, {"street", "Lindenweg 4"}, {"city", "Berlin"}};
      b = QVariantMap{
          {"ObjectClass", "KvCDAddress"}, {"street", "Lindenweg 4"}, {"city", "Berlin-Mitte"}};
      break;
  }
  auto quest = std::make_shared<KvCMergeConflictQuest>(QStringLiteral("Which version?"), a, b);
  quest->setShowAlwaysButtons(true);
  // Six is even, so this goes by kind: entries, texts and charts get the button for both, while
  // accounts, contacts and addresses do not.
  quest->setShowBothButton(n % 2 == 0);
  quest->setContextObject(context);
  quest->setPropertyToHighlight(n % 6 == 0 ? QStringLiteral("comment") : QString());
  return quest;
}

// Paints at once into the image, with the widget's top left corner at the image's origin. Only
// DrawChildren is passed, so the window background is left out.
void paint(QWidget& widget, QImage& image) {
  QPainter painter(&image);
  widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

void BM_ThousandQuestions(benchmark::State& state) {
  // Built ahead of the loop, so that making the questions does not count in either hundred.
  std::vector<std::shared_ptr<const KvCMergeConflictQuest>> questions;
  for (int i = 0; i < 1000; ++i) questions.push_back(question(i));
  double ratioSum = 0;
  int runs = 0;
  for (auto _ : state) {
    // A new view for each iteration: whatever piles up over a thousand questions starts from
    // nothing again.
    KvDatabaseMergeQuestionProgressView view(QRectF(0, 0, 1024, 568));
    view.resize(1024, 568);
    QImage image(1024, 568, QImage::Format_ARGB32_Premultiplied);
    double first = 0, last = 0;
    QElapsedTimer timer;
    for (int i = 0; i < 1000; ++i) {
      // The clock restarts at 0, 100, 200 and so on, so the reading at 99 covers questions 0 to 99
      // and the one at 999 covers 900 to 999. As 900 is a multiple of 6, both hundreds start with
      // the same kind and hold the same mix.
      if (i % 100 == 0) timer.restart();
      view.updateGuiWithQuestion(questions[size_t(i)]);
      paint(view, image);
      view.viewWasClicked(view.serverObjectCell());  // the click on A's cell
      // Hidden without animation, so the next question does not meet one that is still running.
      view.hideQuestionAnimated(false);
      if (i == 99) first = double(timer.nsecsElapsed());
      if (i == 999) last = double(timer.nsecsElapsed());
    }
    // A ratio of 1 means no slowdown: 60 ms for the last hundred after 50 ms for the first gives
    // 1.2.
    ratioSum += last / first;
    ++runs;
  }
  state.counters["last100/first100"] = runs ? ratioSum / runs : 0;
}

void BM_EntryQuestionAgainstLabels(benchmark::State& state) {
  const auto quest = question(0);
  QImage image(1024, 568, QImage::Format_ARGB32_Premultiplied);
  // The texts one entry question shows (both cells' rows and the view's own labels).
  QStringList texts;
  {
    // Serves only to collect the texts and is gone before anything is timed.
    KvDatabaseMergeQuestionProgressView probe(QRectF(0, 0, 1024, 568));
    probe.updateGuiWithQuestion(quest);
    for (KvDatabaseMergeQuestionCell* cell : {probe.serverObjectCell(), probe.clientObjectCell()})
      for (QObject* child : cell->scrollView()->documentView()->children()) {
        // Only direct children are visited. A row gives two texts, its description and its title,
        // and so counts as two labels on the other side; children of other types are passed over.
        if (auto* row = dynamic_cast<KvDescriptionTitleView*>(child))
          texts << row->description() << row->title();
        else if (auto* label = dynamic_cast<KvLabel*>(child))
          texts << label->text();
      }
    texts << probe.questionLabel()->text();
  }
  double cellTotal = 0, labelTotal = 0, fillTotal = 0;
  KvDatabaseMergeQuestionProgressView view(QRectF(0, 0, 1024, 568));
  view.resize(1024, 568);
  view.updateGuiWithQuestion(question(1));  // cells exist, as in a running merge
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    view.updateGuiWithQuestion(quest);
    // The clock runs on after this reading, so cellTotal below includes the filling as well as
    // both paints.
    fillTotal += double(timer.nsecsElapsed());
    // The two cells as they paint in their frames.
    paint(*view.serverObjectCell(), image);
    paint(*view.clientObjectCell(), image);
    cellTotal += double(timer.nsecsElapsed());
    // Lies between the two measured stretches, after cellTotal is read and before the clock
    // restarts, so hiding counts for neither side.
    view.hideQuestionAnimated(false);

    timer.restart();
    QWidget holder;
    holder.resize(1024, 568);
    double y = 0;
    for (const QString& text : texts) {
      auto* label = new KvLabel(QRectF(0, y, 300, 20), &holder);  // owned by the holder
      label->setText(text);
      // The height is asked for after the text is set, at the fixed width of 300. A label that
      // needs 20 puts the next one at y + 25.
      const double h = label->currentNeededSizeForWidth(300).height();
      label->setFrame(QRectF(20, y, 300, h));
      y += h + 5;
    }
    paint(holder, image);
    // Read before the holder leaves its scope, so deleting the labels is not counted.
    labelTotal += double(timer.nsecsElapsed());
  }
  state.counters["labels"] = double(texts.size());
  state.counters["fill/labels"] = labelTotal > 0 ? fillTotal / labelTotal : 0;
  // The time reported for this benchmark holds both sides together; only these ratios compare
  // them.
  state.counters["entry/labels"] = labelTotal > 0 ? cellTotal / labelTotal : 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  // Set before any view is built, so that resources are looked up in the folder given at compile
  // time.
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  // The count is fixed because one iteration is already a thousand questions; the ratio is
  // averaged over the two.
  benchmark::RegisterBenchmark("MergeQuestions1000_LastAgainstFirst", BM_ThousandQuestions)
      ->Iterations(2)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MergeEntryQuestion_AgainstLabels", BM_EntryQuestionAgainstLabels)
      ->Iterations(50)
      ->Unit(benchmark::kMillisecond);
  // Takes the library's own flags out of the arguments; whatever is left is reported as unknown
  // and ends the program with 1 before anything runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
