// Goals: decoding a 640 × 480 frame with a code within 1.5× a bare ZXing::ReadBarcode on the same
// grey buffer; encoding a GiroCode picture within 1.5× a bare QRcode_encodeData plus the pixel
// copy.
#include <benchmark/benchmark.h>

#include <QtGui/QImage>

#include <ZXing/ReadBarcode.h>
#include <qrencode.h>

#include "KvQRCodeReader.h"
#include "KvQRCodeReaderProtocol.h"
#include "KvQREncode.h"

namespace {

// Carries the same name, BIC, IBAN, amount and purpose that BM_EncoderGiroCodeImage passes as
// separate arguments. Change both together, or the two encoding benchmarks no longer do comparable
// work.
const QString kGiroCode = QStringLiteral(
    "BCD\n001\n1\nSCT\nBEVODEBBXXX\nErika Mustermann\nDE88100900001234567892\nEUR12.34\n\n\n"
    "Rechnung 42\n");

// Draws the code six times enlarged in the middle of a dark grey frame. A code picture 41 pixels
// wide becomes 246 and starts at x = 320 - 123 = 197. The picture may be at most 80 pixels high,
// since 80 * 6 fills the 480 lines and setPixel needs coordinates inside the frame.
QImage frameWithCode() {
  QImage frame(640, 480, QImage::Format_RGB32);
  frame.fill(QColor(100, 96, 90));
  const QImage code = KvQREncode::encodeWithText(kGiroCode);
  const QImage big = code.scaled(code.size() * 6).convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < big.height(); ++y)
    for (int x = 0; x < big.width(); ++x)
      frame.setPixel(320 - big.width() / 2 + x, 240 - big.height() / 2 + y, big.pixel(x, y));
  return frame;
}

// Counts successful scans. Failures are not recorded, and show up as a count that is too low.
class CountingDelegate : public KvQRCodeReaderProtocol {
 public:
  void QRCodeReaderSucceededToScanImageWithResultPlainStringResultPoints(
      KvQRCodeReader*, const QImage&, const std::optional<QVariantMap>&, const QString&,
      const QList<QPointF>&) override {
    ++found;
  }
  void QRCodeReaderFailedToScanImageWithError(KvQRCodeReader*, const QImage&,
                                              const QString&) override {}
  int found = 0;
};

void BM_ReaderDecodesFrame(benchmark::State& state) {
  const QImage frame = frameWithCode();
  CountingDelegate delegate;
  KvQRCodeReader reader(&delegate);
  for (auto _ : state) benchmark::DoNotOptimize(reader.scanImage(frame));
  // Each iteration must have reported exactly one success. The comparison follows the loop
  // directly, so it relies on the reader calling its delegate before scanImage returns.
  if (delegate.found != int(state.iterations())) state.SkipWithError("no code read");
}
BENCHMARK(BM_ReaderDecodesFrame)->Unit(benchmark::kMillisecond);

void BM_BareZXingOnGreyBuffer(benchmark::State& state) {
  // The conversion to grey is done once, outside the loop, so only the ZXing call and its view are
  // timed.
  const QImage grey = frameWithCode().convertToFormat(QImage::Format_Grayscale8);
  const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
  for (auto _ : state) {
    // The view refers to the pixels of grey without copying them, so grey must outlive it. The
    // line length is passed because QImage may pad its rows.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) state.SkipWithError("no code read");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_BareZXingOnGreyBuffer)->Unit(benchmark::kMillisecond);

// Times the whole way from the separate fields to the finished picture.
void BM_EncoderGiroCodeImage(benchmark::State& state) {
  for (auto _ : state) {
    QImage image =
        KvQREncode::giroCodeImageWithMandatoryRemitteeNameBICIBANAndOptionalAmountUsagePurpose(
            QStringLiteral("Erika Mustermann"), QStringLiteral("BEVODEBBXXX"),
            QStringLiteral("DE88100900001234567892"), QStringLiteral("12.34"),
            QStringLiteral("Rechnung 42"));
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_EncoderGiroCodeImage)->Unit(benchmark::kMicrosecond);

void BM_BareQrencodePlusPixels(benchmark::State& state) {
  const QByteArray bytes = kGiroCode.toUtf8();
  for (auto _ : state) {
    // Version 0 lets the library choose the smallest symbol that holds the data.
    QRcode* code = QRcode_encodeData(
        int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()), 0, QR_ECLEVEL_M);
    // Leaves a quiet zone of four pixels on each side: a symbol 21 modules wide gives a picture of
    // 29 by 29.
    const int side = code->width + 8;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
      uchar* row = image.scanLine(y + 4) + 4;
      const unsigned char* source = code->data + size_t(y) * size_t(code->width);
      // Only the lowest bit of a module byte says dark or light. The other bits carry flags, so
      // testing the whole byte would turn light modules black.
      for (int x = 0; x < code->width; ++x) row[x] = (source[x] & 1) ? 0 : 255;
    }
    // The library allocates a new symbol on each call, and the caller has to free it.
    QRcode_free(code);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_BareQrencodePlusPixels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
