/*
 * Fills and lays out the text labels of one table row. setTitleArray, setFont and a resize all end
 * in layoutView, which places labels and borders and keeps each label's measured height in
 * measured_. Text colours come from selected_ and labelColorsDict_, combined in
 * updateSelectionStyle. Labels and borders are child views, so only the optional row fill is
 * painted here, in drawRect.
 */
#include "KvStockTableViewHeader.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvLabel.h"

namespace {

constexpr int kTruncateTail = 4;

KvColor hairlineColor() { return KvColor(0.7, 0.7, 0.7, 0.3); }

KvView* newBorder(QWidget* parent) {
  auto* border = new KvView(QRectF(0, 0, 10, 1), parent);
  border->setBackgroundColor(hairlineColor());
  return border;
}

}  // namespace

KvStockTableViewHeader::KvStockTableViewHeader(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  bottomBorder_ = newBorder(this);
  bottomBorder_->show();
  topBorder_ = newBorder(this);
  topBorder_->hide();
  // Needs both borders, since layoutView sets their frames without a null check.
  layoutView();
}

KvStockTableViewHeader::~KvStockTableViewHeader() = default;

void KvStockTableViewHeader::setTitleArray(const QStringList& titles) {
  static const QFont font = kvp::FontTable::boldSystemFont(12);
  setTitleArray(titles, font);
}

void KvStockTableViewHeader::setTitleArray(const QStringList& titles, const QFont& font) {
  // Emptied before updateSelectionStyle runs below, otherwise the new titles would take the
  // colours set for the old columns.
  labelColorsDict_.clear();
  // A reused row keeps its labels when the number of columns stays: each is set back to the
  // fresh label's look, which is cheaper than making it again.
  if (titles.size() != titleLabels_.size()) {
    qDeleteAll(titleLabels_);
    titleLabels_.clear();
    measured_.clear();
    for (qsizetype i = 0; i < titles.size(); ++i) {
      auto* label = new KvLabel(QRectF(0, 0, 100, 20), this);
      label->show();
      titleLabels_.append(label);
    }
  }
  for (qsizetype i = 0; i < titles.size(); ++i) {
    KvLabel* label = titleLabels_[i];
    label->setBackgroundColor(KvColor::clearColor());
    label->setAlignment(Qt::AlignCenter);
    label->setLineBreakMode(kTruncateTail);
    label->setFont(font);
    label->setText(titles[i]);
  }
  updateSelectionStyle();
  layoutView();
}

KvLabel* KvStockTableViewHeader::labelAtIndex(qsizetype index) const {
  return index >= 0 && index < titleLabels_.size() ? titleLabels_.at(index) : nullptr;
}

void KvStockTableViewHeader::setFont(const QFont& font) {
  // The changed font no longer matches the one in measured_, so layoutView measures these labels
  // again.
  for (KvLabel* label : titleLabels_) label->setFont(font);
  layoutView();
}

void KvStockTableViewHeader::setFontColorForTitleAtIndex(const KvColor& color, qsizetype index) {
  KvLabel* label = labelAtIndex(index);
  if (!label) return;
  labelColorsDict_.insert(index, color);
  // On a selected row the colour is only stored; updateSelectionStyle applies it once the row is
  // deselected.
  if (!selected_) label->setTextColor(color);
}

void KvStockTableViewHeader::setLabelBackgroundColor(const std::optional<KvColor>& color) {
  // Reaches only the labels present now, and setTitleArray sets them back to clear, so call this
  // after the titles.
  for (KvLabel* label : titleLabels_) label->setBackgroundColor(color);
}

void KvStockTableViewHeader::setDrawsBottomBorder(bool draws) {
  drawsBottomBorder_ = draws;
  // Visibility is enough here, because layoutView keeps the frames of hidden borders up to date
  // too.
  bottomBorder_->setVisible(draws);
}

void KvStockTableViewHeader::setDrawsTopBorder(bool draws) {
  drawsTopBorder_ = draws;
  topBorder_->setVisible(draws);
}

void KvStockTableViewHeader::setRowBackgroundColor(const std::optional<KvColor>& color) {
  rowBackgroundColor_ = color;
  update();
}

void KvStockTableViewHeader::setSelected(bool selected) {
  selected_ = selected;
  updateSelectionStyle();
}

void KvStockTableViewHeader::updateSelectionStyle() {
  for (qsizetype i = 0; i < titleLabels_.size(); ++i) {
    titleLabels_[i]->setTextColor(
        selected_ ? KvColor::kavaroOrganizerSelectedFontColor()
                  : labelColorsDict_.value(i, KvColor::kavaroNormalTextColor()));
  }
}

void KvStockTableViewHeader::layoutView() {
  const QRectF b = bounds();
  const double w = b.width(), h = b.height();
  topBorder_->setFrame(QRectF(0, 0, w, 1));
  const qsizetype n = titleLabels_.size();
  measured_.resize(n);
  if (n > 0) {
    // Each column but the last gets the rounded width, and the last takes what is left up to 10
    // before the right edge. With w = 200 and n = 3, c is round(170 / 3) = 57, the columns start
    // at 10, 77 and 144, and the last is 200 - 10 - 144 = 46 wide.
    const double c = std::round((w - 10.0 * double(n)) / double(n));
    double x = 10;
    for (qsizetype i = 0; i < n; ++i) {
      KvLabel* label = titleLabels_[i];
      const double width = i + 1 == n ? w - 10 - x : c;
      Measured& m = measured_[i];
      if (m.width != width || m.text != label->text() || m.font != label->font()) {
        m = {label->text(), label->font(), width, label->currentNeededSizeForWidth(width).height()};
      }
      // Leaves 1 free above and below for the borders: in a row 20 high a label gets at most 18
      // and then starts at y = 1.
      const double height = std::min(h - 2, m.height);
      label->setFrame(QRectF(x, std::round(h / 2 - height / 2), width, height));
      x += width + 10;
    }
  }
  bottomBorder_->setFrame(QRectF(0, h - 1, w, 1));
}

void KvStockTableViewHeader::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutView();
}

void KvStockTableViewHeader::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  // Painted after the base view's own drawing and beneath the child labels, whose clear background
  // lets it show through.
  if (rowBackgroundColor_) painter.fillRect(dirty, rowBackgroundColor_->systemColor());
}
