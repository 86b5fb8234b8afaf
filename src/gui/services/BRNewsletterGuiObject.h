#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <memory>

class BreloraNewsletterDelegateProtocol;
class KvMakerRequest;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// The newsletter dialog: first name, last name, e-mail address and language (nothing is
// prefilled), posted as a multipart form to "<newsletter address>/_newsletter/subscribe". A 200
// or 302 reply records "hasSubscribedToNewsletter" and closes the dialog; anything else shows
// the failure alert on the dialog and lets the user try again. A third button opens the
// maker's social page in the browser when one is set.
//
// While open the object keeps itself alive; it lets go when the dialog closes. Main thread only.
class BRNewsletterGuiObject : public QObject,
                              public std::enable_shared_from_this<BRNewsletterGuiObject> {
  Q_OBJECT

 public:
  using Fields = QList<QPair<QString, QVariant>>;

  BRNewsletterGuiObject();
  ~BRNewsletterGuiObject() override;

  void createGUI();
  // Opens the dialog as a sheet of `window`, or on its own without one.
  void openAsSheet(QWidget* window);
  void ok();
  void cancel();
  void close();
  void facebookAction();
  void presentAlertWithTitleMessage(const QString& title, const QString& message);

  // Whether `text` holds "@" and ".".
  static bool emailSymobolsIncludedIn(const QString& text);
  // The multipart body of `fields`, in their order: a text value as a plain part, a file URL
  // as a file part with its bytes, bytes as a file part named by the key; other values nothing.
  static QByteArray dataForPOSTWithDictionaryBoundary(const Fields& fields,
                                                      const QString& boundary);
  // The form of the current dialog state.
  Fields formFields() const;

  QDialog* window() const;
  BreloraNewsletterDelegateProtocol* delegate() const { return m_delegate; }
  void setDelegate(BreloraNewsletterDelegateProtocol* delegate) { m_delegate = delegate; }
  QUrl facebookURL() const { return m_facebookURL; }
  void setFacebookURL(const QUrl& url);
  bool isSending() const { return !m_request.isNull(); }

  static QString hasSubscribedToNewsletterKey();  // "hasSubscribedToNewsletter"

 private:
  void finished(int status, bool completed);
  void setBusy(bool busy);

  QPointer<QDialog> m_window;
  bool m_isOpenAsSheet = false;
  QComboBox* m_languageSelectionPopUp = nullptr;
  QLabel* m_descriptionTextField = nullptr;
  QLineEdit* m_firstNameTextField = nullptr;
  QLineEdit* m_lastNameTextField = nullptr;
  QLineEdit* m_eMailAddressTextField = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_faceBookButton = nullptr;
  QProgressBar* m_indicator = nullptr;
  QPointer<KvMakerRequest> m_request;
  QString m_emailString;
  QUrl m_facebookURL;
  BreloraNewsletterDelegateProtocol* m_delegate = nullptr;  // not owned
  std::shared_ptr<BRNewsletterGuiObject> m_self;            // set while open
  bool m_closing = false;
};
