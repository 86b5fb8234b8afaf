#pragma once

#include "KvCTransportSettings.h"

#include <QtCore/QByteArray>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>

class KvCBlockingHttpGet;
class QObject;
class QThread;

// The bank logos: one small image per bank from the bank-info server, kept in the cache folder
// "imgs" and emptied every 28 days. Logos are found by bank code and country, by BIC or by the
// FID and ORG of an OFX institution.
//
// The server is the https address in the user default "KvBankInfoServerURLKey"; without a usable
// one only the cache answers. Certificates are verified (the system's trust store unless the
// transport says otherwise), redirects are not followed, an answer takes at most 5 s and 1 MiB,
// and query values are percent-encoded. A failed download is not tried again while the process
// runs. Cache file names percent-encode "%", "/", NUL and a leading "." of the ID, so every file
// stays inside the folder. Images are decoded only up to 4096 × 4096 pixels.
//
// Main thread only; a download by the image calls blocks the caller. `requestImageForBankID…`
// does not: its download runs on the manager's one worker thread and the answer comes back to
// the main thread by a queued call.
class KvCOnlineImageManager {
 public:
  static QString bankInfoServerURLKey() { return QStringLiteral("KvBankInfoServerURLKey"); }
  static QString lastCleanKey() { return QStringLiteral("lastOnlineImageClean"); }

  // The shared instance on the application's cache folder, made on first use.
  static KvCOnlineImageManager* sharedManager();
  static void shutdown();

  // `cacheFolder` holds the logos (none: no cache); cleans it when due.
  explicit KvCOnlineImageManager(const QString& cacheFolder,
                                 KvCTransportSettings transport = KvCTransportSettings());
  ~KvCOnlineImageManager();
  KvCOnlineImageManager(const KvCOnlineImageManager&) = delete;
  KvCOnlineImageManager& operator=(const KvCOnlineImageManager&) = delete;

  const QString& imageCacheFolder() const { return cacheFolder_; }
  // Empties the folder when the last cleaning is more than 28 days ago (or never happened).
  void cleanUpCache();

  // The process-wide set of IDs whose download failed.
  static void addNotFoundInfoForImgID(const QString& imageID);
  static bool isNotFoundForImgID(const QString& imageID);
  // The file name of an ID inside the cache folder.
  static QString cacheFileNameForImgID(const QString& imageID);

  std::optional<QByteArray> loadImageFromCacheWithID(const QString& imageID) const;
  // The answer of `url`, kept in the cache; none (and the ID marked not found) on any failure.
  std::optional<QByteArray> loadImageFromURLForImgID(const QUrl& url, const QString& imageID);

  std::optional<QByteArray> imageDataForBankIDAndCountry(const QString& bankID,
                                                         std::optional<qint64> country);
  std::optional<QByteArray> imageDataForBIC(const QString& bic);
  std::optional<QByteArray> imageDataForFIDORGCountry(const QString& fid, const QString& org,
                                                      std::optional<qint64> country);

  // Null images when there is no logo.
  QImage imageForBankIDAndCountry(const QString& bankID, std::optional<qint64> country);
  QImage imageForBIC(const QString& bic);
  QImage imageForFIDORGAndCountry(const QString& fid, const QString& org,
                                  std::optional<qint64> country);
  QImage imageForBankIDAndCountryMaxSizeScaling(const QString& bankID,
                                                std::optional<qint64> country,
                                                const QSizeF& maxSize, double scaling);
  QImage imageForBICMaxSizeScaling(const QString& bic, const QSizeF& maxSize, double scaling);
  QImage imageForFIDORGAndCountryMaxSizeScaling(const QString& fid, const QString& org,
                                                std::optional<qint64> country,
                                                const QSizeF& maxSize, double scaling);

  // Asks for a bank's logo without waiting: a cached logo or a known failure answers on the next
  // turn of the main loop, anything else is downloaded on the worker thread; the answer is
  // decoded and cached on the main thread and handed to `done` there (a null image without a
  // logo), only while `receiver` lives and the manager has not been destroyed.
  using ImageAnswer = std::function<void(const QImage& image)>;
  void requestImageForBankIDAndCountry(const QString& bankID, std::optional<qint64> country,
                                       const QObject* receiver, ImageAnswer done);
  // What the worker thread runs to download a logo (the answer's body, none on any failure);
  // tests replace it. Called on the worker thread only.
  using Downloader = std::function<std::optional<QByteArray>(const QUrl& url)>;
  void setDownloaderForTesting(Downloader downloader);

  // The logo, stretched into maxSize × scaling pixels when it is larger than maxSize, with the
  // device pixel ratio `scaling` (0 or less counts as 1), so its size in points is pixels /
  // scaling. Null for data that is no image or declares more than 4096 × 4096 pixels.
  static QImage imageFromDataWithMaxSizeScaling(const QByteArray& data, const QSizeF& maxSize,
                                                double scaling);
  static QImage decodeImage(const QByteArray& data);

 private:
  std::optional<QByteArray> cachedOrDownloaded(const QString& imageID, const QString& path,
                                               const QList<QPair<QString, QString>>& query);
  static std::optional<QUrl> urlFor(const QString& path,
                                    const QList<QPair<QString, QString>>& query);
  void storeInCache(const QString& imageID, const QByteArray& data) const;

  QString cacheFolder_;
  KvCTransportSettings transport_;
  std::unique_ptr<KvCBlockingHttpGet> http_;
  Downloader downloader_;
  // The worker thread of the non-blocking requests, made on first use, and the main-thread
  // object whose queued calls bring their answers back (gone with the manager, and its pending
  // answers with it).
  std::unique_ptr<QThread> worker_;
  std::unique_ptr<QObject> workerContext_;
  std::unique_ptr<QObject> answerContext_;
};
