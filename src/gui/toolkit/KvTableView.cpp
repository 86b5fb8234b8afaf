#include "KvTableView.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QScrollBar>

#include <cmath>
#include <limits>

#include "KvOsxScroller.h"
#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"

namespace {
// Scroll bars count in ints; tables taller than that scroll in steps of several points.
constexpr double kMaxScrollUnits = 1.0e9;
}

KvTableView::KvTableView(const QRectF& frame, QWidget* parent) : KvOsxScrollView(frame, parent) {
  auto* vertical = new KvOsxScroller(Qt::Vertical);
  vertical->setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  setVerticalScrollBar(vertical);
  auto* horizontal = new KvOsxScroller(Qt::Horizontal);
  horizontal->setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  setHorizontalScrollBar(horizontal);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, KvColor::kavaroTransactionListBackgroundColor().systemColor());
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
  table_ = new KvOsxTableView(*this, viewport());
  table_->setGeometry(viewport()->rect());
  table_->show();
  setFocusProxy(table_);
}

KvTableView::~KvTableView() = default;

void KvTableView::reloadData() { table_->reloadData(); }

int KvTableView::numberOfRows() const { return table_->numberOfRows(); }

double KvTableView::neededHeight() {
  if (!dataSource_) return 0;
  double sum = 0;
  for (int row = 0; row < dataSource_->numberOfRowsInTableView(*this); ++row) {
    const std::optional<double> height = dataSource_->heightOfRow(*this, row);
    if (!height) return 0;
    sum += *height;
  }
  return sum;
}

void KvTableView::setScrollerBackgroundColor(const KvColor& color) {
  static_cast<KvOsxScroller*>(verticalScrollBar())->setBackgroundColor(color);
  static_cast<KvOsxScroller*>(horizontalScrollBar())->setBackgroundColor(color);
}

KvOsxScroller* KvTableView::verticalScroller() const {
  return static_cast<KvOsxScroller*>(verticalScrollBar());
}

void KvTableView::syncScrollBar() {
  const double visible = viewport()->height();
  const double range = std::max(0.0, table_->totalHeight() - visible);
  const double scale = range > kMaxScrollUnits ? range / kMaxScrollUnits : 1.0;
  QScrollBar* bar = verticalScrollBar();
  const QSignalBlocker blocker(bar);
  bar->setRange(0, int(std::ceil(range / scale)));
  bar->setPageStep(int(visible / scale));
  bar->setSingleStep(std::max(1, int(std::lround(table_->defaultRowHeight() / scale))));
  bar->setValue(int(std::lround(table_->scrollOffset() / scale)));
}

void KvTableView::scrollContentsBy(int /*dx*/, int /*dy*/) {
  const double visible = viewport()->height();
  const double range = std::max(0.0, table_->totalHeight() - visible);
  const double scale = range > kMaxScrollUnits ? range / kMaxScrollUnits : 1.0;
  table_->setScrollOffset(verticalScrollBar()->value() * scale);
}

void KvTableView::resizeEvent(QResizeEvent* event) {
  KvOsxScrollView::resizeEvent(event);
  table_->setFrame(QRectF(QPointF(0, 0), QSizeF(viewport()->size())));
  syncScrollBar();
}
