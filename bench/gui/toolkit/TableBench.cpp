// The table facade against QTableView over a trivial model: same size, row heights and texts.
// First paint (build, load, paint) and one page scrolled then painted, at 1,000 and 100,000 rows.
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
#include "KvTableView.h"

namespace {

constexpr int kRowHeight = 44;
const QSize kSize(800, 600);

struct Source : KvTableViewDataSource {
  int count = 0;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return kRowHeight; }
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

class Model : public QAbstractTableModel {
 public:
  explicit Model(int rows) : rows_(rows) {}
  int rowCount(const QModelIndex& = QModelIndex()) const override { return rows_; }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole) return QStringLiteral("Row %1").arg(index.row());
    return QVariant();
  }

 private:
  int rows_;
};

void paint(QWidget& widget, QImage& image) {
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

void BM_KvTableFirstPaint(benchmark::State& state) {
  Source source;
  source.count = int(state.range(0));
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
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
  paint(table, image);
  QScrollBar* bar = table.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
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
  table.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table.setModel(&model);
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  paint(table, image);
  QScrollBar* bar = table.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
    paint(table, image);
  }
}

BENCHMARK(BM_KvTableFirstPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTableViewFirstPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvTableScrollPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTableViewScrollPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
