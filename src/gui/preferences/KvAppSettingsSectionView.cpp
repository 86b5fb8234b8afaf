/*
 * Lays out a small title over a tinted box and stacks setting rows inside that box. The
 * constructor creates title and box once; addViewWithDescriptionView then moves rows into the box
 * and records them in three lists, and layoutSubviews gives them their final frames by walking the
 * one list that keeps the order added. neededHeightForWidth measures the same rows without moving
 * them. The section itself paints the tint in drawRect, from the box's current frame, so box and
 * paint agree only after a repaint.
 */
#include "KvAppSettingsSectionView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

#include "FontTable.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvLabel.h"

namespace {

constexpr double kTitleHeight = 16;
constexpr double kCornerRadius = 4;
constexpr double kSmallFontSize = 11;

// A platform view is asked for its own frame because QWidget's geometry holds whole numbers only
// and would lose fractions of a height.
QRectF frameOf(const QWidget* view) {
  if (const auto* platformView = dynamic_cast<const kvp::ViewInterface*>(view))
    return platformView->frame();
  return QRectF(view->geometry());
}

void setFrameOf(QWidget* view, const QRectF& frame) {
  if (auto* platformView = dynamic_cast<kvp::ViewInterface*>(view)) {
    platformView->setFrame(frame);
    return;
  }
  // Rounds outwards, so nothing is cut off: y 10.5 with height 16.2 becomes y 10 with height 17.
  view->setGeometry(frame.toAlignedRect());
}

double labelHeightForWidth(const KvLabel& label, double width) {
  return label.currentNeededSizeForWidth(width).height();
}

// The height a row view needs: a label its text's, a check box its wrapped title's, anything
// else its current height.
double rowHeight(const QWidget* view, double labelWidth, double checkboxWidth) {
  if (const auto* label = dynamic_cast<const KvLabel*>(view))
    return labelHeightForWidth(*label, labelWidth);
  if (const auto* checkbox = dynamic_cast<const KvCheckbox*>(view))
    return checkbox->neededSizeForWidth(checkboxWidth).height();
  return frameOf(view).height();
}

// The box's tint: a light grey over a light theme; over a dark one the grey would sit under light
// texts, so the box is the theme's text colour, faint.
QColor boxColor() {
  if (KvColor::kavaroBackgroundColor().systemColor().lightnessF() >= 0.5)
    return KvColor::colorWithRedGreenBlueAlpha(219.0 / 255, 219.0 / 255, 219.0 / 255, 0.7)
        .systemColor();
  return KvColor::kavaroMainFontColor().colorWithNewAlpha(0.1).systemColor();
}

}  // namespace

KvAppSettingsSectionView::KvAppSettingsSectionView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  loadGuiElements();
}

KvAppSettingsSectionView::~KvAppSettingsSectionView() = default;

void KvAppSettingsSectionView::loadGuiElements() {
  const QRectF bounds = this->bounds();
  // The frames given here are provisional; layoutSubviews replaces both once the title's real
  // height can be measured.
  if (!sectionTitleLabel_) {
    sectionTitleLabel_ = new KvLabel(QRectF(0, 0, bounds.width() - 10, kTitleHeight), this);
    sectionTitleLabel_->setFont(kvp::FontTable::systemFont(kSmallFontSize));
  }
  if (!innerContentView_) {
    innerContentView_ =
        new KvView(QRectF(0, kTitleHeight, bounds.width(), bounds.height() - kTitleHeight), this);
  }
}

QString KvAppSettingsSectionView::sectionTitle() const { return sectionTitleLabel_->text(); }

void KvAppSettingsSectionView::setSectionTitle(const QString& title) {
  sectionTitleLabel_->setText(title);
}

void KvAppSettingsSectionView::addViewWithDescriptionView(QWidget* control, QWidget* description) {
  const double width = bounds().width();
  const auto place = [&](QWidget* view, double x, double indent) {
    view->setParent(innerContentView_);
    // The view's height at this moment is kept and only its place and width change. With distance
    // 8, an 18 high description lands at y 8 and moves innerViewHeight_ to 26; a 22 high control
    // then lands at y 34 and moves it to 56.
    const double height = frameOf(view).height();
    setFrameOf(view, QRectF(x, innerViewHeight_ + controlDistance_, width - indent, height));
    innerViewHeight_ += height + controlDistance_;
    // Qt hides a widget when its parent changes, so without this the row would stay invisible.
    view->show();
  };
  // Labels wrap by words: their rows are as high as the wrapped text.
  for (QWidget* view : {control, description})
    if (auto* label = dynamic_cast<KvLabel*>(view)) label->setLineBreakMode(0);
  if (description) {
    labelViewsArray_.emplace_back(description);
    allViewsArray_.emplace_back(description);
    place(description, 20, 40);
  }
  if (control) {
    controlViewsArray_.emplace_back(control);
    allViewsArray_.emplace_back(control);
    place(control, 40, 60);
  }
}

// With distance 8 and width 400, labels are measured at 336 and check boxes at 304. A title of 16,
// a description of 18 and a check box of 22 give 16 + (18 + 16) + (22 + 8) + 8 = 88.
std::optional<double> KvAppSettingsSectionView::neededHeightForWidth(double width) const {
  const double d = controlDistance_;
  double height = labelHeightForWidth(*sectionTitleLabel_, width);
  for (const QPointer<QWidget>& view : labelViewsArray_)
    if (view) height += rowHeight(view, width - 8 * d, width - 12 * d) + 2 * d;
  for (const QPointer<QWidget>& view : controlViewsArray_)
    if (view) height += rowHeight(view, width - 8 * d, width - 12 * d) + d;
  return height + d;
}

std::optional<double> KvAppSettingsSectionView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

void KvAppSettingsSectionView::layoutSubviews() {
  const double d = controlDistance_;
  const QRectF bounds = this->bounds();
  const double width = bounds.width();
  const double titleHeight = labelHeightForWidth(*sectionTitleLabel_, width - 4);
  sectionTitleLabel_->setFrame(QRectF(4, 0, width - 4, titleHeight));
  innerContentView_->setFrame(QRectF(0, titleHeight, width, bounds.height() - titleHeight));
  double y = 0;
  for (const QPointer<QWidget>& view : allViewsArray_) {
    // A row deleted elsewhere leaves a null pointer in the list; skipping it lets the rows below
    // close the gap.
    if (!view) continue;
    // The type of the view decides, not the list it was added to: a label passed as the control is
    // also placed at x 20 with a distance on both sides.
    if (const auto* label = dynamic_cast<const KvLabel*>(view.data())) {
      const double height = labelHeightForWidth(*label, width - 40);
      y += d;
      setFrameOf(view, QRectF(20, y, width - 40, height));
      y += height + d;
    } else {
      const double height = rowHeight(view, width - 40, width - 60);
      setFrameOf(view, QRectF(40, y, width - 60, height));
      y += height + d;
    }
  }
  // The box is painted by this view, so a moved or resized box needs a repaint here.
  update();
}

void KvAppSettingsSectionView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  // The tinted box behind the rows.
  const QRectF box = frameOf(innerContentView_);
  QPainterPath path;
  path.addRoundedRect(box, kCornerRadius, kCornerRadius);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, boxColor());
}
