#pragma once

#include "KvSVGDocument.h"
#include "SVGBasisElement.h"

#include <QtCore/QUrl>

#include <memory>
#include <variant>
#include <vector>

class QXmlStreamReader;
class SVGDefinition;
class SVGGroup;
class SVGLinearGradient;
class SVGRadialGradient;
class SVGRootGroup;
class SVGSolidColor;
class SVGStandardElement;
class SVGText;

// One SVG document: reads a file into a tree of elements under a root group, draws it through
// a QPainter in the document's coordinates (y down, no view-box mapping), and recolours the
// parts an icon marks with the solid colours "main_color" and "border_color".
//
// Reading takes any file: no DTD or external entity is fetched, and a document that declares
// entities, a file over kMaxFileSize bytes or nesting deeper than kMaxDepth ends the reading as
// a reading error (logged "parseErrorOccurred: …"; the tree read so far stays).
//
// A document is used by one thread at a time. Copies are deep enough to be recoloured alone.
class SVGData : public KvSVGDocument {
 public:
  static constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;
  static constexpr int kMaxDepth = 256;

  SVGData();
  // initWithURL: keeps the URL; does not read.
  explicit SVGData(const QUrl& fileURL);
  ~SVGData() override;
  SVGData(const SVGData&) = delete;
  SVGData& operator=(const SVGData&) = delete;

  // The cached loading (SVGCache): a document of the application's resources by file name, or
  // of any file by URL; null for an empty argument, a missing file or one without "svg".
  static std::shared_ptr<SVGData> svgNamed(const QString& name);
  static std::shared_ptr<SVGData> svgAtURL(const QUrl& url);

  // Reads the file at fileURL and builds the tree; nothing without a URL.
  void convertPathesFromXmlDoc();
  // Reads the document from `bytes` as if they were the file's content (used for testing and by
  // convertPathesFromXmlDoc).
  void convertPathesFromXmlData(const QByteArray& bytes);

  QRectF viewBox() const override;
  void drawInCGContext(QPainter& context) const override;
  QString title() const;

  // The colour of the "main_color" definition; invalid without one. Setting does nothing without
  // one.
  QColor mainColor() const;
  void setMainColor(const QColor& color);
  QColor borderColor() const;
  void setBorderColor(const QColor& color);

  QUrl fileURL() const { return fileURL_; }
  void setFileURL(const QUrl& url) { fileURL_ = url; }
  const SVGRootGroup* svgRootGroup() const { return svgRootGroup_.get(); }
  // The last error that ended a reading (empty when the reading completed).
  QString readingError() const { return readingError_; }

  // A new document with the same URL and a copy of the tree.
  std::shared_ptr<SVGData> copyWithZone() const;

 private:
  using OpenEntry = std::variant<QString, SVGText*>;

  void parserDidStartDocument();
  void didStartElement(const QString& name, const SVGAttributes& attributes);
  void didEndElement(const QString& name);
  void foundCharacters(const QString& text);
  void parseSVGAttributes(const SVGAttributes& attributes);
  // Adds to the innermost open group (else the root); returns the element when added. A dropped
  // element that the reading still refers to is kept alive until the reading ends.
  SVGStandardElement* addObjectToCurrentElement(std::unique_ptr<SVGStandardElement> element,
                                                bool keepIfDropped);
  void addDefObjectToCurrentElement(const std::shared_ptr<SVGDefinition>& definition);
  SVGGroup* currentGroup() const;

  QUrl fileURL_;
  SVGAttributes svgElement_;
  std::shared_ptr<SVGSolidColor> mainColor_;
  std::shared_ptr<SVGSolidColor> borderColor_;
  std::unique_ptr<SVGRootGroup> svgRootGroup_;
  QString readingError_;

  // Reading state.
  std::vector<SVGGroup*> currentGroups_;
  std::vector<OpenEntry> currentElementNames_;
  std::shared_ptr<SVGLinearGradient> currentLinearGradient_;
  std::shared_ptr<SVGRadialGradient> currentRadialGradient_;
  std::vector<std::unique_ptr<SVGStandardElement>> retired_;
};
