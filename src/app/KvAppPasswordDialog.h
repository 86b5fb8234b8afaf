#pragma once

#include <QtCore/QVariant>
#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;

// The least password prompt: a question, a hidden text field and, when a keychain service and
// account are given, "Remember in keychain". It is window-modal and answers through callbacks:
// `result` with the password (after storing it in the keychain when asked), or `cancel`.
// Deletes itself when closed. Main thread only.
class KvAppPasswordDialog : public QDialog {
  Q_OBJECT

 public:
  using Result = std::function<void(const QString& password, const QVariant& userInfo)>;
  using Cancel = std::function<void(const QVariant& userInfo)>;

  // A non-empty password already stored under service and account is handed to `result` at
  // once and no dialog is shown. Otherwise the dialog opens. True in both cases.
  static bool startPasswordDialog(const QString& title, const QString& description, const QString& keychainService,
                                  const QString& keychainAccount, const Result& result, const Cancel& cancel,
                                  const QVariant& userInfo);

  QLineEdit* passwordField() const { return m_password; }
  QCheckBox* rememberBox() const { return m_remember; }

 private:
  KvAppPasswordDialog(const QString& title, const QString& description, bool offerKeychain, QWidget* parent);

  QLineEdit* m_password = nullptr;    // child
  QCheckBox* m_remember = nullptr;    // child; null without keychain
};
