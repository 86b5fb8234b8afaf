// Bank logos against a loopback TLS server with the test certificates.

#include "KvCOnlineImageManager.h"

#include "KvHelper.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include "../../support/TlsLoopbackServer.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Encodes a solid red image in memory: the buffer writes through its pointer into `data`, so the
// returned bytes form a complete, decodable PNG of the given size.
QByteArray pngOf(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data;
}

// A PNG header that declares `side` × `side` pixels, with a valid CRC and no pixels.
QByteArray pngDeclaring(quint32 side) {
  // The chunk type opens this array because a PNG CRC covers the type and the chunk data, but not
  // the length field in front of them.
  QByteArray ihdr("IHDR");
  // Width, then height, each as four bytes with the highest first: 100000 is 0x000186A0 and
  // becomes 00 01 86 A0.
  for (const quint32 value : {side, side})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.append(char((value >> shift) & 0xff));
  // The explicit length keeps the zero bytes, which would otherwise end the string literal early.
  ihdr.append("\x08\x06\x00\x00\x00", 5);
  const quint32 crc =
      quint32(::crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), uInt(ihdr.size())));
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  // The length field counts the 13 data bytes (4 + 4 + 5) and leaves out the type, so `ihdr`
  // itself is 17 bytes long.
  out.append("\x00\x00\x00\x0d", 4).append(ihdr);
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char((crc >> shift) & 0xff));
  // Signature, length, chunk and CRC make 8 + 4 + 17 + 4 = 33 bytes, so 27 zeros fill the file up
  // to 60. The condition keeps the count from going negative.
  out.append(QByteArray(60 - out.size() > 0 ? 60 - out.size() : 0, '\0'));
  return out;
}

// Gives each test its own cache folder and a fixed clock, while the certificates are copied once
// for the whole suite. The server address and the last cleaning date live in the process-wide user
// defaults, so they must be cleared around each test.
class BankLogoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs = std::make_unique<QTemporaryDir>();
    kvtest::copyTestCertificates(certs->path());
  }
  static void TearDownTestSuite() { certs.reset(); }
  void SetUp() override {
    // Skipping here returns before the clock is replaced and keeps the test body from running.
    // TearDown still runs, and its resets do no harm then.
    if (!QFileInfo::exists(certs->filePath("ca.pem"))) GTEST_SKIP() << "openssl is missing";
    // The lambda reads `now` at each call and holds a pointer to this fixture, so TearDown has to
    // remove it before the fixture is destroyed.
    KvHelper::setCurrentDateProviderForTesting([this] { return now; });
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCOnlineImageManager::lastCleanKey());
  }
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCOnlineImageManager::bankInfoServerURLKey());
    KvHelper::setCurrentDateProviderForTesting({});
  }
  // Starts a server with the named certificate and stores its address as the bank info server. A
  // later call overwrites that address, so requests go to the server created last. The caller must
  // keep the returned object alive while images are loaded.
  std::unique_ptr<TlsLoopbackServer> server(const QString& name = "server") {
    auto out = std::make_unique<TlsLoopbackServer>(certs->filePath(name + ".pem"),
                                                   certs->filePath(name + ".key"));
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        QStringLiteral("https://localhost:%1").arg(out->port()),
        KvCOnlineImageManager::bankInfoServerURLKey());
    return out;
  }
  // Each call builds a new instance over the same folder, so files cached by one are visible to
  // the next. Only the test CA is trusted, which makes the outcome independent of the system's
  // certificates.
  std::unique_ptr<KvCOnlineImageManager> manager() {
    return std::make_unique<KvCOnlineImageManager>(
        folder.filePath("imgs"),
        KvCTransportSettings::trustingOnly(QSslCertificate::fromPath(certs->filePath("ca.pem"))));
  }

  static inline std::unique_ptr<QTemporaryDir> certs;
  QTemporaryDir folder;
  QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(10, 0));
};

TEST_F(BankLogoTest, ScalingStretchesIntoTheBoxAndCountsPoints) {
  struct Row {
    int width, height;
    double scaling;
    QSize pixels;
    QSizeF points;
  };
  // At scaling 2 the 64-point box is 128 pixels wide. A 120 × 40 image fills it completely and
  // loses its aspect ratio, whereas 32 × 32 keeps its pixels and measures 32 / 2 = 16 points.
  // Scaling 0 gives the same sizes as a factor of 1 would.
  const Row rows[] = {
      {120, 40, 2, {128, 128}, {64, 64}}, {32, 32, 2, {32, 32}, {16, 16}},
      {120, 40, 0, {64, 64}, {64, 64}},   {32, 32, 0, {32, 32}, {32, 32}},
      {64, 64, 1, {64, 64}, {64, 64}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " at " << row.scaling);
    const QImage image = KvCOnlineImageManager::imageFromDataWithMaxSizeScaling(
        pngOf(row.width, row.height), QSizeF(64, 64), row.scaling);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), row.pixels);
    // The size in points is the pixel size divided by the image's device pixel ratio, so this also
    // checks that the ratio was set.
    EXPECT_EQ(image.deviceIndependentSize(), row.points);
  }
  EXPECT_TRUE(
      KvCOnlineImageManager::imageFromDataWithMaxSizeScaling("not an image", {64, 64}, 1).isNull());
  // A tiny file that declares 100000 × 100000 pixels is refused before any decoding.
  const QByteArray bomb = pngDeclaring(100000);
  // Decoded at four bytes per pixel, these 60 bytes would ask for 100000 × 100000 × 4 bytes, about
  // 40 GB.
  EXPECT_EQ(bomb.size(), 60);
  EXPECT_TRUE(KvCOnlineImageManager::decodeImage(bomb).isNull());
  EXPECT_TRUE(KvCOnlineImageManager::imageFromDataWithMaxSizeScaling(bomb, {64, 64}, 2).isNull());
}

TEST_F(BankLogoTest, CacheNamesStayInsideTheFolder) {
  // A dot or colon is encoded at the start of the name, so in "../x" the second dot stays. The
  // percent sign is encoded too, which keeps "50%" apart from names that contain real escapes.
  const struct {
    const char* id;
    const char* name;
  } rows[] = {
      {"280-10020030", "280-10020030"}, {"../x", "%2E.%2Fx"}, {"a/b", "a%2Fb"}, {"50%", "50%25"},
      {".hidden", "%2Ehidden"},         {":logo", "%3Alogo"}};
  for (const auto& row : rows) {
    const QString name = KvCOnlineImageManager::cacheFileNameForImgID(row.id);
    EXPECT_EQ(name, row.name);
    // An unencoded "a/b" would give /c/imgs/a as its parent, and "../x" would leave the folder.
    EXPECT_EQ(QFileInfo(QDir("/c/imgs").filePath(name)).path(), "/c/imgs");
  }
  // Only regular files are read: a link named like a logo is not followed.
  auto images = manager();
  QDir().mkpath(folder.filePath("imgs"));
  // The link target exists on Unix systems, so the failed load cannot be put down to a dangling
  // link.
  ASSERT_TRUE(QFile::link("/etc/passwd", folder.filePath("imgs/280-99999999")));
  EXPECT_FALSE(images->loadImageFromCacheWithID("280-99999999"));
}

TEST_F(BankLogoTest, AMissingLogoIsDownloadedOnceAndKept) {
  auto bank = server();
  ASSERT_TRUE(bank->ready());
  bank->answer(TlsLoopbackServer::httpOk(pngOf(8, 8)));
  auto images = manager();
  const auto data = images->imageDataForBankIDAndCountry("10020030", 280);
  ASSERT_TRUE(data);
  EXPECT_EQ(bank->requestLines(), QList<QByteArray>{"GET /bankinfo/?cc=280&bc=10020030 HTTP/1.1"});
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("imgs/280-10020030")));
  EXPECT_FALSE(images->imageForBankIDAndCountry("10020030", 280).isNull());
  // The count is still one after the image call, so that call was answered without the server.
  EXPECT_EQ(bank->requestLines().size(), 1);

  // Values are percent-encoded; IDs with "../", "%" and "/" stay in the folder.
  ASSERT_TRUE(images->imageDataForBIC("../x%/y&z=1"));
  // The query encodes "&" and "=" as well, because they would otherwise start a new parameter.
  EXPECT_EQ(bank->requestLines().last(), "GET /bankinfo/?bic=..%2Fx%25%2Fy%26z%3D1 HTTP/1.1");
  EXPECT_EQ(QDir(folder.filePath("imgs")).entryList(QDir::Files).size(), 2);
  // The file name follows different rules from the query: "&" and "=" stay, but the leading dot is
  // encoded.
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("imgs/%2E.%2Fx%25%2Fy&z=1")));
  ASSERT_TRUE(images->imageDataForFIDORGCountry("10898", "KAV BANK", 840));
  // With FID and ORG the country 840 does not appear in the request.
  EXPECT_EQ(bank->requestLines().last(), "GET /bankinfo/?fid=10898&org=KAV%20BANK HTTP/1.1");
}

TEST_F(BankLogoTest, UntrustedServersAndBadAnswersGiveNoLogoAndNoSecondRequest) {
  struct Row {
    const char* name;
    QString certificate;
    QByteArray answer;
  };
  // The first three rows serve a valid PNG, so the certificate alone can make them fail. The last
  // two use the good certificate, so there the answer is the cause.
  const Row rows[] = {
      {"expired", "expired", TlsLoopbackServer::httpOk(pngOf(4, 4))},
      {"other host", "otherhost", TlsLoopbackServer::httpOk(pngOf(4, 4))},
      {"self-signed", "selfsigned", TlsLoopbackServer::httpOk(pngOf(4, 4))},
      {"redirect", "server",
       "HTTP/1.1 301 Moved\r\nLocation: https://localhost:1/x\r\nContent-Length: 0\r\n"
       "Connection: close\r\n\r\n"},
      {"2 MiB", "server", TlsLoopbackServer::httpOk(QByteArray(2 * 1024 * 1024, 'x'))},
  };
  // Failures are remembered across instances, so each row needs its own bank code: 20031001 for
  // the first, 20031005 for the last.
  int code = 1000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto bank = server(row.certificate);
    bank->answer(row.answer);
    auto images = manager();
    const QString bankID = QString::number(20030000 + ++code);
    EXPECT_FALSE(images->imageDataForBankIDAndCountry(bankID, 280));
    // A failed load may connect more than once, so the later check compares with this count
    // instead of expecting exactly one.
    const int connections = bank->connections();
    EXPECT_GE(connections, 1);
    // The failure is remembered for the rest of the run, also by a new instance.
    EXPECT_FALSE(manager()->imageDataForBankIDAndCountry(bankID, 280));
    EXPECT_EQ(bank->connections(), connections);
    EXPECT_TRUE(KvCOnlineImageManager::isNotFoundForImgID("280-" + bankID));
  }
  // An address without TLS is never asked; without any address only the cache answers.
  auto bank = server();
  // Replaces the https address that server() has just stored, while the port still leads to a
  // listening server. A wrongly sent request would therefore show up in the connection count.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QStringLiteral("http://localhost:%1").arg(bank->port()),
      KvCOnlineImageManager::bankInfoServerURLKey());
  EXPECT_FALSE(manager()->imageDataForBIC("GENODEF1XYZ"));
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      KvCOnlineImageManager::bankInfoServerURLKey());
  EXPECT_FALSE(manager()->imageDataForBIC("GENODEF1XYZ"));
  EXPECT_EQ(bank->connections(), 0);
}

TEST_F(BankLogoTest, TheCacheIsEmptiedAfterTwentyEightDays) {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString file = folder.filePath("imgs/280-10020030");
  struct Row {
    int daysAgo;
    bool emptied;
  };
  // The rows lie one day either side of the limit. With the clock at 15 June 2026 they stand for a
  // last cleaning on 19 May and on 17 May.
  for (const Row row : {Row{27, false}, Row{29, true}}) {
    SCOPED_TRACE(row.daysAgo);
    ASSERT_TRUE(QDir().mkpath(folder.filePath("imgs")));
    QFile logo(file);
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    logo.write(pngOf(2, 2));
    logo.close();
    // The date must be stored before the manager is built, because the check runs on construction:
    // no image is requested here.
    defaults.setObjectForKey(now.addDays(-row.daysAgo), KvCOnlineImageManager::lastCleanKey());
    auto images = manager();
    EXPECT_EQ(QFileInfo::exists(file), !row.emptied);
    // The stored date moves to the current time only when the cache was emptied. Moving it on
    // every start would keep postponing the next cleaning.
    EXPECT_EQ(defaults.objectForKey(KvCOnlineImageManager::lastCleanKey()).toDateTime(),
              row.emptied ? now : now.addDays(-row.daysAgo));
  }
}

}  // namespace
