/*
 * Edits a signed amount as two parts: the text field holds the size without sign, the button holds
 * the sign, and decimalValue_ joins them. A finished edit is read by
 * updateDecimalValueFromTextField, written back in standard form by
 * updateTextFieldFromDecimalValue, coloured by updateButtonAndColors and then reported to the
 * delegate. Amounts set by the program take the same way from decimalValue_ on, without a report.
 * While the multiple-values hint is on, the field is not rewritten from the amount.
 */
#include "KvAmountEditorView.h"

#include "KvAmountEditorButton.h"
#include "KvAmountEditorTextField.h"
#include "KvAmountTextFieldDelegateProtocol.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCMinorUnitText.h"
#include "KvCNumberFormatter.h"
#include "KvHelperGui.h"
#include "Localization.h"
#include "NotificationCenter.h"

#include <QtWidgets/QScrollArea>

#include <cmath>

namespace {

bool amountEditorSameColor(const std::optional<KvColor>& a, const std::optional<KvColor>& b) {
  return a.has_value() == b.has_value() && (!a || a->systemColor() == b->systemColor());
}

// No amount and zero are different values here; the test of a keeps two missing amounts from being
// dereferenced.
bool amountEditorSameValue(const std::optional<kvp::Decimal>& a,
                           const std::optional<kvp::Decimal>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

KvAmountEditorView::KvAmountEditorView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  center.addObserver(
      KvColor::colorsChangedNotification(), nullptr,
      [this](const kvp::Notification&) { updateButtonAndColors(); }, this);
  button_ = new KvAmountEditorButton(QRectF(0, 0, 10, 10));
  button_->setTargetAction(this, [this](KvCheckbox&) { signChangeAction(); });
  // The field takes the keyboard; the sign is a click (a focus ring would cover the sign).
  button_->setFocusPolicy(Qt::NoFocus);
  addSubview(button_);
  field_ = new KvAmountEditorTextField(QRectF(0, 0, 10, 10), this);
  field_->setVerticalTextAlignment(1);
  // Uses the same parser and landing currency as the methods that later convert the text, so the
  // field accepts what they can read.
  field_->setTextReader([this](const QString& text) { return textCanBeRead(text); });
  addSubview(field_);
  // Runs after both subviews exist, because the colour update returns early without either of
  // them.
  updateTextFieldFromDecimalValue();
  layoutSubviews();
}

KvAmountEditorView::~KvAmountEditorView() {
  // Cuts the link before the members go; an end of editing reported later would otherwise call
  // into a destroyed view.
  if (field_) field_->setDelegate(nullptr);
}

// ---- Value and text ---------------------------------------------------------------------------

void KvAmountEditorView::updateTextFieldFromDecimalValue() {
  // With the hint on, the field stays empty so that its placeholder can show.
  if (showMultiValueHint_ || !field_) return;
  // With the decimals of the currency (none for yen), as the field reads it back.
  const QString code = currency_ ? currency_->iso_code() : QString();
  QString text;
  // Only the size is written: -12.5 gives the text for 12.5 and the button shows the minus. A
  // missing amount is shown as zero.
  if (decimalValue_) text = KvCMinorUnitText::numberText(decimalValue_->abs(), code);
  if (text.isEmpty()) text = KvCMinorUnitText::numberText(kvp::Decimal(), code);
  // Refused text stays over the same amount shown again (see KvTextField::setTextReader).
  field_->setText(text);
  field_->setAccessibleName(accessibilityLabel());
  updateButtonAndColors();
}

bool KvAmountEditorView::textCanBeRead(const QString& text) const {
  return (showMultiValueHint_ && text.isEmpty()) || KvCNumberFormatter::standardNumberFormatter()
                                                        ->numberFromStringLandingIn(text, landing())
                                                        .has_value();
}

bool KvAmountEditorView::textIsRefused() const { return field_ && field_->textIsRefused(); }

void KvAmountEditorView::updateDecimalValueFromTextField() {
  // Unreadable text keeps the amount (one typo must not lose it); the field keeps it, marked.
  if (!field_ || !field_->textIsValid()) return;
  const QString text = field_->text();
  std::optional<kvp::Decimal> value;
  if (showMultiValueHint_ && text.isEmpty()) {
    value = std::nullopt;
  } else {
    // Relies on the validity check above, as the value is negated without a test of its own. 12
    // read while the button shows minus becomes -12.
    value =
        KvCNumberFormatter::standardNumberFormatter()->numberFromStringLandingIn(text, landing());
    if (button_ && !button_->isPositive()) value = value->negated();
  }
  if (!amountEditorSameValue(value, decimalValue_)) decimalValue_ = value;
  // Also runs for an unchanged amount, to replace what was typed by the standard form.
  updateTextFieldFromDecimalValue();
  // With the hint on, the call above returned before it reached the colours.
  if (showMultiValueHint_) updateButtonAndColors();
}

void KvAmountEditorView::setDecimalValue(const std::optional<kvp::Decimal>& value) {
  // An equal amount normally leaves the field alone. Refused text is the exception, because the
  // field must then be told again which amount it stands over.
  if (textIsRefused() || !decimalValue_ || !amountEditorSameValue(value, decimalValue_)) {
    decimalValue_ = value;
    updateTextFieldFromDecimalValue();
  }
  const bool greater = decimalValue_ && *decimalValue_ > kvp::Decimal();
  if (button_ && greater != button_->isPositive()) updateButtonAndColors();
}

// ---- Sign and colours -------------------------------------------------------------------------

void KvAmountEditorView::updateButtonAndColors() {
  // Order matters below: the hint goes first, then the neutral look, then the sign.
  if (!button_ || !field_) return;
  if (showMultiValueHint_) {
    // Without a fixed colour the plus and the minus, now both visible, each take their own.
    button_->setSignColor(std::nullopt);
    return;
  }
  if (alwaysUseNeutralColor_ && !color_) {
    field_->cell().setTextColor(KvColor::kavaroNeutralColor());
    button_->setSignColor(KvColor::kavaroMainFontColor());
    field_->update();
    return;
  }
  // The preset decides only for a zero or missing amount; -3 always gives minus and 3 plus.
  bool positive = zeroAmountIsPositive_;
  if (decimalValue_ && !decimalValue_->isZero()) positive = !decimalValue_->isNegative();
  button_->setIsPositive(positive);
  button_->setSignColor(color_);
  // Read last, since signColor() depends on the state and the fixed colour set just before.
  field_->cell().setTextColor(button_->signColor());
  field_->update();
  update();
}

void KvAmountEditorView::signChangeAction() {
  if (!editable_ || !button_ || !field_) return;
  field_->cell().setTextColor(button_->signColor());
  field_->update();
  if (field_->isEditing()) {
    // Giving up the focus ends the edit and would report it through controlTextDidEndEditing. The
    // flag silences that, so the text is read once with the new sign and reported once: 30 typed,
    // then a click to minus, gives a single report of -30.
    reportEndOfEditing_ = false;
    field_->resignFirstResponder();
    updateDecimalValueFromTextField();
    reportEndOfEditing_ = true;
    if (delegate_ && !textIsRefused()) delegate_->amountChangedAction(*this);
  } else if (delegate_) {
    // decimalValue_ is not changed here; the delegate learns of the click and can ask isPositive()
    // for the new sign.
    delegate_->amountSignChangeAction(*this);
  }
}

void KvAmountEditorView::controlTextDidChange(KvTextField& /*field*/) {}

void KvAmountEditorView::controlTextDidEndEditing(KvTextField& /*field*/) {
  // The field hands on only text it can read.
  if (!reportEndOfEditing_) return;
  updateDecimalValueFromTextField();
  // Reported for every finished edit, even when the amount stayed the same.
  if (delegate_) delegate_->amountChangedAction(*this);
}

void KvAmountEditorView::discardRefusedText() {
  if (field_) field_->discardRefusedText();
}

// Takes over the amount of an edit still in progress. Unlike the end of editing it does not
// rewrite the field, which would disturb the typing, and it reports only a changed amount: text 12
// under a minus with -12 stored does nothing.
void KvAmountEditorView::controlTextDidCommitPendingEdit(KvTextField& /*field*/) {
  if (!reportEndOfEditing_ || !field_) return;
  const QString text = field_->text();
  std::optional<kvp::Decimal> value;
  if (!(showMultiValueHint_ && text.isEmpty())) {
    value =
        KvCNumberFormatter::standardNumberFormatter()->numberFromStringLandingIn(text, landing());
    if (!value) return;
    if (button_ && !button_->isPositive()) value = value->negated();
  }
  // The field drops the mark of an earlier refusal itself once its text reads.
  if (amountEditorSameValue(value, decimalValue_)) return;
  decimalValue_ = value;
  if (delegate_) delegate_->amountChangedAction(*this);
}

bool KvAmountEditorView::isPositive() const {
  // Without the button in the editor the amount decides, and zero or no amount counts as not
  // positive.
  if (button_ && buttonInEditor_) return button_->isPositive();
  return decimalValue_ && *decimalValue_ > kvp::Decimal();
}

// ---- States -----------------------------------------------------------------------------------

void KvAmountEditorView::setShowMultiValueHint(bool show) {
  if (show == showMultiValueHint_) return;
  // Set before the field is touched: the empty text is readable only with the hint on, and the
  // amount is written back only with it off.
  showMultiValueHint_ = show;
  if (button_) button_->setIsMultivalue(show);
  if (show) {
    // The former amount is dropped, so ending the hint shows zero unless another amount was set
    // meanwhile.
    decimalValue_ = std::nullopt;
    if (field_) {
      field_->setText(QString());
      field_->setPlaceholder(kvp::tr("_ENTRY_MULTIPLE_VALUES"));
    }
  } else {
    if (field_) field_->setPlaceholder(QString());
    updateTextFieldFromDecimalValue();
  }
  updateButtonAndColors();
}

void KvAmountEditorView::setAlwaysUseNeutralColor(bool neutral) {
  if (neutral == alwaysUseNeutralColor_) return;
  alwaysUseNeutralColor_ = neutral;
  // layoutSubviews reads this flag to give the field the room of the hidden button, so it must be
  // set first.
  buttonInEditor_ = !neutral;
  if (button_) button_->setVisible(!neutral);
  layoutSubviews();
  updateButtonAndColors();
}

void KvAmountEditorView::setZeroAmountIsPositive(bool positive) {
  zeroAmountIsPositive_ = positive;
  updateButtonAndColors();
}

void KvAmountEditorView::setColor(const std::optional<KvColor>& color) {
  if (amountEditorSameColor(color, color_)) return;
  color_ = color;
  updateButtonAndColors();
}

void KvAmountEditorView::setEditable(bool editable) {
  editable_ = editable;
  if (button_) button_->setEnabled(editable);
  if (field_) field_->setIsOnlyAmountView(!editable);
}

KvCAmountCharacters::LandingCurrency KvAmountEditorView::landing() const {
  if (!currency_) return {};
  return KvCCurrencyManager::landingCurrencyForIsoCode(currency_->iso_code());
}

void KvAmountEditorView::setCurrency(const std::shared_ptr<KvCCurrency>& currency) {
  currency_ = currency;
  if (field_) field_->setAccessibleName(accessibilityLabel());
}

QFont KvAmountEditorView::font() const { return field_ ? field_->font() : QFont(); }

void KvAmountEditorView::setFont(const QFont& font) {
  if (field_) field_->setFont(font);
}

bool KvAmountEditorView::buttonIsVisible() const { return button_ && !button_->isHidden(); }

void KvAmountEditorView::setButtonIsVisible(bool visible) {
  if (!button_) return;
  button_->setHidden(!visible);
  button_->setEnabled(visible);
}

QWidget* KvAmountEditorView::keyView() const { return field_; }

bool KvAmountEditorView::becomeFirstResponder() {
  if (!field_) return false;
  const bool ok = field_->becomeFirstResponder();
  if (ok)
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(w)) {
        area->ensureWidgetVisible(this, 0, 0);
        break;
      }
  return ok;
}

QString KvAmountEditorView::accessibilityLabel() const {
  return QStringLiteral("%1 %2").arg(
      kvp::tr("_AMOUNT"), KvHelperGui::speechableStringForAmountWithCurrency(
                              decimalValue_, currency_ ? currency_->iso_code() : QString()));
}

// ---- Layout and drawing -----------------------------------------------------------------------

void KvAmountEditorView::layoutSubviews() {
  const QRectF b = bounds();
  // A height of 30 gives a button of 24 × 24 at 4,4 and a field starting at 28, or at 4 without
  // the button. Heights below 6 give a side of 0 instead of a negative one.
  const double side = std::max(0.0, b.height() - 6);
  if (button_) button_->setFrame(QRectF(4, 4, side, side));
  const double x = buttonInEditor_ ? 4 + side : 4;
  if (field_) field_->setFrame(QRectF(x, 0, std::round(b.width() - x), b.height()));
}

void KvAmountEditorView::setFrame(const QRectF& frame) {
  const QSizeF old = this->frame().size();
  KvView::setFrame(frame);
  // The subviews are placed in the view's own coordinates, so a mere move needs no new layout.
  if (frame.size() != old) layoutSubviews();
}

void KvAmountEditorView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  KvHelperGui::drawAmountEditorBackgroundWithContextInRectFlippedFocused(painter, bounds(), false,
                                                                         false);
}

// ---- Accessors ----

KvAmountEditorTextField* KvAmountEditorView::amountTextField() const { return field_; }
KvAmountEditorButton* KvAmountEditorView::signButton() const { return button_; }
