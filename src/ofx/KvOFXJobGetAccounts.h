#pragma once

#include "KvOFXJob.h"

// Fetches the user's account list (ACCTINFORQ): "Get Account Infos".
class KvOFXJobGetAccounts : public KvOFXJob {
 public:
  KvOFXJobGetAccounts() : KvOFXJob(QStringLiteral("Get Account Infos")) {}
  // The KvOFXAccountInfoResponse objects in the lists.
  QList<KvOFXResponsePtr> resultsForJobFromOfxMessageResponses(
      const Responses& responses) const override {
    return responsesOfClass(responses, QStringLiteral("KvOFXAccountInfoResponse"));
  }
};
