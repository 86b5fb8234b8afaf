// Thumbnails of attachments (KvCMediaObjectsManager): made on threads of Qt's global pool,
// stored as PNG files in "ThumbnailCache", reported back on the main thread.
#include "KvCMediaObjectsManager.h"

#include "KvCDMediaObject.h"
#include "KvCDStoredPicture.h"
#include "KvCMediaObjectThumbnailCreationDelegate.h"
#include "KvCOpenDatabaseManager.h"

#include "DataFolder.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"

#include <poppler-qt6.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <cmath>

// What a thumbnail worker may reach: the receiver of its result on the main thread, cleared
// (under the lock) when the manager goes away, so that a worker never posts to a dead object
// and queued workers do not even start their work.
struct KvCMediaObjectsManager::ThumbnailChannel {
  QMutex lock;
  std::unique_ptr<QObject> receiver;  // lives on the main thread; deleted only by the manager
  bool cancelled = false;
};

namespace {

QSize fittedSize(const QSizeF& size, int bound) {
  if (size.width() <= 0 || size.height() <= 0) return QSize();
  if (size.width() <= bound && size.height() <= bound)
    return QSize(int(std::lround(size.width())), int(std::lround(size.height())));
  const double scale = std::min(bound / size.width(), bound / size.height());
  return QSize(std::max(1, int(std::lround(size.width() * scale))),
               std::max(1, int(std::lround(size.height() * scale))));
}

QByteArray pngData(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  return image.save(&buffer, "PNG") ? bytes : QByteArray();
}

// A plain page with a folded corner for files without any icon.
QImage drawnPage() {
  const int size = KvCMediaObjectsManager::kThumbnailSize;
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPolygonF page(
      {QPointF(24, 8), QPointF(84, 8), QPointF(104, 28), QPointF(104, 120), QPointF(24, 120)});
  painter.setPen(QPen(QColor(150, 150, 150), 2));
  painter.setBrush(Qt::white);
  painter.drawPolygon(page);
  painter.drawPolyline(QPolygonF({QPointF(84, 8), QPointF(84, 28), QPointF(104, 28)}));
  return image;
}

}  // namespace

QImage KvCMediaObjectsManager::getThumbnailFromImage(const QImage& image) {
  if (image.isNull()) return QImage();
  const QSize size = fittedSize(image.size(), kThumbnailSize);
  if (size == image.size()) return image;
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage KvCMediaObjectsManager::createThumbnailFromImageFileAtPath(const QString& path) {
  // Read through the folder layer: a link at the attachment's place is not followed.
  QByteArray bytes;
  if (!kvp::DataFolder::readFile(path, &bytes)) return QImage();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (size.isValid()) {
    const QSize fitted = fittedSize(size, kThumbnailSize);
    // Decoding at the small size spares a full-size picture in memory.
    if (fitted != size) reader.setScaledSize(fitted);
  }
  const QImage image = reader.read();
  return image.isNull() ? QImage() : getThumbnailFromImage(image);
}

QImage KvCMediaObjectsManager::createThumbnailFromPDFDocumentAtURL(const QUrl& url) {
  QByteArray bytes;
  if (!kvp::DataFolder::readFile(url.toLocalFile(), &bytes)) return QImage();
  std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
  if (!document || document->isLocked() || document->numPages() < 1) return QImage();
  document->setPaperColor(Qt::white);
  document->setRenderHint(Poppler::Document::Antialiasing);
  document->setRenderHint(Poppler::Document::TextAntialiasing);
  std::unique_ptr<Poppler::Page> page = document->page(0);
  if (!page) return QImage();
  const QSizeF points = page->pageSizeF();  // the crop box, in points
  const QSize fitted = fittedSize(points, kThumbnailSize);
  if (fitted.isEmpty()) return QImage();
  // Rendered straight at the thumbnail's scale: a huge page never exists at full size.
  const double dpiX = 72.0 * fitted.width() / points.width();
  const double dpiY = 72.0 * fitted.height() / points.height();
  QImage image = page->renderToImage(dpiX, dpiY, 0, 0, fitted.width(), fitted.height());
  if (image.isNull()) return QImage();
  if (image.size() != fitted)
    image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image.convertToFormat(QImage::Format_RGB32);
}

QImage KvCMediaObjectsManager::iconThumbnailForFileAtPath(const QString& path) {
  // The content is looked at only in a file standing there itself, never through a link.
  const bool file = kvp::DataFolder::kindOf(path) == kvp::OpenedFolder::Kind::File;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(
      path, file ? QMimeDatabase::MatchDefault : QMimeDatabase::MatchExtension);
  const QStringList names = {type.iconName(), type.genericIconName()};
  static const QStringList themes = {QStringLiteral("/usr/share/icons/hicolor"),
                                     QStringLiteral("/usr/share/icons/Adwaita"),
                                     QStringLiteral("/usr/share/icons/gnome")};
  static const QStringList sizes = {QStringLiteral("128x128"), QStringLiteral("96x96"),
                                    QStringLiteral("64x64"), QStringLiteral("48x48")};
  for (const QString& name : names) {
    if (name.isEmpty()) continue;
    for (const QString& theme : themes)
      for (const QString& size : sizes) {
        const QString file = QStringLiteral("%1/%2/mimetypes/%3.png").arg(theme, size, name);
        if (!QFileInfo::exists(file)) continue;
        const QImage icon(file);
        if (!icon.isNull()) return icon;
      }
  }
  return drawnPage();
}

QImage KvCMediaObjectsManager::createThumbnailForFileOfType(const QString& path, qint64 mediaType) {
  if (mediaType == PDF) return createThumbnailFromPDFDocumentAtURL(QUrl::fromLocalFile(path));
  if (mediaType == Image) return createThumbnailFromImageFileAtPath(path);
  return iconThumbnailForFileAtPath(path);
}

bool KvCMediaObjectsManager::saveThumbnailDataToDiskAtURL(const QByteArray& data, const QUrl& url) {
  if (data.isEmpty() || !url.isLocalFile()) return false;
  // A link at the thumbnail's place is replaced, never written through.
  return kvp::DataFolder::writeFile(url.toLocalFile(), data);
}

QUrl KvCMediaObjectsManager::urlForThumbnailOfMediaObject(KvCDMediaObject* mediaObject) {
  if (!mediaObject || !KvCDStoredPicture::isSafeFileName(mediaObject->file_name())) return QUrl();
  const QString folder = thumbnailFolder();
  if (folder.isEmpty()) return QUrl();
  const QString name = mediaObject->file_name();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > 0 ? name.left(dot) : name;
  return QUrl::fromLocalFile(QDir(folder).filePath(stem + QStringLiteral(".png")));
}

QImage KvCMediaObjectsManager::thumbnailForMediaObjectWithCreationEndingDelegate(
    KvCDMediaObject* mediaObject, KvCMediaObjectThumbnailCreationDelegate* requester) {
  if (!mediaObject || mediaObject->file_name().isEmpty()) return QImage();
  const QUrl thumbnail = urlForThumbnailOfMediaObject(mediaObject);
  if (thumbnail.isEmpty()) return QImage();
  QByteArray storedBytes;
  if (kvp::DataFolder::readFile(thumbnail.toLocalFile(), &storedBytes)) {
    const QImage stored = QImage::fromData(storedBytes);
    if (!stored.isNull()) return stored;
  }
  if (!fileForMediaObjectExists(mediaObject)) return QImage();
  const QString fileName = mediaObject->file_name();
  const QString key = QFileInfo(thumbnail.toLocalFile()).completeBaseName();
  if (requester) m_pendingThumbnailRequests.insert(key, requester);
  if (!m_thumbnailChannel) {
    m_thumbnailChannel = std::make_shared<ThumbnailChannel>();
    m_thumbnailChannel->receiver = std::make_unique<QObject>();
  }
  // The worker gets values only; records stay on the main thread.
  const QString path = fullPathURLForMediaObject(mediaObject).toLocalFile();
  const qint64 type = mediaObject->media_type();
  const QString target = thumbnail.toLocalFile();
  std::shared_ptr<ThumbnailChannel> channel = m_thumbnailChannel;
  QThreadPool::globalInstance()->start([channel, path, type, target, key, fileName, this] {
    {
      QMutexLocker lock(&channel->lock);
      if (channel->cancelled) return;
    }
    const QImage image = createThumbnailForFileOfType(path, type);
    {
      QMutexLocker lock(&channel->lock);
      if (channel->cancelled) return;
    }
    if (!image.isNull()) saveThumbnailDataToDiskAtURL(pngData(image), QUrl::fromLocalFile(target));
    QMutexLocker lock(&channel->lock);
    if (channel->cancelled || !channel->receiver) return;
    // Queued to the main thread; dropped with the receiver when the manager goes away.
    QMetaObject::invokeMethod(
        channel->receiver.get(), [this, key, fileName] { thumbnailFinished(key, fileName); },
        Qt::QueuedConnection);
  });
  return QImage();
}

void KvCMediaObjectsManager::thumbnailFinished(const QString& key, const QString& fileName) {
  KvCMediaObjectThumbnailCreationDelegate* requester = m_pendingThumbnailRequests.take(key);
  if (!requester) return;
  kvp::ManagedObjectContext* moc = context();
  if (!moc) return;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("MediaObject"));
  request.setPredicate(kvp::Predicate::format(QStringLiteral("file_name == %@"), fileName));
  request.setFetchLimit(1);
  const auto found = moc->executeFetchRequest(request);
  if (found && !found->isEmpty())
    if (auto* mediaObject = dynamic_cast<KvCDMediaObject*>(found->first()))
      requester->thumbnailCreationDidFinishForMediaObject(mediaObject);
}

void KvCMediaObjectsManager::removeDelegateForThumbnailCreation(
    KvCMediaObjectThumbnailCreationDelegate* requester) {
  for (auto it = m_pendingThumbnailRequests.begin(); it != m_pendingThumbnailRequests.end();)
    it = it.value() == requester ? m_pendingThumbnailRequests.erase(it) : std::next(it);
}

void KvCMediaObjectsManager::cancelThumbnails() {
  m_pendingThumbnailRequests.clear();
  if (m_thumbnailChannel) {
    QMutexLocker lock(&m_thumbnailChannel->lock);
    m_thumbnailChannel->cancelled = true;
    // Deleting the receiver drops the results already queued to it.
    m_thumbnailChannel->receiver.reset();
  }
  m_thumbnailChannel.reset();
}
