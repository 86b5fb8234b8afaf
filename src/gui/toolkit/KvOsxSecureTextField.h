#pragma once

#include <QtWidgets/QLineEdit>

#include <functional>

// The password and PIN input: echoes bullets, never copies or drags its text, and announces
// "KvTextFieldBecomeFirstResponder" when it takes the focus. Its text is never logged.
class KvOsxSecureTextField : public QLineEdit {
 public:
  explicit KvOsxSecureTextField(QWidget* parent = nullptr);

  static const QString& becomeFirstResponderNotification();  // "KvTextFieldBecomeFirstResponder"

  QString text() const { return QLineEdit::text(); }
  void setText(const QString& text);  // null is stored as ""
  QString placeholder() const { return placeholderText(); }
  void setPlaceholder(const QString& placeholder) { setPlaceholderText(placeholder); }
  // The action run when the user presses Return (the target bounds its lifetime).
  void setTargetAction(const QObject* target, std::function<void()> action);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};
