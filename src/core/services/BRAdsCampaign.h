#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <memory>

// One campaign: its identifier and title, the page shown in the campaign window (fetched from
// `displayURL`, checked against `displaySHA256`) and the page the open button leads to. A
// campaign the user saw once (its window closed in any way) is discarded for good, recorded in
// the user default "BRAdsCampaign_<ID>_Discarded". Main thread only.
class BRAdsCampaign {
 public:
  // A campaign from the verified payload, or null unless "campaignID", "campaignTitle",
  // "displayURL", "promotedURL" and "displaySHA256" are non-empty texts, both addresses are
  // https, the display address lies on `campaignHost` and the hash is 64 hexadecimal digits.
  static std::shared_ptr<BRAdsCampaign> adsCampaignFromDictionary(const QVariantMap& dictionary,
                                                                  const QString& campaignHost);

  QString campaignID() const { return m_campaignID; }
  QString campaignTitle() const { return m_campaignTitle; }
  QUrl displayURL() const { return m_displayURL; }
  QUrl promotedURL() const { return m_promotedURL; }
  QByteArray displaySHA256() const { return m_displaySHA256; }  // 32 bytes
  // The display page's bytes once fetched and checked (empty before).
  QByteArray displayContent() const { return m_displayContent; }
  // Keeps `content` when its SHA-256 is the announced one; false (nothing kept) otherwise.
  bool setDisplayContentIfMatching(const QByteArray& content);

  QString campaignDiscaredKeyForPreferences() const;
  bool hasCampaignBeenDiscardedBefore() const;
  void discardCampaign() const;

 private:
  QString m_campaignID;
  QString m_campaignTitle;
  QUrl m_displayURL;
  QUrl m_promotedURL;
  QByteArray m_displaySHA256;
  QByteArray m_displayContent;
};
