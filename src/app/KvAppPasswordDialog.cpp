#include "KvAppPasswordDialog.h"

#include "KvKeychainController.h"

#include <QtCore/QDebug>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

KvAppPasswordDialog::KvAppPasswordDialog(const QString& title, const QString& description, bool offerKeychain,
                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("KvAppPasswordDialog"));
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(description, this);
  label->setWordWrap(true);
  layout->addWidget(label);
  m_password = new QLineEdit(this);
  m_password->setEchoMode(QLineEdit::Password);
  layout->addWidget(m_password);
  if (offerKeychain) {
    m_remember = new QCheckBox(tr("Remember in keychain"), this);
    layout->addWidget(m_remember);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setAttribute(Qt::WA_DeleteOnClose);
}

bool KvAppPasswordDialog::startPasswordDialog(const QString& title, const QString& description,
                                              const QString& keychainService, const QString& keychainAccount,
                                              const Result& result, const Cancel& cancel, const QVariant& userInfo) {
  const bool keychain = !keychainService.isEmpty() && !keychainAccount.isEmpty();
  if (keychain) {
    const QString stored = KvKeychainController::getPasswordForServiceAccount(keychainService, keychainAccount);
    if (!stored.isEmpty()) {
      if (result) result(stored, userInfo);
      return true;
    }
  }
  auto* dialog = new KvAppPasswordDialog(title, description, keychain, QApplication::activeWindow());
  connect(dialog, &QDialog::finished, dialog, [dialog, keychain, keychainService, keychainAccount, result, cancel,
                                               userInfo](int code) {
    const QString password = dialog->m_password->text();
    if (code != QDialog::Accepted) {
      if (cancel) cancel(userInfo);
      return;
    }
    if (keychain && dialog->m_remember->isChecked() && !password.isEmpty()) {
      KvErrorPtr error;
      KvKeychainController::deletePasswordForServiceAccount(keychainService, keychainAccount);
      if (!KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(keychainService, keychainAccount,
                                                                              password, &error))
        qWarning().noquote() << "Error: the password could not be stored in the keychain:"
                             << (error ? error->description() : QString());
    }
    if (result) result(password, userInfo);
  });
  dialog->open();
  return true;
}
