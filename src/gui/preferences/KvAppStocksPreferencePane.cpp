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

KvAppStocksPreferencePane::KvAppStocksPreferencePane()
    : KvAppPreferencePane("_STOCKS", identifier(), "stock.svg") {}

KvAppStocksPreferencePane::~KvAppStocksPreferencePane() { unloadNib(); }

void KvAppStocksPreferencePane::loadControls(KvView& content) {
  const double width = content.bounds().width();
  if (!stocksIndicationLabel_) {
    stocksIndicationLabel_ = KvPreferencePane::createSettingsLabelWithText(
        kvp::tr("_APP_SETTINGS_STOCKS_INDICATION_TITLE"));
    stocksIndicationLabel_->setParent(&content);
    stocksIndicationLabel_->setFrame(QRectF(20, 20, width - 40, 18));
    stocksIndicationLabel_->setAutoresizingMask(kvp::ViewWidthSizable);
  }
  if (!stocksIndicationPopUpButton_) {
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
    quoteServiceNoteLabel_->setFrame(QRectF(40, 140, width - 60, 36));
    quoteServiceNoteLabel_->setAutoresizingMask(kvp::ViewWidthSizable);
  }
  content.setFrameSize(QSizeF(width, 196));
}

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
  const QString address = sender.text().trimmed();
  const bool stored = KvCQuoteService::setServiceAddress(address);
  if (quoteServiceNoteLabel_) {
    quoteServiceNoteLabel_->setText(
        stored ? kvp::tr("_APP_SETTINGS_QUOTE_SERVICE_NOTE")
               : kvp::tr("_APP_SETTINGS_QUOTE_SERVICE_REFUSED").arg(address));
    quoteServiceNoteLabel_->setTextColor(stored ? KvPreferencePane::settingsTextColor()
                                                : KvColor::redColor());
  }
}

void KvAppStocksPreferencePane::stockIndicationChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvStockOrganizerLayer::kDisplayModeKey, sender.tag());
}

double KvAppStocksPreferencePane::neededHeightForWidth(double /*width*/) const {
  // The indication pop-up, then the quote service's label, field and two-line note.
  return 176 + KvPreferencePane::paneViewBorderMargin;
}

// ---- Accessors (the controls are only forward-declared in the header).

KvPopUpButton* KvAppStocksPreferencePane::stocksIndicationPopUpButton() const {
  return stocksIndicationPopUpButton_;
}

KvTextField* KvAppStocksPreferencePane::quoteServiceTextField() const {
  return quoteServiceTextField_;
}

KvLabel* KvAppStocksPreferencePane::quoteServiceNoteLabel() const { return quoteServiceNoteLabel_; }
