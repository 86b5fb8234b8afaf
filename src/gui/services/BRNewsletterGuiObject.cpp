/*
 * Runs the newsletter sign-up dialog from form to server reply. openAsSheet() makes the object
 * hold itself through m_self, builds the dialog and returns at once; from then on the buttons
 * drive it. ok() checks the address and posts the fields as multipart form data, and finished()
 * either records the subscription and closes, or reports the failure and leaves the dialog open.
 * Cancelling, success and dismissing the window all end in close(), which aborts a running
 * request, removes the dialog and drops the self-reference. The object must be owned by a
 * shared_ptr before openAsSheet() is called.
 */
#include "BRNewsletterGuiObject.h"

#include "BreloraNewsletterDelegateProtocol.h"
#include "KvCMainAppManager.h"
#include "KvMakerRequest.h"
#include "KvMakerServicesConfig.h"

#include "Localization.h"
#include "ThemePalette.h"
#include "UserDefaults.h"
#include "ReadOnlyFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QUuid>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 260;

QString text(const char* key) { return kvp::tr(key, "BRNewsletter"); }

// The dialog's frames are given from its bottom edge up, as laid out; Qt counts from the top.
QRect fromBottom(int x, int y, int width, int height) {
  // The OK button's frame (330, 16, 150, 24) gets y = 260 - 16 - 24 = 220. The sum holds only
  // while the dialog keeps the fixed height kHeight.
  return QRect(x, kHeight - y - height, width, height);
}

}  // namespace

BRNewsletterGuiObject::BRNewsletterGuiObject() = default;

BRNewsletterGuiObject::~BRNewsletterGuiObject() {
  if (m_request) m_request->abort();
  if (m_window) m_window->deleteLater();
}

QDialog* BRNewsletterGuiObject::window() const { return m_window; }

QString BRNewsletterGuiObject::hasSubscribedToNewsletterKey() {
  return QStringLiteral("hasSubscribedToNewsletter");
}

void BRNewsletterGuiObject::setFacebookURL(const QUrl& url) {
  // A refused address is stored as an empty one, for which createGUI() makes no button; the
  // address therefore has to be set before the dialog is built.
  m_facebookURL = KvMakerServicesConfig::httpsOnly(url);
}

void BRNewsletterGuiObject::createGUI() {
  if (m_window) return;
  m_window = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowCloseButtonHint);  // deleted by this object
  m_window->setObjectName(QStringLiteral("BRNewsletterWindow"));
  m_window->setWindowTitle(kvp::tr("_DB_MANAGER_GUI_SUBSCRIBE_NEWSLETTER"));
  m_window->setFixedSize(kWidth, kHeight);
  kvp::ThemePalette::follow(m_window);
  // Escape and the title bar end the dialog without touching the buttons. Sending them to close()
  // too lets a running request be aborted and the self-reference be dropped.
  connect(m_window, &QDialog::finished, this, [this] {
    if (!m_closing) close();
  });

  m_indicator = new QProgressBar(m_window);
  m_indicator->setObjectName(QStringLiteral("indicator"));
  m_indicator->setRange(0, 0);  // spinning
  m_indicator->setTextVisible(false);
  m_indicator->setGeometry(fromBottom(24, 24, 24, 24).adjusted(0, 8, 0, -8));
  m_indicator->hide();

  const auto button = [this](const char* key, const char* name, QRect frame) {
    auto* made = new QPushButton(text(key), m_window);
    made->setObjectName(QLatin1String(name));
    // Push buttons inside a QDialog are auto-default, and a focused one would take the Return key;
    // only the OK button is to be the default.
    made->setAutoDefault(false);
    made->setGeometry(frame);
    return made;
  };
  m_okButton =
      button("_NewsletterSubscription_SubscribeButton", "okButton", fromBottom(330, 16, 150, 24));
  m_okButton->setDefault(true);
  m_cancelButton = button("_CANCEL", "cancelButton", fromBottom(210, 16, 120, 24));
  connect(m_okButton, &QPushButton::clicked, this, [this] { ok(); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
  if (!m_facebookURL.isEmpty()) {
    m_faceBookButton =
        button("_VISIT_ON_FACEBOOK", "faceBookButton", fromBottom(20, 16, 210 - 20 - 20, 24));
    connect(m_faceBookButton, &QPushButton::clicked, this, [this] { facebookAction(); });
  }

  const auto label = [this](const char* key, const char* name, QRect frame) {
    auto* made = new QLabel(text(key), m_window);
    made->setObjectName(QLatin1String(name));
    made->setGeometry(frame);
    made->setTextInteractionFlags(Qt::NoTextInteraction);
    return made;
  };
  const auto field = [this](const char* name, QRect frame) {
    auto* made = new QLineEdit(m_window);
    made->setObjectName(QLatin1String(name));
    made->setGeometry(frame);
    return made;
  };
  // y counts up from the bottom edge and grows by 30 per row: language at 70, e-mail 100, last
  // name 130, first name 160, description 190. The rows are made in the reverse of the order in
  // which they are read.
  int y = 16 + 54;
  label("_NewsletterSubscription_LanguageSelectionLabel", "labelLanguageSelectionPopUp",
        fromBottom(24, y - 2, 190, 20));
  m_languageSelectionPopUp = new QComboBox(m_window);
  m_languageSelectionPopUp->setObjectName(QStringLiteral("languageSelectionPopUp"));
  // The item data, not the translated title, tells formFields() which language was picked: 0 for
  // English, 1 for German.
  m_languageSelectionPopUp->addItem(text("_ENGLISH"), 0);
  m_languageSelectionPopUp->addItem(text("_GERMAN"), 1);
  m_languageSelectionPopUp->setGeometry(fromBottom(207, y, 272, 22));
  if (QLocale::system().name().endsWith(QLatin1String("DE")))
    m_languageSelectionPopUp->setCurrentIndex(1);
  y += 30;
  label("_NewsletterSubscription_EmailLabel", "labelEMailAddressTextField",
        fromBottom(24, y - 2, 190, 20));
  m_eMailAddressTextField = field("eMailAddressTextField", fromBottom(210, y, 266, 22));
  y += 30;
  label("_NewsletterSubscription_LastNameLabel", "labelLastNameTextField",
        fromBottom(24, y - 2, 190, 20));
  m_lastNameTextField = field("lastNameTextField", fromBottom(210, y, 266, 22));
  y += 30;
  label("_NewsletterSubscription_FirstNameLabel", "labelFirstNameTextField",
        fromBottom(24, y - 2, 190, 20));
  m_firstNameTextField = field("firstNameTextField", fromBottom(210, y, 266, 22));
  y += 30;
  m_descriptionTextField = label("_NewsletterSubscription_DescriptionLabel", "descriptionTextField",
                                 fromBottom(24, y, 476 - 24, 50));
  m_descriptionTextField->setWordWrap(true);
  QFont small = m_descriptionTextField->font();
  small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
  m_descriptionTextField->setFont(small);
  // Reading order for the keyboard: names, address, language, then the buttons.
  QWidget::setTabOrder(m_firstNameTextField, m_lastNameTextField);
  QWidget::setTabOrder(m_lastNameTextField, m_eMailAddressTextField);
  QWidget::setTabOrder(m_eMailAddressTextField, m_languageSelectionPopUp);
  QWidget::setTabOrder(m_languageSelectionPopUp, m_okButton);
  QWidget::setTabOrder(m_okButton, m_cancelButton);
}

void BRNewsletterGuiObject::openAsSheet(QWidget* window) {
  // Taken first so that the object outlives the caller's reference while the dialog is open;
  // close() gives it back.
  m_self = shared_from_this();
  createGUI();
  m_isOpenAsSheet = window != nullptr;
  if (window) {
    // setParent() without flags would turn the dialog into a plain child widget inside the window;
    // passing the flags keeps it a window.
    m_window->setParent(window, m_window->windowFlags());
    m_window->setWindowModality(Qt::WindowModal);
  }
  m_window->open();
  m_firstNameTextField->setFocus();
}

bool BRNewsletterGuiObject::emailSymobolsIncludedIn(const QString& candidate) {
  return candidate.contains(QLatin1Char('@')) && candidate.contains(QLatin1Char('.'));
}

BRNewsletterGuiObject::Fields BRNewsletterGuiObject::formFields() const {
  if (!m_window) return {};
  // An application named My App at version 2.1 b gives InAppNewsletter-My_App_2.1_b; without a
  // version the last part is left off, underscore included.
  QString source =
      QStringLiteral("InAppNewsletter-") +
      KvCMainAppManager::applicationNameString().replace(QLatin1Char(' '), QLatin1Char('_'));
  const QString version = QCoreApplication::applicationVersion();
  if (!version.isEmpty())
    source += QLatin1Char('_') + QString(version).replace(QLatin1Char(' '), QLatin1Char('_'));
  const bool german = m_languageSelectionPopUp->currentData().toInt() == 1;
  return {{QStringLiteral("firstname"), m_firstNameTextField->text()},
          {QStringLiteral("lastname"), m_lastNameTextField->text()},
          {QStringLiteral("email"), m_eMailAddressTextField->text()},
          {QStringLiteral("source"), source},
          {QStringLiteral("lng"), german ? QStringLiteral("de") : QStringLiteral("en")}};
}

// A part is a line with two hyphens and the boundary, then headers, an empty line and the value.
// Strings go as plain form values, local file URLs and byte arrays as file uploads, the latter
// with the key as file name. formFields() yields only strings, so the form uses just the first
// branch.
QByteArray BRNewsletterGuiObject::dataForPOSTWithDictionaryBoundary(const Fields& fields,
                                                                    const QString& boundary) {
  QByteArray body;
  const QByteArray separator = boundary.toUtf8();
  for (const auto& [key, value] : fields) {
    body += "--" + separator + "\r\n";
    const QByteArray name = key.toUtf8();
    if (value.typeId() == QMetaType::QString) {
      body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
      body += value.toString().toUtf8();
    } else if (value.typeId() == QMetaType::QUrl && value.toUrl().isLocalFile()) {
      QFile file;
      const QByteArray bytes =
          kvp::openReadOnly(file, value.toUrl().toLocalFile()) ? file.readAll() : QByteArray();
      body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
              QFileInfo(value.toUrl().toLocalFile()).fileName().toUtf8() + "\"\r\n";
      body += "Content-Type: application/octet-stream\r\n\r\n";
      body += bytes;
    } else if (value.typeId() == QMetaType::QByteArray) {
      body +=
          "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name + "\"\r\n";
      body += "Content-Type: application/octet-stream\r\n\r\n";
      body += value.toByteArray();
    }
    // This line break belongs to the next boundary line, not to the value, so the value arrives
    // unchanged.
    body += "\r\n";
  }
  body += "--" + separator + "--\r\n";
  return body;
}

void BRNewsletterGuiObject::setBusy(bool busy) {
  m_okButton->setEnabled(!busy);
  m_cancelButton->setEnabled(!busy);
  m_indicator->setVisible(busy);
}

void BRNewsletterGuiObject::ok() {
  if (!m_window || m_request) return;
  // Kept apart from the field, which stays editable during the request: the confirmation in
  // finished() names the address as it was sent.
  m_emailString = m_eMailAddressTextField->text();
  if (m_emailString.size() <= 4 || !emailSymobolsIncludedIn(m_emailString)) {
    presentAlertWithTitleMessage(text("_EMAIL_INVALID"), text("_EMAIL_INVALID_INFO"));
    m_emailString.clear();
    return;
  }
  const KvMakerServicesConfig& config = KvMakerServicesConfig::current();
  const QUrl url = KvMakerServicesConfig::endpoint(config.newsletterURL(),
                                                   QStringLiteral("/_newsletter/subscribe"));
  setBusy(true);
  // The same boundary has to stand in the body and in the Content-Type header. A new UUID per
  // request makes it practically impossible for the text to occur in a value.
  const QString boundary = QUuid::createUuid().toString(QUuid::WithoutBraces);
  m_request = KvMakerRequest::start(
      "POST", url, dataForPOSTWithDictionaryBoundary(formFields(), boundary),
      {{"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()}},
      config.transportSettings(), 0,
      [this](const KvMakerRequest::Result& reply) { finished(reply.status, reply.completed); },
      this);
}

void BRNewsletterGuiObject::finished(int status, bool completed) {
  // A redirect counts as success just like 200; a reply that did not complete is a failure
  // whatever its status.
  if (completed && (status == 200 || status == 302)) {
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(true, hasSubscribedToNewsletterKey());
    if (m_delegate) {
      presentAlertWithTitleMessage(text("_EMAIL_SENT"),
                                   text("_EMAIL_SENT_INFO").arg(m_emailString));
      m_delegate->didSubscribeToNewsletter();
    }
    close();
    return;
  }
  setBusy(false);
  auto* alert = new QMessageBox(QMessageBox::Warning, QString(),
                                text("_NewsletterSubscription_SubscriptionFailedMessage"),
                                QMessageBox::Ok, m_window);  // a sheet of the dialog
  alert->setObjectName(QStringLiteral("newsletterFailureAlert"));
  alert->setInformativeText(text("_NewsletterSubscription_SubscriptionFailedInformative"));
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  alert->open();
}

void BRNewsletterGuiObject::presentAlertWithTitleMessage(const QString& title,
                                                         const QString& message) {
  // The delegate takes the message first and the title second, the reverse of this method. When it
  // returns false, or there is none, a box without a parent is opened: finished() closes the
  // dialog right afterwards, and a child of the dialog would go with it.
  if (m_delegate && m_delegate->presentMessageWithTitle(message, title)) return;
  auto* alert = new QMessageBox(QMessageBox::Information, QString(), title, QMessageBox::Ok,
                                nullptr);  // deletes itself when closed
  alert->setObjectName(QStringLiteral("newsletterAlert"));
  alert->setInformativeText(message);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->open();
}

void BRNewsletterGuiObject::cancel() {
  if (m_delegate) m_delegate->didCancelNewsletterSheet();
  close();
}

void BRNewsletterGuiObject::close() {
  if (m_closing) return;
  // Set before anything else, since hiding or aborting could lead back here; the finished handler
  // in createGUI() tests it too.
  m_closing = true;
  if (m_request) m_request->abort();
  if (m_window) {
    // Hidden at once but deleted later, because close() can be running inside a signal from the
    // dialog or one of its buttons.
    m_window->hide();
    m_window->deleteLater();
  }
  // Let go on a turn of its own: close() may run inside a reply of the object's own request.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [self = std::move(m_self)] {}, Qt::QueuedConnection);
}

void BRNewsletterGuiObject::facebookAction() {
  if (!m_facebookURL.isEmpty()) QDesktopServices::openUrl(m_facebookURL);
}
