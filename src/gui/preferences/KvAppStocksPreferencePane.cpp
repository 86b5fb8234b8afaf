/*
 * Builds the controls of the stocks pane and carries their values to and from the stored settings.
 * loadControls creates what is missing and ends in layoutNote, which fits the note and the content
 * view to the note's text; update fills the controls from the stored values. User changes come
 * back through the pop-up's and the field's callbacks, and a changed address also rewrites the
 * note, so the layout runs again. The controls are held by pointers that turn null when a control
 * is destroyed.
 */
#include "KvAppStocksPreferencePane.h"

#include "KvAppPreferences.h"
#include "KvCQuoteService.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPreferencePane.h"
#include "KvStockOrganizerLayer.h"
#include "KvTextField.h"
#include "KvView.h"
#include "Localization.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the quote service's note starts, and the two lines it takes at least.
constexpr double kNoteTop = 140;
constexpr double kNoteMinimumHeight = 36;

}  // namespace

KvAppStocksPreferencePane::KvAppStocksPreferencePane()
    : KvAppPreferencePane("_STOCKS", identifier(), "stock.svg") {}

// Called here and not left to the base destructor: virtual calls made during it still reach this
// class's overrides, which they no longer would once this destructor has ended.
KvAppStocksPreferencePane::~KvAppStocksPreferencePane() { unloadNib(); }

void KvAppStocksPreferencePane::loadControls(KvView& content) {
  const double width = content.bounds().width();
  // Each control is created only while its pointer is null, so a repeated call adds no second copy
  // and makes only what is missing.
  if (!stocksIndicationLabel_) {
    stocksIndicationLabel_ = KvPreferencePane::createSettingsLabelWithText(
        kvp::tr("_APP_SETTINGS_STOCKS_INDICATION_TITLE"));
    stocksIndicationLabel_->setParent(&content);
    stocksIndicationLabel_->setFrame(QRectF(20, 20, width - 40, 18));
    stocksIndicationLabel_->setAutoresizingMask(kvp::ViewWidthSizable);
  }
  if (!stocksIndicationPopUpButton_) {
    // The number beside each title becomes the item's tag, and stockIndicationChanged stores that
    // tag unchanged. Renumbering the items would change the meaning of values already stored.
    stocksIndicationPopUpButton_ =
        makePopUp({{"_APP_SETTINGS_STOCKS_INDICATION_CURRENT_RATE_TITLE", 0},
                   {"_APP_SETTINGS_STOCKS_INDICAITON_STOCK_SUMVALUE_TITLE", 1},
                   {"_APP_SETTINGS_STOCKS_INDICATION_PROFIT_LOSS_TITLE", 2}},
                  [this](KvMenuItem& item) { stockIndicationChanged(item); });
    stocksIndicationPopUpButton_->setParent(&content);
    stocksIndicationPopUpButton_->setFrame(QRectF(40, 46, 300, 22));
  }
  if (!quoteServiceLabel_) {
    quoteServiceLabel_ =
        KvPreferencePane::createSettingsLabelWithText(kvp::tr("_APP_SETTINGS_QUOTE_SERVICE_TITLE"));
    quoteServiceLabel_->setParent(&content);
    quoteServiceLabel_->setFrame(QRectF(20, 88, width - 40, 18));
    quoteServiceLabel_->setAutoresizingMask(kvp::ViewWidthSizable);
  }
  if (!quoteServiceTextField_) {
    quoteServiceTextField_ = KvPreferencePane::createSettingsTextField();
    quoteServiceTextField_->setParent(&content);
    quoteServiceTextField_->setFrame(QRectF(40, 114, width - 60, 22));
    quoteServiceTextField_->setAutoresizingMask(kvp::ViewWidthSizable);
    quoteServiceTextField_->setPlaceholder(kvp::tr("_APP_SETTINGS_QUOTE_SERVICE_PLACEHOLDER"));
    quoteServiceTextField_->setTargetAction(
        &content, [this](KvTextField& field) { quoteServiceAddressChanged(field); });
  }
  if (!quoteServiceNoteLabel_) {
    quoteServiceNoteLabel_ =
        KvPreferencePane::createSettingsLabelWithText(kvp::tr("_APP_SETTINGS_QUOTE_SERVICE_NOTE"));
    quoteServiceNoteLabel_->setLineBreakMode(0);
    quoteServiceNoteLabel_->setParent(&content);
    quoteServiceNoteLabel_->setAutoresizingMask(kvp::ViewWidthSizable);
  }
  // Must come after the note exists, since the note has no frame until this call.
  layoutNote();
}

double KvAppStocksPreferencePane::noteHeightForWidth(double width) const {
  if (!quoteServiceNoteLabel_) return kNoteMinimumHeight;
  // The label starts at 40 and ends 20 before the right edge, hence width − 60. At width 500 the
  // text is measured at 440: a height of 47.2 becomes 48, and one of 30 becomes the minimum of 36.
  return std::max(
      kNoteMinimumHeight,
      std::ceil(quoteServiceNoteLabel_->currentNeededSizeForWidth(width - 60).height()));
}

void KvAppStocksPreferencePane::layoutNote() {
  auto* content = dynamic_cast<KvView*>(contentView());
  if (!content || !quoteServiceNoteLabel_) return;
  // The note wraps to as many lines as its words need at the pane's width (a refusal names the
  // address it refused): the label and the pane grow with it, so no line is cut off.
  const double width = content->bounds().width();
  const double height = noteHeightForWidth(width);
  quoteServiceNoteLabel_->setFrame(QRectF(40, kNoteTop, width - 60, height));
  // The same sum as in neededHeightForWidth; change both together, or the height the pane reports
  // will differ from the one it takes.
  content->setFrameSize(QSizeF(width, kNoteTop + height + KvPreferencePane::paneViewBorderMargin));
}

// Only drops the pointers and deletes nothing. With them null, the next loadControls builds a
// fresh set.
void KvAppStocksPreferencePane::forgetControls() {
  stocksIndicationLabel_ = nullptr;
  stocksIndicationPopUpButton_ = nullptr;
  quoteServiceLabel_ = nullptr;
  quoteServiceTextField_ = nullptr;
  quoteServiceNoteLabel_ = nullptr;
}

void KvAppStocksPreferencePane::update() {
  showInteger(stocksIndicationPopUpButton_, KvStockOrganizerLayer::kDisplayModeKey);
  if (quoteServiceTextField_) quoteServiceTextField_->setText(KvCQuoteService::serviceAddress());
}

void KvAppStocksPreferencePane::quoteServiceAddressChanged(KvTextField& sender) {
  // Spaces around a pasted address are removed first, so a field holding only spaces counts as
  // empty.
  const QString address = sender.text().trimmed();
  const bool stored = KvCQuoteService::setServiceAddress(address);
  if (quoteServiceNoteLabel_) {
    // The refusal text needs a %1 marker, which arg() replaces with the address.
    quoteServiceNoteLabel_->setText(
        stored ? kvp::tr("_APP_SETTINGS_QUOTE_SERVICE_NOTE")
               : kvp::tr("_APP_SETTINGS_QUOTE_SERVICE_REFUSED").arg(address));
    // The colour is set in both cases; otherwise the red of an earlier refusal would stay on an
    // accepted address.
    quoteServiceNoteLabel_->setTextColor(stored ? KvPreferencePane::settingsTextColor()
                                                : KvColor::redColor());
    layoutNote();
  }
}

void KvAppStocksPreferencePane::stockIndicationChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvStockOrganizerLayer::kDisplayModeKey, sender.tag());
}

// Can be asked before the controls are loaded: the note then counts with its minimum, giving 140 +
// 36 plus the border margin.
double KvAppStocksPreferencePane::neededHeightForWidth(double width) const {
  // The indication pop-up, then the quote service's label, field and note.
  return kNoteTop + noteHeightForWidth(width) + KvPreferencePane::paneViewBorderMargin;
}

// ---- Accessors (the controls are only forward-declared in the header).

KvPopUpButton* KvAppStocksPreferencePane::stocksIndicationPopUpButton() const {
  // Null before loadControls has run and again after forgetControls, as with the two accessors
  // below.
  return stocksIndicationPopUpButton_;
}

KvTextField* KvAppStocksPreferencePane::quoteServiceTextField() const {
  return quoteServiceTextField_;
}

KvLabel* KvAppStocksPreferencePane::quoteServiceNoteLabel() const { return quoteServiceNoteLabel_; }
