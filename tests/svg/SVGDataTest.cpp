// Reading documents into trees, copying and recolouring them, and hostile files.

#include "SVGData.h"
#include "SVGGroup.h"
#include "SVGImage.h"
#include "SVGPath.h"
#include "SVGRootGroup.h"
#include "SVGSolidColor.h"
#include "SVGTextTSpan.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

namespace {

// Parses `text` from memory; `url` is only handed to the document's constructor. A failed reading
// is not reported here, so callers look at readingError() or at a null svgRootGroup().
std::unique_ptr<SVGData> read(const QByteArray& text, const QUrl& url = QUrl()) {
  auto document = std::make_unique<SVGData>(url);
  document->convertPathesFromXmlData(text);
  return document;
}

// QFile creates no folders, so a `name` with a sub-folder needs that folder made first, as the
// image test does with mkpath. The file closes when `file` goes out of scope, so its bytes are
// written out by the time a caller uses the path. EXPECT_TRUE rather than ASSERT_TRUE, because the
// latter returns nothing and cannot be used in a function with a result.
QString writeFile(const QString& name, const QByteArray& bytes) {
  const QString path = kvtest::temporaryHome() + u'/' + name;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// The white ground is what shows wherever the document paints nothing. The hostile cases drop the
// returned image: for them it is enough that drawing comes to an end.
QImage drawDocument(const SVGData& document, int size = 20) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  document.drawInCGContext(painter);
  return image;
}

TEST(SVGDataTest, RootViewBoxAndTitles) {
  EXPECT_EQ(read("")->svgRootGroup(), nullptr);
  // Without an svg element viewBox() can still be asked, and gives a null rectangle.
  EXPECT_EQ(read("<g/>")->viewBox(), QRectF());
  // Single spaces or single commas separate the four numbers. Three numbers, or a doubled space,
  // give the null rectangle and not a partly read one.
  struct Case {
    const char* viewBox;
    QRectF expected;
  } cases[] = {{"0 0 24 24", {0, 0, 24, 24}},
               {"0,0,24,24", {0, 0, 24, 24}},
               {"0 0 24", {}},
               {"0 0  24 24", {}}};
  for (const Case& c : cases) {
    const auto document = read(QByteArray("<svg viewBox=\"") + c.viewBox + "\"/>");
    EXPECT_EQ(document->viewBox(), c.expected) << c.viewBox;
  }
  // Units are dropped and the bare number kept, so "100%" reads as 100 and not as a share of
  // anything. Each title belongs to the element around it: the two in the group are joined, the
  // second bringing its own leading space, and the document's title stays "Add".
  const auto document = read(
      "<svg width='24px' height='100%'><title>Add</title><g><title>inner</title><title> "
      "two</title></g></svg>");
  EXPECT_EQ(document->title(), u"Add"_qs);
  EXPECT_EQ(document->svgRootGroup()->width(), 24.0);
  EXPECT_EQ(document->svgRootGroup()->height(), 100.0);
  // The title is not among the group objects, so the g element is at index 0.
  const auto* group =
      dynamic_cast<const SVGGroup*>(document->svgRootGroup()->groupObjects().at(0).get());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), u"inner two"_qs);
}

TEST(SVGDataTest, TreeOfElements) {
  // Three objects are to remain: the path in defs, the text and the loose tspan. The stop outside
  // a gradient, the empty path, the rect without a size and the circle without a radius add
  // nothing.
  const auto document = read(R"svg(<svg viewBox="0 0 10 10">
    <defs><path d="M0 0 L1 1"/><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient></defs>
    <stop offset="0" stop-color="red"/>
    <path d=""/><rect width="0" height="0"/><circle cx="1"/>
    <text x="1" y="2">before<tspan>inside</tspan>after</text>
    <tspan>loose</tspan>
  </svg>)svg");
  const SVGRootGroup* root = document->svgRootGroup();
  ASSERT_NE(root, nullptr);
  // The path inside defs is drawn like any other; the refused ones are dropped.
  ASSERT_EQ(root->groupObjects().size(), 3u);
  EXPECT_NE(dynamic_cast<const SVGPath*>(root->groupObjects()[0].get()), nullptr);
  // The gradient is found by its id and takes no place among the drawn objects.
  EXPECT_NE(root->defObjectForKey(u"g"_qs), nullptr);
  const auto* text = dynamic_cast<const SVGText*>(root->groupObjects()[1].get());
  ASSERT_NE(text, nullptr);
  // The text joins its own pieces from both sides of the tspan; the tspan's words are kept only in
  // the child.
  EXPECT_EQ(text->text(), u"beforeafter"_qs);
  ASSERT_EQ(text->tSpanObjects().size(), 1u);
  EXPECT_EQ(text->tSpanObjects()[0]->text(), u"inside"_qs);
  // The child points back to its text. For a tspan outside a text this pointer is null, so code
  // that follows it has to check.
  EXPECT_EQ(text->tSpanObjects()[0]->super_SVGText(), text);
  const auto* loose = dynamic_cast<const SVGTextTSpan*>(root->groupObjects()[2].get());
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->super_SVGText(), nullptr);
}

TEST(SVGDataTest, ElementsBeforeTheRootAndASecondRoot) {
  // Shapes read before the svg element opens are not handed to it afterwards.
  const auto before = read("<x><path d='M0 0 L1 1'/><g><rect width='1' height='1'/></g><svg/></x>");
  ASSERT_NE(before->svgRootGroup(), nullptr);
  EXPECT_TRUE(before->svgRootGroup()->groupObjects().empty());
  // A second "svg" inside the first replaces the root; what follows its end goes nowhere useful
  // but must not touch freed groups.
  const auto second =
      read("<svg><g><path d='M0 0 L1 1'/><svg viewBox='0 0 5 5'/><path d='M1 1 L2 2'/></g></svg>");
  ASSERT_NE(second->svgRootGroup(), nullptr);
  EXPECT_EQ(second->viewBox(), QRectF(0, 0, 5, 5));
  // Neither the path read before the second root nor the one after its end turns up in the new
  // root.
  EXPECT_TRUE(second->svgRootGroup()->groupObjects().empty());
}

// "main_color" is defined twice in different colours, black in the root and green in the group, so
// that a test can tell which definition was taken.
const QByteArray kRecolourable = R"svg(<svg viewBox="0 0 20 20">
  <solidColor xml:id="main_color" solid-color="#000000"/>
  <solidColor xml:id="border_color" solid-color="#000000"/>
  <g><solidColor xml:id="main_color" solid-color="#00ff00"/></g>
  <rect x="0" y="0" width="10" height="20" fill="url(#main_color)"/>
  <rect x="10" y="0" width="10" height="20" fill="#0000ff" stroke="url(#border_color)" stroke-width="4"/>
</svg>)svg";

TEST(SVGDataTest, RecolouringAndCopies) {
  const auto document = read(kRecolourable);
  // The later definition read is the document's main colour, but the root's own is used in draws.
  EXPECT_EQ(document->mainColor(), QColor(0, 255, 0));
  const auto rootMain = document->svgRootGroup()->findMainColor();
  ASSERT_TRUE(rootMain);
  EXPECT_EQ(rootMain->color(), QColor(0, 0, 0));

  // With no "main_color" definition there is nothing to recolour, and the main colour stays
  // invalid even after it is set.
  const auto plain = read("<svg><rect width='5' height='5'/></svg>");
  plain->setMainColor(Qt::red);
  EXPECT_FALSE(plain->mainColor().isValid());

  const auto copy = document->copyWithZone();
  // In a copy the main colour is the first one findMainColor meets: the root's own.
  EXPECT_EQ(copy->mainColor(), QColor(0, 0, 0));
  // The copy must have colour objects of its own: if it shared them, these two calls would also
  // change the original, which is drawn further down to check this.
  copy->setMainColor(Qt::red);
  copy->setBorderColor(Qt::yellow);
  EXPECT_EQ(document->mainColor(), QColor(0, 255, 0));
  // Column 5 lies in the left rect and column 15 in the plain blue fill of the right one. The
  // border is 4 wide and centred on the edge at 20, so it covers 18 to 22 and column 19 shows its
  // colour.
  const QImage copied = drawDocument(*copy);
  EXPECT_EQ(copied.pixelColor(5, 10), QColor(Qt::red));
  EXPECT_EQ(copied.pixelColor(19, 10), QColor(Qt::yellow));
  EXPECT_EQ(copied.pixelColor(15, 10), QColor(Qt::blue));
  const QImage original = drawDocument(*document);
  EXPECT_EQ(original.pixelColor(5, 10), QColor(Qt::black));

  // No colour: the marked part falls back to its own or inherited plain colour (black).
  copy->setMainColor(QColor());
  EXPECT_EQ(drawDocument(*copy).pixelColor(5, 10), QColor(Qt::black));
}

TEST(SVGDataTest, HostileDocumentsEndInAnErrorWithNoHarm) {
  // Entity `a` holds 10 characters and each of a1 to a9 is ten references to the one before: a1
  // expands to 100 characters, a2 to 1000 and a9 to 10 to the power 10. The document itself stays
  // tiny, so a limit on file size would not stop it.
  QByteArray laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>";
  for (int i = 1; i < 10; ++i) {
    laughs += QStringLiteral("<!ENTITY a%1 '").arg(i).toLatin1();
    for (int j = 0; j < 10; ++j)
      laughs += QStringLiteral("&a%1;").arg(i == 1 ? QString() : QString::number(i - 1)).toLatin1();
    laughs += "'>";
  }
  laughs += "]><svg><text>&a9;</text></svg>";
  const auto billion = read(laughs);
  EXPECT_FALSE(billion->readingError().isEmpty());
  EXPECT_EQ(billion->svgRootGroup(), nullptr);

  // The file exists and can be read, so an empty title means that the entity was refused and not
  // that its target was missing.
  const QString secret = writeFile(u"secret.txt"_qs, "the secret");
  const auto external =
      read(QByteArray("<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY x SYSTEM 'file://") +
           secret.toUtf8() + "'>]><svg><title>&x;</title></svg>");
  EXPECT_FALSE(external->readingError().isEmpty());
  EXPECT_EQ(external->title(), QString());

  // An external DTD subset is not fetched and does not stop the reading.
  const auto doctype = read(
      "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://127.0.0.1:9/svg11.dtd'><svg "
      "viewBox='0 0 1 1'/>");
  EXPECT_TRUE(doctype->readingError().isEmpty());
  EXPECT_EQ(doctype->viewBox(), QRectF(0, 0, 1, 1));

  QByteArray nested = "<svg viewBox='0 0 10 10'>";
  for (int i = 0; i < 100000; ++i) nested += "<g>";
  const auto deep = read(nested);
  EXPECT_FALSE(deep->readingError().isEmpty());
  ASSERT_NE(deep->svgRootGroup(), nullptr);  // the tree so far stays, and copies and draws
  // Copying and drawing must get through whatever depth was kept without exhausting the stack.
  // Getting past these calls is the check; the picture is not looked at.
  const auto deepCopy = deep->copyWithZone();
  drawDocument(*deepCopy);

  // Well-formed XML padded with 20 MiB of spaces, so only its size can make the reading fail.
  QByteArray big = "<svg viewBox='0 0 10 10'>";
  big += QByteArray(20 * 1024 * 1024, ' ');
  big += "</svg>";
  const QString bigFile = writeFile(u"big.svg"_qs, big);
  SVGData large(QUrl::fromLocalFile(bigFile));
  large.convertPathesFromXmlDoc();
  EXPECT_FALSE(large.readingError().isEmpty());
  EXPECT_EQ(large.svgRootGroup(), nullptr);

  // This device never comes to an end, so reading it without a bound would not return.
  SVGData zero(QUrl::fromLocalFile(u"/dev/zero"_qs));
  zero.convertPathesFromXmlDoc();
  EXPECT_EQ(zero.svgRootGroup(), nullptr);

  // Huge numbers draw (or not) without harm.
  const auto huge = read(R"svg(<svg viewBox="0 0 10 10">
    <path d="M1e38 1e38 L-1e38 1e38 L0 -1e38 z" fill="red"/>
    <rect x="0" y="0" width="1e38" height="1e38" fill="blue" stroke="red"/>
    <g transform="scale(1e30)"><circle r="1e30" fill="green"/></g>
    <g transform="matrix(1e38 0 0 1e38 0 0)"><rect width="1e38" height="5" fill="red"/></g>
    <rect width="1e39" height="1e39" fill="red"/>
    <text x="1" y="5" font-size="1e38">x</text>
  </svg>)svg");
  // 1e38 still fits a float and 1e39 does not, while the scaled circle's radius comes to 1e60,
  // which only a double holds.
  drawDocument(*huge);
}

TEST(SVGDataTest, ImagesAreReadOnlyFromSafePlaces) {
  QImage pixel(2, 2, QImage::Format_ARGB32);
  pixel.fill(QColor(255, 0, 0));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  pixel.save(&buffer, "PNG");
  QDir().mkpath(kvtest::temporaryHome() + u"/icons/pictures"_qs);
  writeFile(u"icons/pictures/a.png"_qs, png);
  QImage gif(2, 2, QImage::Format_ARGB32);
  gif.fill(Qt::red);
  gif.save(kvtest::temporaryHome() + u"/icons/b.gif"_qs, "GIF");
  // No x.svg is written: the URL gives the folder that relative references start from, so
  // "pictures/a.png" means icons/pictures/a.png.
  const QUrl url = QUrl::fromLocalFile(kvtest::temporaryHome() + u"/icons/x.svg"_qs);

  // A 30000 × 30000 PNG is refused by the reader's allocation limit.
  QImage bomb(1, 1, QImage::Format_Mono);
  QByteArray bombPng;
  QBuffer bombBuffer(&bombPng);
  bombBuffer.open(QIODevice::WriteOnly);
  bomb.save(&bombBuffer, "PNG");
  // Width and height in the IHDR chunk become 30000, with the chunk's CRC made to match, so the
  // reader gets as far as the size check.
  auto putBE = [&](int at, quint32 v) {
    // Big-endian, as PNG stores its numbers: 30000 is 0x7530 and becomes the bytes 00 00 75 30.
    for (int i = 0; i < 4; ++i) bombPng[at + i] = char((v >> (24 - 8 * i)) & 0xff);
  };
  // The 8-byte signature, the chunk length and the chunk type come first, which puts the width at
  // 16 and the height at 20.
  putBE(16, 30000);
  putBE(20, 30000);
  quint32 crc = 0xffffffffu;
  // The chunk's length field is not part of its CRC, so the sum starts at the type, at 12, and
  // ends with byte 28.
  for (int i = 12; i < 12 + 4 + 13; ++i) {  // chunk type and data
    crc ^= quint8(bombPng[i]);
    // The mask is all ones when the bit shifted out is 1 and zero otherwise, so the polynomial is
    // mixed in only for a 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  // The data starts at 16 and is 13 bytes long, so the CRC is stored at 29.
  putBE(29, crc ^ 0xffffffffu);
  {
    QBuffer probe(&bombPng);
    probe.open(QIODevice::ReadOnly);
    QImageReader reader(&probe, "png");
    // Shows that the patched header is accepted. If it were merely corrupt, the image would come
    // out null below for the wrong reason.
    ASSERT_EQ(reader.size(), QSize(30000, 30000));
  }

  // The first reference has a line break and a space inside its base64, which must not spoil it.
  // The second carries the same PNG bytes under a jpeg label and must draw nothing.
  struct Case {
    QString href;
    bool drawsImage;
  } cases[] = {
      {u"data:image/png;base64,"_qs + QString::fromLatin1(png.toBase64()).insert(4, u"\n "_qs),
       true},
      {u"data:image/jpeg;base64,"_qs + QString::fromLatin1(png.toBase64()), false},
      {u"pictures/a.png"_qs, true},
      {kvtest::temporaryHome() + u"/icons/pictures/a.png"_qs, true},
      {u"b.gif"_qs, false},
      {u"/dev/zero"_qs, false},
      {u"http://127.0.0.1:9/a.png"_qs, false},
      {u"data:image/png;base64,"_qs + QString::fromLatin1(bombPng.toBase64()), false},
  };
  for (const Case& c : cases) {
    SVGImage image;
    image.parseSVGElementWithFileURL({{u"xlink:href"_qs, c.href}, {u"fill"_qs, u"#0000ff"_qs}},
                                     url);
    // No position or size is given, so the default of 100 × 100 applies. It covers the whole
    // canvas, which is why one pixel is enough to tell the image from the placeholder.
    EXPECT_EQ(image.rect(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(!image.imageToDraw().isNull(), c.drawsImage) << c.href.left(60).toStdString();
    QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    image.drawInCGContext(painter);
    painter.end();
    // The image, or the placeholder in the element's fill.
    EXPECT_EQ(canvas.pixelColor(5, 5), c.drawsImage ? QColor(Qt::red) : QColor(Qt::blue))
        << c.href.left(60).toStdString();
  }
  // The same file drew through "xlink:href" above; a plain "href" is not read.
  SVGImage href;
  href.parseSVGElementWithFileURL({{u"href"_qs, u"pictures/a.png"_qs}}, url);
  EXPECT_TRUE(href.imageToDraw().isNull());
}

}  // namespace
