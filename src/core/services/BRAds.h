#pragma once

#include "BRAdsQueryDelegateProtocol.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class BRAdsDelegateProtocol;
class QObject;

// The campaign check: asks the configured campaign address for the campaign that runs now and,
// when one is found that the user has not seen before, shows it 5 s later through the installed
// viewer. Nothing is asked unless a campaign address is configured and the user allowed maker
// messages (the user default "KvMakerMessagesAllowed", off by default).
//
// One shared instance, made on first use. Main thread only.
class BRAds : public BRAdsQueryDelegateProtocol {
 public:
  using Viewer = std::function<void(std::shared_ptr<BRAdsCampaign>)>;

  static BRAds& sharedBRAds();
  static QString makerMessagesAllowedKey();  // "KvMakerMessagesAllowed"

  // Starts a query with `delegate` (not owned; it must outlive the query); ignored while one
  // runs, without a campaign address or without the user's permission.
  void checkAndShowAdsWithDelegate(BRAdsDelegateProtocol* delegate);
  void delayedShowAdCampaign(std::shared_ptr<BRAdsCampaign> campaign);
  BRAdsDelegateProtocol* delegate() const { return m_delegate; }
  bool isQuerying() const { return m_currentAdsQuery != nullptr; }

  // What shows a campaign (the program's window); without one nothing is shown.
  void setViewer(Viewer viewer) { m_viewer = std::move(viewer); }
  // The wait before showing (5000 ms; tests shorten it).
  void setShowDelayMs(int ms) { m_showDelayMs = ms; }

  void adsQueryDidFindActiveCampaign(BRAdsQuery* query,
                                     std::shared_ptr<BRAdsCampaign> campaign) override;
  void adsQueryDidNotFindActiveCampaign(BRAdsQuery* query) override;

 private:
  BRAds();
  ~BRAds() override;
  void releaseQuery();

  BRAdsDelegateProtocol* m_delegate = nullptr;  // not owned
  std::unique_ptr<BRAdsQuery> m_currentAdsQuery;
  std::unique_ptr<QObject> m_context;  // for the delayed showing
  Viewer m_viewer;
  int m_showDelayMs = 5000;
};
