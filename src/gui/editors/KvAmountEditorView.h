#pragma once

#include "KvCAmountCharacters.h"

#include "Decimal.h"
#include "KvTextFieldDelegate.h"
#include "KvView.h"

#include <QtCore/QPointer>

#include <memory>
#include <optional>

class KvAmountEditorButton;
class KvAmountEditorTextField;
class KvAmountTextFieldDelegateProtocol;
class KvCCurrency;

// The editor of one money amount: a sign button (plus or minus in the user's amount colours)
// and a right-aligned field with the magnitude. The value is a decimal; typed text is read by
// KvCNumberFormatter::standardNumberFormatter(), so arithmetic is accepted, and multiplied by the
// button's sign. Text that cannot be read keeps the previous value and stays, marked as invalid
// input, for the user to correct; the delegate hears of no change then. In the multiple-values
// state the field shows the localised hint as placeholder and the button both signs; in the neutral
// state there is no button and the text takes the neutral colour. The delegate is not owned.
// Main thread only.
class KvAmountEditorView : public KvView, public KvTextFieldDelegate {
 public:
  explicit KvAmountEditorView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvAmountEditorView() override;

  // None is a valid state: no value.
  const std::optional<kvp::Decimal>& decimalValue() const { return decimalValue_; }
  void setDecimalValue(const std::optional<kvp::Decimal>& value);
  // Whether the field shows typed text that could not be read (the value is the previous one).
  bool textIsRefused() const;
  // Whether the typed text can be read as an amount: the one question every amount field asks
  // (also the field's own textIsValid()).
  bool textCanBeRead(const QString& text) const;
  // Shows the value again over refused text: for an owner that shows other objects now.
  void discardRefusedText();
  const std::shared_ptr<KvCCurrency>& currency() const { return currency_; }
  // The currency of the amount: typed currency words are read against it (none: every word is
  // taken as belonging).
  void setCurrency(const std::shared_ptr<KvCCurrency>& currency);
  bool showMultiValueHint() const { return showMultiValueHint_; }
  void setShowMultiValueHint(bool show);
  bool alwaysUseNeutralColor() const { return alwaysUseNeutralColor_; }
  void setAlwaysUseNeutralColor(bool neutral);
  bool zeroAmountIsPositive() const { return zeroAmountIsPositive_; }
  void setZeroAmountIsPositive(bool positive);
  bool editable() const { return editable_; }
  void setEditable(bool editable);
  bool enabled() const { return editable_; }
  void setEnabled(bool enabled) { setEditable(enabled); }
  const std::optional<KvColor>& color() const { return color_; }
  void setColor(const std::optional<KvColor>& color);
  QFont font() const;
  void setFont(const QFont& font);
  bool buttonIsVisible() const;
  void setButtonIsVisible(bool visible);
  KvAmountTextFieldDelegateProtocol* amountEditorDelegate() const { return delegate_; }
  void setAmountEditorDelegate(KvAmountTextFieldDelegateProtocol* delegate) {
    delegate_ = delegate;
  }
  KvAmountEditorTextField* amountTextField() const;
  KvAmountEditorButton* signButton() const;
  // Whether the button is part of the editor (not in the neutral state).
  bool buttonIsInEditor() const { return buttonInEditor_; }
  bool isPositive() const;
  QWidget* keyView() const override;
  bool becomeFirstResponder();
  QString accessibilityLabel() const;

  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void updateTextFieldFromDecimalValue();
  void updateDecimalValueFromTextField();
  void updateButtonAndColors();
  void signChangeAction();
  void colorThemeDidChange() { update(); }

  void controlTextDidChange(KvTextField& field) override;
  void controlTextDidEndEditing(KvTextField& field) override;
  // The amount typed so far, when readable, goes to the delegate as at the end of the edit; the
  // text stays as typed (no reformatting, no mark), and unreadable text is left out.
  void controlTextDidCommitPendingEdit(KvTextField& field) override;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  // The currency typed amounts land in.
  KvCAmountCharacters::LandingCurrency landing() const;
  std::optional<kvp::Decimal> decimalValue_ = kvp::Decimal();
  std::shared_ptr<KvCCurrency> currency_;
  std::optional<KvColor> color_;
  bool showMultiValueHint_ = false;
  bool alwaysUseNeutralColor_ = false;
  bool zeroAmountIsPositive_ = false;
  bool editable_ = true;
  bool reportEndOfEditing_ = true;
  bool buttonInEditor_ = true;
  KvAmountTextFieldDelegateProtocol* delegate_ = nullptr;
  QPointer<KvAmountEditorButton> button_;
  QPointer<KvAmountEditorTextField> field_;
};
