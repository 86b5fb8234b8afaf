#pragma once

#include <QtCore/QMarginsF>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "KvOsxFieldEditorDelegate.h"
#include "KvOsxTextFieldCell.h"
#include "KvPendingEditProtocol.h"
#include "View.h"

class KvAutocompletionTriggerProtocol;
class KvAutocompletionView;
class KvLabel;
class KvOsxFieldEditor;
class KvTextFieldDelegate;
class KvTextFieldEscapeDelegate;

// The single-line text field of every window: a themed cell that draws the text and, while the
// field is edited, a field editor over the text rectangle whose key presses and pastes come back
// here. Adds a maximum length with a live counter of the characters left, the routing of Return,
// Escape, Ctrl+Space and the Up and Down arrows to an attached completion list, an escape
// delegate, a target and action at the end of editing, and the two focus notifications. What is
// typed can be taken in while the edit goes on (KvPendingEditProtocol).
// Delegates, the trigger and the completion list are not owned. Main thread only.
class KvTextField : public kvp::View<QWidget>,
                    public KvOsxFieldEditorDelegate,
                    public KvPendingEditProtocol {
 public:
  explicit KvTextField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTextField() override;

  static const QString& becomeFirstResponderNotification();  // "KvTextFieldBecomeFirstResponder"
  // "KvTextFieldDidResignFirstResponderNotification"
  static const QString& didResignFirstResponderNotification();

  // The text: the editor's while the field is edited. Setting a null text stores ""; setting
  // cuts the text to the maximum and refreshes the counter, and tells no delegate (refused text
  // stays over the same text set again: see setTextReader).
  QString text() const;
  void setText(const QString& text);
  const QString& placeholder() const { return cell_.placeholderString(); }
  void setPlaceholder(const QString& placeholder);
  // Runs of the text drawn in their own format, shown and while edited; a new text drops them.
  void setMarkedCharacters(const QList<QTextLayout::FormatRange>& marks);
  // How a character the field refuses is drawn (red), and the whole text marked so: input that
  // cannot be taken stays for the user to correct.
  static QTextCharFormat invalidCharacterFormat();
  void markTextInvalid();

  // The reading of the text that decides whether an edit may end with it (amounts). A text the
  // reader refuses is never handed on: the delegate and the action hear nothing, and the text
  // stays, marked as refused, until the user corrects it or presses Escape, which shows the text
  // last set again. While refused text shows, setting the text last set again (the owner showing
  // its stored value once more) keeps it; any other text replaces it. None: every text is taken.
  // The kind names what the reader reads, for the reason the field gives.
  enum class TextKind { Number, Date };
  void setTextReader(std::function<bool(const QString&)> reader, TextKind kind = TextKind::Number);
  TextKind textKind() const { return textKind_; }
  // Whether the text shown now would be taken: true without a reader.
  bool textIsValid() const;
  // Whether the field shows text its reader refused at the end of an edit.
  bool textIsRefused() const { return refused_; }
  // Shows the text last set and drops the refusal (Escape does this; so does an owner that shows
  // another object in the field).
  void discardRefusedText();
  // The same for text the reader refuses that is still being typed (what Escape does): the text
  // last set shows again. Returns whether there was such text.
  bool discardTextNotTaken();
  // Whether the shown field holds text its reader refuses: refused at the end of an edit, or
  // typed into the running edit and not yet left.
  bool holdsRefusedText() const;
  // Keeps the user on refused text before they leave what it belongs to (another row, section
  // or the window, see KvRefusedInputHold): the first field of `window` that holds such text
  // takes the keys again, its text kept and marked, and says why beside it. True when one did.
  static bool holdUserOnRefusedTextIn(const QWidget* window);
  // What that field says: "_INPUT_REFUSED_REASON" for a number, "_DATE_REFUSED_REASON" for a
  // date. The reason goes with the mark (Escape, a text that would be taken).
  static QString refusedTextReason(TextKind kind = TextKind::Number);
  QMarginsF textInsets() const { return cell_.textInsets(); }
  void setTextInsets(const QMarginsF& insets);
  uint32_t verticalTextAlignment() const { return cell_.verticalTextAlignment(); }
  void setVerticalTextAlignment(uint32_t alignment);
  QFont font() const { return cell_.font(); }
  void setFont(const QFont& font);
  KvOsxTextFieldCell& cell() { return cell_; }

  // 0 system look, 1 and 3 the inspector input background (highlighted while edited), 2 text
  // only. Setting the current value does nothing.
  int32_t controlType() const { return controlType_; }
  void setControlType(int32_t type);

  // The maximum length in UTF-16 units; none lifts it and removes the counter. A cut never
  // splits a surrogate pair: it ends one unit earlier.
  std::optional<int> maximumCharacters() const { return maximumCharacters_; }
  void setMaximumCharacters(std::optional<int> maximum);
  // The counter of characters left; null while no maximum is set.
  KvLabel* counterLabel() const;

  // The action runs with the field at the end of every edit while `target` lives.
  void setTargetAction(const QObject* target, std::function<void(KvTextField&)> action);

  KvTextFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(KvTextFieldDelegate* delegate) { delegate_ = delegate; }
  KvAutocompletionView* autocompletionView() const;
  void setAutocompletionView(KvAutocompletionView* view);
  KvAutocompletionTriggerProtocol* autocompletionTrigger() const { return trigger_; }
  void setAutocompletionTrigger(KvAutocompletionTriggerProtocol* trigger) { trigger_ = trigger; }
  KvTextFieldEscapeDelegate* escapeDelegate() const { return escapeDelegate_; }
  void setEscapeDelegate(KvTextFieldEscapeDelegate* delegate) { escapeDelegate_ = delegate; }

  bool acceptsFirstResponder() const { return true; }
  QRectF focusRingMaskBounds() const { return bounds().adjusted(2, 2, -2, -2); }

  // Starts editing (the editor takes the focus, all text selected) and posts the notification;
  // true when the field is being edited afterwards.
  bool becomeFirstResponder();
  // Ends a running edit (commit, delegate, action) and posts the notification.
  bool resignFirstResponder();
  bool isEditing() const { return cell_.isEditing(); }
  // The editor of the running edit, or null.
  KvOsxFieldEditor* currentEditor() const;
  // Starts editing with the caret at `position` (clamped to the text) and nothing selected.
  void focusWithCaret(int position);

  // Text typed into the running edit since it began or was last taken in.
  bool hasPendingEdit() const override;
  // The delegate hears controlTextDidCommitPendingEdit, then the action runs, unless the reader
  // refuses the text, which then stays as typed and is handed to nobody. The editor, its text,
  // caret, selection and undo stay: a text set meanwhile (the owner showing its data again) only
  // becomes the text Escape brings back over refused text.
  void commitPendingEdit() override;
  // Whether the delegate and the action are hearing of a take-in (commitPendingEdit), not of the
  // end of the edit: they store what they can read and leave questions, new objects and links
  // to the end of the edit.
  bool isTakingInPendingEdit() const { return committingPending_; }

  // An editing command of the field editor ("insertNewline:", "cancelOperation:", "complete:");
  // true when the field handled it.
  virtual bool textViewDoCommandBySelector(const QString& selector);

  // The field editor's questions.
  bool keyPressed(const QKeyEvent& event) override;
  bool paste(QObject* sender) override;

  // The first `maximum` units of `text`, one less when the cut would split a surrogate pair.
  static QString cutText(const QString& text, int maximum);

 protected:
  // The user changed the editor's text: cut, counter, then the delegate hears of it.
  virtual void textDidChange();
  // Editing ended (or Return committed): the delegate, then the action; text the reader refuses
  // is marked and kept instead.
  virtual void textDidEndEditing();
  // A key went up in the editor: the arrows select in an attached completion list.
  virtual void keyUp(const QKeyEvent& event);
  // Text dropped on the editor; true when the field took it in (the editor then does nothing).
  virtual bool dropText(const QString& /*text*/) { return false; }
  // Called after the field became first responder (the notification is posted).
  virtual void didBecomeFirstResponder() {}

  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshCounter();
  void placeCounter();
  void endEditing();
  void editorTextEdited();
  // Drops the mark of refused text and the reason shown beside this field.
  void unmarkRefusedText();

  // Where the caret and the selection of the running edit lay when the focus went from the editor
  // to the field itself, which hands it back.
  struct EditorPlace {
    int cursor = 0;
    int selectionStart = -1;  // -1: nothing selected
    int selectionLength = 0;
  };

  KvOsxTextFieldCell cell_;
  QPointer<KvOsxFieldEditor> editor_;
  QPointer<KvLabel> counter_;
  QPointer<KvAutocompletionView> autocompletionView_;
  QPointer<const QObject> target_;
  std::function<void(KvTextField&)> action_;
  KvTextFieldDelegate* delegate_ = nullptr;
  KvAutocompletionTriggerProtocol* trigger_ = nullptr;
  KvTextFieldEscapeDelegate* escapeDelegate_ = nullptr;
  std::function<bool(const QString&)> reader_;
  TextKind textKind_ = TextKind::Number;
  QString textSet_;  // the text last set, which Escape brings back over refused text
  // The text as the edit began or as it was last handed on: leaving the field with it changes
  // nothing.
  QString textAtBeginning_;
  bool refused_ = false;
  std::optional<int> maximumCharacters_;
  int32_t controlType_ = -1;
  std::optional<EditorPlace> handedBack_;
  bool editedInSession_ = false;
  bool backtabbing_ = false;
  bool ending_ = false;
  bool committingPending_ = false;  // what was typed is being taken in; the edit goes on
};
