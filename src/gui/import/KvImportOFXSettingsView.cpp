/*
 * Arranges the title, the Options button and the number-format row, and lends the options view to
 * a popover while that is open. A non-null optionsPopover_ is what counts as open. Opening puts
 * the view into a holder that the popover owns; closing runs through closePopoverIfOpen from this
 * side or popoverDidClose from the popover's side, and both must take the view out again before
 * the popover is released.
 */
#include "KvImportOFXSettingsView.h"

#include "FontTable.h"
#include "KvButton.h"
#include "KvImportOFXNumberFormatView.h"
#include "KvImportOFXOptionsView.h"
#include "KvLabel.h"
#include "KvPopover.h"
#include "Localization.h"

namespace {

constexpr double kOptionsWidth = 320;

}  // namespace

KvImportOFXSettingsView::KvImportOFXSettingsView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF small(0, 0, 10, 10);
  settingsForOFXImportLabel_ = new KvLabel(small, this);
  settingsForOFXImportLabel_->setFont(kvp::FontTable::boldSystemFont(13));
  settingsForOFXImportLabel_->setLineBreakMode(4);
  settingsForOFXImportLabel_->setText(kvp::tr("_IMPORT_SETTINGS_FOR_OFX_FILE_INTERPRETING_TITLE"));
  numberFormatView_ = new KvImportOFXNumberFormatView(small, this);
  // Made without a parent, so the unique_ptr is the only owner; a parent destroyed with the view
  // still inside would delete it as well.
  optionsView_ = std::make_unique<KvImportOFXOptionsView>(small);
  optionsButton_ = new KvButton(small, this);
  optionsButton_->setObjectName(QStringLiteral("ofxOptionsButton"));
  optionsButton_->setControlType(0);
  optionsButton_->setText(kvp::tr("_OPTIONS"));
  optionsButton_->setActionForTarget(QStringLiteral("toggleImportOptionsPopover:"), this,
                                     [this](const QVariant&) { toggleImportOptionsPopover(); });
  layoutSubviews();
}

// Members are destroyed in reverse order, so the popover would go before optionsView_ and take the
// lent view with it; closing here detaches the view in time.
KvImportOFXSettingsView::~KvImportOFXSettingsView() { closePopoverIfOpen(); }

KvLabel* KvImportOFXSettingsView::settingsForOFXImportLabel() const {
  return settingsForOFXImportLabel_;
}
KvImportOFXNumberFormatView* KvImportOFXSettingsView::numberFormatView() const {
  return numberFormatView_;
}
KvButton* KvImportOFXSettingsView::optionsButton() const { return optionsButton_; }

void KvImportOFXSettingsView::setGuiCtrl(KvImportOFXGuiCtrl* ctrl) {
  if (numberFormatView_) numberFormatView_->setGuiCtrl(ctrl);
  if (optionsView_) optionsView_->setGuiCtrl(ctrl);
}

void KvImportOFXSettingsView::updateGuiWithInformation(const QVariantMap& information) {
  if (information.isEmpty()) return;
  if (optionsView_) optionsView_->updateGuiWithInformation(information);
  if (numberFormatView_) numberFormatView_->updateGuiWithInformation(information);
}

QVariantMap KvImportOFXSettingsView::importOptions() const {
  return optionsView_ ? optionsView_->importOptions() : QVariantMap();
}

void KvImportOFXSettingsView::toggleImportOptionsPopover() {
  if (optionsPopover_) {
    closePopoverIfOpen();
    return;
  }
  if (!optionsView_ || !optionsButton_) return;
  const double h = optionsView_->neededHeight().value_or(182);
  // The popover owns and destroys its content: the options view sits in a holder that the
  // popover takes, and comes back out of it when the popover closes.
  auto* holder = new KvView(QRectF(0, 0, kOptionsWidth, h));
  optionsView_->setParent(holder);
  optionsView_->setFrame(QRectF(0, 0, kOptionsWidth, h));
  // Changing the parent of a QWidget hides it, so each opening has to show it again.
  optionsView_->show();
  auto popover = std::make_shared<KvPopover>(holder);
  popover->setContentSizeAnimated(QSizeF(kOptionsWidth, h), false);
  popover->setDelegate(this);
  // Stored before showing, since popoverDidClose acts only on the popover held here.
  optionsPopover_ = popover;
  popover->showAtPositionOfViewWithArrowDirectionAnimated(
      QRectF(QPointF(0, 0), optionsButton_->size()), optionsButton_, 4, true);
}

void KvImportOFXSettingsView::takeBackOptionsView() {
  if (optionsView_) {
    optionsView_->hide();
    optionsView_->setParent(nullptr);
  }
}

void KvImportOFXSettingsView::closePopoverIfOpen() {
  if (!optionsPopover_) return;
  // The local reference keeps the popover alive until close returns, while the member already says
  // closed.
  const std::shared_ptr<KvPopover> popover = std::move(optionsPopover_);
  optionsPopover_.reset();
  // Cleared first so that close does not report back to popoverDidClose.
  popover->setDelegate(nullptr);
  takeBackOptionsView();
  popover->close();
}

void KvImportOFXSettingsView::popoverDidClose(KvPopover& popover) {
  // A report from a popover that is no longer the current one must not pull the view out of the
  // current one.
  if (optionsPopover_.get() != &popover) return;
  popover.setDelegate(nullptr);
  takeBackOptionsView();
  // Comes last because it may drop the final reference to the popover passed in.
  optionsPopover_.reset();
}

void KvImportOFXSettingsView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportOFXSettingsView::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

std::optional<double> KvImportOFXSettingsView::neededHeight() const {
  // The 32 is the row's top in layoutSubviews: a row of 50 gives 82.
  return numberFormatView_->neededHeight().value_or(50) + 32;
}

void KvImportOFXSettingsView::layoutSubviews() {
  const double w = bounds().width();
  settingsForOFXImportLabel_->setFrame(QRectF(10, 10, std::max(0.0, w - 20), 22));
  optionsButton_->setFrame(QRectF(10, 42, 100, 22));
  // The row starts 20 to the right of the button's end at 110 and stops 20 before the edge: a
  // width of 400 leaves 250, from 130 to 380.
  numberFormatView_->setFrame(
      QRectF(130, 32, std::max(0.0, w - 150), numberFormatView_->neededHeight().value_or(50)));
}
