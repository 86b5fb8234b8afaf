/*
 * Stacks a text, a list of fixed height and two right-aligned buttons, with every position below
 * the text derived from the text's measured height. The same measurement feeds layoutSubviews and
 * neededHeightForWidth, so a sheet sized by the latter fits the former. The view does not watch
 * the table: whoever changes the selection must call updateButtonsEnableState, which reads the
 * selected row back from the table.
 */
#include "KvImportSelectionView.h"

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "Localization.h"

KvTableView* KvImportSelectionView::tableView() const { return tableView_; }
KvButton* KvImportSelectionView::okButton() const { return okButton_; }
KvButton* KvImportSelectionView::cancelButton() const { return cancelButton_; }

KvImportSelectionView::KvImportSelectionView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  selectionInfoLabel_ = new KvLabel(QRectF(), this);
  selectionInfoLabel_->setObjectName(QStringLiteral("selectionInfo"));
  selectionInfoLabel_->setFont(kvp::FontTable::systemFont(12));
  selectionInfoLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  selectionInfoLabel_->setLineBreakMode(0);
  tableView_ = new KvTableView(QRectF(), this);
  tableView_->setObjectName(QStringLiteral("selectionList"));
  // Empty selection must be allowed for the list to open with no row chosen and for a selection to
  // be removed. Single selection lets selectedRow stand for the whole choice.
  tableView_->osxTableView()->setAllowsEmptySelection(true);
  tableView_->osxTableView()->setAllowsMultipleSelection(false);
  tableView_->setFrameShape(QFrame::StyledPanel);
  // The list background is set on the viewport's palette, the widget on which a scroll area shows
  // its content.
  QPalette palette = tableView_->viewport()->palette();
  palette.setColor(QPalette::Base,
                   KvColor::colorWithName(QStringLiteral("kavaroDatabaseTableViewBackgroundColor"))
                       .systemColor());
  tableView_->viewport()->setPalette(palette);
  okButton_ = new KvButton(QRectF(), this);
  okButton_->setObjectName(QStringLiteral("selectButton"));
  okButton_->setControlType(0);
  okButton_->setText(kvp::tr("_SELECT"));
  okButton_->setEnabled(false);
  cancelButton_ = new KvButton(QRectF(), this);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setControlType(0);
  cancelButton_->setText(kvp::tr("_CANCEL"));
  layoutSubviews();
}

KvImportSelectionView::~KvImportSelectionView() = default;

QString KvImportSelectionView::selectionInfoText() const {
  return selectionInfoLabel_ ? selectionInfoLabel_->text() : QString();
}

void KvImportSelectionView::setSelectionInfoText(const QString& text) {
  selectionInfoLabel_->setText(text);
  // A new text height moves the list and buttons but leaves this view's own height alone. Text
  // meant to size the sheet must be set before the controller's show() measures the view.
  layoutSubviews();
}

void KvImportSelectionView::updateButtonsEnableState() {
  okButton_->setEnabled(selectedRow() >= 0);
}

int KvImportSelectionView::selectedRow() const {
  return tableView_ ? tableView_->osxTableView()->selectedRow() : -1;
}

double KvImportSelectionView::textHeightForWidth(double width) const {
  // The 16 is the label's 8 margin on both sides and must match the label width in layoutSubviews,
  // or the text would wrap differently from how it was measured.
  return std::ceil(selectionInfoLabel_->currentNeededSizeForWidth(width - 16).height());
}

void KvImportSelectionView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportSelectionView::layoutSubviews() {
  const double width = bounds().width();
  const double h = textHeightForWidth(width);
  selectionInfoLabel_->setFrame(QRectF(8, 8, width - 16, h));
  tableView_->setFrame(QRectF(8, h + 16, width - 16, 100));
  // Buttons are placed from the right edge, each as wide as it needs. At width 300, a Select
  // button 70 wide starts at 222 and a Cancel button 60 wide at 154.
  const QSizeF ok = okButton_->neededSize();
  okButton_->setFrame(QRectF(width - 8 - ok.width(), h + 124, ok.width(), 22));
  const QSizeF cancel = cancelButton_->neededSize();
  cancelButton_->setFrame(
      QRectF(okButton_->frame().x() - 8 - cancel.width(), h + 124, cancel.width(), 22));
}

std::optional<double> KvImportSelectionView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvImportSelectionView::neededHeightForWidth(double width) const {
  // The 154 covers everything but the text. With a text 30 high the list spans 46 to 146 and the
  // buttons 154 to 176, and the last 8 below them make 184.
  return textHeightForWidth(width) + 154;
}
