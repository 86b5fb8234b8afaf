/*
 * Fetches bank images over https from the server named in user defaults and keeps the received
 * bytes as files in a cache folder. The imageDataFor… methods block: they look in the cache, then
 * download on the calling thread. requestImageForBankIDAndCountry downloads on a worker thread and
 * hands the result back through a queued call. Both ways use the same cache file names and the
 * same process-wide set of IDs that were not found. Bytes become images only in decodeImage, which
 * applies the size limits.
 */
#include "KvCOnlineImageManager.h"

#include "KvCBlockingHttpGet.h"
#include "KvCMainAppManager.h"
#include "KvHelper.h"
#include "UserDefaults.h"
#include "DataFolder.h"
#include "OpenedFolder.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtCore/QSet>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QUrlQuery>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kCleanAfterSeconds = 2419200;  // 28 days
// Limits both a downloaded answer and a file read back from the cache.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
constexpr int kMaxImageSide = 4096;
// An image of 4096 × 4096 pixels at 4 bytes each needs exactly 64 MiB, so this fits the side limit
// above; deeper pixel formats reach it at smaller sizes.
constexpr int kAllocationLimitMiB = 64;
constexpr std::chrono::milliseconds kTimeout{5000};

// Handing out the slot itself lets shutdown empty it and sharedManager fill it again.
std::unique_ptr<KvCOnlineImageManager>& sharedSlot() {
  static std::unique_ptr<KvCOnlineImageManager> shared;
  return shared;
}

// Shared by all managers and kept until the process ends, so it outlives shutdown. It has no lock,
// which is why the worker thread does not touch it and leaves the insertion to the queued answer.
QSet<QString>& notFoundSet() {
  static QSet<QString> notFound;
  return notFound;
}

// The base of every request: an https address with a host, else none.
std::optional<QUrl> bankInfoServer() {
  const QUrl base(kvp::UserDefaults::standardUserDefaults().stringForKey(
      KvCOnlineImageManager::bankInfoServerURLKey()));
  if (!base.isValid() || base.scheme() != QStringLiteral("https") || base.host().isEmpty())
    return std::nullopt;
  return base;
}

// Writes `data` as the file `name` in the cache folder `path` whole or not at all: through the
// folder itself, a link standing at the folder's place or at the file's never followed.
void writeIntoCache(const QString& path, const QString& name, const QByteArray& data) {
  const kvp::OpenedFolder folder = kvp::DataFolder::opened(path, true);
  if (!folder.isValid()) return;
  // The random part name lies in the same folder, so the rename below stays within one file system
  // and swaps the file in as one step. Its leading dot cannot clash with a cached image, as
  // cacheFileNameForImgID escapes a dot at the start.
  const QByteArray part =
      QFile::encodeName(QStringLiteral(".%1.part").arg(QUuid::createUuid().toString(QUuid::Id128)));
  // O_EXCL makes the open fail if the name exists in any form, so no other file is written over;
  // mode 0600 leaves the file to its owner.
  const int descriptor = ::openat(folder.descriptor(), part.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return;
  // A short write, for example on a full disk, counts as a failure.
  const bool written = ::write(descriptor, data.constData(), size_t(data.size())) == data.size();
  ::close(descriptor);
  // After a failed write the rename is not tried. In both failure cases the part file is removed
  // and an earlier cached file stays as it was. The rename replaces an existing entry of that
  // name.
  if (!written || ::renameat(folder.descriptor(), part.constData(), folder.descriptor(),
                             QFile::encodeName(name).constData()) != 0)
    ::unlinkat(folder.descriptor(), part.constData(), 0);
}

}  // namespace

KvCOnlineImageManager* KvCOnlineImageManager::sharedManager() {
  auto& shared = sharedSlot();
  if (!shared) {
    const QUrl cache = KvCMainAppManager::cacheFolderURL();
    // Without a cache folder the path is empty: images can still be downloaded, but nothing is
    // stored or cleaned.
    shared = std::make_unique<KvCOnlineImageManager>(
        cache.isEmpty() ? QString() : QDir(cache.toLocalFile()).filePath(QStringLiteral("imgs")));
  }
  return shared.get();
}

// Waits for a running download through the destructor. A later call of sharedManager creates a new
// manager.
void KvCOnlineImageManager::shutdown() { sharedSlot().reset(); }

KvCOnlineImageManager::KvCOnlineImageManager(const QString& cacheFolder,
                                             KvCTransportSettings transport)
    : cacheFolder_(cacheFolder), transport_(std::move(transport)) {
  cleanUpCache();
}

KvCOnlineImageManager::~KvCOnlineImageManager() {
  // A running download ends first; its answer then waits for an object that goes next, so it
  // is never delivered.
  if (worker_) {
    // quit takes effect only when the current call on the worker returns, so this can block for
    // the rest of a download. The wait must come before the resets below, because the running call
    // still posts to answerContext_.
    worker_->quit();
    worker_->wait();
  }
  answerContext_.reset();
  // The worker thread has ended by now, so its object can be destroyed from this thread.
  workerContext_.reset();
}

void KvCOnlineImageManager::cleanUpCache() {
  if (cacheFolder_.isEmpty()) return;
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  const QDateTime now = KvHelper::actual_Kv_date();
  const QDateTime last = defaults.objectForKey(lastCleanKey()).toDateTime();
  // With no valid date stored, the cache is emptied at once. Exactly 28 days is still too early;
  // one second more is enough.
  if (last.isValid() && last.secsTo(now) <= kCleanAfterSeconds) return;
  // Emptied through the folder itself: a link in its place is refused, never followed.
  if (const kvp::OpenedFolder folder = kvp::DataFolder::opened(cacheFolder_); folder.isValid())
    folder.removeContents();
  // The date is stored even when the folder could not be opened, so the next try also comes 28
  // days later.
  defaults.setObjectForKey(now, lastCleanKey());
}

void KvCOnlineImageManager::addNotFoundInfoForImgID(const QString& imageID) {
  // An empty ID is never recorded, since it would stand for every request without an ID.
  if (!imageID.isEmpty()) notFoundSet().insert(imageID);
}

bool KvCOnlineImageManager::isNotFoundForImgID(const QString& imageID) {
  return notFoundSet().contains(imageID);
}

// Makes a single plain file name out of any ID: "A/B%" becomes "A%2FB%25". Because "%" is escaped
// too, the IDs "A/B" and "A%2FB" get different names. Escaping a leading dot rules out "." and
// "..". A change here makes files already in the cache impossible to find.
QString KvCOnlineImageManager::cacheFileNameForImgID(const QString& imageID) {
  QString name;
  for (qsizetype i = 0; i < imageID.size(); ++i) {
    const QChar c = imageID.at(i);
    if (c == QLatin1Char('%'))
      name += QStringLiteral("%25");
    else if (c == QLatin1Char('/'))
      name += QStringLiteral("%2F");
    else if (c == QChar(0))
      name += QStringLiteral("%00");
    else if (i == 0 && c == QLatin1Char('.'))
      name += QStringLiteral("%2E");
    else if (i == 0 && c == QLatin1Char(':'))  // Qt's resource prefix
      name += QStringLiteral("%3A");
    else
      name += c;
  }
  return name;
}

std::optional<QByteArray> KvCOnlineImageManager::loadImageFromCacheWithID(
    const QString& imageID) const {
  if (cacheFolder_.isEmpty() || imageID.isEmpty()) return std::nullopt;
  // Only a regular file of the folder, reached with no link followed (a link at the cache's
  // folders or at the file is named, never read).
  QByteArray bytes;
  if (!kvp::DataFolder::readFile(QDir(cacheFolder_).filePath(cacheFileNameForImgID(imageID)),
                                 &bytes, kMaxAnswerBytes))
    return std::nullopt;
  return bytes;
}

std::optional<QByteArray> KvCOnlineImageManager::loadImageFromURLForImgID(const QUrl& url,
                                                                          const QString& imageID) {
  if (isNotFoundForImgID(imageID) || !url.isValid() || url.isEmpty()) return std::nullopt;
  // The ID is marked as not found so that later calls stop at the check above.
  if (url.scheme() != QStringLiteral("https")) {
    addNotFoundInfoForImgID(imageID);
    return std::nullopt;
  }
  // Created at the first blocking download and kept for the next ones.
  if (!http_) http_ = std::make_unique<KvCBlockingHttpGet>(transport_);
  const KvCBlockingHttpGet::Result answer = http_->get(url, kTimeout, kMaxAnswerBytes);
  // A timeout counts the same as a 404: the ID is not asked for again until the process restarts.
  if (!answer.answered || answer.status != 200 || answer.body.isEmpty()) {
    addNotFoundInfoForImgID(imageID);
    return std::nullopt;
  }
  if (!cacheFolder_.isEmpty() && !imageID.isEmpty()) {
    // A failed cache write is not reported; the caller gets the bytes anyway, and a later call
    // finds no cached file and downloads again.
    writeIntoCache(cacheFolder_, cacheFileNameForImgID(imageID), answer.body);
  }
  return answer.body;
}

std::optional<QUrl> KvCOnlineImageManager::urlFor(const QString& path,
                                                  const QList<QPair<QString, QString>>& query) {
  const auto base = bankInfoServer();
  if (!base) return std::nullopt;
  QUrl url = *base;
  QString basePath = url.path();
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
  // Slashes at the end of the base are cut because `path` brings its own: a base path of "/x//"
  // and "/bankinfo/" give "/x/bankinfo/".
  url.setPath(basePath + path);
  QUrlQuery encoded;
  // Values are encoded beforehand because QUrlQuery leaves characters such as "+" as they are, and
  // servers often read that as a space: "A+B" is sent as "A%2BB".
  for (const auto& [key, value] : query)
    encoded.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
  // Replaces a query that the base address may carry. Strict mode keeps the encoding made above
  // unchanged.
  url.setQuery(encoded.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

std::optional<QByteArray> KvCOnlineImageManager::cachedOrDownloaded(
    const QString& imageID, const QString& path, const QList<QPair<QString, QString>>& query) {
  // The cache comes first, so a stored image is found even without a server address or when its ID
  // is marked as not found.
  if (auto cached = loadImageFromCacheWithID(imageID)) return cached;
  const auto url = urlFor(path, query);
  if (!url) return std::nullopt;
  return loadImageFromURLForImgID(*url, imageID);
}

void KvCOnlineImageManager::storeInCache(const QString& imageID, const QByteArray& data) const {
  if (cacheFolder_.isEmpty() || imageID.isEmpty()) return;
  writeIntoCache(cacheFolder_, cacheFileNameForImgID(imageID), data);
}

// Used only by requestImageForBankIDAndCountry; the blocking methods keep using http_. Each
// request copies the downloader, so a change does not affect requests already queued.
void KvCOnlineImageManager::setDownloaderForTesting(Downloader downloader) {
  downloader_ = std::move(downloader);
}

// `done` runs later from the event loop and not during this call, even for a cached image, and
// gets a null image when there is none. It is not called if `receiver` is null or has been
// destroyed by then.
void KvCOnlineImageManager::requestImageForBankIDAndCountry(const QString& bankID,
                                                            std::optional<qint64> country,
                                                            const QObject* receiver,
                                                            ImageAnswer done) {
  if (!answerContext_) answerContext_ = std::make_unique<QObject>();
  const QPointer<const QObject> alive(receiver);
  const auto answer = [alive, done](const QImage& image) {
    if (alive && done) done(image);
  };
  // Country 49 and bank ID "12345678" give "49-12345678", the same form as in
  // imageDataForBankIDAndCountry; if the two differed, each way would miss the other's cached
  // files.
  const QString imageID =
      bankID.isEmpty() || !country ? QString() : QStringLiteral("%1-%2").arg(*country).arg(bankID);
  std::optional<QUrl> url;
  if (!imageID.isEmpty() && !isNotFoundForImgID(imageID)) {
    if (const auto cached = loadImageFromCacheWithID(imageID)) {
      // A cached file settles the request: if it cannot be decoded, the answer is a null image and
      // no download follows.
      const QImage image = decodeImage(*cached);
      QMetaObject::invokeMethod(
          answerContext_.get(), [answer, image] { answer(image); }, Qt::QueuedConnection);
      return;
    }
    url = urlFor(QStringLiteral("/bankinfo/"), {{QStringLiteral("cc"), QString::number(*country)},
                                                {QStringLiteral("bc"), bankID}});
    if (url && url->scheme() != QStringLiteral("https")) {
      addNotFoundInfoForImgID(imageID);
      url.reset();
    }
  }
  // Reached for missing input, an ID marked as not found or no usable server address. The last
  // case does not mark the ID, so a request succeeds once an address is set.
  if (!url) {
    QMetaObject::invokeMethod(
        answerContext_.get(), [answer] { answer(QImage()); }, Qt::QueuedConnection);
    return;
  }
  // One thread serves all requests in turn, so a slow server delays those queued behind it. The
  // context object is moved over before the start, so that calls queued to it run on the worker.
  if (!worker_) {
    worker_ = std::make_unique<QThread>();
    worker_->setObjectName(QStringLiteral("bankImageFetch"));
    workerContext_ = std::make_unique<QObject>();
    workerContext_->moveToThread(worker_.get());
    worker_->start();
  }
  Downloader download = downloader_;
  if (!download) {
    // The worker gets its own HTTP object and a copy of the settings, because http_ belongs to the
    // blocking calls on the other thread.
    const KvCTransportSettings transport = transport_;
    download = [transport](const QUrl& address) -> std::optional<QByteArray> {
      KvCBlockingHttpGet http(transport);
      const KvCBlockingHttpGet::Result result = http.get(address, kTimeout, kMaxAnswerBytes);
      if (!result.answered || result.status != 200 || result.body.isEmpty()) return std::nullopt;
      return result.body;
    };
  }
  QObject* back = answerContext_.get();
  const QUrl address = *url;
  // The worker uses only its captured copies and `back`. `this` is merely passed along and first
  // used in the inner call, which runs only while answerContext_, and so the manager, exists.
  QMetaObject::invokeMethod(
      workerContext_.get(),
      [this, back, address, imageID, download, answer] {
        const std::optional<QByteArray> body = download(address);
        // Decoding and caching belong to the main thread; the call is dropped when the
        // manager (and with it `back`) is gone.
        QMetaObject::invokeMethod(
            back,
            [this, imageID, body, answer] {
              if (!body) {
                addNotFoundInfoForImgID(imageID);
                answer(QImage());
                return;
              }
              // Stored before the answer and regardless of the receiver, so an image whose window
              // has closed is there for the next request.
              storeInCache(imageID, *body);
              answer(decodeImage(*body));
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

std::optional<QByteArray> KvCOnlineImageManager::imageDataForBankIDAndCountry(
    const QString& bankID, std::optional<qint64> country) {
  if (bankID.isEmpty() || !country) return std::nullopt;
  return cachedOrDownloaded(
      QStringLiteral("%1-%2").arg(*country).arg(bankID), QStringLiteral("/bankinfo/"),
      {{QStringLiteral("cc"), QString::number(*country)}, {QStringLiteral("bc"), bankID}});
}

// The BIC alone is the cache ID, so the same bank fetched by bank ID and country has a separate
// cache file.
std::optional<QByteArray> KvCOnlineImageManager::imageDataForBIC(const QString& bic) {
  if (bic.isEmpty()) return std::nullopt;
  return cachedOrDownloaded(bic, QStringLiteral("/bankinfo/"), {{QStringLiteral("bic"), bic}});
}

std::optional<QByteArray> KvCOnlineImageManager::imageDataForFIDORGCountry(
    const QString& fid, const QString& org, std::optional<qint64> country) {
  if (fid.isEmpty() || org.isEmpty() || !country) return std::nullopt;
  // The country is part of the cache ID only; the server is asked just for fid and org. Passing
  // both to one arg call fills them together, so a "%3" inside fid is not taken for a placeholder.
  return cachedOrDownloaded(QStringLiteral("%1-%2-%3").arg(*country).arg(fid, org),
                            QStringLiteral("/bankinfo/"),
                            {{QStringLiteral("fid"), fid}, {QStringLiteral("org"), org}});
}

QImage KvCOnlineImageManager::decodeImage(const QByteArray& data) {
  if (data.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kAllocationLimitMiB);
  // Applies the orientation stored in the image. Turning can swap width and height, which does not
  // matter to the check below, as both sides have the same limit.
  reader.setAutoTransform(true);
  // The declared size is checked before any pixel is decoded.
  const QSize declared = reader.size();
  // An image whose format does not tell its size in advance is refused as well, since its size
  // could not be checked.
  if (!declared.isValid() || declared.width() > kMaxImageSide || declared.height() > kMaxImageSide)
    return {};
  return reader.read();
}

// The box is in display units, the result in pixels: a 200 × 100 image with a 64 × 64 box and
// scaling 2 becomes 128 × 128 pixels and is shown as 64 × 64. An image that fits keeps its pixels,
// so 40 × 40 at scaling 2 is shown as 20 × 20.
QImage KvCOnlineImageManager::imageFromDataWithMaxSizeScaling(const QByteArray& data,
                                                              const QSizeF& maxSize,
                                                              double scaling) {
  QImage image = decodeImage(data);
  if (image.isNull()) return {};
  const double s = scaling > 0 ? scaling : 1.0;
  if (image.width() > maxSize.width() || image.height() > maxSize.height()) {
    // Stretched to exactly the box: the aspect ratio is not kept.
    const QSize pixels(int(maxSize.width() * s), int(maxSize.height() * s));
    // A box smaller than one pixel in either direction gives a null image.
    if (pixels.isEmpty()) return {};
    QImage scaled(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show through the transparent parts of the
    // drawn image.
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), pixels), image);
    // Painting has to end before the image is assigned and so shared.
    painter.end();
    image = scaled;
  }
  image.setDevicePixelRatio(s);
  return image;
}

// Can block for a download. A null image means either that no data came or that the data could not
// be decoded.
QImage KvCOnlineImageManager::imageForBankIDAndCountry(const QString& bankID,
                                                       std::optional<qint64> country) {
  const auto data = imageDataForBankIDAndCountry(bankID, country);
  return data ? decodeImage(*data) : QImage();
}

QImage KvCOnlineImageManager::imageForBIC(const QString& bic) {
  const auto data = imageDataForBIC(bic);
  return data ? decodeImage(*data) : QImage();
}

QImage KvCOnlineImageManager::imageForFIDORGAndCountry(const QString& fid, const QString& org,
                                                       std::optional<qint64> country) {
  const auto data = imageDataForFIDORGCountry(fid, org, country);
  return data ? decodeImage(*data) : QImage();
}

// Scaling happens after loading, so the cache holds the original bytes and serves every size and
// scaling from one file.
QImage KvCOnlineImageManager::imageForBankIDAndCountryMaxSizeScaling(const QString& bankID,
                                                                     std::optional<qint64> country,
                                                                     const QSizeF& maxSize,
                                                                     double scaling) {
  const auto data = imageDataForBankIDAndCountry(bankID, country);
  return data ? imageFromDataWithMaxSizeScaling(*data, maxSize, scaling) : QImage();
}

QImage KvCOnlineImageManager::imageForBICMaxSizeScaling(const QString& bic, const QSizeF& maxSize,
                                                        double scaling) {
  const auto data = imageDataForBIC(bic);
  return data ? imageFromDataWithMaxSizeScaling(*data, maxSize, scaling) : QImage();
}

// Goes by the same cache ID as imageForFIDORGAndCountry, so after one of them has stored the
// image, the other needs no download.
QImage KvCOnlineImageManager::imageForFIDORGAndCountryMaxSizeScaling(const QString& fid,
                                                                     const QString& org,
                                                                     std::optional<qint64> country,
                                                                     const QSizeF& maxSize,
                                                                     double scaling) {
  const auto data = imageDataForFIDORGCountry(fid, org, country);
  return data ? imageFromDataWithMaxSizeScaling(*data, maxSize, scaling) : QImage();
}
