#pragma once

#include "KvOFXJob.h"

// Fetches the institution's profile (PROFRQ): "Get FI Profile".
class KvOFXJobGetFIProfile : public KvOFXJob {
 public:
  KvOFXJobGetFIProfile() : KvOFXJob(QStringLiteral("Get FI Profile")) {}
  // The KvOFXFIProfileResponse objects in the lists.
  QList<KvOFXResponsePtr> resultsForJobFromOfxMessageResponses(
      const Responses& responses) const override {
    return responsesOfClass(responses, QStringLiteral("KvOFXFIProfileResponse"));
  }
};
