/*
 * Shows a media object as a cell: a picture at the left, an editable title with the file
 * attributes under it, and a warning button when the file does not exist. Setters feed the
 * subviews, and those that change the space needed call layoutSubviews. Title edits go out through
 * delegate_. The warning button toggles a popover, which is let go after it reports its closing.
 */
#include "KvMediaObjectCell.h"

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvPopover.h"
#include "KvTextField.h"
#include "KvTransactionListDrawing.h"
#include "SVGData.h"

KvMediaObjectCell::KvMediaObjectCell(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  imageView_ = new KvImageView(QRectF(0, 0, 10, 10), this);
  titleField_ = new KvTextField(QRectF(0, 0, 10, 20), this);
  titleField_->setControlType(2);
  titleField_->setFont(kvp::FontTable::systemFont(12));
  titleField_->setTargetAction(this, [this](KvTextField&) { textDidChange(); });
  attributesLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);
  attributesLabel_->setFont(kvp::FontTable::systemFont(9));
  attributesLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  attributesLabel_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  warningButton_ = new KvButton(QRectF(0, 0, 10, 10), this);
  warningButton_->setButtonStyle(1);
  warningButton_->setDrawsBackground(false);
  if (std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/warning_mini.svg")))
    warningButton_->setSvgData(svg->copyWithZone());
  warningButton_->setSvgMaxSize(QSizeF(16, 16));
  warningButton_->setActionForTarget(QStringLiteral("showFileWarningView:"), this,
                                     [this](const QVariant&) { showFileWarningView(); });
  warningButton_->hide();
  layoutSubviews();
}

KvMediaObjectCell::~KvMediaObjectCell() {
  // The popover member is destroyed after this body, so a closing call from it must no longer
  // reach a cell that is being taken down.
  if (warningPopover_) warningPopover_->setDelegate(nullptr);
}

// The warning button takes 35 points from the title's width, so a change needs a new layout.
void KvMediaObjectCell::setExists(bool exists) {
  exists_ = exists;
  if (warningButton_) warningButton_->setVisible(!exists);
  layoutSubviews();
}

QImage KvMediaObjectCell::image() const { return imageView_ ? imageView_->image() : QImage(); }

void KvMediaObjectCell::setImage(const QImage& image) {
  if (imageView_) imageView_->setImage(image);
}

void KvMediaObjectCell::setSvgData(std::shared_ptr<SVGData> svg) {
  if (imageView_) imageView_->setSvgData(std::move(svg));
}

QString KvMediaObjectCell::title() const { return titleField_ ? titleField_->text() : QString(); }

void KvMediaObjectCell::setTitle(const QString& title) {
  if (titleField_) titleField_->setText(title);
}

QString KvMediaObjectCell::fileAttributes() const {
  return attributesLabel_ ? attributesLabel_->text() : QString();
}

void KvMediaObjectCell::setFileAttributes(const QString& text) {
  if (!attributesLabel_) return;
  attributesLabel_->setText(text);
  layoutSubviews();
}

void KvMediaObjectCell::setBackgroundStyle(int style) {
  backgroundStyle_ = style;
  const KvColor color = style == 1 ? KvColor::whiteColor() : KvColor::kavaroNormalTextColor();
  if (attributesLabel_) attributesLabel_->setTextColor(color);
  // Style 1 sets white on the title; other styles clear the explicit colour again.
  if (titleField_)
    titleField_->cell().setTextColor(style == 1 ? std::optional<KvColor>(color) : std::nullopt);
  update();
}

void KvMediaObjectCell::showFileWarningView() {
  if (warningPopover_) {
    // Closing tells popoverDidClose, which lets it go.
    warningPopover_->close();
    // Still set here means that closing made no call to popoverDidClose, so the popover is dropped
    // directly.
    if (warningPopover_) warningPopover_.reset();
    return;
  }
  warningPopover_ = std::make_unique<KvPopover>(warningViewForPopover());
  warningPopover_->setDelegate(this);
  warningPopover_->showAtPositionOfViewWithArrowDirectionAnimated(warningButton_->frame(), this, 3,
                                                                  true);
}

// Measures the text at a width of 120, then adds a margin of 5 on the four sides: a text 30 high
// gives a view of 130 by 40. The view has no parent when returned.
KvView* KvMediaObjectCell::warningViewForPopover() const {
  auto* label = new KvLabel(QRectF(5, 5, 120, 10));
  label->setText(KvTransactionListDrawing::core("_MEDIA_FILE_NOT_EXIST_DESC"));
  label->setLineBreakMode(0);
  const double h = label->currentNeededSizeForWidth(120).height();
  label->setFrame(QRectF(5, 5, 120, h));
  auto* view = new KvView(QRectF(0, 0, 130, h + 10));
  label->setParent(view);
  // Needed because setParent hides a widget.
  label->show();
  return view;
}

void KvMediaObjectCell::popoverDidClose(KvPopover& popover) {
  // Ignores a popover that is no longer the current one. After the release below the member is
  // empty, so the next click opens a new popover.
  if (&popover != warningPopover_.get()) return;
  popover.setDelegate(nullptr);
  // The popover is still calling out: let it go on the next turn.
  KvPopover* closing = warningPopover_.release();
  QMetaObject::invokeMethod(
      this, [closing] { std::unique_ptr<KvPopover> gone(closing); }, Qt::QueuedConnection);
}

QRectF KvMediaObjectCell::quickLookStartFrame() const {
  return imageView_ ? imageView_->frame() : QRectF();
}

void KvMediaObjectCell::setFirstResponderToTextField() {
  if (titleField_) titleField_->becomeFirstResponder();
}

void KvMediaObjectCell::textDidChange() {
  if (delegate_ && titleField_)
    delegate_->mediaObjectCellViewDidChangeTitle(*this, titleField_->text());
}

// Subviews are placed relative to the cell, so a mere move needs no new layout.
void KvMediaObjectCell::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

// For a cell of 300 by 50 the picture is 46 square and the title starts at 56. The title is 235
// wide, or 200 when the file is missing.
void KvMediaObjectCell::layoutSubviews() {
  const double w = bounds().width();
  const double h = bounds().height();
  if (imageView_) imageView_->setFrame(QRectF(5, 0, h, h).adjusted(2, 2, -2, -2));
  const double x = (imageView_ ? imageView_->frame().width() : 0) + 10;
  const double tw = (w - 10) - (5 + h) - (exists_ ? 0 : 35);
  const double ah = attributesLabel_ ? attributesLabel_->currentNeededSizeForWidth(tw).height() : 0;
  // Centres title and attributes as one block: at height 50 with attributes 10 high, the title
  // starts at 25 - 15 = 10.
  const QRectF title(x, std::floor(h / 2) - std::floor((ah + 20) / 2), tw, 20);
  if (titleField_) titleField_->setFrame(title);
  if (attributesLabel_) attributesLabel_->setFrame(QRectF(x, title.bottom(), tw, ah));
  if (!exists_ && warningButton_) {
    // The square fills the rest of the row: with the title ending at 256 of 300, it starts at 261
    // and is 39 wide.
    const double s = w - (title.right() + 5);
    warningButton_->setFrame(
        QRectF(title.right() + 5, std::round(h / 2) - std::round(s / 2), s, s));
  }
}
