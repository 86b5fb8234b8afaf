// Every picture the program names is there to show: a name the resources do not hold and no
// code draws shows nothing (a column header without its symbol, a button without its face).
// The names are gathered from the sources (run from the source root):
// - a literal "….svg" anywhere: with a folder ("svg/x.svg", "/svg/x.svg") it is read from the
//   resources folder; a bare name is read from the resources' "svg" folder, or drawn by the
//   transaction list's stand-ins (a suffix alone, ".svg" appended to a name, names none);
// - a literal handed straight to SVGData::svgNamed or KvButton::setSvgNamed is read from the
//   resources folder as written, so it needs its folder;
// - a literal handed to KvImage::imageNamed (or a choice `condition ? "a" : "b"`) is read from
//   the resources' "images" folder or the resources folder, as PNG when it has no extension.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "../../core/helper/SourceScan.h"
#include "Bundle.h"
#include "KvTransactionListDrawing.h"

namespace {

using sourcescan::SourceFile;

QString lineOf(const SourceFile& file, qsizetype offset) {
  return file.path + QLatin1Char(':') + QString::number(file.code.left(offset).count('\n') + 1);
}

bool isResourceFile(const QString& relative) {
  return QFileInfo(QDir(kvp::Bundle::resourcesFolder()).filePath(relative)).isFile();
}

// A name built at run time ("svg/%1.svg") or only the folder ("svg/") names no one picture.
bool isTemplate(const QString& name) { return name.contains(QLatin1Char('%')); }

// Literal arguments of `call(`: "x", QStringLiteral("x"), QLatin1String("x"),
// QString::fromLatin1("x") and a choice between two such literals.
QStringList literalArguments(const SourceFile& file, const QString& call, QStringList* where) {
  static const QString literal =
      QStringLiteral(R"re((?:(?:QStringLiteral|QLatin1String|QString::from(?:Latin1|Utf8))\()re"
                     R"re(\s*)?"([^"]*)")re");
  const QRegularExpression direct(QRegularExpression::escape(call) + QStringLiteral(R"(\(\s*)") +
                                  literal + QStringLiteral(R"re(\s*\)?\s*\))re"));
  const QRegularExpression choice(
      QRegularExpression::escape(call) +
      QStringLiteral(R"re(\(\s*(?:QStringLiteral|QLatin1String|QString::from(?:Latin1|Utf8))\()re"
                     R"re(\s*[^"();]*\?\s*"([^"]*)"\s*:\s*"([^"]*)"\s*\)\s*\))re"));
  QStringList names;
  for (auto it = direct.globalMatch(file.code); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    names << m.captured(1);
    *where << lineOf(file, m.capturedStart());
  }
  for (auto it = choice.globalMatch(file.code); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    for (int i : {1, 2}) {
      names << m.captured(i);
      *where << lineOf(file, m.capturedStart());
    }
  }
  return names;
}

TEST(ResourcePictures, EverySvgNamedInTheSourcesIsHeldOrDrawn) {
  const QRegularExpression svgLiteral(QStringLiteral(R"re("([^"\s]*[^"\s/.]\.svg)")re"));
  int seen = 0;
  for (const SourceFile& file : sourcescan::sourceFiles()) {
    for (auto it = svgLiteral.globalMatch(file.code); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      QString name = m.captured(1);
      if (isTemplate(name)) continue;
      ++seen;
      if (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
      const bool found = name.contains(QLatin1Char('/'))
                             ? isResourceFile(name)
                             : isResourceFile(QStringLiteral("svg/") + name) ||
                                   KvTransactionListDrawing::drawsSymbolInCode(name);
      EXPECT_TRUE(found) << lineOf(file, m.capturedStart()).toStdString() << ": \""
                         << name.toStdString() << "\" is neither a resource nor drawn in code";
    }
  }
  EXPECT_GT(seen, 100);  // the scan reads the sources
}

TEST(ResourcePictures, NamesReadStraightFromTheResourcesFolderNameTheirFolder) {
  int seen = 0;
  for (const SourceFile& file : sourcescan::sourceFiles()) {
    for (const char* call : {"SVGData::svgNamed", "setSvgNamed"}) {
      QStringList where;
      const QStringList names = literalArguments(file, QString::fromLatin1(call), &where);
      for (qsizetype i = 0; i < names.size(); ++i) {
        if (isTemplate(names[i]) || names[i].endsWith(QLatin1Char('/'))) continue;
        ++seen;
        EXPECT_TRUE(isResourceFile(names[i]))
            << where[i].toStdString() << ": " << call << "(\"" << names[i].toStdString()
            << "\") reads no file of the resources folder";
      }
    }
  }
  EXPECT_GT(seen, 20);
}

TEST(ResourcePictures, EveryImageNamedInTheSourcesIsHeld) {
  int seen = 0;
  for (const SourceFile& file : sourcescan::sourceFiles()) {
    QStringList where;
    const QStringList names = literalArguments(file, QStringLiteral("imageNamed"), &where);
    for (qsizetype i = 0; i < names.size(); ++i) {
      ++seen;
      const QString file =
          QFileInfo(names[i]).suffix().isEmpty() ? names[i] + QStringLiteral(".png") : names[i];
      EXPECT_TRUE(isResourceFile(QStringLiteral("images/") + file) || isResourceFile(file))
          << where[i].toStdString() << ": imageNamed(\"" << names[i].toStdString()
          << "\") finds no picture";
    }
  }
  EXPECT_GT(seen, 15);
}

// The stand-ins draw only the names they know: an unknown name is no reason to show a person.
TEST(ResourcePictures, StandInsDrawOnlyTheNamesTheyKnow) {
  const KvColor black = KvColor::blackColor();
  const auto inked = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
  };
  for (const char* name : {"merge.svg", "banking.svg", "split_arrows.svg", "network"}) {
    ASSERT_TRUE(KvTransactionListDrawing::drawsSymbolInCode(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(inked(KvTransactionListDrawing::symbolImage(QString::fromLatin1(name), black,
                                                            QSizeF(16, 16), 1.0)))
        << name;
  }
  for (const char* name : {"active10x10.svg", "no_such_picture.svg"}) {
    EXPECT_FALSE(KvTransactionListDrawing::drawsSymbolInCode(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(inked(KvTransactionListDrawing::symbolImage(QString::fromLatin1(name), black,
                                                             QSizeF(16, 16), 1.0)))
        << name;
  }
}

}  // namespace
