#pragma once

class KvAmountEditorView;

// What an amount editor tells its owner.
class KvAmountTextFieldDelegateProtocol {
 public:
  virtual ~KvAmountTextFieldDelegateProtocol() = default;
  // Editing ended (or the sign changed while typing): the editor's value is the new amount.
  virtual void amountChangedAction(KvAmountEditorView& editor) = 0;
  // The sign button was clicked while not typing: the owner turns its stored amount over and
  // sets it back.
  virtual void amountSignChangeAction(KvAmountEditorView& editor) = 0;
};
