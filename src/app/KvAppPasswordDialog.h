#pragma once

#include <QtCore/QVariant>
#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The least password prompt: a question, a hidden text field and, when a keychain service and
// account are given, "Remember in keychain". It is window-modal and answers through callbacks:
// `result` with the password (after storing it in the keychain when asked), or `cancel`.
// When the keychain cannot store the password (no Secret Service answers), the prompt stays
// open and says so, offering the program's own password file (remembered in the user defaults)
// or going on without remembering. Deletes itself when closed. Main thread only.
class KvAppPasswordDialog : public QDialog {
  Q_OBJECT

 public:
  using Result = std::function<void(const QString& password, const QVariant& userInfo)>;
  using Cancel = std::function<void(const QVariant& userInfo)>;

  // A non-empty password already stored under service and account is handed to `result` at
  // once and no dialog is shown. Otherwise the dialog opens, window-modal to `parent` (the
  // window the user works in when null). True in both cases.
  static bool startPasswordDialog(const QString& title, const QString& description,
                                  const QString& keychainService, const QString& keychainAccount,
                                  const Result& result, const Cancel& cancel,
                                  const QVariant& userInfo, QWidget* parent = nullptr);

  QLineEdit* passwordField() const { return m_password; }
  QCheckBox* rememberBox() const { return m_remember; }
  QLabel* keychainNotice() const { return m_notice; }
  QPushButton* useFileStoreButton() const { return m_useFile; }
  QPushButton* withoutRememberingButton() const { return m_without; }
  // The OK button's action (tests call it).
  void tryAccept();

 private:
  KvAppPasswordDialog(const QString& title, const QString& description,
                      const QString& keychainService, const QString& keychainAccount,
                      QWidget* parent);
  // Stores the password when asked to; false (and the notice shown) when it could not be stored.
  bool rememberIfAsked();
  void useFileStore();

  QString m_service;
  QString m_account;
  QLineEdit* m_password = nullptr;   // child
  QCheckBox* m_remember = nullptr;   // child; null without keychain
  QWidget* m_noticeBox = nullptr;    // child; null without keychain
  QLabel* m_notice = nullptr;        // child of m_noticeBox
  QPushButton* m_useFile = nullptr;  // child of m_noticeBox
  QPushButton* m_without = nullptr;  // child of m_noticeBox
};
