/*
 * Builds the form and lets OK close it only after the name, the passwords and the callback have
 * passed, in that order. The first failure is shown by showMessage() and leaves the dialog open
 * for another try. The password fields exist only when asked for, and their null pointers tell
 * tryAccept() to skip the comparison.
 */
#include "KvAppNameDialog.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

KvAppNameDialog::KvAppNameDialog(const QString& title, const QString& name, bool askPassword,
                                 Apply apply, QWidget* parent)
    : QDialog(parent), m_apply(std::move(apply)) {
  setObjectName(QStringLiteral("KvAppNameDialog"));
  setWindowTitle(title);
  // Window modality blocks only the parent's window, so without a parent the whole application is
  // blocked instead.
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  // Closing deletes the object, so it must be created with new, and its field pointers end with
  // it.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_name = new QLineEdit(name, this);
  m_name->setObjectName(QStringLiteral("name"));
  m_name->selectAll();
  form->addRow(tr("Name"), m_name);
  if (askPassword) {
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_repeat = new QLineEdit(this);
    m_repeat->setObjectName(QStringLiteral("repeat"));
    m_repeat->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password"), m_password);
    form->addRow(tr("Repeat password"), m_repeat);
  }
  layout->addLayout(form);
  m_message = new QLabel(this);
  m_message->setObjectName(QStringLiteral("message"));
  m_message->setWordWrap(true);
  // Messages can come from the callback; as plain text, a "<" in them is shown and not read as
  // markup.
  m_message->setTextFormat(Qt::PlainText);
  QFont bold = m_message->font();
  bold.setBold(true);
  m_message->setFont(bold);
  m_message->hide();
  layout->addWidget(m_message);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &KvAppNameDialog::tryAccept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

void KvAppNameDialog::showMessage(const QString& text, QWidget* field) {
  m_message->setText(text);
  m_message->show();
  adjustSize();  // room for the message; the fields keep what was typed
  if (field) field->setFocus();
}

void KvAppNameDialog::tryAccept() {
  // Only the name is trimmed: " Home " becomes "Home", while spaces in a password count.
  const QString name = m_name->text().trimmed();
  if (name.isEmpty()) {
    showMessage(tr("Please enter a name for the database."), m_name);
    return;
  }
  const QString password = m_password ? m_password->text() : QString();
  if (m_repeat && password != m_repeat->text()) {
    showMessage(tr("The two passwords do not match. Please type the same password twice."),
                m_repeat);
    return;
  }
  const QString reason = m_apply ? m_apply(name, password) : QString();
  if (!reason.isEmpty()) {
    showMessage(reason, m_name);
    return;
  }
  accept();
}
