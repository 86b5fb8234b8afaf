/*
 * Runs one campaign check at a time and hands its result to the viewer.
 * checkAndShowAdsWithDelegate creates the query, which answers through one of the two adsQuery
 * callbacks; both release it first, so isQuerying is false again at once. A found campaign then
 * waits in a timer bound to m_context.
 */
#include "BRAds.h"

#include "BRAdsCampaign.h"
#include "BRAdsQuery.h"
#include "KvMakerServicesConfig.h"

#include "UserDefaults.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

BRAds::BRAds() : m_context(std::make_unique<QObject>()) {}
BRAds::~BRAds() = default;

BRAds& BRAds::sharedBRAds() {
  static BRAds shared;
  return shared;
}

QString BRAds::makerMessagesAllowedKey() { return QStringLiteral("KvMakerMessagesAllowed"); }

void BRAds::checkAndShowAdsWithDelegate(BRAdsDelegateProtocol* delegate) {
  if (m_currentAdsQuery) return;
  if (KvMakerServicesConfig::current().campaignURL().isEmpty()) return;
  if (!kvp::UserDefaults::standardUserDefaults().boolForKey(makerMessagesAllowedKey())) return;
  m_delegate = delegate;
  m_currentAdsQuery = std::make_unique<BRAdsQuery>(this);
  // m_delegate has to be set by now, because the query reads it back through delegate(). With an
  // empty query address the answer arrives inside this very call.
  m_currentAdsQuery->checkForActiveCampaignWithAds(this);
}

void BRAds::releaseQuery() {
  // Called from inside the query's own callback: it goes on the next turn.
  std::shared_ptr<BRAdsQuery> query(std::move(m_currentAdsQuery));
  // The lambda holds the last reference, so the query is destroyed with the timer's functor, after
  // the callback has returned.
  if (query) QTimer::singleShot(0, m_context.get(), [query] {});
}

void BRAds::adsQueryDidFindActiveCampaign(BRAdsQuery*, std::shared_ptr<BRAdsCampaign> campaign) {
  releaseQuery();
  if (!campaign || campaign->hasCampaignBeenDiscardedBefore()) return;
  QTimer::singleShot(m_showDelayMs, m_context.get(),
                     [this, campaign] { delayedShowAdCampaign(campaign); });
}

void BRAds::adsQueryDidNotFindActiveCampaign(BRAdsQuery*) {
  releaseQuery();
  m_delegate = nullptr;
}

void BRAds::delayedShowAdCampaign(std::shared_ptr<BRAdsCampaign> campaign) {
  if (campaign && m_viewer) m_viewer(std::move(campaign));
}
