#pragma once

#include "BreloraNewsletterDelegateProtocol.h"
#include "KvMakerServicesInterface.h"

#include <QtCore/QString>

// The maker's services as the application offers them: the manual (when the build ships one)
// and the newsletter subscription (when a newsletter address is configured), and the window
// campaigns are shown in. Main thread only.
class KvAppMakerServices : public KvMakerServicesInterface,
                           public BreloraNewsletterDelegateProtocol {
 public:
  // The manual's resource; empty when the build ships none.
  static QString manualPath();

  bool canShowHelp() const override;
  bool canSubscribeNewsletter() const override;
  void showHelp(QWidget* window) override;
  void subscribeNewsletter(QWidget* window, const QUrl& socialPage) override;
  // From the application menu: on its own, with this object as the dialog's delegate.
  void subscribeNewsletterFromMenu();

  // Shows found campaigns in the campaign window.
  static void installCampaignViewer();
};
