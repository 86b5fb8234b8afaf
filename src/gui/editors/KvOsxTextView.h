#pragma once

#include <QtWidgets/QPlainTextEdit>

#include <functional>

// The inner text view of KvTextView. In text-field mode Return and Enter commit and select the
// whole text instead of breaking the line, and Tab and Backtab commit and move the focus on;
// taking the focus selects everything in that mode, losing it collapses the selection to the
// start. Outside that mode focus that arrives by the keyboard puts the caret at the end, after
// what is there. Replacing the text drops its undo history. Main thread only.
class KvOsxTextView : public QPlainTextEdit {
 public:
  explicit KvOsxTextView(QWidget* parent = nullptr);

  bool interpretEventsLikeTextFields() const { return likeTextFields_; }
  void setInterpretEventsLikeTextFields(bool on) { likeTextFields_ = on; }
  // A text of words separated by blanks (tags, key words): in text-field mode Return commits and
  // leaves the caret at the end rather than selecting the words; after that Return, and after
  // focus that arrived by the keyboard, a word typed at the end is set apart from the last one
  // by a blank, so it is added to them instead of replacing them or being glued on.
  bool holdsWords() const { return holdsWords_; }
  void setHoldsWords(bool on) { holdsWords_ = on; }
  // Replaces the text and clears the undo and redo stacks.
  void setString(const QString& text);

  // Set by the owning KvTextView: commit, focus gained, focus lost.
  std::function<void()> onCommit;
  std::function<void()> onBecomeFirstResponder;
  std::function<void()> onResignFirstResponder;

 protected:
  // Undo and Redo with nothing of the view's own to take back go on to the window's undo.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool likeTextFields_ = false;
  bool holdsWords_ = false;
  // The caret waits after the words (Return committed them or the keyboard brought the focus):
  // the next word typed needs a blank before it.
  bool separateNextWord_ = false;
};
