#pragma once

#include <QtCore/QUrl>

#include <memory>

class BRNewsletterGuiObject;
class BreloraNewsletterDelegateProtocol;
class QDialog;
class QWidget;

// The entry to the newsletter subscription: set the social page and the delegate, open the
// dialog, and let go; the dialog lives on until it closes. Main thread only.
class BRNewsletterSubscription {
 public:
  BRNewsletterSubscription();
  ~BRNewsletterSubscription();

  static bool hasAlreadySubscribedToNewsletter();

  BreloraNewsletterDelegateProtocol* delegate() const;
  void setDelegate(BreloraNewsletterDelegateProtocol* delegate);
  QUrl facebookURL() const;
  void setFacebookURL(const QUrl& url);
  void openAsSheet(QWidget* window);
  QDialog* window() const;
  std::shared_ptr<BRNewsletterGuiObject> guiObject() const { return m_guiObject; }

 private:
  std::shared_ptr<BRNewsletterGuiObject> m_guiObject;
};
