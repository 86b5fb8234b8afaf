#pragma once

#include <QtWidgets/QDialog>

#include <functional>

class QLabel;
class QLineEdit;

// The name question of the database-manager window (New, Rename): a name and, for a new
// database, a password typed twice. OK hands the input to `apply`, which answers with the
// reason it could not do it or an empty text when done; a reason is shown in the dialog, which
// stays open with what was typed. Window-modal to its parent; deletes itself when closed.
// Main thread only.
class KvAppNameDialog : public QDialog {
  Q_OBJECT

 public:
  using Apply = std::function<QString(const QString& name, const QString& password)>;

  KvAppNameDialog(const QString& title, const QString& name, bool askPassword, Apply apply,
                  QWidget* parent);

  QLineEdit* nameField() const { return m_name; }
  QLineEdit* passwordField() const { return m_password; }  // null without password
  QLineEdit* repeatField() const { return m_repeat; }      // null without password
  QLabel* messageLabel() const { return m_message; }
  // The OK button's action (tests call it).
  void tryAccept();

 private:
  void showMessage(const QString& text, QWidget* field);

  Apply m_apply;
  QLineEdit* m_name = nullptr;      // child
  QLineEdit* m_password = nullptr;  // child
  QLineEdit* m_repeat = nullptr;    // child
  QLabel* m_message = nullptr;      // child
};
