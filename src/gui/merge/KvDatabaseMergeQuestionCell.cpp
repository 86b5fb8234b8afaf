/*
 * Gives the merge cells their common behaviour: rows, outline, clicks and default sizes. A row
 * belongs either to the scroll view's content or to a hidden spare holder, and moving it between
 * the two shows or removes it, so its parent is the record of that state. Subclasses call
 * makeScrollView before they show rows, then fill the rows, place them and finally move the one
 * outline widget, which is created on first use. A left press and release inside the cell goes to
 * the question view.
 */
#include "KvDatabaseMergeQuestionCell.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

#include "KvDatabaseMergeQuestionProgressView.h"
#include "KvDescriptionTitleView.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "Localization.h"
#include "SVGData.h"

// The red outline behind the controls: a rounded rectangle with a soft red glow, transparent to
// the mouse.
class KvDatabaseMergeQuestionCell::Outline : public QWidget {
 public:
  explicit Outline(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 2.5 is half the widest pen below, so the strokes end at the widget's edge. The
    // loop draws 5 wide with alpha 30, then 3 wide with alpha 60, so the red deepens towards the
    // border.
    const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    // The glow: a shadow of radius 2 around the border.
    for (int i = 2; i >= 1; --i) {
      painter.setPen(QPen(QColor(255, 0, 0, 60 / i), 1 + 2 * i));
      painter.drawRoundedRect(r, 4, 4);
    }
    painter.setPen(QPen(KvColor::colorWithRedGreenBlueAlpha(1, 0, 0, 0.4).cgColor(), 1));
    painter.drawRoundedRect(r, 4, 4);
  }
};

namespace {

constexpr double kOutlineInset = 4;
// The outline widget is larger than the outline's frame by the glow's reach.
constexpr double kGlow = 2;

QFont systemFontOfSize(double size) {
  QFont font;
  font.setPointSizeF(size);
  return font;
}

KvLabel* greyLabel(QWidget* parent, Qt::Alignment alignment, double size) {
  auto* label = new KvLabel(QRectF(0, 0, 10, 10), parent);  // owned by `parent`
  label->setLineBreakMode(0);  // rows are measured wrapped; they are drawn so
  label->setAlignment(alignment);
  label->setTextColor(KvColor::grayColor());
  label->setFont(systemFontOfSize(size));
  return label;
}

// The swatch draws its own circle: the fill is its background colour, the ring grey.
class ColorSwatch : public KvView {
 public:
  using KvView::KvView;

 protected:
  void drawRect(QPainter& painter, const QRectF&) override {
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2-point pen is centred on the ellipse, so an inset of 1 keeps the ring inside; in a
    // 40-point frame its outer edge has radius 20.
    const QRectF r = QRectF(bounds()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(KvColor::grayColor().systemColor(), 2));
    painter.setBrush(backgroundColor() ? QBrush(backgroundColor()->systemColor()) : Qt::NoBrush);
    painter.drawEllipse(r);
  }
};

}  // namespace

KvDatabaseMergeQuestionCell::KvDatabaseMergeQuestionCell(const QRectF& frame, int presentationStyle,
                                                         QWidget* parent)
    : KvView(frame, parent), presentationStyle_(presentationStyle) {
  // The cell itself hosts the outline until makeScrollView puts the scroll content in its place.
  viewForHighlightLayer_ = this;
  spareHolder_ = new QWidget(this);  // owned by the cell; holds the removed rows
  spareHolder_->hide();
}

KvDatabaseMergeQuestionCell::~KvDatabaseMergeQuestionCell() = default;

KvDatabaseMergeQuestionProgressView* KvDatabaseMergeQuestionCell::questionView() const {
  return questionView_;
}

void KvDatabaseMergeQuestionCell::setQuestionView(KvDatabaseMergeQuestionProgressView* view) {
  questionView_ = view;
}

// Resets what the base class holds and leaves the rows to the subclasses. The context flag and the
// question view are kept.
void KvDatabaseMergeQuestionCell::cleanUpForReuse() {
  showHighlightLayerForObject(nullptr);
  objectForBackgroundLayer_ = nullptr;
  representingObject_ = QVariant();
  setBackgroundColor(std::nullopt);
}

// Tests the parent, not visibility, so the answer holds even while the cell itself is hidden. A
// null row or a cell without a scroll view gives false.
bool KvDatabaseMergeQuestionCell::isRowShown(const QWidget* row) const {
  return row && scrollView_ && row->parentWidget() == scrollView_->documentView();
}

KvLabel* KvDatabaseMergeQuestionCell::labelWithCenterAlignmentAndBigSize(QWidget* parent) {
  return greyLabel(parent, Qt::AlignHCenter, 20);
}

KvLabel* KvDatabaseMergeQuestionCell::labelWithCenterAlignmentAndMediumSize(QWidget* parent) {
  return greyLabel(parent, Qt::AlignHCenter, 15);
}

KvLabel* KvDatabaseMergeQuestionCell::labelWithLeftAlignmentAndMediumSize(QWidget* parent) {
  return greyLabel(parent, Qt::AlignLeft, 15);
}

KvLabel* KvDatabaseMergeQuestionCell::labelWithRightAlignmentAndSmallSize(QWidget* parent) {
  return greyLabel(parent, Qt::AlignRight, 12);
}

KvView* KvDatabaseMergeQuestionCell::colorView(QWidget* parent) {
  return new ColorSwatch(QRectF(0, 0, 10, 10), parent);  // owned by `parent`
}

std::shared_ptr<SVGData> KvDatabaseMergeQuestionCell::svgNamed(const QString& fileName) {
  const std::shared_ptr<SVGData> shared = SVGData::svgNamed(QStringLiteral("svg/") + fileName);
  return shared ? shared->copyWithZone() : nullptr;
}

double KvDatabaseMergeQuestionCell::scale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

std::optional<double> KvDatabaseMergeQuestionCell::neededHeight() const { return 44.0; }

std::optional<double> KvDatabaseMergeQuestionCell::neededHeightForWidth(double) const {
  return 44.0;
}

void KvDatabaseMergeQuestionCell::setFrame(const QRectF& frame) {
  // The old size has to be read before the base class overwrites it. A pure move skips the layout
  // below.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvDatabaseMergeQuestionCell::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvDatabaseMergeQuestionCell::showHighlightLayerForObject(QWidget* view) {
  if (!view) {
    if (outline_) outline_->hide();
    return;
  }
  QWidget* host = viewForHighlightLayer_ ? viewForHighlightLayer_.data() : this;
  // geometry() is relative to the parent, so it fits unchanged for a direct child of the host;
  // deeper views are mapped, which requires the host to be one of their ancestors.
  QRectF frame = QRectF(view->geometry());
  if (view->parentWidget() != host)
    frame = QRectF(view->mapTo(host, QPoint(0, 0)), QSizeF(view->size()));
  showHighlightLayerForObjectWithFrame(frame);
}

void KvDatabaseMergeQuestionCell::showHighlightLayerForObjectWithFrame(const QRectF& frame) {
  QWidget* host = viewForHighlightLayer_ ? viewForHighlightLayer_.data() : this;
  // An outline left in an earlier host is deleted and made anew, because its geometry counts in
  // its parent's coordinates.
  if (!outline_ || outline_->parentWidget() != host) {
    delete outline_.data();
    outline_ = new Outline(host);  // owned by the highlight view
  }
  // A row at (20, 100) sized 260 × 24 gives a widget at (14, 94) sized 272 × 36; highlightFrame
  // takes the glow off again and answers (16, 96) with 268 × 32.
  const QRectF outer = frame.adjusted(-kOutlineInset - kGlow, -kOutlineInset - kGlow,
                                      kOutlineInset + kGlow, kOutlineInset + kGlow);
  outline_->setGeometry(outer.toAlignedRect());
  // Goes under its siblings, or it would be painted over the rows.
  outline_->lower();
  outline_->show();
  outline_->update();
}

std::optional<QRectF> KvDatabaseMergeQuestionCell::highlightFrame() const {
  // isHidden tells whether the outline itself was hidden, so a frame is answered even before the
  // cell is on screen.
  if (!outline_ || outline_->isHidden()) return std::nullopt;
  return QRectF(outline_->geometry()).adjusted(kGlow, kGlow, -kGlow, -kGlow);
}

bool KvDatabaseMergeQuestionCell::forwardsClicks() const {
  return questionView_ && presentationStyle_ != 1;
}

void KvDatabaseMergeQuestionCell::mousePressEvent(QMouseEvent* event) {
  if (!forwardsClicks() || event->button() != Qt::LeftButton) {
    KvView::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  event->accept();
}

void KvDatabaseMergeQuestionCell::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is cleared first whatever follows, so one press gives at most one answer. Releasing
  // outside the cell cancels the click.
  const bool wasPressed = std::exchange(pressed_, false);
  if (wasPressed && forwardsClicks() && rect().contains(event->position().toPoint())) {
    event->accept();
    questionView_->viewWasClicked(this);
    return;
  }
  KvView::mouseReleaseEvent(event);
}

KvScrollView* KvDatabaseMergeQuestionCell::makeScrollView() {
  if (scrollView_) return scrollView_;
  scrollView_ = new KvScrollView(QRectF(0, 0, 10, 10), this);  // owned by the cell
  // The content exists from the start, so the outline can live in it and move with the rows.
  auto* anchor = new QWidget();
  scrollView_->addSubviewScrollable(anchor);
  anchor->hide();
  // From here on the outline shares its parent with the shown rows, so a row's geometry needs no
  // mapping.
  viewForHighlightLayer_ = scrollView_->documentView();
  scrollView_->show();
  return scrollView_;
}

void KvDatabaseMergeQuestionCell::adoptRow(QWidget* row) {
  // The holder takes ownership, so a removed row is still deleted with the cell.
  row->setParent(spareHolder_);
  row->hide();
}

void KvDatabaseMergeQuestionCell::showRow(QWidget* row) {
  if (!row || !scrollView_ || isRowShown(row)) return;
  scrollView_->addSubviewScrollable(row);
  // Qt hides a widget when its parent changes, so it has to be shown explicitly.
  row->show();
}

void KvDatabaseMergeQuestionCell::removeRow(QWidget* row) {
  if (!row || !isRowShown(row)) return;
  row->hide();
  row->setParent(spareHolder_);
}

void KvDatabaseMergeQuestionCell::setRowShown(QWidget* row, bool shown) {
  if (shown)
    showRow(row);
  else
    removeRow(row);
}

double KvDatabaseMergeQuestionCell::rowHeight(const QWidget* row, double width) {
  if (const auto* label = dynamic_cast<const KvLabel*>(row))
    return label->currentNeededSizeForWidth(width).height();
  if (const auto* view = dynamic_cast<const KvView*>(row))
    return double(float(view->neededHeightForWidth(width).value_or(0)));
  return 0;
}

double KvDatabaseMergeQuestionCell::placeRow(QWidget* row, double x, double y, double width) {
  const double h = rowHeight(row, width);
  auto* view = dynamic_cast<kvp::ViewInterface*>(row);
  if (!view) {
    row->setGeometry(QRectF(x, y, width, h).toAlignedRect());
    return h;
  }
  // Read before setFrame replaces the old frame. The height answered at the end has no gap in it;
  // callers add their own.
  const bool sameSize = view->frame().size() == QSizeF(width, h);
  view->setFrame(QRectF(x, y, width, h));
  if (sameSize)
    if (auto* kvView = dynamic_cast<KvView*>(row)) kvView->layoutSubviews();
  return h;
}

KvDescriptionTitleView* KvDatabaseMergeQuestionCell::makeTitleRow(const char* descriptionKey,
                                                                  int fontStyle, int controlStyle) {
  auto* row = makeRow<KvDescriptionTitleView>(QRectF(0, 0, 10, 10), fontStyle);
  row->setControlStyle(controlStyle);
  row->setDescription(kvp::tr(descriptionKey));
  // Clicks on the row pass through to what lies under it, so the row does not take them from the
  // cell.
  row->setAttribute(Qt::WA_TransparentForMouseEvents);
  return row;
}

void KvDatabaseMergeQuestionCell::setTitleRow(KvDescriptionTitleView* row, const QString& value) {
  if (!row) return;
  row->setTitle(value);
  setRowShown(row, !value.isEmpty());
}
