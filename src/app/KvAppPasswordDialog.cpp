/*
 * Asks for a password, or answers at once from the keychain when one is stored there. The static
 * start method looks the password up, builds the dialog if needed and turns its finished signal
 * into one of the two callbacks. OK goes through tryAccept, which closes the dialog only once
 * remembering has succeeded or was not wanted. A failed store shows the notice box instead, from
 * which the user can switch to the password file and retry, or accept without storing.
 */
#include "KvAppPasswordDialog.h"

#include "KvAppAlert.h"
#include "KvKeychainController.h"

#include "UserDefaults.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

KvAppPasswordDialog::KvAppPasswordDialog(const QString& title, const QString& description,
                                         const QString& keychainService,
                                         const QString& keychainAccount, QWidget* parent)
    : QDialog(parent), m_service(keychainService), m_account(keychainAccount) {
  setObjectName(QStringLiteral("KvAppPasswordDialog"));
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(description, this);
  label->setWordWrap(true);
  layout->addWidget(label);
  m_password = new QLineEdit(this);
  m_password->setEchoMode(QLineEdit::Password);
  layout->addWidget(m_password);
  // Both names are needed to address a keychain entry. Without them the checkbox and the notice
  // widgets stay null, so code that uses them must first check m_remember.
  if (!m_service.isEmpty() && !m_account.isEmpty()) {
    m_remember = new QCheckBox(tr("Remember in keychain"), this);
    layout->addWidget(m_remember);
    m_noticeBox = new QWidget(this);
    m_noticeBox->setObjectName(QStringLiteral("keychainNoticeBox"));
    auto* noticeLayout = new QVBoxLayout(m_noticeBox);
    noticeLayout->setContentsMargins(0, 6, 0, 0);
    m_notice = new QLabel(m_noticeBox);
    m_notice->setObjectName(QStringLiteral("keychainNotice"));
    m_notice->setWordWrap(true);
    // The notice can carry an error description; plain text keeps Qt from reading any markup in
    // it.
    m_notice->setTextFormat(Qt::PlainText);
    noticeLayout->addWidget(m_notice);
    auto* choices = new QHBoxLayout;
    m_useFile = new QPushButton(tr("Use the Password File"), m_noticeBox);
    m_useFile->setObjectName(QStringLiteral("useFileStoreButton"));
    m_without = new QPushButton(tr("Continue Without Remembering"), m_noticeBox);
    m_without->setObjectName(QStringLiteral("withoutRememberingButton"));
    // Push buttons in a dialog are auto-default in Qt, so Return could trigger one of these two.
    // Switching that off leaves Return to the OK button.
    m_useFile->setAutoDefault(false);
    m_without->setAutoDefault(false);
    choices->addStretch();
    choices->addWidget(m_without);
    choices->addWidget(m_useFile);
    noticeLayout->addLayout(choices);
    connect(m_useFile, &QPushButton::clicked, this, &KvAppPasswordDialog::useFileStore);
    connect(m_without, &QPushButton::clicked, this, [this] {
      // Accepts directly rather than through tryAccept, so no further attempt to store is made.
      m_remember->setChecked(false);
      accept();
    });
    m_noticeBox->hide();
    layout->addWidget(m_noticeBox);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &KvAppPasswordDialog::tryAccept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(420);
  setAttribute(Qt::WA_DeleteOnClose);
}

bool KvAppPasswordDialog::rememberIfAsked() {
  const QString password = m_password->text();
  // True means the dialog may close, not that something was stored. This return also covers the
  // dialog without keychain widgets, so the notice code below can use its pointers unchecked. An
  // empty password is accepted but not stored.
  if (!m_remember || !m_remember->isChecked() || password.isEmpty()) return true;
  KvErrorPtr error;
  KvKeychainController::deletePasswordForServiceAccount(m_service, m_account);
  if (KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(m_service, m_account,
                                                                         password, &error))
    return true;
  const QString reason = error ? error->error_description() : QString();
  // Read on each attempt, since useFileStore may have changed the setting since the last one.
  const bool fileChosen = kvp::UserDefaults::standardUserDefaults().stringForKey(
                              KvKeychainController::kStoreSettingKey) == QLatin1String("file");
  QString text =
      tr("The password could not be remembered: no keychain service (Secret Service) answers on "
         "this desktop, and nothing was stored.");
  if (fileChosen) text = tr("The password could not be stored in the password file.");
  // With the reason "disk full", the text ends in "password file. (disk full)".
  if (fileChosen && !reason.isEmpty()) text += QLatin1Char(' ') + tr("(%1)").arg(reason);
  if (!fileChosen)
    text += QStringLiteral("\n\n") +
            tr("Kavaro can keep remembered passwords in its own password file instead, readable "
               "only by "
               "your user account. This choice is kept for all passwords Kavaro remembers.");
  m_notice->setText(text);
  // Once the file is the chosen store, offering it again would not help; only continuing without
  // remembering is left in the box.
  m_useFile->setVisible(!fileChosen);
  m_noticeBox->show();
  // The box was hidden when the dialog was first laid out, so the window has to grow to fit it.
  adjustSize();
  return false;
}

void KvAppPasswordDialog::useFileStore() {
  // The setting is written before the retry, so that a second failure is reported as one of the
  // password file. It stays set even if the user then cancels.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("file"),
                                                            KvKeychainController::kStoreSettingKey);
  tryAccept();
}

void KvAppPasswordDialog::tryAccept() {
  if (!rememberIfAsked()) return;
  accept();
}

bool KvAppPasswordDialog::startPasswordDialog(const QString& title, const QString& description,
                                              const QString& keychainService,
                                              const QString& keychainAccount, const Result& result,
                                              const Cancel& cancel, const QVariant& userInfo,
                                              QWidget* parent) {
  const bool keychain = !keychainService.isEmpty() && !keychainAccount.isEmpty();
  if (keychain) {
    const QString stored =
        KvKeychainController::getPasswordForServiceAccount(keychainService, keychainAccount);
    // An empty string counts as nothing stored and leads to the prompt.
    if (!stored.isEmpty()) {
      if (result) result(stored, userInfo);
      return true;
    }
  }
  // If only one of service and account is given, both are passed on empty and the dialog offers no
  // remembering.
  auto* dialog = new KvAppPasswordDialog(title, description, keychain ? keychainService : QString(),
                                         keychain ? keychainAccount : QString(),
                                         parent ? parent : KvAppAlert::windowForAlerts());
  // The callbacks are captured by value because the dialog outlives this call. The password field
  // can still be read here, as the dialog is deleted only after this signal.
  connect(dialog, &QDialog::finished, dialog, [dialog, result, cancel, userInfo](int code) {
    if (code != QDialog::Accepted) {
      if (cancel) cancel(userInfo);
      return;
    }
    if (result) result(dialog->m_password->text(), userInfo);
  });
  dialog->open();
  return true;
}
