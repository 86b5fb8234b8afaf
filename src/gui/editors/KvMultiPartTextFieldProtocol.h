#pragma once

#include <QtCore/QString>

class KvMultiPartTextField;

// The owner of a chain of multi-part fields: adds fields on demand and hears of changes.
class KvMultiPartTextFieldProtocol {
 public:
  virtual ~KvMultiPartTextFieldProtocol() = default;
  // The field to follow `field` (a new one the owner links in), or null when there is none.
  virtual KvMultiPartTextField* textFieldWantsNextTextField(KvMultiPartTextField& field) = 0;
  virtual void textDidChangeInTextField(KvMultiPartTextField& field) = 0;
  // Backspace at the start of an empty field: sent before the previous field loses a character.
  virtual void lastCharacterWasDeletedFromTextField(KvMultiPartTextField& field) = 0;
  virtual void textFieldDidBecomeFirstResponder(KvMultiPartTextField& field) = 0;
  // Whether replacementStringForTextFieldWhenSettingString is to be asked.
  virtual bool respondsToReplacementString() const { return false; }
  // The text to put into `field` in place of `piece` when a paste is dealt out.
  virtual QString replacementStringForTextFieldWhenSettingString(KvMultiPartTextField& /*field*/,
                                                                 const QString& piece) {
    return piece;
  }
};
