#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <functional>

#include <gtest/gtest.h>

namespace printtest {

// The oracle script beside these tests (pdfinfo, pdftotext, qpdf, pdftoppm).
inline QString pdfOracleScript() { return QStringLiteral(KV_PDF_ORACLE_DIR "/pdf_oracle.py"); }

// What the independent tools read from the PDF file; empty when the script failed.
inline QJsonObject readPdf(const QString& path, bool lines = false) {
  QProcess oracle;
  QStringList arguments{pdfOracleScript(), path};
  if (lines) arguments << QStringLiteral("--lines");
  oracle.start(QStringLiteral("/usr/bin/python3"), arguments);
  if (!oracle.waitForFinished(120000) || oracle.exitCode() != 0) {
    ADD_FAILURE() << "pdf oracle failed: " << oracle.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(oracle.readAllStandardOutput()).object();
}

// Runs the event loop until the condition holds or the bound passes; whether it holds.
inline bool driveUntil(const std::function<bool()>& condition, int milliseconds = 60000) {
  QDeadlineTimer deadline(milliseconds);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// A white picture of `width` × `height` points at the ratio, drawn by `draw` in points.
inline QImage renderPoints(double width, double height, double ratio,
                           const std::function<void(QPainter&)>& draw) {
  QImage image(int(width * ratio), int(height * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  painter.end();
  return image;
}

inline bool isDark(const QImage& image, int x, int y, int threshold = 160) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return false;
  return qGray(image.pixel(x, y)) < threshold;
}

// The horizontal extent (device pixels) of the dark pixels in the rows [y0, y1); {-1, -1} for none.
inline std::pair<int, int> darkColumns(const QImage& image, int y0, int y1, int threshold = 160) {
  int first = -1, last = -1;
  for (int y = std::max(0, y0); y < std::min(y1, image.height()); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (isDark(image, x, y, threshold)) {
        if (first < 0 || x < first) first = x;
        if (x > last) last = x;
      }
  return {first, last};
}

// The vertical extent (device pixels) of the dark pixels; {-1, -1} for none.
inline std::pair<int, int> darkRows(const QImage& image, int threshold = 160) {
  int first = -1, last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (isDark(image, x, y, threshold)) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

}  // namespace printtest
