// The table facade against QTableView over a trivial model: same size, row heights and texts.
// First paint (build, load, paint) and one page scrolled then painted, at 1,000 and 100,000 rows;
// the multi-column form (four text columns) scrolled a page beside a four-column QTableView.
#include <QtCore/QAbstractTableModel>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <benchmark/benchmark.h>

#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableColumn.h"
#include "KvTableView.h"

namespace {

// At 44 pixels a row, the 600 pixel high table shows about 14 rows, while 100,000 rows make a
// content 4,400,000 pixels high. Both sides of the single-column comparison take their row height
// from here.
constexpr int kRowHeight = 44;
const QSize kSize(800, 600);

struct Source : KvTableViewDataSource {
  int count = 0;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return kRowHeight; }
  // Asks the inner table for a cell to reuse and makes one when it gets none. The static_cast
  // relies on the name "cell" being given to KvSimpleTableViewCellView objects alone. The title is
  // set on both paths, since a reused cell still holds the text of its former row.
  QWidget* viewForRow(KvTableView& table, int row) override {
    auto* cell = static_cast<KvSimpleTableViewCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("cell")));
    if (!cell) {
      cell = new KvSimpleTableViewCellView(QRectF(0, 0, 800, kRowHeight));
      cell->setObjectName(QStringLiteral("cell"));
    }
    cell->setTitle(QStringLiteral("Row %1").arg(row));
    return cell;
  }
};

// Four columns of 190 pixels, the width both sides use, take 760 of the 800 pixels. At 22 pixels a
// row, 600 pixels hold about 27 rows, so a page is over 100 texts.
constexpr int kColumns = 4;
constexpr int kColumnRowHeight = 22;

// The text cells of four columns.
struct Columns : KvTableViewDataSource {
  int count = 0;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return kColumnRowHeight; }
  QVariant objectValueForTableColumnRow(KvTableView&, KvTableColumn& column, int row) override {
    return QStringLiteral("Row %1 %2").arg(row).arg(column.identifier());
  }
};

class Model : public QAbstractTableModel {
 public:
  explicit Model(int rows, int columns = 1) : rows_(rows), columns_(columns) {}
  int rowCount(const QModelIndex& = QModelIndex()) const override { return rows_; }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return columns_; }
  QVariant data(const QModelIndex& index, int role) const override {
    // Other roles get an empty QVariant, which leaves font, colour and alignment to the view's
    // defaults. One column gives "Row 7" as Source does; four give "Row 7 c2", the text Columns
    // builds from the identifier c2.
    if (role != Qt::DisplayRole) return QVariant();
    if (columns_ == 1) return QStringLiteral("Row %1").arg(index.row());
    return QStringLiteral("Row %1 c%2").arg(index.row()).arg(index.column());
  }

 private:
  int rows_;
  int columns_;
};

// DrawChildren alone leaves out the widget's own window background. The widget need not be shown,
// and each frame is painted over the last one in the same image.
void paint(QWidget& widget, QImage& image) {
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

void BM_KvTableFirstPaint(benchmark::State& state) {
  Source source;
  source.count = int(state.range(0));
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Made inside the loop, so construction and destruction are timed along with the load and the
    // paint. The source stays outside and has to outlive the table, which is handed a bare pointer
    // to it.
    KvTableView table(QRectF(0, 0, kSize.width(), kSize.height()));
    table.setDataSource(&source);
    table.reloadData();
    paint(table, image);
  }
}

void BM_QTableViewFirstPaint(benchmark::State& state) {
  Model model(int(state.range(0)));
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QTableView table;
    table.resize(kSize);
    table.verticalHeader()->setDefaultSectionSize(kRowHeight);
    table.verticalHeader()->hide();
    table.horizontalHeader()->hide();
    table.horizontalHeader()->setStretchLastSection(true);
    table.setModel(&model);
    paint(table, image);
  }
}

void BM_KvTableScrollPage(benchmark::State& state) {
  Source source;
  source.count = int(state.range(0));
  KvTableView table(QRectF(0, 0, kSize.width(), kSize.height()));
  table.setDataSource(&source);
  table.reloadData();
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  // Keeps the first layout and paint out of the timing, so the loop starts from a table already
  // drawn.
  paint(table, image);
  QScrollBar* bar = table.verticalScrollBar();
  for (auto _ : state) {
    // Wraps to the top when a full page would pass the end: with a maximum of 1000 and a page step
    // of 300 the values run 300, 600, 900, 0, since 1200 is too far. Staying at the maximum would
    // leave the value unchanged and time a paint without a scroll.
    bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0
                                                                  : bar->value() + bar->pageStep());
    paint(table, image);
  }
}

void BM_QTableViewScrollPage(benchmark::State& state) {
  Model model(int(state.range(0)));
  QTableView table;
  table.resize(kSize);
  table.verticalHeader()->setDefaultSectionSize(kRowHeight);
  table.verticalHeader()->hide();
  table.horizontalHeader()->hide();
  table.horizontalHeader()->setStretchLastSection(true);
  // In per-item mode the bar counts rows; per pixel, its page step is a height in pixels.
  table.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table.setModel(&model);
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  paint(table, image);
  QScrollBar* bar = table.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0
                                                                  : bar->value() + bar->pageStep());
    paint(table, image);
  }
}

void BM_KvTableMultiColumnScrollPage(benchmark::State& state) {
  Columns source;
  source.count = int(state.range(0));
  KvTableView table(KvTableView::MultiColumn{}, QRectF(0, 0, kSize.width(), kSize.height()));
  for (int column = 0; column < kColumns; ++column) {
    table.addTableColumn(std::make_unique<KvTableColumn>(QStringLiteral("c%1").arg(column), 190));
  }
  table.setDataSource(&source);
  table.reloadData();
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  paint(table, image);
  QScrollBar* bar = table.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0
                                                                  : bar->value() + bar->pageStep());
    paint(table, image);
  }
}

void BM_QTableViewMultiColumnScrollPage(benchmark::State& state) {
  Model model(int(state.range(0)), kColumns);
  QTableView table;
  table.resize(kSize);
  table.verticalHeader()->setDefaultSectionSize(kColumnRowHeight);
  table.verticalHeader()->hide();
  table.horizontalHeader()->setDefaultSectionSize(190);
  table.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table.setModel(&model);
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  paint(table, image);
  QScrollBar* bar = table.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0
                                                                  : bar->value() + bar->pageStep());
    paint(table, image);
  }
}

// Each Arg arrives as state.range(0), the row count; comparing the two counts shows how far the
// cost grows with the rows.
BENCHMARK(BM_KvTableFirstPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTableViewFirstPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvTableScrollPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTableViewScrollPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvTableMultiColumnScrollPage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTableViewMultiColumnScrollPage)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before QApplication is constructed, which is when Qt chooses its platform
  // plugin; offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
