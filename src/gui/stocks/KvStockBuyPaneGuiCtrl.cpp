/*
 * Shows one stock purchase or sale for editing and sends what the user changes to the stock
 * manager instead of writing the record itself. setStockBuy takes the record, and
 * updateGuiFromStockBuy then either builds and fills the controls or removes them and shows the
 * no-selection text. The controls call back here as their delegate; each edit handler first drops
 * a record that is gone, then checks the sender where one is passed, and finally calls the
 * manager. The manager's reports come back through updateStockBuyKeyPath, which reloads the fields
 * from the stored values. The date view's pointer stands for the whole set of controls: while it
 * is null, none of them may be used.
 */
#include "KvStockBuyPaneGuiCtrl.h"

#include <QtWidgets/QApplication>

#include "FontTable.h"
#include "KvAmountEditorView.h"
#include "KvCDStock.h"
#include "KvCCurrencyManager.h"
#include "KvButton.h"
#include "KvCDStockBuy.h"
#include "KvCNumberFormatter.h"
#include "KvCStockManager.h"
#include "KvDateTextView.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "KvSegmentedControl.h"
#include "KvStockPaneSupport.h"
#include "KvTextField.h"
#include "Localization.h"

using namespace KvStockPaneSupport;

// The label must exist before layoutSubviews, which uses it without a test. No buy is set yet, so
// that first layout takes the no-selection branch.
KvStockBuyInspectorGuiCtrl::KvStockBuyInspectorGuiCtrl(const QRectF& frame, QWidget* parent)
    : KvInspectorContainerView(frame, parent) {
  applyInspectorLook(*this);
  noSelectionLabel_ = newNoSelectionLabel(*this, "_STOCK_TRANSACTION_INSPECTOR_NO_SELECTION");
  layoutSubviews();
}

// Leaves the manager's registry, so that no report reaches a destroyed inspector. A manager that
// went first has already cleared the pointer in stockManagerWillDeallocate, and then nothing is
// called.
KvStockBuyInspectorGuiCtrl::~KvStockBuyInspectorGuiCtrl() { setStockManager(nullptr); }

void KvStockBuyInspectorGuiCtrl::setStockManager(KvCStockManager* manager) {
  if (stockManager_) stockManager_->removeStockGuiController(this);
  stockManager_ = manager;
  if (stockManager_) stockManager_->addStockGuiController(this);
}

void KvStockBuyInspectorGuiCtrl::setStockBuy(KvCDStockBuy* buy) {
  if (buy == stockBuy_) return;
  // Set before the refresh, because updateGuiFromStockBuy and the edit callbacks it can cause
  // decide by this pointer.
  stockBuy_ = buy;
  // Values refused for the previous record are not typed for this one.
  if (priceAmountEditor_) priceAmountEditor_->discardRefusedText();
  if (quantityTextField_) quantityTextField_->discardRefusedText();
  updateGuiFromStockBuy();
  // The keys go to the number of shares, what a buy is entered for: the date's calendar opens
  // when the user goes to the date (as the other inspectors' do), and never covers the buy or
  // sale switch and the shares as the record shows.
  moveFocusForRecord(*this, stockBuy_ != nullptr, quantityTextField_);
}

QWidget* KvStockBuyInspectorGuiCtrl::nextKeyView() const {
  return dateTextView_ ? dateTextView_->keyView() : nullptr;
}

void KvStockBuyInspectorGuiCtrl::createControls() {
  // The controls are made and removed as one set, so the date view answers for all of them. Going
  // from one buy to another keeps the controls and only refills them.
  if (dateTextView_) return;
  const QFont valueFont = valueFontOfInspector();
  const QRectF standard(0, 0, 200, 26);
  dateLabel_ = newFieldLabel(*this, "_DATE");
  dateTextView_ = new KvDateTextView(standard);
  dateTextView_->setFont(valueFont);
  dateTextView_->setScrollViewToObserve(scrollView());
  dateTextView_->setNotifyDelegateOnlyOnResignFirstResponder(true);
  dateTextView_->setDelegate(this);
  addSubview(dateTextView_);
  dateTextView_->show();
  buySellSwitch_ = new KvSegmentedControl(standard);
  const KvColor blue(49.0 / 255, 132.0 / 255, 252.0 / 255, 1);
  buySellSwitch_->buttonsShouldStaySelected(true);
  buySellSwitch_->setSegmentedStyle(1);
  buySellSwitch_->setBorderColor(blue);
  buySellSwitch_->setButtonsTitleColor(blue);
  buySellSwitch_->setButtonsSelectedColor(blue);
  buySellSwitch_->setButtonsBackgroundColor(KvColor::colorWithName(kInspectorBackground));
  buySellSwitch_->setButtonsSelectedTitleColor(KvColor::colorWithName(kInspectorBackground));
  // The order fixes the meaning of the segments: buy is 0 and sale is 1. updateGuiFromStockBuy and
  // changeBuySell both rely on it.
  for (const char* key : {"_STOCK_BUY", "_STOCK_SALE"})
    buySellSwitch_->addButtonWithTitleImage(kvp::tr(key), QImage(), QStringLiteral("changeBuySell"),
                                            this, [this](const QVariant&) { changeBuySell(); });
  addSubview(buySellSwitch_);
  buySellSwitch_->show();
  quantityLabel_ = newFieldLabel(*this, "_STOCK_AMOUNT");
  quantityTextField_ = new KvTextField(standard);
  quantityTextField_->setFont(valueFont);
  quantityTextField_->setControlType(3);
  quantityTextField_->setDelegate(this);
  // Uses the same formatter and the same NaN test as controlTextDidEndEditing, so that the field
  // accepts just what can be stored afterwards. Change the two together.
  quantityTextField_->setTextReader([](const QString& text) {
    const std::optional<kvp::Decimal> read =
        KvCNumberFormatter::stock_Quantity_Formatter()->numberFromString(text);
    return read && !read->isNaN();
  });
  addSubview(quantityTextField_);
  quantityTextField_->show();
  priceLabel_ = newFieldLabel(*this, "_STOCK_PRICE_PER_SHARE");
  priceAmountEditor_ = new KvAmountEditorView(standard);
  priceAmountEditor_->setFont(valueFont);
  priceAmountEditor_->setEditable(true);
  priceAmountEditor_->setAlwaysUseNeutralColor(true);
  priceAmountEditor_->setAmountEditorDelegate(this);
  addSubview(priceAmountEditor_);
  priceAmountEditor_->show();
  // Comes last, since the loop takes its widgets from the finished date view, switch and editors.
  updateKeyLoop();
}

// Can run inside a callback of one of these very controls: changeBuySell, for example, may find
// the buy gone and empty the inspector. The views are therefore hidden now and deleted later from
// the event loop, not at once.
void KvStockBuyInspectorGuiCtrl::removeControls() {
  for (QWidget* view :
       std::initializer_list<QWidget*>{dateLabel_, dateTextView_, buySellSwitch_, quantityLabel_,
                                       quantityTextField_, priceLabel_, priceAmountEditor_}) {
    if (!view) continue;
    view->hide();
    view->deleteLater();
  }
  // The views live on until the event loop deletes them, so they must stop calling this object
  // now.
  if (dateTextView_) dateTextView_->setDelegate(nullptr);
  if (quantityTextField_) quantityTextField_->setDelegate(nullptr);
  if (priceAmountEditor_) priceAmountEditor_->setAmountEditorDelegate(nullptr);
  // Deferred deletion would leave these pointers set for a while. createControls would then take
  // the old date view for a live set and build nothing for a buy chosen in the meantime.
  dateLabel_ = quantityLabel_ = priceLabel_ = nullptr;
  dateTextView_ = nullptr;
  buySellSwitch_ = nullptr;
  quantityTextField_ = nullptr;
  priceAmountEditor_ = nullptr;
  // The loop holds plain pointers, which would dangle once the views are deleted.
  keyLoop_.clear();
}

void KvStockBuyInspectorGuiCtrl::updateGuiFromStockBuy() {
  if (!stockBuy_) {
    // Editing ends while the controls still exist. stockBuy_ is already null here, so an
    // end-of-edit callback stores nothing.
    finishFirstResponder();
    removeControls();
    noSelectionLabel_->show();
    layoutSubviews();
    return;
  }
  // Must come before layoutSubviews, which falls back to the no-selection layout while there is no
  // date view.
  createControls();
  noSelectionLabel_->hide();
  layoutSubviews();
  dateTextView_->setDate(stockBuy_->date());
  buySellSwitch_->setSelectedSegment(stockBuy_->is_sale() ? 1 : 0);
  // The price is typed in the stock's currency.
  const KvCDStock* stock = stockBuy_->stock();
  priceAmountEditor_->setCurrency(
      stock ? KvCCurrencyManager::sharedCurrencyForIsoCode(stock->currency()) : nullptr);
  priceAmountEditor_->setDecimalValue(stockBuy_->price());
  quantityTextField_->setText(KvCNumberFormatter::stock_Quantity_Formatter()->stringForObjectValue(
      QVariant(stockBuy_->quantity())));
}

void KvStockBuyInspectorGuiCtrl::layoutSubviews() {
  KvInspectorContainerView::layoutSubviews();
  const double w = contentWidth();
  if (!stockBuy_ || !dateTextView_) {
    // The text fills the visible area, and the needed height equals it, so there is nothing to
    // scroll.
    noSelectionLabel_->setFrame(QRectF(QPointF(), bounds().size()));
    setNeededInspectorHeight(bounds().height());
    return;
  }
  // The margin is taken off on both sides: in a width of 280, a margin of 20 leaves fields 240
  // wide. A label is 20 high with 10 below it, and 30 separate one group from the next: the date
  // field ends at 79 and the switch starts at 109. The price editor ends at 307, so kNeededHeight
  // of 330 leaves 23 below it, as much as above the first label; a new row must raise that
  // constant.
  const double m = KvStockPaneSupport::inspectorMargin(w), fw = w - 2 * m;
  dateLabel_->setFrame(QRectF(m, 23, fw, 20));
  dateTextView_->setFrame(QRectF(m, 53, fw, 26));
  buySellSwitch_->setFrame(QRectF(m, 109, fw, 26));
  quantityLabel_->setFrame(QRectF(m, 165, fw, 20));
  quantityTextField_->setFrame(QRectF(m, 195, fw, 26));
  priceLabel_->setFrame(QRectF(m, 251, fw, 20));
  priceAmountEditor_->setFrame(QRectF(m, 281, fw, 26));
  setNeededInspectorHeight(kNeededHeight);
}

void KvStockBuyInspectorGuiCtrl::updateKeyLoop() {
  keyLoop_.clear();
  if (!dateTextView_) return;
  keyLoop_ << dateTextView_->keyView();
  // Each button of the switch is a stop of its own, between the date and the number of shares.
  for (KvButton* button : buySellSwitch_->buttons()) keyLoop_ << button;
  keyLoop_ << quantityTextField_.data() << priceAmountEditor_->keyView();
}

bool KvStockBuyInspectorGuiCtrl::focusNextPrevChild(bool next) {
  // The inspector's own loop is tried first; when it does not take the step, the base class moves
  // the focus.
  if (stepKeyLoop(*this, keyLoop_, next)) return true;
  return KvInspectorContainerView::focusNextPrevChild(next);
}

// ---- Edits ----------------------------------------------------------------------------------

void KvStockBuyInspectorGuiCtrl::changeBuySell() {
  // dropGoneObjects comes first, because it may clear stockBuy_ and remove the switch that the
  // next line reads.
  if (dropGoneObjects() || !stockManager_ || !stockBuy_ || !buySellSwitch_) return;
  stockManager_->changeStockBuyIsSaleForStockBuy(buySellSwitch_->selectedSegment() == 1, stockBuy_);
}

void KvStockBuyInspectorGuiCtrl::controlTextDidEndEditing(KvTextField& field) {
  if (&field != quantityTextField_.data() || dropGoneObjects() || !stockBuy_) return;
  const std::unique_ptr<KvCNumberFormatter> formatter =
      KvCNumberFormatter::stock_Quantity_Formatter();
  // The field hands on only text it reads (unreadable text stays there, marked).
  const std::optional<kvp::Decimal> read = formatter->numberFromString(field.text());
  if (!read || read->isNaN()) return;
  double quantity = read->toDouble();
  // A negative number of shares is stored as 0, not turned positive as a price is: -5 becomes 0.
  // Whether the record is a sale is told by the switch alone.
  if (quantity < 0) quantity = 0;
  if (stockManager_) stockManager_->changeStockBuyQuantityForStockBuy(quantity, stockBuy_);
}

void KvStockBuyInspectorGuiCtrl::amountChangedAction(KvAmountEditorView& editor) {
  if (dropGoneObjects() || !stockBuy_ || !stockManager_) return;
  // An editor without a readable value leaves the stored price as it is.
  if (&editor != priceAmountEditor_.data() || !editor.decimalValue()) return;
  kvp::Decimal price = *editor.decimalValue();
  // The sign is dropped, so -12.50 is stored as 12.50.
  if (price.isNegative()) price = -price;
  stockManager_->changeStockBuyPriceForStockBuy(price, stockBuy_);
}

void KvStockBuyInspectorGuiCtrl::dateViewDidChangeDateWithStringValue(KvDateTextView& view,
                                                                      const QDateTime& date,
                                                                      const QString& /*text*/) {
  if (&view != dateTextView_.data() || dropGoneObjects() || !stockBuy_ || !stockManager_) return;
  // The manager refuses an empty date; the field then shows the stored one again.
  if (!stockManager_->changeStockBuyDateForStockBuy(date, stockBuy_) && stockBuy_ && dateTextView_)
    dateTextView_->setDate(stockBuy_->date());
}

// ---- Manager reports ------------------------------------------------------------------------

bool KvStockBuyInspectorGuiCtrl::dropGoneObjects() {
  // A buy counts as gone when it is marked deleted or has lost its context. Having no buy at all
  // gives false, which is why callers test stockBuy_ as well.
  if (!stockBuy_ || (!stockBuy_->isDeleted() && stockBuy_->managedObjectContext())) return false;
  setStockBuy(nullptr);
  return true;
}

void KvStockBuyInspectorGuiCtrl::stockListsUpdated() { dropGoneObjects(); }

void KvStockBuyInspectorGuiCtrl::updateStockKeyPath(KvCDStock*, const QString&) {
  dropGoneObjects();
}

void KvStockBuyInspectorGuiCtrl::updateStockListKeyPath(KvCDStockList*, const QString&) {
  dropGoneObjects();
}

void KvStockBuyInspectorGuiCtrl::stockManagerWillDeallocate(KvCStockManager* manager) {
  // Only forgets the pointer: leaving the registry of a manager that is being destroyed is neither
  // needed nor wanted.
  if (manager == stockManager_) stockManager_ = nullptr;
}

void KvStockBuyInspectorGuiCtrl::updateStockBuyKeyPath(KvCDStockBuy* buy, const QString&) {
  if (dropGoneObjects()) return;
  // The fields are reloaded whatever the key path says. After an edit made here they thus show the
  // stored value: a typed quantity of -5 comes back as 0.
  if (buy && buy == stockBuy_) updateGuiFromStockBuy();
}
