// Our renderer against librsvg (rsvg-convert) and QSvgRenderer, compared with ImageMagick's
// convert -compare: every case of oracle/ and every shipped icon, at 256 × 256 on white.

#include "SvgOracle.h"
#include "SVGData.h"
#include "SVGRootGroup.h"
#include "SVGViewPainter.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <algorithm>
#include <functional>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>

namespace {

constexpr int kSize = 256;
constexpr double kAllowedShare = 0.005;  // 0.5 % of the pixels

QStringList svgFilesIn(const QString& folder) {
  QStringList files;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
    files.append(dir.absoluteFilePath(name));
  }
  return files;
}

QStringList allCases() {
  QStringList files = svgFilesIn(kvtest::fixturePath(QStringLiteral("oracle")));
  files +=
      svgFilesIn(QDir(QStringLiteral(KV_RESOURCES_DIR)).absoluteFilePath(QStringLiteral("svg")));
  return files;
}

// The recoloured case gets its colours; the oracle a copy with the references replaced.
const QColor kMain(0x1e, 0x90, 0xff);
const QColor kBorder(0xcc, 0x22, 0x33);

// Each rendering next to its reference, compared in one run: no reference more than
// kAllowedShare of the pixels away from ours.
struct Rendered {
  QString file;
  QImage ours, reference;
};

void expectAllClose(const QList<Rendered>& rendered, const char* oracle) {
  QList<std::pair<QImage, QImage>> pairs;
  QList<const Rendered*> compared;
  for (const Rendered& one : rendered) {
    if (one.reference.isNull()) {
      ADD_FAILURE() << oracle << " failed on " << one.file.toStdString();
      continue;
    }
    pairs.append({one.ours, one.reference});
    compared.append(&one);
  }
  const std::vector<std::optional<double>> counts = svgoracle::differingPixels(pairs);
  for (qsizetype i = 0; i < compared.size(); ++i) {
    const Rendered& one = *compared.at(i);
    const std::optional<double>& differing = counts.at(size_t(i));
    if (!differing) {
      ADD_FAILURE() << "compare failed on " << one.file.toStdString();
      continue;
    }
    EXPECT_LE(*differing, kAllowedShare * one.ours.width() * one.ours.height())
        << oracle << ": " << QFileInfo(one.file).fileName().toStdString() << " differs in "
        << *differing << " pixels";
  }
}

TEST(SVGOracleTest, EveryCaseMatchesRsvg) {
  const QStringList files = allCases();
  ASSERT_GE(files.size(), 10);
  QList<Rendered> rendered;
  for (const QString& file : files) {
    const QString referenceFile =
        svgoracle::recolouredCopy(file, kvtest::temporaryHome(), kMain, kBorder);
    rendered.append({file, svgoracle::renderOurs(file, kSize, kMain, kBorder),
                     svgoracle::renderRsvg(referenceFile, kSize)});
  }
  expectAllClose(rendered, "rsvg-convert");
}

// Cases QSvgRenderer itself draws wrongly, so it cannot judge them (librsvg does).
const char* const kQtSvgUnfit[] = {
    "gradients_bbox.svg",    // it paints no radial gradient that relies on the default cx, cy, r
    "circles_ellipses.svg",  // it flattens thick stroked curves in user units: dents at 256 px
    "recolor.svg",           // the same, on the stroked circle
    "auto_time_period_symbol.svg",       // the same, on its stroked dial
    "alert_info.svg",                    // the same, on the stroked ring
    "alert_question.svg",                // the same, on the stroked ring
    "reconcile_open.svg",                // the same, on the stroked rings
    "reconcile_pending.svg",             // the same, on the stroked ring
    "reconcile_reconciled.svg",          // the same, on the stroked ring
    "reconcile10x10.svg",                // the same, on the stroked ring
    "search.svg",                        // the same, on the lens
    "dbsettings_on.svg",                 // the same, on the stroked drum
    "dbsettings_off.svg",                // the same, on the stroked drum
    "budget.svg",                        // the same, on its stroked curves
    "cloud.svg",                         // the same, on its stroked curves
    "database.svg",                      // the same, on its stroked curves
    "database_add.svg",                  // the same, on its stroked curves
    "database_cloud.svg",                // the same, on its stroked curves
    "database_encrypted.svg",            // the same, on its stroked curves
    "database_encrypted_wifi.svg",       // the same, on its stroked curves
    "database_open.svg",                 // the same, on its stroked curves
    "database_open_cloud.svg",           // the same, on its stroked curves
    "database_open_encrypted.svg",       // the same, on its stroked curves
    "database_open_encrypted_wifi.svg",  // the same, on its stroked curves
    "database_open_wifi.svg",            // the same, on its stroked curves
    "database_wifi.svg",                 // the same, on its stroked curves
    "quicklook.svg",                     // the same, on the stroked eye
    "info.svg",                          // the same, on its stroked curves
    "keys.svg",                          // the same, on its stroked curves
    "setup_online_provider_us.svg",      // the same, on its stroked curves
    "at.svg",                            // the same, on its stroked ring and curve
    "baseball.svg",                      // the same, on its stroked ball and seams
    "category_placeholder.svg",          // the same, on its stroked ring
    "motorcycle.svg",                    // the same, on its stroked wheels
    "analyser_time_control.svg",         // the same, on its stroked dial
    "budget_status_indicator.svg",       // the same, on its stroked ring
    "contact_outline.svg",               // the same, on its stroked head and shoulders
    "percent.svg",                       // the same, on its stroked rings
    "scissor.svg",                       // the same, on its stroked handles
    "soccer.svg",                        // the same, on its stroked ball
    "target.svg",                        // the same, on its stroked rings
    "watch.svg",                         // the same, on its stroked dial
    "wheelchair.svg",                    // the same, on its stroked wheel
    "wlan.svg",                          // the same, on its stroked arcs
};

TEST(SVGOracleTest, EveryCaseMatchesQSvgRenderer) {
  QList<Rendered> rendered;
  for (const QString& file : allCases()) {
    const QString name = QFileInfo(file).fileName();
    if (std::any_of(std::begin(kQtSvgUnfit), std::end(kQtSvgUnfit),
                    [&](const char* unfit) { return name == QLatin1String(unfit); })) {
      continue;
    }
    const QString referenceFile =
        svgoracle::recolouredCopy(file, kvtest::temporaryHome(), kMain, kBorder);
    rendered.append({file, svgoracle::renderOurs(file, kSize, kMain, kBorder),
                     svgoracle::renderQtSvg(referenceFile, kSize)});
  }
  expectAllClose(rendered, "QSvgRenderer");
}

TEST(SVGOracleTest, EveryShippedIconReadsWithoutRefusals) {
  const QStringList icons =
      svgFilesIn(QDir(QStringLiteral(KV_RESOURCES_DIR)).absoluteFilePath(QStringLiteral("svg")));
  ASSERT_FALSE(icons.isEmpty());
  for (const QString& icon : icons) {
    SCOPED_TRACE(icon.toStdString());
    QFile file(icon);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Every drawable element of the file must become an element of the tree.
    int drawable = 0;
    for (const char* tag : {"<path", "<rect", "<circle", "<ellipse", "<line", "<polyline",
                            "<polygon", "<text", "<image"}) {
      drawable += bytes.count(tag);
    }
    SVGData document(QUrl::fromLocalFile(icon));
    document.convertPathesFromXmlDoc();
    ASSERT_NE(document.svgRootGroup(), nullptr);
    EXPECT_TRUE(document.readingError().isEmpty());
    EXPECT_GT(document.viewBox().width(), 0.0);
    std::function<int(const SVGGroup&)> countLeaves;
    countLeaves = [&](const SVGGroup& group) {
      int n = 0;
      for (const auto& child : group.groupObjects()) {
        if (const auto* inner = dynamic_cast<const SVGGroup*>(child.get()))
          n += countLeaves(*inner);
        else
          ++n;
      }
      return n;
    };
    EXPECT_EQ(countLeaves(*document.svgRootGroup()), drawable);
  }
}

// Text has no pixel oracle of its own (glyph rasterisers differ): the ink box of a line in
// "DejaVu Sans" must be as wide and as high as librsvg's, within 2 px.
TEST(SVGOracleTest, TextInkBoxMatchesRsvg) {
  ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
  const QString file = kvtest::temporaryHome() + QStringLiteral("/text.svg");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
  <text x="10" y="50" font-size="20" font-family="DejaVu Sans" fill="#000000">Kavaro</text>
</svg>)");
  out.close();
  const QImage ours = svgoracle::renderOurs(file, kSize);
  const QImage reference = svgoracle::renderRsvg(file, kSize);
  const auto ourBox = svgoracle::inkBox(ours);
  const auto referenceBox = svgoracle::inkBox(reference);
  ASSERT_TRUE(ourBox && referenceBox);
  EXPECT_NEAR(ourBox->width(), referenceBox->width(), 2);
  EXPECT_NEAR(ourBox->height(), referenceBox->height(), 2);
}

}  // namespace
