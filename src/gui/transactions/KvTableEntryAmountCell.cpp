/*
 * Turns stored decimals into text and typed text back into decimals, using landingCurrency for
 * both directions so that a shown amount reads back in the same currency. The last selection state
 * is kept in isSelected_, which lets a palette change, a newly shown text or the field gaining
 * focus recolour the amount without the selection being passed in again. A commit parses first and
 * reaches the manager only with a readable amount, as a change to either a transaction or a split.
 */
#include "KvTableEntryAmountCell.h"

#include <QtGui/QFont>

#include <algorithm>

#include "BreloraStats.h"
#include "FontTable.h"
#include "KvCCurrencyManager.h"
#include "KvCMinorUnitText.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCNumberFormatter.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTextField.h"
#include "NotificationCenter.h"

KvTableEntryAmountCell::KvTableEntryAmountCell(const QRectF& frame, QWidget* parent)
    : KvTableEntryTextCell(frame, parent) {
  field_->setFont(kvp::FontTable::systemFont(15));
  field_->cell().setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The field judges its text by the same readAmount and currency as commitText, so the two cannot
  // disagree on what is readable.
  field_->setTextReader(
      [this](const QString& text) { return readAmount(text, landingCurrency()).has_value(); });
  auto& center = kvp::NotificationCenter::defaultCenter();
  colorsObserver_ = center.addObserver(
      KvColor::colorsChangedNotification(), nullptr,
      [this](const auto&) {
        if (entry() || splitRemainderObject()) updateSelectionStyleToIsSelected(isSelected_);
      },
      this);
  // Gaining focus leaves isSelected_ as it was, but amountColor also depends on whether the field
  // is being edited, so the colour must be worked out again.
  responderObserver_ = center.addObserver(
      KvTextField::becomeFirstResponderNotification(), field_,
      [this](const auto&) { updateSelectionStyleToIsSelected(isSelected_); }, this);
}

// Both handlers capture this cell, so they are unregistered before its members go.
KvTableEntryAmountCell::~KvTableEntryAmountCell() {
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.removeObserver(colorsObserver_);
  center.removeObserver(responderObserver_);
}

// Some splits count against their stored sign and are shown negated: a stored -12.50 appears as
// 12.50. commitText applies the same test to turn the typed value back, so the two must change
// together.
QString KvTableEntryAmountCell::entryText() const {
  const KvCDBasisEntry* item = entry();
  // With the decimals of the account's currency (none for yen), as the cell reads it back.
  return KvCMinorUnitText::numberText(KvCTransactionsManager::splitCountsAgainstItsStoredSign(item)
                                          ? item->amount().negated()
                                          : item->amount(),
                                      landingCurrency().isoCode);
}

QString KvTableEntryAmountCell::remainderText() const {
  // Needs a remainder object, which is used here without a check. A remainder without an amount
  // gives an empty text.
  const std::optional<kvp::Decimal> amount = splitRemainderObject()->shownRemainderAmount();
  return amount ? KvCMinorUnitText::numberText(*amount, landingCurrency().isoCode) : QString();
}

// The order of the tests sets the precedence: selection beats the split colour, which beats
// inactivity, which beats the sign. A selected row under edit is black even when its transaction
// is inactive.
KvColor KvTableEntryAmountCell::amountColor() const {
  const KvCDEntry* entry = transaction();
  const bool inactive = entry && !entry->is_active();
  if (isSelected_) {
    if (field_->isEditing()) return KvColor::blackColor();
    const KvColor selected = KvColor::kavaroOrganizerSelectedFontColor();
    return inactive ? selected.colorWithNewAlpha(0.5) : selected;
  }
  // An entry that is no transaction is a split here, so its sign plays no part in the colour
  // unless it is selected, where the sign is ignored as well.
  if (splitRemainderObject() || (this->entry() && !entry)) return KvColor::kavaroSplitColor();
  if (inactive) return KvColor::grayColor();
  // With nothing shown the amount counts as zero and takes the neutral colour.
  const kvp::Decimal amount = this->entry() ? this->entry()->amount() : kvp::Decimal();
  if (amount.isNegative()) return KvColor::kavaroNegativeColor();
  if (amount.isZero()) return KvColor::kavaroNeutralColor();
  return KvColor::kavaroPositiveColor();
}

void KvTableEntryAmountCell::updateSelectionStyleToIsSelected(bool selected) {
  isSelected_ = selected;
  field_->cell().setTextColor(amountColor());
  field_->update();
}

std::optional<kvp::Decimal> KvTableEntryAmountCell::readAmount(
    const QString& text, const KvCAmountCharacters::LandingCurrency& landing) {
  // The formatter reads a text without any digit as zero: such a text is no amount.
  if (!std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
    return std::nullopt;
  return KvCNumberFormatter::standardNumberFormatter()->numberFromStringLandingIn(text, landing);
}

KvCAmountCharacters::LandingCurrency KvTableEntryAmountCell::landingCurrency() const {
  const KvCDBasisEntry* shown = entry();
  const KvCDAccount* account = shown ? shown->account() : nullptr;
  return KvCCurrencyManager::landingCurrencyForIsoCode(account ? account->currency() : QString());
}

// Returns false for unreadable text before anything is counted or changed, and otherwise passes on
// the manager's result. When neither a transaction nor a split is shown there is nothing to store,
// which counts as success.
bool KvTableEntryAmountCell::commitText(const QString& text) {
  const std::optional<kvp::Decimal> amount = readAmount(text, landingCurrency());
  if (!amount) return false;
  KvCTransactionsManager* manager = transactionsManager();
  if (KvCDEntry* entry = transaction()) {
    BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("change_amount_cell"));
    return manager->changeAmountToRespectingRecurringRuleForTransaction(*amount, entry);
  }
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(entry())) {
    BreloraStats::sharedStats().incrementCounterForStatsKey(
        QStringLiteral("change_amount_split_cell"));
    // Reverses the negation made by entryText: typing 12.50 into a split shown against its sign
    // stores -12.50.
    return manager->changeAmountToRespectingRecurringRuleForSplit(
        KvCTransactionsManager::splitCountsAgainstItsStoredSign(split) ? amount->negated()
                                                                       : *amount,
        split);
  }
  return true;
}
