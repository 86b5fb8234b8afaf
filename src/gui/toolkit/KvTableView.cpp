/*
 * Joins a scroll view, an inner table and an optional header into one widget. Both constructors
 * build the scrollers and the table first, then configure the form and place the parts. Offsets
 * travel two ways: syncScrollBar writes the table's size and offsets to the bars, and
 * scrollContentsBy turns bar values back into table offsets. The two must use the same scale.
 * Changes of frame or viewport size go through placeTableAndHeader, which ends by syncing the
 * bars.
 */
#include "KvTableView.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QScrollBar>

#include <cmath>
#include <limits>

#include "KvOsxScroller.h"
#include "KvOsxTableHeaderView.h"
#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvTableColumn.h"

namespace {
// Scroll bars count in ints; tables taller than that scroll in steps of several points.
constexpr double kMaxScrollUnits = 1.0e9;
// Serves as both the viewport's top margin and the header's height, so that the header exactly
// fills the room left for it.
constexpr double kHeaderHeight = 16;
}  // namespace

KvTableView::KvTableView(const QRectF& frame, QWidget* parent) : KvOsxScrollView(frame, parent) {
  // Has to come first: it creates table_, which the lines below dereference.
  standardOSXInit();
  table_->setAllowsColumnResizing(false);
  table_->setAllowsColumnReordering(false);
  auto column = std::make_unique<KvTableColumn>(QStringLiteral("mainColumn"));
  column->setEditable(false);
  table_->addTableColumn(std::move(column));
  table_->setColumnAutoresizingStyle(5);
  placeTableAndHeader();
}

KvTableView::KvTableView(MultiColumn, const QRectF& frame, QWidget* parent)
    : KvOsxScrollView(frame, parent) {
  standardOSXInit();
  // A child of the scroll view rather than of the viewport, because it lies in the margin above
  // the viewport.
  header_ =
      new KvOsxTableHeaderView(QRectF(frame.x(), frame.y(), frame.width(), kHeaderHeight), this);
  table_->setHeaderView(header_);
  table_->setIntercellSpacing(QSizeF(1, 1));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table_->setColumnAutoresizingStyle(0);
  placeTableAndHeader();
  header_->show();
}

std::unique_ptr<KvTableView> KvTableView::initForMultiColumnWithFrame(const QRectF& frame) {
  return std::make_unique<KvTableView>(MultiColumn{}, frame);
}

KvTableView::~KvTableView() = default;

KvOsxTableView* KvTableView::osxTableView() const { return table_; }
KvOsxTableView* KvTableView::tableViewImplementation() const { return table_; }
bool KvTableView::isEqualTo(const QObject* other) const { return other == this || other == table_; }

KvOsxTableHeaderView* KvTableView::headerView() const { return header_; }

// Shared by both constructors. It installs the scrollers that later casts rely on, colours the
// viewport and creates the table inside it.
void KvTableView::standardOSXInit() {
  auto* vertical = new KvOsxScroller(Qt::Vertical);
  vertical->setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  setVerticalScrollBar(vertical);
  auto* horizontal = new KvOsxScroller(Qt::Horizontal);
  horizontal->setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  setHorizontalScrollBar(horizontal);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QPalette palette = viewport()->palette();
  // A scroll area's viewport fills with the base role, not the window role.
  for (const auto role : {QPalette::Window, QPalette::Base}) {
    palette.setColor(role, KvColor::kavaroTransactionListBackgroundColor().systemColor());
  }
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
  table_ = new KvOsxTableView(*this, viewport());
  table_->setGeometry(viewport()->rect());
  table_->show();
  // Focus given to the facade goes to the inner table.
  setFocusProxy(table_);
}

void KvTableView::setFrame(const QRectF& frame) {
  KvOsxScrollView::setFrame(frame);
  placeTableAndHeader();
}

void KvTableView::reloadData() { table_->reloadData(); }

void KvTableView::reloadDataForRowIndexesColumnIndexes(const std::set<int>& rows,
                                                       const std::set<int>& columns) {
  table_->reloadDataForRowIndexesColumnIndexes(rows, columns);
}

int KvTableView::numberOfRows() const { return table_->numberOfRows(); }

KvTableColumn* KvTableView::addTableColumn(std::unique_ptr<KvTableColumn> column) {
  return table_->addTableColumn(std::move(column));
}

QSizeF KvTableView::intercellSpacing() const { return table_->intercellSpacing(); }

void KvTableView::setIntercellSpacing(const QSizeF& spacing) {
  table_->setIntercellSpacing(spacing);
}

// Asks the data source directly instead of the table. Rows of 20, 20 and 30 give 70; a single row
// without an answer makes the whole result 0, not a partial sum.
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
  // The static casts hold as long as both bars are the KvOsxScroller objects set in
  // standardOSXInit; installing another kind of bar would break them.
  static_cast<KvOsxScroller*>(verticalScrollBar())->setBackgroundColor(color);
  static_cast<KvOsxScroller*>(horizontalScrollBar())->setBackgroundColor(color);
}

KvOsxScroller* KvTableView::verticalScroller() const {
  return static_cast<KvOsxScroller*>(verticalScrollBar());
}

KvOsxScroller* KvTableView::horizontalScroller() const {
  return static_cast<KvOsxScroller*>(horizontalScrollBar());
}

void KvTableView::setBottomInset(double inset) {
  // A negative inset counts as 0, and an unchanged one returns before any work is done.
  inset = std::max(0.0, inset);
  if (inset == bottomInset_) return;
  bottomInset_ = inset;
  syncScrollBar();
  table_->setScrollOffset(table_->scrollOffset());  // a smaller room clamps the offset
}

void KvTableView::syncScrollBar() {
  if (!table_) return;  // columns added while the facade builds its table
  const double visible = viewport()->height();
  const double range = std::max(0.0, table_->estimatedTotalHeight() + bottomInset_ - visible);
  // Points per bar unit. A range of 4e9 points gives a scale of 4, so the bar runs to 1e9 and an
  // offset of 1000 points shows as value 250. Ranges up to the limit keep one unit per point.
  const double scale = range > kMaxScrollUnits ? range / kMaxScrollUnits : 1.0;
  QScrollBar* bar = verticalScrollBar();
  // With signals on, setting the value would call scrollContentsBy and write the rounded bar value
  // back over the table's exact offset.
  const QSignalBlocker blocker(bar);
  // Rounded up so that a fraction of a unit at the end can still be reached: a range of 100.4
  // becomes 101.
  bar->setRange(0, int(std::ceil(range / scale)));
  bar->setPageStep(int(visible / scale));
  // At a scale of 50 a 20-pt row rounds to 0 units; the minimum of 1 keeps the step from doing
  // nothing.
  bar->setSingleStep(std::max(1, int(std::lround(table_->defaultRowHeight() / scale))));
  bar->setValue(int(std::lround(table_->scrollOffset() / scale)));
  QScrollBar* across = horizontalScrollBar();
  const QSignalBlocker acrossBlocker(across);
  const double width = viewport()->width();
  // Across there is no scaling: one unit is one point.
  across->setRange(0, int(std::ceil(std::max(0.0, table_->contentWidth() - width))));
  across->setPageStep(int(width));
  across->setSingleStep(10);
  across->setValue(int(std::lround(table_->horizontalOffset())));
}

// The deltas are ignored, as they count bar units. Both offsets are set from the bars' absolute
// values, with the vertical scale worked out again exactly as in syncScrollBar.
void KvTableView::scrollContentsBy(int /*dx*/, int /*dy*/) {
  const double visible = viewport()->height();
  const double range = std::max(0.0, table_->estimatedTotalHeight() + bottomInset_ - visible);
  const double scale = range > kMaxScrollUnits ? range / kMaxScrollUnits : 1.0;
  table_->setScrollOffset(verticalScrollBar()->value() * scale);
  table_->setHorizontalOffset(horizontalScrollBar()->value());
}

void KvTableView::placeTableAndHeader() {
  // Before the first resize event (a hidden facade) the viewport has not followed the frame yet.
  setViewportMargins(0, header_ ? int(kHeaderHeight) : 0, 0, 0);
  // The margins must be set before this, since they change the viewport size read here. The table
  // starts at (0, 0) because it is the viewport's child.
  table_->setFrame(QRectF(QPointF(0, 0), QSizeF(viewport()->size())));
  if (header_) {
    const QRect port = viewport()->geometry();
    // In the scroll view's coordinates: a viewport starting at y = 16 puts the header at y = 0.
    header_->setFrame(QRectF(port.x(), port.y() - kHeaderHeight, port.width(), kHeaderHeight));
  }
  syncScrollBar();
}

bool KvTableView::viewportEvent(QEvent* event) {
  // Setting the margins can resize the viewport and lead back here, so placing_ stops the nested
  // round. The check of table_ covers resizes that arrive before the table exists.
  if (event->type() == QEvent::Resize && table_ && !placing_) {
    placing_ = true;
    placeTableAndHeader();
    placing_ = false;
  }
  // The event still goes to the base class after the placing, so its own handling is kept.
  return KvOsxScrollView::viewportEvent(event);
}

void KvTableView::resizeEvent(QResizeEvent* event) {
  KvOsxScrollView::resizeEvent(event);
  placeTableAndHeader();
}
