#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <memory>

class BRAds;
class BRAdsCampaign;
class BRAdsQueryDelegateProtocol;
class KvMakerRequest;
class QObject;

// Asks the configured campaign address for the campaign that runs now: GET
// "<address>/currentcampaign.php?version=…&appIdentifier=…&language=…&systemVersion=…". The
// reply is a property list {"payload": data, "signature": data}; only a payload whose Ed25519
// signature checks under the configured key is read. The campaign's display page is then
// fetched (at most 1 MiB) and must match the payload's "displaySHA256". Anything else ends in
// adsQueryDidNotFindActiveCampaign.
//
// Main thread only; the delegate is not owned and must outlive a running query.
class BRAdsQuery {
 public:
  explicit BRAdsQuery(BRAdsQueryDelegateProtocol* delegate);
  ~BRAdsQuery();
  BRAdsQuery(const BRAdsQuery&) = delete;
  BRAdsQuery& operator=(const BRAdsQuery&) = delete;

  // Starts the query unless one runs.
  void checkForActiveCampaignWithAds(BRAds* ads);
  bool isRunning() const { return m_running; }

  // The query address for the delegate's answers (empty without a campaign address).
  static QUrl campaignQueryURL(BRAds* ads);
  // Whether `signature` is a valid Ed25519 signature of `payload` under the raw 32-byte key.
  static bool verifySignature(const QByteArray& payload, const QByteArray& signature,
                              const QByteArray& publicKey);
  // The campaign of a reply body, checked as described above (the display page not yet
  // fetched); null when anything is wrong.
  static std::shared_ptr<BRAdsCampaign> campaignFromReply(const QByteArray& body);

 private:
  void fetchDisplay(std::shared_ptr<BRAdsCampaign> campaign);
  void notFound();

  BRAdsQueryDelegateProtocol* m_delegate;  // not owned
  std::unique_ptr<QObject> m_context;      // parent of the requests
  bool m_running = false;
};
