/*
 * Runs the settings popover for one stock or one folder, and passes each edit straight to the
 * stock manager without a save step. Showing registers with the manager, builds the controls,
 * fills them and hands the view to a popover; closing undoes this in an order that still lets a
 * half-typed field be stored. An edit the manager turns down refills the controls from the object,
 * and the manager's reports refill them too. Ending a text edit can itself store a value or close
 * the settings, so pointers may be null after it. The row heights are computed twice, once for the
 * popover and once for the layout, and must agree.
 */
#include "KvStockSettingsGuiCtrl.h"

#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>

#include <algorithm>
#include <cmath>

#include "KvAnalyserDialogGuiSettings.h"
#include "KvButton.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCCurrencyManagerGUISupport.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCQuoteService.h"
#include "KvCStockManager.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "Localization.h"
#include "UserDefaults.h"

namespace {

// The popover's code for the anchor's minimum-y edge.
constexpr int kArrowBelowAnchor = 3;
// The search field gets what this width and one section gap leave of the row.
constexpr double kSearchButtonWidth = 80;

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

QString text(const char* key) { return kvp::tr(key); }

// An object taken out of its context counts as gone even when it is not flagged as deleted. The
// pointer is dereferenced, so it must still point to an existing object.
bool isLive(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// Tests the view's own hidden flag. isVisible() would be false for every control until the popover
// is open, and the size has to be known before that.
bool onScreen(const QWidget* view) { return view && !view->isHidden(); }

}  // namespace

// The user default holding the address of the symbol lookup page; the search controls show only
// while it is a usable https address.
const QString KvStockSettingsGuiCtrl::kLookupURLKey = QStringLiteral("KvQuoteServiceLookupURLKey");

KvStockSettingsGuiCtrl::KvStockSettingsGuiCtrl() = default;

// Closing here stores a pending edit and takes this object off the manager's list before it is
// destroyed.
KvStockSettingsGuiCtrl::~KvStockSettingsGuiCtrl() { closeSettings(); }

// ---- Showing and closing --------------------------------------------------------------------

void KvStockSettingsGuiCtrl::showSettingsForViewForStockWithStockManager(QWidget* anchor,
                                                                         KvCDStock* stock,
                                                                         KvCStockManager* manager) {
  // The arguments are checked before anything is closed, so an unusable request leaves settings
  // already showing as they are. closeSettings() then clears both object pointers, which keeps the
  // rule that only one of stock and folder is set.
  if (!anchor || !isLive(stock) || !manager) return;
  closeSettings();
  currentStock_ = stock;
  show(anchor, manager);
}

void KvStockSettingsGuiCtrl::showSettingsForViewForStockFolderWithStockManager(
    QWidget* anchor, KvCDStockList* folder, KvCStockManager* manager) {
  if (!anchor || !isLive(folder) || !manager) return;
  closeSettings();
  currentStockFolder_ = folder;
  show(anchor, manager);
}

// Expects currentStock_ or currentStockFolder_ to be set already, since loadGui() picks the
// controls by it and refill() reads from it.
void KvStockSettingsGuiCtrl::show(QWidget* anchor, KvCStockManager* manager) {
  stockMgr_ = manager;
  stockMgr_->addStockGuiController(this);
  loadGui();
  refill();
  // Filling comes first, so the content already has its final size when the popover takes it over.
  // From here on contentView_ only points to the view; pendingContent_ is empty.
  popover_ = std::make_shared<KvPopover>(pendingContent_.release());
  popover_->setDelegate(this);
  popover_->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(anchor->rect()), anchor,
                                                           kArrowBelowAnchor, true);
  isShowing_ = true;
  updatePopoverSizeFromContentViewSize();
}

// May be called at any time, also with nothing showing. The flag stops a second run from inside:
// ending the edit below runs the field's action, which calls closeSettings() again through
// dropGoneObjects() if the object has gone.
void KvStockSettingsGuiCtrl::closeSettings() {
  if (closing_) return;
  closing_ = true;
  // Qt drops a focused field without its end-of-editing action: end it while the object and
  // the manager are still known, so a typed name or symbol is stored once.
  if (contentView_ && stockMgr_ && (isLive(currentStock_) || isLive(currentStockFolder_)))
    finishFirstResponder();
  // Moving the pointer out and clearing the delegate first keeps popover_ empty and
  // popoverDidClose() quiet while the popover closes.
  if (const std::shared_ptr<KvPopover> popover = std::move(popover_)) {
    popover->setDelegate(nullptr);
    popover->close();
  }
  // The manager is null here if it announced its end earlier; there is nothing to leave then.
  if (stockMgr_) stockMgr_->removeStockGuiController(this);
  stockMgr_ = nullptr;
  currentStock_ = nullptr;
  currentStockFolder_ = nullptr;
  unloadGui();
  isShowing_ = false;
  closing_ = false;
}

// Reached when the popover closes by itself, for example by a click outside. A report from a
// popover that is no longer the current one is ignored.
void KvStockSettingsGuiCtrl::popoverDidClose(KvPopover& popover) {
  if (&popover == popover_.get()) closeSettings();
}

// Runs the action of the field being edited, so the name or symbol may be stored and the controls
// refilled before this returns.
void KvStockSettingsGuiCtrl::finishFirstResponder() {
  if (contentView_) KvView::finishTextEditingOfView(contentView_.data());
}

// ---- Building -------------------------------------------------------------------------------

KvMenu* KvStockSettingsGuiCtrl::buildDataSourcePopUpMenu() {
  // The tags are the stock's datasource() values, 0 for manual and 1 for the quote service, so
  // updateFromStock() can select an item by the stored value.
  auto* menu = new KvMenu();
  auto* manual = new KvMenuItem(text("_STOCK_DATASOURCE_MANUAL"), menu);
  manual->setTag(0);
  // The quote service under its own name; without a configured service it cannot be chosen.
  const bool configured = KvCQuoteService::baseURL().isValid();
  QString serviceName = text("_STOCK_DATASOURCE_YAHOO");
  // A stock already on the service shows the manager's name for its source, even when the item is
  // disabled for lack of a configured service.
  if (stockMgr_ && currentStock_ && currentStock_->datasource() == 1)
    serviceName = stockMgr_->dataSourceNameForStock(currentStock_);
  auto* service = new KvMenuItem(serviceName, menu);
  service->setTag(1);
  service->setEnabled(configured);
  for (KvMenuItem* item : {manual, service}) {
    item->setActionForTarget(QStringLiteral("changeStockDataSource:"), this,
                             [this](KvMenuItem& chosen) {
                               // The choice shows at once; if it is not stored, refill() selects
                               // the stored source again.
                               if (dataSourcePopUp_) dataSourcePopUp_->selectItem(&chosen);
                               changeStockDataSource(chosen.tag());
                             });
    menu->addItem(item);
  }
  return menu;
}

// Strict parsing, the https scheme in any letter case and a host are all required, the same
// conditions symbolLookupURLForText() applies.
bool KvStockSettingsGuiCtrl::searchControlsUsable() const {
  const QUrl url(kvp::UserDefaults::standardUserDefaults().stringForKey(kLookupURLKey).trimmed(),
                 QUrl::StrictMode);
  return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         !url.host().isEmpty();
}

// Gives an empty URL for empty text or an unusable address. The address is read and checked
// afresh, as the default may have changed since the controls were shown.
QUrl KvStockSettingsGuiCtrl::symbolLookupURLForText(const QString& searchText) {
  if (searchText.isEmpty()) return QUrl();
  QUrl url(kvp::UserDefaults::standardUserDefaults().stringForKey(kLookupURLKey).trimmed(),
           QUrl::StrictMode);
  if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
      url.host().isEmpty())
    return QUrl();
  QUrlQuery query;
  // The value is taken as typed: its delimiters and every non-ASCII letter are percent-encoded
  // as UTF-8, so the text cannot add query items of its own.
  query.addQueryItem(QStringLiteral("s"), QString::fromLatin1(QUrl::toPercentEncoding(searchText)));
  // For the text A&B the query becomes s=A%26B&t=S. Setting it replaces a query the stored address
  // may already carry.
  query.addQueryItem(QStringLiteral("t"), QStringLiteral("S"));
  url.setQuery(query);
  return url;
}

// Builds every control with the same provisional frame; layoutGUI() places them. The data source,
// symbol and search controls are made for a stock only and stay null for a folder, so code shared
// by both has to test them.
void KvStockSettingsGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, kWidth);
  pendingContent_ = std::make_unique<KvView>(frame);
  contentView_ = pendingContent_.get();
  contentView_->setViewDelegate(this);
  contentView_->setPalette(settings().contentPalette());
  contentView_->setAutoFillBackground(true);
  scrollView_ = new KvScrollView(frame, contentView_.data());
  scrollView_->setScrollableContentSize(frame.size());
  auto add = [this](QWidget* control) { scrollView_->addSubviewScrollable(control); };
  // Small labels hold the explanations and wrap, which is why their height is measured for the
  // width at hand; the others are single-row captions.
  auto makeLabel = [&](const char* key, bool small) {
    auto* label = new KvLabel(frame);
    label->setText(text(key));
    label->setFont(small ? settings().smallLabelFont() : settings().labelFont());
    label->setTextColor(small ? settings().textFieldColor() : settings().labelColor());
    if (small) label->setLineBreakMode(0);
    add(label);
    return label;
  };
  auto makeField = [&](std::function<void(KvTextField&)> action) {
    auto* field = new KvTextField(frame);
    field->setFont(settings().textFieldFont());
    if (action) field->setTargetAction(this, std::move(action));
    add(field);
    return field;
  };
  auto makeCheckbox = [&](const char* key, std::function<void()> action) {
    auto* box = new KvCheckbox(frame);
    box->setTitle(text(key));
    box->setTitleFont(settings().checkboxFont());
    box->setTitleColor(settings().checkBoxFontColor());
    box->setTargetAction(this, [action](KvCheckbox&) { action(); });
    add(box);
    return box;
  };
  const bool stock = currentStock_ != nullptr;
  nameLabel_ = makeLabel(stock ? "_STOCK_NAME" : "_STOCK_FOLDER_SETTINGS_FOLDER_TITLE", false);
  nameTextField_ = makeField([this](KvTextField&) { changeStockName(); });
  colorLabel_ = makeLabel("_STOCK_COLOR", false);
  colorChooser_ = new KvColorChooserButton(frame);
  // The chooser passes itself as the sender, which makes changeStockColor() leave a text edit in
  // progress alone.
  colorChooser_->setActionForTarget(QStringLiteral("changeStockColor:"), this,
                                    [this](const QVariant&) { changeStockColor(colorChooser_); });
  add(colorChooser_);
  markColoredCheckbox_ =
      makeCheckbox(stock ? "_STOCK_COLOR_MARKED" : "_STOCK_FOLDER_SETTINGS_COLOR_MARKED",
                   [this] { changeColorMarked(); });
  includeInFundsCheckbox_ =
      makeCheckbox("_STOCK_INCLUDE_IN_FUNDS", [this] { changeIncludeInFunds(); });
  if (stock) {
    dataSourceLabel_ = makeLabel("_STOCK_DATASOURCE", false);
    dataSourcePopUp_ = new KvPopUpButton(frame);
    dataSourcePopUp_->setMenu(buildDataSourcePopUpMenu());
    add(dataSourcePopUp_);
    stockSymbolLabel_ = makeLabel("_STOCK_SYMBOL", false);
    stockSymbolTextField_ = makeField([this](KvTextField&) { changeStockSymbol(); });
    stockSymbolDescription_ = makeLabel("_STOCK_SETTINGS_SYMBOL_DESCRIPTION", true);
    // No action: typing here stores nothing, and only the button starts a search.
    symbolSearchTextField_ = makeField(nullptr);
    symbolSearchButton_ = new KvButton(frame);
    symbolSearchButton_->setText(text("_STOCK_SEARCH"));
    symbolSearchButton_->setControlType(0);
    symbolSearchButton_->setActionForTarget(QStringLiteral("startStockSymbolSearch"), this,
                                            [this](const QVariant&) { startStockSymbolSearch(); });
    add(symbolSearchButton_);
    symbolSearchDescription_ = makeLabel("_STOCK_SETTINGS_SYMBOL_SEARCH_DESCRIPTION", true);
  }
  currencyLabel_ = makeLabel(stock ? "_CURRENCY" : "_STOCK_FOLDER_SETTINGS_FOLDER_CURRENCY", false);
  currencyPopUpButton_ = new KvPopUpButton(frame);
  KvMenu* currencies =
      KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager());
  // The shared menu comes with items whose tags are ISO currency numbers; each is pointed at this
  // object so that the choice reaches changeCurrency().
  for (KvMenuItem* item : currencies->items())
    item->setActionForTarget(QLatin1String(KvCCurrencyManagerGUISupport::kChangeCurrencyCommand),
                             this, [this](KvMenuItem& chosen) {
                               if (currencyPopUpButton_) currencyPopUpButton_->selectItem(&chosen);
                               changeCurrency(chosen.tag());
                             });
  currencyPopUpButton_->setMenu(currencies);
  add(currencyPopUpButton_);
  changeDataSourceGUIElements();
}

// The delegate goes first, so a view being destroyed no longer reports frame changes to this
// object.
void KvStockSettingsGuiCtrl::unloadGui() {
  if (contentView_) contentView_->setViewDelegate(nullptr);
  // A shown popover destroys its content when it lets go; one never shown still sits here.
  pendingContent_.reset();
  contentView_ = nullptr;
  scrollView_ = nullptr;
  // The controls belong to the content view. Their pointers are cleared because the edit methods
  // use them to tell whether the form still exists.
  nameLabel_ = colorLabel_ = dataSourceLabel_ = currencyLabel_ = stockSymbolLabel_ = nullptr;
  stockSymbolDescription_ = symbolSearchDescription_ = nullptr;
  nameTextField_ = stockSymbolTextField_ = symbolSearchTextField_ = nullptr;
  colorChooser_ = nullptr;
  markColoredCheckbox_ = includeInFundsCheckbox_ = nullptr;
  dataSourcePopUp_ = currencyPopUpButton_ = nullptr;
  symbolSearchButton_ = nullptr;
}

// A folder or a manual stock shows the currency and no symbol. A stock on the quote service shows
// its symbol instead, with the search row if a lookup address is usable. Another source value
// leaves the visibility as it was. Both layout and height depend on the result.
void KvStockSettingsGuiCtrl::changeDataSourceGUIElements() {
  if (!contentView_) return;
  const qint64 source = currentStock_ ? currentStock_->datasource() : 0;
  const bool manual = currentStockFolder_ || source == 0;
  const bool online = currentStock_ && !currentStockFolder_ && source == 1;
  if (manual || online) {
    const bool search = online && searchControlsUsable();
    for (QWidget* view : std::initializer_list<QWidget*>{stockSymbolLabel_, stockSymbolTextField_,
                                                         stockSymbolDescription_})
      if (view) view->setVisible(online);
    for (QWidget* view : std::initializer_list<QWidget*>{
             symbolSearchTextField_, symbolSearchButton_, symbolSearchDescription_})
      if (view) view->setVisible(search);
    currencyLabel_->setVisible(manual);
    currencyPopUpButton_->setVisible(manual);
  }
  layoutGUI();
  updatePopoverSizeFromContentViewSize();
}

// ---- Filling --------------------------------------------------------------------------------

void KvStockSettingsGuiCtrl::refill() {
  if (currentStock_)
    updateFromStock();
  else
    updateFromStockList();
}

// The visibility is settled first, because the symbol and the currency are filled in only while
// their controls are shown.
void KvStockSettingsGuiCtrl::updateFromStock() {
  if (!currentStock_ || !contentView_) return;
  changeDataSourceGUIElements();
  nameTextField_->setText(currentStock_->name());
  // Without a colour of its own the stock leaves the chooser as it is.
  if (const std::optional<KvColor> color = currentStock_->colorObject())
    colorChooser_->setColor(*color);
  dataSourcePopUp_->selectItemWithTag(currentStock_->datasource());
  includeInFundsCheckbox_->setIsON(currentStock_->included_in_funds());
  markColoredCheckbox_->setIsON(currentStock_->color_marked());
  if (onScreen(stockSymbolTextField_)) stockSymbolTextField_->setText(currentStock_->symbol());
  // The stock stores an ISO code but the menu is tagged with ISO numbers, hence the lookup. An
  // unknown code leaves the selection unchanged.
  if (onScreen(currencyPopUpButton_))
    if (const std::shared_ptr<KvCCurrency> currency =
            KvCCurrencyManager::sharedManager().currencyForIsoCode(currentStock_->currency()))
      currencyPopUpButton_->selectItemWithTag(qint64(currency->iso_num()));
  layoutGUI();
}

// A folder has its currency control shown at all times, so it needs no test for it.
void KvStockSettingsGuiCtrl::updateFromStockList() {
  if (!currentStockFolder_ || !contentView_) return;
  changeDataSourceGUIElements();
  nameTextField_->setText(currentStockFolder_->name());
  if (const std::optional<KvColor> color = currentStockFolder_->colorObject())
    colorChooser_->setColor(*color);
  includeInFundsCheckbox_->setIsON(currentStockFolder_->included_in_funds());
  markColoredCheckbox_->setIsON(currentStockFolder_->color_marked());
  if (const std::shared_ptr<KvCCurrency> currency =
          KvCCurrencyManager::sharedManager().currencyForIsoCode(currentStockFolder_->currency()))
    currencyPopUpButton_->selectItemWithTag(qint64(currency->iso_num()));
  layoutGUI();
}

// ---- Layout ---------------------------------------------------------------------------------

double KvStockSettingsGuiCtrl::neededHeight() const {
  if (!contentView_) return 0;
  // Must add the same heights and gaps as layoutGUI(), or the popover cuts off the last row or
  // leaves a blank strip. The height depends on the width, since checkbox titles and descriptions
  // are measured for W.
  const double B = settings().borderDistance(), S = settings().sectionDistance();
  const double LD = settings().labelDistance(), LH = settings().labelHeight();
  const double TH = settings().textFieldHeight(), PH = settings().popUpHeight();
  const double W = contentView_->bounds().width() - 2 * B;
  // Top border, name caption and field, colour caption and chooser. With B 10, S 8, LD 4, LH 16
  // and TH 22 this is 10 + 20 + 30 + 20 + 26 = 106.
  double h = B + (LD + LH) + (S + TH) + (LD + LH) + (LD + TH);
  h += std::ceil(markColoredCheckbox_->neededSizeForWidth(W).height()) + S;
  h += std::ceil(includeInFundsCheckbox_->neededSizeForWidth(W).height()) + S;
  if (currentStock_) h += (LD + LH) + (S + PH);
  if (onScreen(currencyLabel_)) h += (LD + LH) + (S + PH);
  if (onScreen(stockSymbolLabel_)) {
    h += (LD + LH) + (LD + TH);
    h += std::ceil(stockSymbolDescription_->currentNeededSizeForWidth(W).height()) + S;
    if (onScreen(symbolSearchButton_)) {
      h += LD + TH;
      h += std::ceil(symbolSearchDescription_->currentNeededSizeForWidth(W).height());
    }
    h += B;
  } else {
    h += B;
  }
  return h;
}

// Goes down the form from top to bottom, with y as the upper edge of the next row.
void KvStockSettingsGuiCtrl::layoutGUI() {
  if (!contentView_ || !scrollView_) return;
  const QRectF bounds = contentView_->bounds();
  const double B = settings().borderDistance(), S = settings().sectionDistance();
  const double LD = settings().labelDistance(), LH = settings().labelHeight();
  const double TH = settings().textFieldHeight(), PH = settings().popUpHeight();
  const double x = bounds.x() + B, W = bounds.width() - 2 * B;
  double y = bounds.y() + B;
  // A null or hidden view takes no space, so the rows below move up. `advance` is the step to the
  // next row including the gap; 0 keeps the next view in the same row. A negative `width` or `at`
  // means the full width or the left border.
  auto place = [&](QWidget* view, double height, double advance, double width = -1,
                   double at = -1) {
    if (!onScreen(view)) return;
    const QRectF frame(at < 0 ? x : at, y, width < 0 ? W : width, height);
    if (auto* v = kvp::ViewInterface::viewOf(view))
      v->setFrame(frame);
    else
      view->setGeometry(frame.toRect());
    y += advance;
  };
  place(nameLabel_, LH, LD + LH);
  place(nameTextField_, TH, S + TH);
  place(colorLabel_, LH, LD + LH);
  place(colorChooser_, TH, LD + TH);
  const double c1 = std::ceil(markColoredCheckbox_->neededSizeForWidth(W).height());
  place(markColoredCheckbox_, c1, c1 + S);
  const double c2 = std::ceil(includeInFundsCheckbox_->neededSizeForWidth(W).height());
  place(includeInFundsCheckbox_, c2, c2 + S);
  place(dataSourceLabel_, LH, LD + LH);
  place(dataSourcePopUp_, PH, S + PH);
  place(currencyLabel_, LH, LD + LH);
  place(currencyPopUpButton_, PH, S + PH);
  place(stockSymbolLabel_, LH, LD + LH);
  place(stockSymbolTextField_, TH, LD + TH);
  if (onScreen(stockSymbolDescription_)) {
    const double d1 = std::ceil(stockSymbolDescription_->currentNeededSizeForWidth(W).height());
    place(stockSymbolDescription_, d1, d1 + S);
  }
  // With W 300 and S 10 the field is 300 - 80 - 10 = 210 wide and the button starts 220 from the
  // left border.
  const double searchWidth = W - kSearchButtonWidth - S;
  place(symbolSearchTextField_, TH, 0, searchWidth);
  place(symbolSearchButton_, TH, LD + TH, kSearchButtonWidth, x + S + searchWidth);
  // Tested here as well as in place(), because the label is measured before and is null for a
  // folder.
  if (onScreen(symbolSearchDescription_)) {
    const double d2 = std::ceil(symbolSearchDescription_->currentNeededSizeForWidth(W).height());
    place(symbolSearchDescription_, d2, d2);
  }
  // The content gets the full height while the scroller stops at kMaximumHeight, so a longer form
  // scrolls.
  const double H = y + B - bounds.y();
  scrollView_->setScrollableContentSize(QSizeF(scrollView_->frame().width(), H));
  scrollView_->setFrame(QRectF(scrollView_->frame().x(), scrollView_->frame().y(),
                               scrollView_->frame().width(), std::min(kMaximumHeight, H)));
}

// Before the popover exists the view is resized directly, which gives the popover its first size;
// afterwards the popover does the resizing and animates it.
void KvStockSettingsGuiCtrl::updatePopoverSizeFromContentViewSize() {
  if (!contentView_) return;
  const QSizeF size(contentView_->frame().width(), std::min(neededHeight(), kMaximumHeight));
  if (popover_)
    popover_->setContentSizeAnimated(size, true);
  else
    contentView_->setFrameSize(size);
}

// Fits the scroller to the new size and lays out again for the new width. layoutGUI() leaves the
// content view's own frame alone, so this does not call itself.
void KvStockSettingsGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == contentView_.data() && scrollView_) {
    scrollView_->setFrame(QRectF(QPointF(), contentView_->bounds().size()));
    layoutGUI();
  }
}

// ---- Edits ----------------------------------------------------------------------------------

bool KvStockSettingsGuiCtrl::dropGoneObjects() {
  // After true the object pointers, the manager and all controls are null, so a caller has to
  // return at once.
  if ((currentStock_ && !isLive(currentStock_)) ||
      (currentStockFolder_ && !isLive(currentStockFolder_))) {
    closeSettings();
    return true;
  }
  return false;
}

// Runs when editing of the field ends, also from within closeSettings(). If the manager refuses
// the name, the refill puts the stored one back.
void KvStockSettingsGuiCtrl::changeStockName() {
  if (!stockMgr_ || !nameTextField_ || dropGoneObjects()) return;
  const QString name = nameTextField_->text();
  const bool stored = currentStock_ ? stockMgr_->changeStockNameForStock(name, currentStock_)
                                    : stockMgr_->changeNameForStockList(name, currentStockFolder_);
  if (!stored) refill();
}

void KvStockSettingsGuiCtrl::changeStockColor(QObject* sender) {
  if (!stockMgr_ || !colorChooser_ || dropGoneObjects()) return;
  // Another sender may act while a name is still being typed, so that edit is stored first. It can
  // close the settings, which the next test catches.
  if (sender != colorChooser_) finishFirstResponder();
  if (!colorChooser_) return;
  const KvColor color = colorChooser_->color();
  const bool stored = currentStock_
                          ? stockMgr_->changeStockColorForStock(color, currentStock_)
                          : stockMgr_->changeColorForStockList(color, currentStockFolder_);
  if (!stored) refill();
}

void KvStockSettingsGuiCtrl::changeColorMarked() {
  if (!stockMgr_ || !markColoredCheckbox_ || dropGoneObjects()) return;
  // Read before the text edit ends: storing a name can bring a manager report that refills the
  // form and sets the box back to its old state.
  const bool marked = markColoredCheckbox_->isON();
  finishFirstResponder();
  if (!stockMgr_) return;
  const bool stored = currentStock_
                          ? stockMgr_->changeStockMarkColoredForStock(marked, currentStock_)
                          : stockMgr_->changeColorMarkedForStockList(marked, currentStockFolder_);
  if (!stored) refill();
}

void KvStockSettingsGuiCtrl::changeIncludeInFunds() {
  if (!stockMgr_ || !includeInFundsCheckbox_ || dropGoneObjects()) return;
  // Taken first for the same reason as in changeColorMarked().
  const bool included = includeInFundsCheckbox_->isON();
  finishFirstResponder();
  if (!stockMgr_) return;
  const bool stored =
      currentStock_ ? stockMgr_->changeStockIncludeInFundsForStock(included, currentStock_)
                    : stockMgr_->changeIncludeInFundsForStockList(included, currentStockFolder_);
  if (!stored) refill();
}

void KvStockSettingsGuiCtrl::changeCurrency(qint64 tag) {
  if (!stockMgr_ || !currencyPopUpButton_ || dropGoneObjects()) return;
  finishFirstResponder();
  // The menu's tag is an ISO number, while the manager is given the ISO code. A number without a
  // known currency changes nothing.
  const std::shared_ptr<KvCCurrency> currency =
      KvCCurrencyManager::sharedManager().currencyForIsoNum(quint64(tag));
  if (!currency || !stockMgr_) return;
  const bool stored =
      currentStock_
          ? stockMgr_->changeStockCurrencyForStock(currency->iso_code(), currentStock_)
          : stockMgr_->changeCurrencyForStockList(currency->iso_code(), currentStockFolder_);
  if (!stored) refill();
}

void KvStockSettingsGuiCtrl::changeStockDataSource(qint64 tag) {
  if (!stockMgr_ || !currentStock_ || !dataSourcePopUp_ || dropGoneObjects()) return;
  finishFirstResponder();
  if (tag != 0 && tag != 1) return;
  // The quote service can be chosen only while one is configured.
  if (tag == 1 && !KvCQuoteService::baseURL().isValid()) {
    // The menu already shows the service as chosen, so the stored source has to be selected again.
    refill();
    return;
  }
  // Nothing here switches the visible controls after a stored change; that happens when a report
  // reaches updateStockKeyPath().
  if (!stockMgr_->changeDataSourceForStock(tag, currentStock_)) refill();
}

// The text goes to the manager as typed; whether it is accepted is the manager's decision, and a
// refusal brings the old symbol back.
void KvStockSettingsGuiCtrl::changeStockSymbol() {
  if (!stockMgr_ || !currentStock_ || !stockSymbolTextField_ || dropGoneObjects()) return;
  const QString symbol = stockSymbolTextField_->text();
  if (!stockMgr_->changeStockSymbolForStock(symbol, currentStock_)) refill();
}

// Opens the lookup page outside the program. Nothing is read back, so a symbol found there has to
// be entered in the symbol field. Empty text gives an invalid URL and does nothing.
void KvStockSettingsGuiCtrl::startStockSymbolSearch() {
  if (!symbolSearchTextField_) return;
  const QUrl url = symbolLookupURLForText(symbolSearchTextField_->text());
  if (url.isValid()) QDesktopServices::openUrl(url);
}

// ---- Manager reports ------------------------------------------------------------------------

void KvStockSettingsGuiCtrl::stockListsUpdated() {
  if (dropGoneObjects()) return;
  if (currentStockFolder_) updateFromStockList();
}

// The whole form is refilled whichever value changed, since a new data source also alters which
// controls are shown.
void KvStockSettingsGuiCtrl::updateStockKeyPath(KvCDStock* stock, const QString& /*keyPath*/) {
  if (dropGoneObjects()) return;
  if (stock && stock == currentStock_) updateFromStock();
}

void KvStockSettingsGuiCtrl::updateStockListKeyPath(KvCDStockList* list,
                                                    const QString& /*keyPath*/) {
  if (dropGoneObjects()) return;
  if (list && list == currentStockFolder_) updateFromStockList();
}

// The popover may stay open, but without a manager the edit methods return at once and
// closeSettings() neither stores an edit nor signs off.
void KvStockSettingsGuiCtrl::stockManagerWillDeallocate(KvCStockManager* manager) {
  if (manager == stockMgr_) stockMgr_ = nullptr;
}
