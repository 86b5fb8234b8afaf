/*
 * Shows one price record in fields that exist while a record is set, and passes finished edits to
 * the stock manager. Setting a record creates or removes the fields, lays them out and fills them;
 * the fields' delegate calls carry edits the other way. The manager's report on the record then
 * fills the fields again. Since the record is not owned, reports and edits first check whether it
 * is gone, and the inspector stays registered with its manager until it is detached or destroyed.
 */
#include "KvStockEntryPaneGuiCtrl.h"

#include "KvAmountEditorView.h"
#include "KvCDStock.h"
#include "KvCCurrencyManager.h"
#include "KvCDStockEntry.h"
#include "KvCNumberFormatter.h"
#include "KvCStockManager.h"
#include "KvDateTextView.h"
#include "KvLabel.h"
#include "KvStockPaneSupport.h"
#include "KvTextField.h"

using namespace KvStockPaneSupport;

namespace {

// The index is shared with labels_; 0 to 3 also match editors_, while 4 belongs to the volume's
// text field.
const char* const kLabelKeys[5] = {"_STOCK_OPENING_PRICE", "_STOCK_CLOSING_PRICE",
                                   "_STOCK_LOW_PRICE", "_STOCK_HIGH_PRICE", "_STOCK_VOLUME"};

}  // namespace

KvStockEntryInspectorGuiCtrl::KvStockEntryInspectorGuiCtrl(const QRectF& frame, QWidget* parent)
    : KvInspectorContainerView(frame, parent) {
  applyInspectorLook(*this);
  noSelectionLabel_ = newNoSelectionLabel(*this, "_STOCK_DATA_INSPECTOR_NO_SELECTION");
  // Without a record this places just the placeholder label; the fields are not made yet.
  layoutSubviews();
}

// Unregisters, so that the manager does not report to a destroyed inspector.
KvStockEntryInspectorGuiCtrl::~KvStockEntryInspectorGuiCtrl() { setStockManager(nullptr); }

void KvStockEntryInspectorGuiCtrl::setStockManager(KvCStockManager* manager) {
  // The old manager is left before the new one is joined; a null manager therefore just
  // unregisters.
  if (stockManager_) stockManager_->removeStockGuiController(this);
  stockManager_ = manager;
  if (stockManager_) stockManager_->addStockGuiController(this);
}

void KvStockEntryInspectorGuiCtrl::setStockEntry(KvCDStockEntry* entry) {
  // Selecting the same record again, as after a list reload, leaves the fields and a running edit
  // untouched. Changed values arrive through updateStockEntryKeyPath instead.
  if (entry == stockEntry_) return;
  stockEntry_ = entry;
  // Values refused for the previous record are not typed for this one.
  for (const QPointer<KvAmountEditorView>& editor : editors_)
    if (editor) editor->discardRefusedText();
  if (volumeTextField_) volumeTextField_->discardRefusedText();
  updateGuiFromStockEntry();
  // Comes after the update, which creates or removes the date view whose key view is passed here.
  moveFocusForRecord(*this, stockEntry_ != nullptr,
                     dateTextView_ ? dateTextView_->keyView() : nullptr);
}

QWidget* KvStockEntryInspectorGuiCtrl::nextKeyView() const {
  return dateTextView_ ? dateTextView_->keyView() : nullptr;
}

void KvStockEntryInspectorGuiCtrl::createControls() {
  // The date view stands for the whole set of fields, as they are created and removed together.
  if (dateTextView_) return;
  const QFont valueFont = valueFontOfInspector();
  const QRectF standard(0, 0, 200, 26);
  dateLabel_ = newFieldLabel(*this, "_DATE");
  dateTextView_ = new KvDateTextView(standard);
  dateTextView_->setFont(valueFont);
  dateTextView_->setNoDateAllowed(true);
  dateTextView_->setScrollViewToObserve(scrollView());
  // The manager is asked once the field is left, not for each partly typed date.
  dateTextView_->setNotifyDelegateOnlyOnResignFirstResponder(true);
  dateTextView_->setDelegate(this);
  addSubview(dateTextView_);
  dateTextView_->show();
  // Tab order follows creation: date, opening, closing, low, high, volume.
  keyLoop_ = {dateTextView_->keyView()};
  for (int i = 0; i < 5; ++i) {
    labels_[i] = newFieldLabel(*this, kLabelKeys[i]);
    if (i < 4) {
      auto* editor = new KvAmountEditorView(standard);
      editor->setFont(valueFont);
      editor->setEditable(true);
      editor->setAlwaysUseNeutralColor(true);
      editor->setAmountEditorDelegate(this);
      addSubview(editor);
      editor->show();
      editors_[i] = editor;
      keyLoop_ << editor->keyView();
    }
  }
  volumeTextField_ = new KvTextField(standard);
  volumeTextField_->setFont(valueFont);
  volumeTextField_->setControlType(3);
  volumeTextField_->setDelegate(this);
  // Text that does not parse, or parses to NaN, is refused by the field itself.
  volumeTextField_->setTextReader([](const QString& text) {
    const std::optional<kvp::Decimal> read =
        KvCNumberFormatter::standardNumberFormatter()->numberFromString(text);
    return read && !read->isNaN();
  });
  addSubview(volumeTextField_);
  volumeTextField_->show();
  keyLoop_ << volumeTextField_.data();
}

void KvStockEntryInspectorGuiCtrl::removeControls() {
  // The price-record inspector drops its controls directly: an edit in progress is not stored.
  if (dateTextView_) dateTextView_->setDelegate(nullptr);
  if (volumeTextField_) volumeTextField_->setDelegate(nullptr);
  for (QPointer<KvAmountEditorView>& editor : editors_)
    if (editor) editor->setAmountEditorDelegate(nullptr);
  QList<QWidget*> views{dateLabel_, dateTextView_, volumeTextField_};
  for (QPointer<KvLabel>& label : labels_) views << label.data();
  for (QPointer<KvAmountEditorView>& editor : editors_) views << editor.data();
  for (QWidget* view : views) {
    if (!view) continue;
    view->hide();
    // Deletion is deferred because this can run inside a field's own callback: an edit on a
    // deleted record reaches it through dropGoneObjects and setStockEntry.
    view->deleteLater();
  }
  // A QPointer keeps its value until the deferred deletion happens. Cleared now, it lets
  // createControls build a new set at once.
  dateLabel_ = nullptr;
  dateTextView_ = nullptr;
  volumeTextField_ = nullptr;
  for (QPointer<KvLabel>& label : labels_) label = nullptr;
  for (QPointer<KvAmountEditorView>& editor : editors_) editor = nullptr;
  // These are plain pointers, which would dangle once the fields are deleted.
  keyLoop_.clear();
}

void KvStockEntryInspectorGuiCtrl::updateGuiFromStockEntry() {
  if (!stockEntry_) {
    noSelectionLabel_->show();
    noSelectionLabel_->raise();
    removeControls();
    layoutSubviews();
    return;
  }
  createControls();
  noSelectionLabel_->hide();
  layoutSubviews();
  dateTextView_->setDate(stockEntry_->date());
  const kvp::Decimal values[4] = {stockEntry_->open_amount(), stockEntry_->close_amount(),
                                  stockEntry_->low_amount(), stockEntry_->high_amount()};
  // The prices are typed in the stock's currency.
  const KvCDStock* stock = stockEntry_->stock();
  // A record without a stock gives the editors a null currency.
  const std::shared_ptr<KvCCurrency> currency =
      stock ? KvCCurrencyManager::sharedCurrencyForIsoCode(stock->currency()) : nullptr;
  for (int i = 0; i < 4; ++i) editors_[i]->setCurrency(currency);
  for (int i = 0; i < 4; ++i)
    editors_[i]->setDecimalValue(values[i].isNaN() ? std::nullopt
                                                   : std::optional<kvp::Decimal>(values[i]));
  const kvp::Decimal volume = stockEntry_->volume();
  volumeTextField_->setText(KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(
      volume.isNaN() ? kvp::Decimal() : volume));
}

void KvStockEntryInspectorGuiCtrl::layoutSubviews() {
  KvInspectorContainerView::layoutSubviews();
  // Both are tested because layout can run before the fields are made, as it does in the
  // constructor.
  if (!stockEntry_ || !dateTextView_) {
    noSelectionLabel_->setFrame(QRectF(QPointF(), bounds().size()));
    setNeededInspectorHeight(bounds().height());
    return;
  }
  const double w = contentWidth();
  const double m = KvStockPaneSupport::inspectorMargin(w), fw = w - 2 * m;
  dateLabel_->setFrame(QRectF(m, 23, fw, 20));
  dateTextView_->setFrame(QRectF(m, 53, fw, 26));
  for (int i = 0; i < 5; ++i) {
    // Blocks of 86 start at 109, with the field 30 below its label. The volume block (i = 4)
    // starts at 453, its field spans 483 to 509, and kNeededHeight of 532 leaves 23 below, the
    // same as above the date label.
    const double y = 109 + 86 * i;
    labels_[i]->setFrame(QRectF(m, y, fw, 20));
    QWidget* field = i < 4 ? static_cast<QWidget*>(editors_[i].data()) : volumeTextField_.data();
    if (kvp::ViewInterface* view = kvp::ViewInterface::viewOf(field))
      view->setFrame(QRectF(m, y + 30, fw, 26));
  }
  setNeededInspectorHeight(kNeededHeight);
}

bool KvStockEntryInspectorGuiCtrl::focusNextPrevChild(bool next) {
  if (stepKeyLoop(*this, keyLoop_, next)) return true;
  // Reached when the key loop does not take the step, so focus can leave the inspector.
  return KvInspectorContainerView::focusNextPrevChild(next);
}

// ---- Edits ----------------------------------------------------------------------------------

std::optional<QDateTime>
KvStockEntryInspectorGuiCtrl::realDateForDateViewWhenTryingToChangeDateFromDateToDate(
    KvDateTextView& /*view*/, const QDateTime& fromDate, const QDateTime& toDate) {
  // Returning fromDate turns the change down.
  if (dropGoneObjects() || !stockEntry_ || !stockManager_) return fromDate;
  return stockManager_->changeStockEntryDateForStockEntry(toDate, stockEntry_) ? toDate : fromDate;
}

void KvStockEntryInspectorGuiCtrl::amountChangedAction(KvAmountEditorView& editor) {
  // An emptied editor has no value and writes nothing, so the stored price remains.
  if (dropGoneObjects() || !stockEntry_ || !stockManager_ || !editor.decimalValue()) return;
  kvp::Decimal amount = *editor.decimalValue();
  // Prices are stored without sign: -12.5 becomes 12.5.
  if (amount.isNegative()) amount = -amount;
  KvCDStockEntry* entry = stockEntry_;
  if (&editor == editors_[0].data())
    stockManager_->changeStockEntryOpenAmountForStockEntry(amount, entry);
  else if (&editor == editors_[1].data())
    stockManager_->changeStockEntryCloseAmountForStockEntry(amount, entry);
  else if (&editor == editors_[2].data())
    stockManager_->changeStockEntryLowAmountForStockEntry(amount, entry);
  else if (&editor == editors_[3].data())
    stockManager_->changeStockEntryHighAmountForStockEntry(amount, entry);
}

void KvStockEntryInspectorGuiCtrl::controlTextDidEndEditing(KvTextField& field) {
  if (&field != volumeTextField_.data() || dropGoneObjects() || !stockEntry_) return;
  const KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  // The field hands on only text it reads (unreadable text stays there, marked).
  const std::optional<kvp::Decimal> read = formatter->numberFromString(field.text());
  if (!read || read->isNaN()) return;
  // A negative volume is not mirrored as a price is; it is replaced by a default Decimal.
  const kvp::Decimal volume = read->isNegative() ? kvp::Decimal() : *read;
  if (stockManager_) stockManager_->changeStockEntryVolumeForStockEntry(volume, stockEntry_);
}

// ---- Manager reports ------------------------------------------------------------------------

bool KvStockEntryInspectorGuiCtrl::dropGoneObjects() {
  // No record at all also gives false, so callers still test stockEntry_ themselves.
  if (!stockEntry_ || (!stockEntry_->isDeleted() && stockEntry_->managedObjectContext()))
    return false;
  // Going through setStockEntry also removes the fields and brings back the placeholder.
  setStockEntry(nullptr);
  return true;
}

void KvStockEntryInspectorGuiCtrl::stockListsUpdated() { dropGoneObjects(); }

void KvStockEntryInspectorGuiCtrl::updateStockKeyPath(KvCDStock*, const QString&) {
  dropGoneObjects();
}

void KvStockEntryInspectorGuiCtrl::updateStockListKeyPath(KvCDStockList*, const QString&) {
  dropGoneObjects();
}

void KvStockEntryInspectorGuiCtrl::stockManagerWillDeallocate(KvCStockManager* manager) {
  // Just forgets the pointer; the manager is on its way out, so nothing is unregistered. Later
  // edits find no manager and store nothing.
  if (manager == stockManager_) stockManager_ = nullptr;
}

void KvStockEntryInspectorGuiCtrl::updateStockEntryKeyPath(KvCDStockEntry* entry, const QString&) {
  if (dropGoneObjects()) return;
  // Refills for whatever key path was reported, so changes made elsewhere show up too.
  if (entry && entry == stockEntry_) updateGuiFromStockEntry();
}
