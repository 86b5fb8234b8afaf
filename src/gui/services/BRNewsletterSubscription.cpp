/*
 * Passes calls on to one dialog object, made in the constructor and held by shared pointer, so the
 * delegate, the social page and the window live there and nothing is cached here. Only the
 * subscribed flag comes from elsewhere, the user defaults.
 */
#include "BRNewsletterSubscription.h"

#include "BRNewsletterGuiObject.h"

#include "UserDefaults.h"

BRNewsletterSubscription::BRNewsletterSubscription()
    : m_guiObject(std::make_shared<BRNewsletterGuiObject>()) {}

BRNewsletterSubscription::~BRNewsletterSubscription() = default;

// Static, so a caller can ask before any dialog object is built.
bool BRNewsletterSubscription::hasAlreadySubscribedToNewsletter() {
  return kvp::UserDefaults::standardUserDefaults().boolForKey(
      BRNewsletterGuiObject::hasSubscribedToNewsletterKey());
}

BreloraNewsletterDelegateProtocol* BRNewsletterSubscription::delegate() const {
  return m_guiObject->delegate();
}
void BRNewsletterSubscription::setDelegate(BreloraNewsletterDelegateProtocol* delegate) {
  m_guiObject->setDelegate(delegate);
}
QUrl BRNewsletterSubscription::facebookURL() const { return m_guiObject->facebookURL(); }
void BRNewsletterSubscription::setFacebookURL(const QUrl& url) { m_guiObject->setFacebookURL(url); }
void BRNewsletterSubscription::openAsSheet(QWidget* window) { m_guiObject->openAsSheet(window); }
QDialog* BRNewsletterSubscription::window() const { return m_guiObject->window(); }
