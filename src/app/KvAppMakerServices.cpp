/*
 * Offers each action only when its resource or setting exists: help needs the manual file, the
 * subscription a newsletter address. Both conditions are looked up afresh at each call, and the
 * actions test them again, so calling one without asking first does nothing.
 */
#include "KvAppMakerServices.h"

#include "BRAds.h"
#include "BRAdsMacViewer.h"
#include "BRNewsletterSubscription.h"
#include "KvMakerServicesConfig.h"

#include "Bundle.h"

#include <QtGui/QDesktopServices>

QString KvAppMakerServices::manualPath() {
  return kvp::Bundle::pathForResource(QStringLiteral("Manual"), QStringLiteral("pdf"));
}

bool KvAppMakerServices::canShowHelp() const { return !manualPath().isEmpty(); }

bool KvAppMakerServices::canSubscribeNewsletter() const {
  return !KvMakerServicesConfig::current().newsletterURL().isEmpty();
}

void KvAppMakerServices::showHelp(QWidget*) {
  const QString path = manualPath();
  if (!path.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void KvAppMakerServices::subscribeNewsletter(QWidget* window, const QUrl& socialPage) {
  if (!canSubscribeNewsletter()) return;
  BRNewsletterSubscription subscription;  // the dialog lives on by itself
  subscription.setFacebookURL(socialPage);
  subscription.openAsSheet(window);
}

// Differs from subscribeNewsletter() in having no window to attach to, taking the social page from
// the configuration and reporting to this object as delegate.
void KvAppMakerServices::subscribeNewsletterFromMenu() {
  if (!canSubscribeNewsletter()) return;
  BRNewsletterSubscription subscription;
  subscription.setDelegate(this);
  subscription.setFacebookURL(KvMakerServicesConfig::current().socialPageURL());
  subscription.openAsSheet(nullptr);
}

void KvAppMakerServices::installCampaignViewer() {
  BRAds::sharedBRAds().setViewer([](std::shared_ptr<BRAdsCampaign> campaign) {
    // Each campaign gets a viewer of its own, held by shared_ptr so that display() can keep it
    // past this statement.
    std::make_shared<BRAdsMacViewer>(std::move(campaign))->display();
  });
}
