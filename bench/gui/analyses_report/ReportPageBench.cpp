// An expenses report over 5 years (weekly, monthly, quarterly and yearly tables, top lists of
// 100 categories, tags and contacts):
// - composing, measuring and painting the page beside drawing the same strings at the same
//   positions with QPainter::drawText into an image of the same size (goal ≤ 3×);
// - a width change (measuring and layout, no painting) beside QFontMetricsF::boundingRect of the
//   same texts at the same widths and wrap flags (goal ≤ 2×);
// - paginating the page for A4 beside composing and measuring it alone (goal ≤ 1.2×).
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KvCContactsStatsHolderObject.h"
#include "KvCTagStatsHolderObject.h"
#include "KvCTimeStatsHolderObject.h"
#include "KvCategoryStatsHolderObject.h"
#include "KvReportHeaderSubview.h"
#include "KvReportMainView.h"
#include "KvReportOverviewSubview.h"
#include "KvReportPrintCtrl.h"
#include "KvReportTimeSubview.h"
#include "KvReportTopCategoriesSubview.h"
#include "KvReportTopContactsSubview.h"
#include "KvReportTopTagsSubview.h"

namespace {

// Width of the page in the painting and width-change pairs. The width pair switches between this
// and 750, and the pagination pair uses 523 instead.
constexpr double kWidth = 700;

// Gives a repeatable amount from 0.00 to 89.99 for i of zero or more, so every run draws the same
// figures. For i = 5 the product is 185, which becomes 1.85; from i = 244 on the remainder wraps
// back to small values.
kvp::Decimal amount(int i) {
  return kvp::Decimal(static_cast<long long>(i * 37 % 9000)).dividingBy(kvp::Decimal(100));
}

// Builds the dictionary the report blocks read in place of a computed report. The four period keys
// have to match the ones compose passes to the time blocks, and each list is stored as its own
// typed row list inside a QVariant, so a reader has to ask for that same type.
QVariantMap makeInfo() {
  QVariantMap info;
  auto periods = [](int n, const QString& prefix) {
    KvCTimeStatsRows rows;
    for (int i = 0; i < n; ++i) {
      auto row = std::make_shared<KvCTimeStatsHolderObject>();
      row->title = QStringLiteral("%1 %2").arg(prefix).arg(i + 1);
      // Counts run from 0 to 49 and repeat after 50 rows, so the tables hold zero, one-digit and
      // two-digit numbers.
      row->numberOfEntries = quint64(i * 7 % 50);
      row->sum = amount(i * 13 + 5);
      // Runs from 0 to 16 / 3, about 5.33, in steps of a third, which gives the text fractions to
      // format.
      row->percent = float(i % 17) / 3;
      row->position = quint64(i + 1);
      rows.append(row);
    }
    return QVariant::fromValue(rows);
  };
  // Five years hold 5 × 365 / 7 ≈ 261 weeks. With 60 months, 20 quarters and 5 years the time
  // tables come to 346 rows.
  info.insert(QStringLiteral("weekArray"), periods(261, QStringLiteral("Week")));
  info.insert(QStringLiteral("monthArray"), periods(60, QStringLiteral("Month")));
  info.insert(QStringLiteral("quarterArray"), periods(20, QStringLiteral("Quarter")));
  info.insert(QStringLiteral("yearArray"), periods(5, QStringLiteral("Year")));
  KvCTagStatsRows tags;
  KvCContactsStatsRows contacts;
  KvCategoryStatsRows cats;
  for (int i = 0; i < 100; ++i) {
    auto tag = std::make_shared<KvCTagStatsHolderObject>();
    tag->tag = QStringLiteral("tag number %1").arg(i);
    tag->numberOfEntries = quint64(i);
    tag->sum = amount(i * 31);
    tag->percent = 1.0f;
    tags.append(tag);
    auto contact = std::make_shared<KvCContactsStatsHolderObject>();
    contact->storedDisplayName = QStringLiteral("Contact with a name %1").arg(i);
    contact->numberOfEntries = quint64(i);
    contact->sum = amount(i * 17);
    contacts.append(contact);
    auto cat = std::make_shared<KvCategoryStatsHolderObject>();
    cat->numberOfEntries = quint64(i);
    cat->sum = amount(i * 11);
    cats.append(cat);
  }
  info.insert(QStringLiteral("topTagsArray"), QVariant::fromValue(tags));
  info.insert(QStringLiteral("topRemitteesArray"), QVariant::fromValue(contacts));
  info.insert(QStringLiteral("topCatsArray"), QVariant::fromValue(cats));
  return info;
}

// Builds the dictionary on the first call and keeps it until the program ends. Later calls hand
// out the same map, and copying it is cheap because Qt containers share their data, so repeated
// compose calls do not measure the making of test rows.
const QVariantMap& theInfo() {
  static const QVariantMap info = makeInfo();
  return info;
}

// Fills an empty page with nine blocks: header, overview, four period tables and three top lists.
// The dictionary source is set first and each block joins the page before its updateViewData, so
// the data is in place when a block asks for it. The pagination benchmark passes this same
// function to the print controller, which keeps the content equal on both sides of that pair.
void compose(KvReportMainView& page) {
  page.setReportInfoDictSourceForTesting([](KvCDReport*) { return theInfo(); });
  // A common starting frame for the blocks. The benchmarks that build a page themselves call
  // layoutSubviews after compose and before they ask for the height.
  const QRectF f(0, 0, 100, 100);
  QList<KvReportGeneralSubview*> blocks{new KvReportHeaderSubview(f, nullptr, false),
                                        new KvReportOverviewSubview(f, nullptr)};
  // The order of the keys is the order in which the tables are added to the page. A key that
  // makeInfo does not fill would leave its table without rows and make the measured page smaller.
  for (const char* key : {"weekArray", "monthArray", "quarterArray", "yearArray"})
    blocks << new KvReportTimeSubview(f, nullptr, QStringLiteral("Periods"),
                                      QString::fromLatin1(key));
  blocks << new KvReportTopCategoriesSubview(f, nullptr)
         << new KvReportTopTagsSubview(f, nullptr, true)
         << new KvReportTopContactsSubview(f, nullptr);
  for (KvReportGeneralSubview* block : blocks) {
    page.addReportSubview(block);
    block->updateViewData();
  }
}

// Records what a page draws: each text with its font and position.
struct DrawnText {
  QString text;
  QFont font;
  // Device coordinates with the painter's transform already applied, so the text can be drawn
  // again without any translation.
  QPointF position;
};
// A paint engine that keeps the texts and drops everything else. QPainter reports state changes
// through updateState and texts through drawTextItem, and the two together give the absolute
// position of each text.
class Recorder : public QPaintEngine {
 public:
  // Claiming every feature keeps QPainter from emulating missing ones, so transforms arrive here
  // as state instead of being worked into the drawing beforehand.
  Recorder() : QPaintEngine(AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    // The state carries a valid transform just when its dirty flag is set, so the last one is kept
    // for the texts that follow.
    if (state.state() & DirtyTransform) transform_ = state.transform();
  }
  // Pixmaps, polygons and paths are swallowed, because the baseline compares text drawing and
  // needs no shapes.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPath(const QPainterPath&) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    // Maps the position from the block's coordinates to the page's. A text at (10, 5) in a block
    // moved down by 300 is stored at (10, 305).
    texts.append({item.text(), item.font(), transform_.map(p)});
  }
  Type type() const override { return User; }
  QList<DrawnText> texts;

 private:
  QTransform transform_;
};
// A paint target with a size and metrics but no pixels, so that a widget can be rendered straight
// into the Recorder.
class RecordingDevice : public QPaintDevice {
 public:
  explicit RecordingDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine; }
  // Answers the questions Qt asks before painting. At 72 dots per inch one point equals one pixel,
  // so a 12 point font is 12 pixels high, and a pixel ratio of 1 keeps the positions unscaled.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 72;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        // Qt expects this ratio multiplied by its own fixed scale, so a ratio of 1 is the scale
        // itself.
        return int(devicePixelRatioFScale());
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return 0x7fffffff;
      default:
        return 0;
    }
  }
  // Mutable because paintEngine is const yet has to return a pointer through which QPainter
  // changes the engine.
  mutable Recorder engine;

 private:
  QSize size_;
};

// Renders one composed page into the recording device on the first call and keeps the result. Both
// baselines call it ahead of their timing loop, so the recording is not part of their times. It
// needs the QApplication and the resources folder that main sets up.
QList<DrawnText>& drawnTexts() {
  static QList<DrawnText> texts = [] {
    KvReportMainView page(QRectF(0, 0, kWidth, 100));
    compose(page);
    // Layout comes before the height is read, and the height before the resize, because the widget
    // must cover the whole page for every block to be rendered.
    page.layoutSubviews();
    page.resize(int(kWidth), int(page.neededReportViewHeight()));
    RecordingDevice device(page.size());
    page.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.engine.texts;
  }();
  return texts;
}

// Times the whole life of a page: building the blocks, layout, painting into a new image and
// destroying the page again.
void BM_PaintOurs(benchmark::State& state) {
  for (auto _ : state) {
    KvReportMainView page(QRectF(0, 0, kWidth, 100));
    compose(page);
    page.layoutSubviews();
    page.resize(int(kWidth), int(page.neededReportViewHeight()));
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and rendering with DrawChildren alone leaves out the
    // window background, so the white has to come from here.
    image.fill(Qt::white);
    page.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.bits());
  }
}

void BM_PaintBaseline(benchmark::State& state) {
  const QList<DrawnText>& texts = drawnTexts();
  double height = 0;
  // The image ends 20 below the lowest text baseline, which leaves room for descenders. With the
  // last baseline at 5000 the image is 5020 high.
  for (const DrawnText& t : texts) height = std::max(height, t.position.y() + 20);
  for (auto _ : state) {
    QImage image(QSize(int(kWidth), int(height)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const DrawnText& t : texts) {
      painter.setFont(t.font);
      painter.drawText(t.position, t.text);
    }
    // Ends the painting before the pixels are read and the image goes away.
    painter.end();
    benchmark::DoNotOptimize(image.bits());
  }
}

// The page is composed once outside the loop, so an iteration holds just the work that
// setFrameSize triggers.
void BM_WidthOurs(benchmark::State& state) {
  KvReportMainView page(QRectF(0, 0, kWidth, 100));
  compose(page);
  page.layoutSubviews();
  bool wide = false;
  for (auto _ : state) {
    // Starts at 700 and goes to 750, then back, so each call brings a width that differs from the
    // one before.
    wide = !wide;
    page.setFrameSize(QSizeF(wide ? kWidth + 50 : kWidth, 100));
  }
}

void BM_WidthBaseline(benchmark::State& state) {
  const QList<DrawnText>& texts = drawnTexts();
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    const double width = wide ? kWidth + 50 : kWidth;
    double sum = 0;
    for (const DrawnText& t : texts) {
      const QFontMetricsF metrics(t.font);
      // The height of 1e6 is simply more than a text can need. The heights are summed so that the
      // compiler cannot drop the measuring.
      sum += metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextSingleLine, t.text).height();
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_PaginateOurs(benchmark::State& state) {
  KvReportPrintCtrl printer(compose);
  for (auto _ : state) {
    // A4 measures 595 × 842 points; less 72 in each direction this gives 523 × 770. One controller
    // serves the whole loop, and each iteration asks it to paginate again.
    printer.paginateForSize(QSizeF(523, 770));
    benchmark::DoNotOptimize(printer.numberOfPages());
  }
}

void BM_PaginateBaseline(benchmark::State& state) {
  for (auto _ : state) {
    // Uses the same 523 width as the pagination, because another width could wrap texts
    // differently and change the height being compared.
    KvReportMainView page(QRectF(0, 0, 523, 100));
    compose(page);
    page.layoutSubviews();
    benchmark::DoNotOptimize(page.neededReportViewHeight());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the QApplication is made, which picks its platform plugin then. Offscreen
  // lets the benchmark run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  benchmark::RegisterBenchmark("ComposeMeasurePaint/Ours", BM_PaintOurs)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ComposeMeasurePaint/Baseline", BM_PaintBaseline)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("WidthChange/Ours", BM_WidthOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("WidthChange/Baseline", BM_WidthBaseline)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PaginateA4/Ours", BM_PaginateOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PaginateA4/Baseline", BM_PaginateBaseline)
      ->Unit(benchmark::kMillisecond);
  // Cases pair up by the name in front of the slash, with the "Baseline" one as the divisor, so
  // both names of a pair must share that prefix.
  return kvbench::runWithRatios(argc, argv, "Baseline");
}
