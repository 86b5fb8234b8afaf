/*
 * Exercises the media manager's asynchronous work, downloads and thumbnail creation, and checks
 * both the stored results and who is told about them. A test starts the work with a manager call,
 * turns the event loop with driveUntil until a pending count, a recorded callback or a file shows
 * the end, and only then looks at the outcome. The HTTP server lives in the same thread as the
 * test, so it answers only while that loop turns. Thumbnail requests hand over a delegate pointer,
 * so the delegate has to outlive its request or be removed first.
 */
#include "MediaTestSupport.h"

#include "KvCMediaObjectThumbnailCreationDelegate.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

using namespace mediatest;

namespace {

// A small HTTP server on loopback: "/ok.txt" 200, "/missing.txt" 404, "/moved.txt" a redirect to
// "/ok.txt"; every request is counted by path.
class LoopbackServer {
 public:
  // No port is given, so the system picks a free one and url() reads it back.
  LoopbackServer() {
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      // Drains the queue, so no socket is left waiting if several connections arrived before this
      // ran.
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket] { answer(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
  }
  QStringList requests;

 private:
  // Takes the second word of the request line: "GET /ok.txt HTTP/1.1" gives "/ok.txt". A head
  // without a space gives an empty path, which ends in the 404 branch.
  void answer(QTcpSocket* socket) {
    const QByteArray head = socket->readAll();
    const QString path = QString::fromLatin1(head.split(' ').value(1));
    requests << path;
    QByteArray response;
    if (path == "/ok.txt") {
      // Content-Length has to equal the body's length; "from http" is 9 bytes.
      response = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nfrom http";
    } else if (path == "/moved.txt") {
      response =
          "HTTP/1.1 302 Found\r\nLocation: /ok.txt\r\nContent-Length: 0\r\nConnection: "
          "close\r\n\r\n";
    } else {
      response =
          "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
    }
    socket->write(response);
    // Closes only after the pending bytes are written, so the response is not cut short; the
    // disconnected signal then deletes the socket.
    socket->disconnectFromHost();
  }
  // Declared after `requests` and therefore destroyed first, along with any sockets it still owns,
  // while the list their handlers write to is alive.
  QTcpServer server;
};

TEST_F(MediaFixture, DownloadsStoreOnlyAnswersOfTheirOwnRequest) {
  LoopbackServer server;
  KvCDEntry* gone =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 3), dec("-2"), account);
  // False here means that nothing is stored yet, not that the request was refused: all four calls
  // return it and all four count as pending.
  EXPECT_FALSE(media->saveMediaObjectFromURLForEntryWithOption(server.url("/ok.txt"), entry, 2));
  EXPECT_FALSE(
      media->saveMediaObjectFromURLForEntryWithOption(server.url("/missing.txt"), entry, 2));
  EXPECT_FALSE(media->saveMediaObjectFromURLForEntryWithOption(server.url("/moved.txt"), entry, 2));
  EXPECT_FALSE(media->saveMediaObjectFromURLForEntryWithOption(server.url("/ok.txt"), gone, 2));
  EXPECT_EQ(media->pendingDownloads(), 4);
  // The entry goes while its download is still pending, so that answer has no entry left to be
  // attached to.
  tm->deleteTransactionDeleteTransferPartner(gone, 0);
  // Failed, redirected and orphaned downloads have to leave the pending count too, or this wait
  // never succeeds.
  ASSERT_TRUE(driveUntil([&] { return media->pendingDownloads() == 0; }));
  // Only the first answer is stored; the redirect is not followed.
  ASSERT_EQ(entry->media_objects().size(), 1);
  KvCDMediaObject* m = entry->media_objects().first();
  EXPECT_EQ(m->title(), "ok");
  EXPECT_EQ(QFileInfo(m->file_name()).suffix(), "txt");
  EXPECT_EQ(m->media_type(), 3);
  QFile file(stored(m));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "from http");
  EXPECT_EQ(m->last_hash(),
            QString::fromLatin1(
                QCryptographicHash::hash("from http", QCryptographicHash::Sha256).toHex()));
  // Kept like every other stored file: encrypted with the database, for the owner only.
  bool registered = false;
  for (const auto& update : db->filesToUpdate()) registered |= update.filePath == stored(m);
  EXPECT_TRUE(registered);
  // The "user" bits repeat the owner's for the running user.
  EXPECT_EQ(QFile::permissions(stored(m)) &
                ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Two requests are expected, one for `entry` and one for `gone`; a third would mean that the
  // redirect was followed.
  EXPECT_FALSE(server.requests.contains("/ok.txt") && server.requests.count("/ok.txt") > 2);
}

// ---- Thumbnails.

class Requester : public KvCMediaObjectThumbnailCreationDelegate {
 public:
  // One element per callback in order of arrival, so its size also counts finished requests.
  QList<KvCDMediaObject*> finished;
  void thumbnailCreationDidFinishForMediaObject(KvCDMediaObject* m) override { finished << m; }
};

TEST_F(MediaFixture, PictureThumbnailsFitAndAreNeverEnlarged) {
  struct Row {
    QSize size;
    QSize expected;
  };
  // The longer side is brought down to 128: 1000x500 is scaled by 0.128 to 128x64, and 300x1000 to
  // 38.4x128, rounded to 38. Pictures already within 128x128 keep their size.
  const Row rows[] = {{{1000, 500}, {128, 64}},
                      {{100, 50}, {100, 50}},
                      {{300, 1000}, {38, 128}},
                      {{128, 128}, {128, 128}}};
  for (const Row& row : rows) {
    QImage picture(row.size, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString name = QStringLiteral("p%1x%2.png").arg(row.size.width()).arg(row.size.height());
    const QString path = QDir(sources.path()).filePath(name);
    ASSERT_TRUE(picture.save(path));
    ASSERT_TRUE(
        media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(path), entry, 2));
    KvCDMediaObject* m = attachmentTitled(QFileInfo(name).completeBaseName());
    Requester requester;
    // Nothing has been created yet, so the first call returns a null image and only starts the
    // work. The wait below also keeps `requester` alive until it has been told.
    EXPECT_TRUE(media->thumbnailForMediaObjectWithCreationEndingDelegate(m, &requester).isNull());
    ASSERT_TRUE(driveUntil([&] { return !requester.finished.isEmpty(); }));
    EXPECT_EQ(requester.finished.first(), m);
    const QImage thumbnail = media->thumbnailForMediaObject(m);
    EXPECT_EQ(thumbnail.size(), row.expected) << name.toStdString();
  }
  // Unreadable picture: no file, the requester is told all the same.
  const QString broken = source("broken.jpg", "not a picture");
  media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(broken), entry, 2);
  Requester requester;
  media->thumbnailForMediaObjectWithCreationEndingDelegate(attachmentTitled("broken"), &requester);
  ASSERT_TRUE(driveUntil([&] { return !requester.finished.isEmpty(); }));
  EXPECT_FALSE(
      QFile::exists(media->urlForThumbnailOfMediaObject(attachmentTitled("broken")).toLocalFile()));
  // Other files get an icon.
  media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(source("notes.txt")), entry,
                                                  2);
  media->thumbnailForMediaObjectWithCreationEndingDelegate(attachmentTitled("notes"), &requester);
  // Two, because the same requester already holds the callback for the broken picture.
  ASSERT_TRUE(driveUntil([&] { return requester.finished.size() == 2; }));
  EXPECT_FALSE(media->thumbnailForMediaObject(attachmentTitled("notes")).isNull());
}

TEST_F(MediaFixture, APdfThumbnailMatchesPopplersOwnRendering) {
  // A landscape page made here with Qt's PDF writer.
  const QString pdf = QDir(sources.path()).filePath("landscape.pdf");
  {
    // The painter and then the writer are destroyed at the end of this block, which completes the
    // PDF before other programs read it.
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dpi one painter unit is one PDF point, so both rectangles lie within the page of about
    // 842x595.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(40, 40, 300, 200), QColor(200, 30, 30));
    painter.fillRect(QRectF(450, 250, 300, 250), QColor(20, 40, 220));
  }
  // The crop box as poppler-utils reads it.
  const QString info = run("/usr/bin/pdfinfo", {"-box", pdf});
  const QRegularExpressionMatch crop =
      QRegularExpression("CropBox:\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)")
          .match(info);
  ASSERT_TRUE(crop.hasMatch()) << info.toStdString();
  // The box is printed as left, bottom, right, top, so each side is a difference of two captures.
  const double width = crop.captured(3).toDouble() - crop.captured(1).toDouble();
  const double height = crop.captured(4).toDouble() - crop.captured(2).toDouble();
  // The width has to be the longer side for the expectation of 128 below to hold.
  ASSERT_GT(width, height);

  const QImage thumbnail =
      KvCMediaObjectsManager::createThumbnailFromPDFDocumentAtURL(QUrl::fromLocalFile(pdf));
  ASSERT_FALSE(thumbnail.isNull());
  EXPECT_EQ(thumbnail.width(), 128);
  // For 842x595 this is about 90.5; the tolerance covers rounding to whole pixels.
  EXPECT_NEAR(thumbnail.height(), 128.0 * height / width, 1.0);
  // The first rectangle starts 40 points in, about pixel 6 at this scale, so this corner shows
  // only background.
  EXPECT_EQ(thumbnail.pixelColor(2, 2), QColor(Qt::white));  // white, opaque background

  const QString reference = QDir(sources.path()).filePath("reference");
  // Scales the longer side to 128 like the thumbnail; -singlefile keeps a page number out of the
  // name, giving "reference.png".
  run("/usr/bin/pdftoppm",
      {"-f", "1", "-l", "1", "-scale-to", "128", "-png", "-singlefile", pdf, reference});
  const QImage expected(reference + ".png");
  ASSERT_FALSE(expected.isNull());
  EXPECT_NEAR(expected.width(), thumbnail.width(), 1);
  EXPECT_NEAR(expected.height(), thumbnail.height(), 1);
  // The sizes may differ by a pixel, so the reference is brought to the thumbnail's size to
  // compare pixel by pixel.
  const QImage scaled = expected.convertToFormat(QImage::Format_RGB32).scaled(thumbnail.size());
  double difference = 0;
  for (int y = 0; y < thumbnail.height(); ++y)
    for (int x = 0; x < thumbnail.width(); ++x) {
      const QColor a = thumbnail.pixelColor(x, y), b = scaled.pixelColor(x, y);
      difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue());
    }
  // Mean difference per colour channel on the 0 to 255 scale. Below 8 leaves room for differently
  // smoothed edges, while swapped red and blue would give over 30 with these two rectangles.
  EXPECT_LT(difference / (3.0 * thumbnail.width() * thumbnail.height()), 8.0);

  // Through the manager, as an attachment.
  ASSERT_TRUE(media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(pdf), entry, 2));
  Requester requester;
  media->thumbnailForMediaObjectWithCreationEndingDelegate(attachmentTitled("landscape"),
                                                           &requester);
  ASSERT_TRUE(driveUntil([&] { return !requester.finished.isEmpty(); }));
  EXPECT_EQ(media->thumbnailForMediaObject(attachmentTitled("landscape")).size(), thumbnail.size());
}

TEST_F(MediaFixture, AManagerGoneWithQueuedThumbnailsCallsNobody) {
  QImage picture(2000, 1500, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  const QString path = QDir(sources.path()).filePath("big.png");
  ASSERT_TRUE(picture.save(path));
  media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(path), entry, 2);
  KvCDMediaObject* m = attachmentTitled("big");
  Requester requester;
  for (int i = 0; i < 50; ++i)
    media->thumbnailForMediaObjectWithCreationEndingDelegate(m, &requester);
  EXPECT_EQ(media->pendingThumbnailRequests(), 1);  // one requester per attachment
  // The database goes away with its managers while the work is queued.
  close();
  // Events already queued run first, then the pool finishes its work, and the second round
  // delivers whatever the workers posted after the manager was gone. `m` must not be used after
  // the close.
  QCoreApplication::processEvents();
  QThreadPool::globalInstance()->waitForDone(30000);
  QCoreApplication::processEvents();
  // The requester is still alive here, so a stray callback would be recorded rather than lost.
  EXPECT_TRUE(requester.finished.isEmpty());
}

// Removing a delegate cancels only the notification: the thumbnail is still created, so its file
// serves as the sign that the work is done.
TEST_F(MediaFixture, RemovedRequestersAreNotTold) {
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString path = QDir(sources.path()).filePath("red.png");
  ASSERT_TRUE(picture.save(path));
  media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(path), entry, 2);
  Requester requester;
  media->thumbnailForMediaObjectWithCreationEndingDelegate(attachmentTitled("red"), &requester);
  media->removeDelegateForThumbnailCreation(&requester);
  EXPECT_EQ(media->pendingThumbnailRequests(), 0);
  const QString thumbnail =
      media->urlForThumbnailOfMediaObject(attachmentTitled("red")).toLocalFile();
  ASSERT_TRUE(driveUntil([&] { return QFile::exists(thumbnail); }));
  // The file can appear before its completion is delivered to this thread; this gives a late
  // callback the chance to show up.
  QCoreApplication::processEvents();
  EXPECT_TRUE(requester.finished.isEmpty());
}

}  // namespace
