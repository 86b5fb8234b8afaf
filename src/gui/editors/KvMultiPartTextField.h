#pragma once

#include <QtCore/QPointer>

#include "KvTextField.h"

class KvMultiPartTextFieldProtocol;

// One field of a chain of fixed-length fields that make one logical text (the purpose lines of a
// payment order): typing that overflows moves on into the next field, Backspace and the arrows
// cross field borders and a paste is dealt out over the chain. The owner links the neighbours in
// both directions (they are its widgets; the links are not owning) and, as the delegate (not
// owned), adds fields on demand. A multi-part field always has a positive maximum. Main thread
// only.
class KvMultiPartTextField : public KvTextField {
 public:
  explicit KvMultiPartTextField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvMultiPartTextField() override;

  KvMultiPartTextField* nextTextField() const { return next_; }
  void setNextTextField(KvMultiPartTextField* field) { next_ = field; }
  KvMultiPartTextField* previousTextField() const { return previous_; }
  void setPreviousTextField(KvMultiPartTextField* field) { previous_ = field; }
  KvMultiPartTextFieldProtocol* multiPartDelegate() const { return multiPartDelegate_; }
  void setMultiPartDelegate(KvMultiPartTextFieldProtocol* delegate) {
    multiPartDelegate_ = delegate;
  }

  // Puts `text` in front of the field's text; what no longer fits moves on along the chain (the
  // delegate is asked for a further field at the end), and is dropped without one.
  void prependText(const QString& text);

  bool keyPressed(const QKeyEvent& event) override;
  // Deals the clipboard's text out over the chain from the caret on.
  bool paste(QObject* sender) override;

 protected:
  void textDidChange() override;
  void didBecomeFirstResponder() override;
  bool dropText(const QString& text) override;

 private:
  // Deals `pasted` out over the chain from the caret on.
  void dealOut(const QString& pasted);
  int maximum() const { return maximumCharacters().value_or(0); }
  // The next field, asking the delegate (and linking its answer) when there is none.
  KvMultiPartTextField* nextOrNew();

  QPointer<KvMultiPartTextField> next_;
  QPointer<KvMultiPartTextField> previous_;
  KvMultiPartTextFieldProtocol* multiPartDelegate_ = nullptr;
};
