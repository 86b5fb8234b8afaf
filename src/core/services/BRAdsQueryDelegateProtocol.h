#pragma once

#include <memory>

class BRAdsCampaign;
class BRAdsQuery;

// The answer of a campaign query: exactly one of the two, once.
class BRAdsQueryDelegateProtocol {
 public:
  virtual ~BRAdsQueryDelegateProtocol() = default;
  virtual void adsQueryDidFindActiveCampaign(BRAdsQuery* query,
                                             std::shared_ptr<BRAdsCampaign> campaign) = 0;
  virtual void adsQueryDidNotFindActiveCampaign(BRAdsQuery* query) = 0;
};
