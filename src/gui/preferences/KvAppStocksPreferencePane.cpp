#include "KvAppStocksPreferencePane.h"

#include "KvAppPreferences.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPreferencePane.h"
#include "KvStockOrganizerLayer.h"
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
  content.setFrameSize(QSizeF(width, 96));
}

void KvAppStocksPreferencePane::forgetControls() {
  stocksIndicationLabel_ = nullptr;
  stocksIndicationPopUpButton_ = nullptr;
}

void KvAppStocksPreferencePane::update() {
  showInteger(stocksIndicationPopUpButton_, KvStockOrganizerLayer::kDisplayModeKey);
}

void KvAppStocksPreferencePane::stockIndicationChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvStockOrganizerLayer::kDisplayModeKey, sender.tag());
}

double KvAppStocksPreferencePane::neededHeightForWidth(double /*width*/) const {
  return KvPreferencePane::paneButtonHeight + KvPreferencePane::paneViewBorderMargin +
         KvPreferencePane::paneLabelTextFieldSpace + 20 + KvPreferencePane::paneViewBorderMargin;
}

// ---- Accessors (the controls are only forward-declared in the header).

KvPopUpButton* KvAppStocksPreferencePane::stocksIndicationPopUpButton() const {
  return stocksIndicationPopUpButton_;
}
