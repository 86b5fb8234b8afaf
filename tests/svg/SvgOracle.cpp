/*
 * Draws an SVG with the program's own painter and with two other renderers, and measures how far
 * the pictures differ. The two in-process renderers take their image size from fittedSize, so
 * their pictures can be compared pixel by pixel, while rsvg-convert keeps the aspect through its
 * own option. The external tools read and write numbered PNG files in one scratch folder. A tool
 * that fails shows up as a null image or an empty optional, so callers have to check for both.
 */
#include "SvgOracle.h"

#include "SVGData.h"
#include "SVGViewPainter.h"
#include "TestEnvironment.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

namespace svgoracle {

namespace {

QString scratchFolder() {
  // Evaluated once per process, so changing the variable after the first picture has no effect.
  static const QString folder = [] {
    // KV_SVG_ORACLE_KEEP names a folder that keeps the pictures for looking at them.
    const QString keep = qEnvironmentVariable("KV_SVG_ORACLE_KEEP");
    const QString path =
        keep.isEmpty() ? kvtest::temporaryHome() + QStringLiteral("/svg-oracle") : keep;
    QDir().mkpath(path);
    return path;
  }();
  return folder;
}

QString uniquePath(const QString& stem) {
  // Keeps pictures with the same stem apart: if the third call overall has the stem "rsvg", it
  // gets 003-rsvg.png. Counting restarts in each process, so a later run can overwrite pictures in
  // a kept folder.
  static int counter = 0;
  return scratchFolder() +
         QStringLiteral("/%1-%2.png").arg(++counter, 3, 10, QLatin1Char('0')).arg(stem);
}

}  // namespace

QSize fittedSize(const QString& svgPath, int size) {
  SVGData document(QUrl::fromLocalFile(svgPath));
  document.convertPathesFromXmlDoc();
  const QRectF box = document.viewBox();
  // The negated form also catches sides that are NaN, so the division below only sees a positive
  // longer side.
  if (!(box.width() > 0 && box.height() > 0) || box.width() == box.height())
    return QSize(size, size);
  // The longer side becomes `size`: a 32 × 28 box at 256 gives scale 8 and a result of 256 × 224.
  const double scale = size / std::max(box.width(), box.height());
  return QSize(qRound(box.width() * scale), qRound(box.height() * scale));
}

QImage renderOurs(const QString& svgPath, int size, const QColor& mainColor,
                  const QColor& borderColor) {
  SVGData document(QUrl::fromLocalFile(svgPath));
  document.convertPathesFromXmlDoc();
  if (mainColor.isValid()) document.setMainColor(mainColor);
  if (borderColor.isValid()) document.setBorderColor(borderColor);
  // Loads the file again into a document of its own, so the colours set above cannot influence the
  // size.
  const QSize fitted = fittedSize(svgPath, size);
  QImage image(fitted, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  SVGViewPainter::drawSVGDataInBounds(painter, &document, QRectF(QPointF(0, 0), QSizeF(fitted)),
                                      true);
  painter.end();
  return image;
}

QImage renderRsvg(const QString& svgPath, int size) {
  const QString out = uniquePath(QStringLiteral("rsvg"));
  QProcess process;
  process.start(QStringLiteral("rsvg-convert"),
                {QStringLiteral("-a"), QStringLiteral("-b"), QStringLiteral("white"),
                 QStringLiteral("-w"), QString::number(size), QStringLiteral("-h"),
                 QString::number(size), svgPath, QStringLiteral("-o"), out});
  // A tool that cannot be started also makes waitForFinished return false, so it ends as a null
  // image just like a timeout.
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
  return QImage(out);
}

QImage renderQtSvg(const QString& svgPath, int size) {
  QSvgRenderer renderer(svgPath);
  const QSize fitted = fittedSize(svgPath, size);
  QImage image(fitted, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(fitted)));
  painter.end();
  return image;
}

std::vector<std::optional<double>> differingPixels(const QList<std::pair<QImage, QImage>>& pairs) {
  // Each entry starts empty; a pair that gets no number below therefore reads as failed.
  std::vector<std::optional<double>> counts(pairs.size());
  // Pairs whose pictures were saved, by their place in the run's image list.
  QList<qsizetype> saved;
  QStringList arguments{QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                        QStringLiteral("10%")};
  for (qsizetype i = 0; i < pairs.size(); ++i) {
    const QString a = uniquePath(QStringLiteral("ours"));
    const QString b = uniquePath(QStringLiteral("ref"));
    if (!pairs.at(i).first.save(a) || !pairs.at(i).second.save(b)) continue;
    // The parentheses confine -compare to this pair and leave one result image for it, so the
    // result's number matches the pair's position in `saved`.
    arguments << QStringLiteral("(") << a << b << QStringLiteral("-compare") << QStringLiteral(")");
    saved.append(i);
  }
  if (saved.isEmpty()) return counts;
  // %s is the image's number in the run, and info: prints the text to standard output instead of
  // writing a picture.
  arguments << QStringLiteral("-format") << QStringLiteral("%s:%[distortion]\n")
            << QStringLiteral("info:");
  QProcess process;
  process.start(QStringLiteral("/usr/bin/convert"), arguments);
  // All pairs share this run, so one failing exit leaves every count empty.
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return counts;
  const QStringList lines =
      QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  for (const QString& line : lines) {
    bool indexOk = false, valueOk = false;
    // If the second of three pairs could not be saved, `saved` holds 0 and 2, and the line "1:37"
    // puts 37 into counts[2].
    const qsizetype index = line.section(u':', 0, 0).toLongLong(&indexOk);
    const double value = line.section(u':', 1).toDouble(&valueOk);
    if (indexOk && valueOk && index >= 0 && index < saved.size()) counts[saved.at(index)] = value;
  }
  return counts;
}

QString recolouredCopy(const QString& svgPath, const QString& folder, const QColor& mainColor,
                       const QColor& borderColor) {
  QFile in(svgPath);
  if (!in.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(in.readAll());
  // name() yields #rrggbb, so an alpha value in the colour is lost.
  text.replace(QStringLiteral("url(#main_color)"), mainColor.name());
  text.replace(QStringLiteral("url(#border_color)"), borderColor.name());
  // The file name is kept, so sources with equal names overwrite each other in one folder, and the
  // source's own folder would overwrite the source. The folder must already exist.
  const QString out = folder + QStringLiteral("/") + QFileInfo(svgPath).fileName();
  QFile file(out);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(text.toUtf8());
  return out;
}

std::optional<QRect> inkBox(const QImage& image) {
  const QString path = uniquePath(QStringLiteral("ink"));
  if (!image.save(path)) return std::nullopt;
  QProcess process;
  process.start(QStringLiteral("/usr/bin/identify"),
                {QStringLiteral("-format"), QStringLiteral("%@"), path});
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return std::nullopt;
  const QString text = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
  // The tool gives the size first, QRect wants the position first: "20x30+5+7" becomes QRect(5, 7,
  // 20, 30).
  const QRegularExpression re(QStringLiteral("^(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)$"));
  const auto match = re.match(text);
  if (!match.hasMatch()) return std::nullopt;
  return QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
               match.captured(2).toInt());
}

}  // namespace svgoracle
