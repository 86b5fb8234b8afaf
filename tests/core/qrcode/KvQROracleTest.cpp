// Our reader against pictures made by the independent `qrencode` tool, and our encoder against
// the independent `zbarimg` decoder (both from scripts/setup); skipped when a tool is missing.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "KvQRCodeReader.h"
#include "KvQRCodeReaderProtocol.h"
#include "KvQREncode.h"

namespace {

// The name labels failures through SCOPED_TRACE; the text is what gets encoded and must come back
// unchanged.
struct OracleCase {
  QString name;
  QString text;
};

// An unreadable file and malformed JSON both give an empty list, not an error. The tests therefore
// assert the count of five before looping, since a loop over no cases would pass without testing
// anything.
QList<OracleCase> oracleCases() {
  QFile file(QStringLiteral(KV_TEST_DATA_DIR "/qr_oracle_cases.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<OracleCase> cases;
  for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
    cases.append(
        {entry[QStringLiteral("name")].toString(), entry[QStringLiteral("text")].toString()});
  return cases;
}

struct ToolRun {
  bool ok = false;
  QByteArray output;
};

// Blocks until the program ends, waiting at most 10 seconds for the start and 60 for the finish. A
// timeout or a missing program returns the default result, whose ok is false. Arguments go to the
// program as a list without a shell, so spaces and "&" in a case's text arrive intact. Only
// standard output is kept.
ToolRun runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  ToolRun result;
  if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) return result;
  result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  result.output = process.readAllStandardOutput();
  return result;
}

// A success appends to texts, results and pointCounts together, so the same index in the three
// lists belongs to the same callback.
class RecordingDelegate : public KvQRCodeReaderProtocol {
 public:
  void QRCodeReaderSucceededToScanImageWithResultPlainStringResultPoints(
      KvQRCodeReader*, const QImage&, const std::optional<QVariantMap>& result,
      const QString& plainString, const QList<QPointF>& points) override {
    texts << plainString;
    results << result;
    pointCounts << points.size();
  }
  void QRCodeReaderFailedToScanImageWithError(KvQRCodeReader*, const QImage&,
                                              const QString& error) override {
    errors << error;
  }
  QStringList texts;
  QList<std::optional<QVariantMap>> results;
  QList<qsizetype> pointCounts;
  QStringList errors;
};

class KvQROracleTest : public ::testing::Test {
 protected:
  static bool have(const char* tool) {
    return !QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty();
  }
  QTemporaryDir dir;
};

TEST_F(KvQROracleTest, ReaderDecodesQrencodePictures) {
  if (!have("qrencode") || !have("convert")) GTEST_SKIP() << "qrencode or convert missing";
  const QList<OracleCase> cases = oracleCases();
  ASSERT_EQ(cases.size(), 5);
  int index = 0;
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // The index keeps the originals apart as code0.png to code4.png, while variant.png is
    // overwritten by each conversion.
    const QString png = dir.filePath(QStringLiteral("code%1.png").arg(index++));
    // Byte mode (-8) and error correction level M are fixed here, so the cases differ in their
    // text alone.
    ASSERT_TRUE(runTool(QStringLiteral("qrencode"),
                        {QStringLiteral("-8"), QStringLiteral("-l"), QStringLiteral("M"),
                         QStringLiteral("-o"), png, c.text})
                    .ok);
    // The empty list stands for the untouched picture and skips convert. In the noise variant
    // -attenuate has to precede +noise, because ImageMagick applies a setting to the operators
    // after it.
    const QStringList variants[] = {
        {},
        {QStringLiteral("-rotate"), QStringLiteral("90")},
        {QStringLiteral("-scale"), QStringLiteral("300%")},
        {QStringLiteral("-attenuate"), QStringLiteral("0.4"), QStringLiteral("+noise"),
         QStringLiteral("Gaussian")},
    };
    for (const QStringList& variant : variants) {
      SCOPED_TRACE(variant.join(QLatin1Char(' ')).toStdString());
      QString picture = png;
      if (!variant.isEmpty()) {
        picture = dir.filePath(QStringLiteral("variant.png"));
        ASSERT_TRUE(
            runTool(QStringLiteral("convert"), QStringList{png} + variant + QStringList{picture})
                .ok);
      }
      // A new delegate per picture lets the checks below expect exactly one text, with nothing
      // carried over from the previous variant.
      RecordingDelegate delegate;
      KvQRCodeReader reader(&delegate);
      EXPECT_TRUE(reader.scanImage(QImage(picture)));
      // The callback must have come before scanImage returned, as nothing here waits for it. This
      // is an ASSERT because first() below needs a non-empty list.
      ASSERT_EQ(delegate.texts.size(), 1);
      EXPECT_EQ(delegate.texts.first(), c.text);
      EXPECT_EQ(delegate.pointCounts.first(), 4);
      EXPECT_TRUE(delegate.errors.isEmpty());
      // A dictionary is expected for "bank:" texts and no value for other texts; the plain string
      // is delivered in both cases.
      EXPECT_EQ(delegate.results.first().has_value(), c.text.startsWith(QLatin1String("bank:")));
      if (delegate.results.first()) {
        EXPECT_EQ(delegate.results.first()->value(QStringLiteral("URL_SCHEME")),
                  QStringLiteral("bank"));
      }
    }
  }
}

TEST_F(KvQROracleTest, ZbarimgDecodesOurCodes) {
  if (!have("zbarimg")) GTEST_SKIP() << "zbarimg missing";
  const QList<OracleCase> cases = oracleCases();
  ASSERT_EQ(cases.size(), 5);
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QImage image = KvQREncode::encodeWithText(c.text);
    ASSERT_FALSE(image.isNull());
    const QString png = dir.filePath(QStringLiteral("ours.png"));
    // Enlarging by a whole factor with the default fast transformation copies pixels without
    // smoothing, so the module edges stay sharp for zbarimg.
    ASSERT_TRUE(image.scaled(image.size() * 4).save(png));
    // Binary output: zbarimg otherwise guesses the character set of non-ASCII bytes (it reads
    // UTF-8 "ä" as Shift JIS) and ends the text with a newline.
    const ToolRun decoded =
        runTool(QStringLiteral("zbarimg"),
                {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), png});
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.output, c.text.toUtf8());
  }
}

TEST(KvQRCodeReaderTest, ReportsOneFailureForAPictureWithoutCode) {
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  RecordingDelegate delegate;
  KvQRCodeReader reader(&delegate);
  EXPECT_FALSE(reader.scanImage(picture));
  EXPECT_TRUE(delegate.texts.isEmpty());
  ASSERT_EQ(delegate.errors.size(), 1);
  EXPECT_FALSE(delegate.errors.first().isEmpty());
  // A null image takes the same failure path as a picture without a code: false is returned and a
  // second error is reported.
  EXPECT_FALSE(reader.scanImage(QImage()));
  EXPECT_EQ(delegate.errors.size(), 2);
}

TEST(KvQRCodeReaderTest, ReadsOurOwnCodesAndHandedInTexts) {
  RecordingDelegate delegate;
  KvQRCodeReader reader(&delegate);
  // The part "broken" has no "=", yet "amount=1" after it must still reach the dictionary.
  const QString url = QStringLiteral("bank://singlepayment?name=A&broken&amount=1");
  const QImage code = KvQREncode::encodeWithText(url);
  EXPECT_TRUE(reader.scanImage(code.scaled(code.size() * 3)));
  ASSERT_EQ(delegate.texts, QStringList{url});
  ASSERT_TRUE(delegate.results.first());
  EXPECT_EQ(delegate.results.first()->value(QStringLiteral("amount")), QStringLiteral("1"));

  // A null string returns true but calls no delegate method, so the count of texts stays at one.
  EXPECT_TRUE(reader.scannedImageResultInString(QString()));
  EXPECT_EQ(delegate.texts.size(), 1);
  EXPECT_TRUE(reader.scannedImageResultInString(QStringLiteral("hello")));
  ASSERT_EQ(delegate.texts.size(), 2);
  EXPECT_FALSE(delegate.results.last());
  // A text handed in directly has no picture behind it, so its success callback carries an empty
  // list of points.
  EXPECT_EQ(delegate.pointCounts.last(), 0);
}

}  // namespace
