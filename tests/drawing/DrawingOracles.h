#pragma once

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

namespace drawingtest {

// Runs a tool and answers its standard output, or an empty text when it fails.
inline QByteArray run(const QString& program, const QStringList& arguments,
                      QByteArray* errors = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return QByteArray();
  if (errors) *errors = process.readAllStandardError();
  return process.readAllStandardOutput();
}

// rsvg-convert's rendering of an SVG text on white.
inline QImage rsvg(const QString& svg, const QString& folder) {
  const QString in = folder + QStringLiteral("/in.svg"), out = folder + QStringLiteral("/out.png");
  QFile file(in);
  file.open(QIODevice::WriteOnly);
  file.write(svg.toUtf8());
  file.close();
  run(QStringLiteral("/usr/bin/rsvg-convert"),
      {QStringLiteral("-b"), QStringLiteral("white"), in, QStringLiteral("-o"), out});
  return QImage(out).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace drawingtest
