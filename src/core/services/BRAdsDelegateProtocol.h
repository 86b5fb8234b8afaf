#pragma once

#include <QtCore/QString>

class BRAds;

// What the campaign query tells about the program: its name, version and the user's language.
// An empty answer leaves the part out of the query.
class BRAdsDelegateProtocol {
 public:
  virtual ~BRAdsDelegateProtocol() = default;
  virtual QString applicationIdentifierForAds(BRAds* ads) = 0;
  virtual QString applicationVersionForAds(BRAds* ads) = 0;
  virtual QString applicationLanguageIdentifierForAds(BRAds* ads) = 0;
};
