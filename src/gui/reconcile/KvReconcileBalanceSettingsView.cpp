/*
 * Lets the user edit two balances of one period and reports the edits to the controller; it writes
 * nothing to the period itself. setCurrentReconcile fills the editors, and the delegate methods
 * tell by the editor's address which balance was meant. Height and frames both follow from one
 * threshold, a width of 320, which neededHeightForWidth and layoutSubviews test separately and
 * must keep alike.
 */
#include "KvReconcileBalanceSettingsView.h"

#include "FontTable.h"

#include <cmath>

#include "KvAmountEditorView.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDReconcile.h"
#include "KvLabel.h"
#include "KvReconcileGuiCtrl.h"
#include "KvTransactionListDrawing.h"

namespace {

QFont lightFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), size);
}

// A balance that is not a number goes to the editor as zero.
kvp::Decimal shown(const kvp::Decimal& value) {
  return value.isNaN() ? kvp::Decimal::zero() : value;
}

}  // namespace

KvReconcileBalanceSettingsView::KvReconcileBalanceSettingsView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const auto label = [this](const char* key) {
    auto* l = new KvLabel(QRectF(0, 0, 10, 22), this);
    l->setText(KvTransactionListDrawing::core(key));
    l->setFont(lightFont(14));
    l->show();
    return l;
  };
  const auto editor = [this] {
    auto* e = new KvAmountEditorView(QRectF(0, 0, 10, 22), this);
    e->setAmountEditorDelegate(this);
    e->setZeroAmountIsPositive(true);
    e->setDecimalValue(kvp::Decimal::zero());
    e->show();
    return e;
  };
  startBalanceLabel_ = label("_RECONCILE_START_BALANCE_TITLE");
  startBalanceTextField_ = editor();
  endBalanaceLabel_ = label("_RECONCILE_END_BALANCE_TITLE");
  endBalanceTextField_ = editor();
  layoutSubviews();
}

KvReconcileBalanceSettingsView::~KvReconcileBalanceSettingsView() = default;

void KvReconcileBalanceSettingsView::setCurrentReconcile(KvCDReconcile* reconcile) {
  currentReconcile_ = reconcile;
  // The balances are typed in the account's currency.
  const KvCDAccount* account = reconcile ? reconcile->account() : nullptr;
  // Null without a period or an account; the editors are then given no currency.
  const std::shared_ptr<KvCCurrency> currency =
      account ? KvCCurrencyManager::sharedCurrencyForIsoCode(account->currency()) : nullptr;
  startBalanceTextField_->setCurrency(currency);
  endBalanceTextField_->setCurrency(currency);
  startBalanceTextField_->setDecimalValue(reconcile ? shown(reconcile->start_balance())
                                                    : kvp::Decimal::zero());
  endBalanceTextField_->setDecimalValue(reconcile ? shown(reconcile->end_balance())
                                                  : kvp::Decimal::zero());
}

std::optional<double> KvReconcileBalanceSettingsView::neededHeightForWidth(double width) const {
  // The answer is also remembered, from a const method, hence the mutable field: twoColumns()
  // tells of the width asked about last, until layoutSubviews sets it from the real one.
  twoColumns_ = width > 320;
  return twoColumns_ ? 22 : 48;
}

std::optional<double> KvReconcileBalanceSettingsView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

void KvReconcileBalanceSettingsView::amountChangedAction(KvAmountEditorView& editor) {
  if (!guiCtrl_) return;
  // An editor without a value passes nullopt on, which the controller reads as zero.
  if (&editor == startBalanceTextField_.data())
    guiCtrl_->changedStartBalanceForReconcile(editor.decimalValue(), guiCtrl_->currentReconcile());
  else if (&editor == endBalanceTextField_.data())
    guiCtrl_->changedEndBalanceForReconcile(editor.decimalValue(), guiCtrl_->currentReconcile());
}

void KvReconcileBalanceSettingsView::amountSignChangeAction(KvAmountEditorView& editor) {
  if (!guiCtrl_) return;
  const kvp::Decimal value = editor.decimalValue().value_or(kvp::Decimal::zero());
  // Turns the sign: 12.50 becomes −12.50, and an editor without a value counts as zero. The editor
  // is set first, then the same amount goes to the controller.
  const kvp::Decimal turned = value.multiplyingBy(kvp::Decimal(-1));
  editor.setDecimalValue(turned);
  if (&editor == startBalanceTextField_.data())
    guiCtrl_->changedStartBalanceForReconcile(turned, currentReconcile_);
  else if (&editor == endBalanceTextField_.data())
    guiCtrl_->changedEndBalanceForReconcile(turned, currentReconcile_);
}

void KvReconcileBalanceSettingsView::layoutSubviews() {
  const double w = bounds().width();
  // In one row four parts share the width: w = 400 gives 188, then 94 − 4 = 90, with parts at 10,
  // 104, 198 and 292, the last ending at 382. In two rows w = 300 gives 138, with parts at 10 and
  // 152, the last ending at 290.
  double c = std::round((w - 24) / 2);
  twoColumns_ = w > 320;
  if (twoColumns_) c = std::round(c / 2) - 4;
  // Below a view width of 24 the result could turn negative.
  c = std::max(0.0, c);
  startBalanceLabel_->setFrame(QRectF(10, 0, c, 22));
  startBalanceTextField_->setFrame(QRectF(c + 14, 0, c, 22));
  if (twoColumns_) {
    endBalanaceLabel_->setFrame(QRectF(2 * c + 18, 0, c, 22));
    endBalanceTextField_->setFrame(QRectF(3 * c + 22, 0, c, 22));
  } else {
    // The second row starts at 22 + 4 = 26 and ends at 48, the height given for two rows.
    endBalanaceLabel_->setFrame(QRectF(10, 26, c, 22));
    endBalanceTextField_->setFrame(QRectF(c + 14, 26, c, 22));
  }
}

KvAmountEditorView* KvReconcileBalanceSettingsView::startBalanceTextField() const {
  return startBalanceTextField_;
}
KvAmountEditorView* KvReconcileBalanceSettingsView::endBalanceTextField() const {
  return endBalanceTextField_;
}
KvLabel* KvReconcileBalanceSettingsView::startBalanceLabel() const { return startBalanceLabel_; }
KvLabel* KvReconcileBalanceSettingsView::endBalanaceLabel() const { return endBalanaceLabel_; }
