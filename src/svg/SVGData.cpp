/*
 * Reads an SVG file into a tree of groups, shapes and definitions, which can then be drawn,
 * recoloured and copied. convertPathesFromXmlDoc loads the bytes and convertPathesFromXmlData
 * walks their XML tokens, passing them to didStartElement, didEndElement and foundCharacters. Two
 * stacks carry the state between these: currentGroups_ says where a new element goes,
 * currentElementNames_ says who receives text. Both hold plain pointers to elements, so those must
 * outlive the walk, in the tree or in retired_. Requests by name or URL go through the shared
 * cache.
 */
#include "SVGData.h"

#include "BoundedRead.h"
#include "SVGCache.h"
#include "SVGCircle.h"
#include "SVGEllipse.h"
#include "SVGGroup.h"
#include "SVGImage.h"
#include "SVGLine.h"
#include "SVGLinearGradient.h"
#include "SVGPath.h"
#include "SVGPolygon.h"
#include "SVGPolyline.h"
#include "SVGRadialGradient.h"
#include "SVGRect.h"
#include "SVGRootGroup.h"
#include "SVGSolidColor.h"
#include "SVGStop.h"
#include "SVGTextTSpan.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QPainter>

SVGData::SVGData() = default;

SVGData::SVGData(const QUrl& fileURL) : fileURL_(fileURL) {}

SVGData::~SVGData() = default;

std::shared_ptr<SVGData> SVGData::svgNamed(const QString& name) {
  if (name.isNull()) return nullptr;
  return SVGCache::sharedSVGCache().svgNamed(name);
}

std::shared_ptr<SVGData> SVGData::svgAtURL(const QUrl& url) {
  if (url.isEmpty()) return nullptr;
  return SVGCache::sharedSVGCache().svgAtURL(url);
}

void SVGData::convertPathesFromXmlDoc() {
  svgElement_.clear();
  if (fileURL_.isEmpty()) return;
  QByteArray bytes;
  QFile file;
  if (!fileURL_.isLocalFile() || !kvp::openReadOnly(file, fileURL_.toLocalFile())) {
    readingError_ = QStringLiteral("the file cannot be read");
    qWarning().noquote() << QStringLiteral("parseErrorOccurred: %1").arg(readingError_);
    return;
  }
  // Read one byte past the limit, so a device without a size ("/dev/zero") ends too.
  bytes = kvp::BoundedRead::atMost(file, kMaxFileSize + 1);
  if (bytes.size() > kMaxFileSize) {
    // Empties the group stack and moves an earlier tree to retired_ before that is cleared, so no
    // stack entry is left pointing at a freed group.
    parserDidStartDocument();
    retired_.clear();
    readingError_ = QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileSize);
    qWarning().noquote() << QStringLiteral("parseErrorOccurred: %1").arg(readingError_);
    return;
  }
  convertPathesFromXmlData(bytes);
}

void SVGData::convertPathesFromXmlData(const QByteArray& bytes) {
  readingError_.clear();
  QXmlStreamReader reader(bytes);
  // Names arrive as written, prefix included, which is how SVGAttributes is keyed. An element
  // written as "svg:path" therefore does not match "path".
  reader.setNamespaceProcessing(false);
  int depth = 0;
  parserDidStartDocument();
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    switch (token) {
      case QXmlStreamReader::DTD:
        // Entities can unfold into far more text than the file holds, which the size limit would
        // not catch. A raised error also ends the loop, as atEnd then answers true.
        if (!reader.entityDeclarations().isEmpty()) {
          reader.raiseError(QStringLiteral("the document declares entities"));
        }
        break;
      case QXmlStreamReader::StartElement: {
        if (++depth > kMaxDepth) {
          reader.raiseError(
              QStringLiteral("the elements are nested deeper than %1").arg(kMaxDepth));
          break;
        }
        SVGAttributes attributes;
        const QXmlStreamAttributes xmlAttributes = reader.attributes();
        attributes.reserve(xmlAttributes.size());
        for (const QXmlStreamAttribute& attribute : xmlAttributes) {
          // The reader's views last only until the next token, so both strings are copied.
          attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
        }
        didStartElement(reader.qualifiedName().toString(), attributes);
        break;
      }
      case QXmlStreamReader::EndElement:
        --depth;
        didEndElement(reader.qualifiedName().toString());
        break;
      case QXmlStreamReader::Characters:
        foundCharacters(reader.text().toString());
        break;
      case QXmlStreamReader::EntityReference:
        reader.raiseError(QStringLiteral("the document refers to an undeclared entity"));
        break;
      default:
        break;
    }
  }
  // An error does not discard the tree: what was built before it can still be drawn, and
  // readingError_ tells why it stops there.
  if (reader.hasError()) {
    readingError_ = reader.errorString();
    qWarning().noquote() << QStringLiteral("parseErrorOccurred: %1").arg(readingError_);
  }
  // The reading state goes; the tree stays.
  currentGroups_.clear();
  currentElementNames_.clear();
  currentLinearGradient_.reset();
  currentRadialGradient_.reset();
  retired_.clear();
}

void SVGData::parserDidStartDocument() {
  mainColor_.reset();
  currentLinearGradient_.reset();
  currentRadialGradient_.reset();
  currentGroups_.clear();
  if (svgRootGroup_) retired_.push_back(std::move(svgRootGroup_));
  currentElementNames_.clear();
  currentElementNames_.reserve(8);
}

// With no group open, such as after the closing svg tag, the root takes the element. Null before
// the first svg element.
SVGGroup* SVGData::currentGroup() const {
  if (!currentGroups_.empty()) return currentGroups_.back();
  return svgRootGroup_.get();
}

// Gives the element to the current group and returns the pointer that callers may put on a stack.
// Without a group a shape is destroyed and null comes back, while text and groups ask for
// keepIfDropped, so that their contents still find a live receiver until the reading ends.
SVGStandardElement* SVGData::addObjectToCurrentElement(std::unique_ptr<SVGStandardElement> element,
                                                       bool keepIfDropped) {
  SVGGroup* group = currentGroup();
  if (group) return group->addSVGElement(std::move(element));
  if (!keepIfDropped) return nullptr;
  SVGStandardElement* kept = element.get();
  retired_.push_back(std::move(element));
  return kept;
}

void SVGData::addDefObjectToCurrentElement(const std::shared_ptr<SVGDefinition>& definition) {
  SVGGroup* group = currentGroup();
  if (group) group->addDefSVGElement(definition);
}

void SVGData::parseSVGAttributes(const SVGAttributes& attributes) {
  // Groups of the replaced tree may still be open: they live until the reading ends.
  if (svgRootGroup_) retired_.push_back(std::move(svgRootGroup_));
  auto root = std::make_unique<SVGRootGroup>();
  root->parseSVGElement(attributes);
  svgRootGroup_ = std::move(root);
  currentGroups_.push_back(svgRootGroup_.get());
}

// Maps a tag name to an element class. An element whose parse gives false is dropped and leaves no
// stack entry. Shapes leave none either; text, tspan, stop and unknown tags go on
// currentElementNames_, while g and svg go on currentGroups_.
void SVGData::didStartElement(const QString& name, const SVGAttributes& attributes) {
  const auto addShape = [&](std::unique_ptr<SVGStandardElement> element) {
    if (element->parseSVGElement(attributes)) addObjectToCurrentElement(std::move(element), false);
  };
  if (name == QLatin1String("path")) {
    addShape(std::make_unique<SVGPath>());
  } else if (name == QLatin1String("rect")) {
    addShape(std::make_unique<SVGRect>());
  } else if (name == QLatin1String("circle")) {
    addShape(std::make_unique<SVGCircle>());
  } else if (name == QLatin1String("ellipse")) {
    addShape(std::make_unique<SVGEllipse>());
  } else if (name == QLatin1String("line")) {
    addShape(std::make_unique<SVGLine>());
  } else if (name == QLatin1String("polygon")) {
    addShape(std::make_unique<SVGPolygon>());
  } else if (name == QLatin1String("polyline")) {
    addShape(std::make_unique<SVGPolyline>());
  } else if (name == QLatin1String("text")) {
    auto text = std::make_unique<SVGText>();
    if (text->parseSVGElement(attributes)) {
      auto* added = static_cast<SVGText*>(addObjectToCurrentElement(std::move(text), true));
      currentElementNames_.emplace_back(added);
    }
  } else if (name == QLatin1String("tspan")) {
    auto span = std::make_unique<SVGTextTSpan>();
    if (span->parseSVGElement(attributes)) {
      SVGText* added = nullptr;
      // Inside an open text or tspan the span belongs to that element; elsewhere it joins the
      // current group as an element of its own. Either way it receives the characters that follow.
      if (!currentElementNames_.empty() &&
          std::holds_alternative<SVGText*>(currentElementNames_.back())) {
        added = std::get<SVGText*>(currentElementNames_.back())->add_tSpan_object(std::move(span));
      } else {
        added = static_cast<SVGText*>(addObjectToCurrentElement(std::move(span), true));
      }
      currentElementNames_.emplace_back(added);
    }
  } else if (name == QLatin1String("g")) {
    auto group = std::make_unique<SVGGroup>();
    if (group->parseSVGElement(attributes)) {
      currentGroups_.push_back(
          static_cast<SVGGroup*>(addObjectToCurrentElement(std::move(group), true)));
    }
  } else if (name == QLatin1String("stop")) {
    auto stop = std::make_shared<SVGStop>();
    if (stop->parseSVGElement(attributes)) {
      currentElementNames_.emplace_back(QStringLiteral("stop"));
      // The gradient still open takes the stop; a linear one is preferred, and with neither open
      // the stop is dropped.
      if (currentLinearGradient_)
        currentLinearGradient_->addStopElement(stop);
      else if (currentRadialGradient_)
        currentRadialGradient_->addStopElement(stop);
    }
  } else if (name == QLatin1String("linearGradient")) {
    auto gradient = std::make_shared<SVGLinearGradient>();
    if (gradient->parseSVGElement(attributes)) {
      addDefObjectToCurrentElement(gradient);
      currentLinearGradient_ = gradient;
    }
  } else if (name == QLatin1String("radialGradient")) {
    auto gradient = std::make_shared<SVGRadialGradient>();
    if (gradient->parseSVGElement(attributes)) {
      addDefObjectToCurrentElement(gradient);
      currentRadialGradient_ = gradient;
    }
  } else if (name == QLatin1String("solidColor")) {
    auto solid = std::make_shared<SVGSolidColor>();
    if (solid->parseSVGElement(attributes)) {
      // Remembered besides being handed to the group, so that setMainColor and setBorderColor can
      // reach these two colours later. Of several with the same name the last one read counts.
      if (solid->name() == QLatin1String("main_color"))
        mainColor_ = solid;
      else if (solid->name() == QLatin1String("border_color"))
        borderColor_ = solid;
      addDefObjectToCurrentElement(solid);
    }
  } else if (name == QLatin1String("image")) {
    auto image = std::make_unique<SVGImage>();
    if (image->parseSVGElementWithFileURL(attributes, fileURL_))
      addObjectToCurrentElement(std::move(image), false);
  } else if (name == QLatin1String("svg")) {
    svgElement_ = attributes;
    parseSVGAttributes(attributes);
  } else {
    // Pushed even when the tag is unknown, so that its characters do not fall to an open text
    // beneath. Title and desc come this way too.
    currentElementNames_.emplace_back(name);
  }
}

// Groups and gradients are handled first, since they are not on currentElementNames_. For the
// rest, the top entry goes only when it fits the tag: the end of a path within defs finds "defs"
// on top and changes nothing.
void SVGData::didEndElement(const QString& name) {
  if (name == QLatin1String("g") || name == QLatin1String("svg")) {
    if (!currentGroups_.empty()) currentGroups_.pop_back();
    return;
  }
  if (name == QLatin1String("linearGradient")) {
    currentLinearGradient_.reset();
    return;
  }
  if (name == QLatin1String("radialGradient")) {
    currentRadialGradient_.reset();
    return;
  }
  if (currentElementNames_.empty()) return;
  const OpenEntry& last = currentElementNames_.back();
  const bool matches = std::holds_alternative<QString>(last)
                           ? std::get<QString>(last) == name
                           : (name == QLatin1String("text") || name == QLatin1String("tspan"));
  if (matches) currentElementNames_.pop_back();
}

// The reader may deliver one text in several parts, so each part is appended. The top of
// currentElementNames_ chooses the receiver; title and desc go to the innermost open group, and
// characters under other tags are ignored.
void SVGData::foundCharacters(const QString& text) {
  if (text.isEmpty() || currentElementNames_.empty()) return;
  const OpenEntry& last = currentElementNames_.back();
  if (std::holds_alternative<SVGText*>(last)) {
    SVGText* element = std::get<SVGText*>(last);
    element->setText(element->text().isEmpty() ? text : element->text() + text);
    return;
  }
  const QString& entry = std::get<QString>(last);
  if (currentGroups_.empty()) return;
  SVGGroup* group = currentGroups_.back();
  if (entry == QLatin1String("title"))
    group->setTitle(group->title().isNull() ? text : group->title() + text);
  else if (entry == QLatin1String("desc"))
    group->setDesc(group->desc().isNull() ? text : group->desc() + text);
}

QRectF SVGData::viewBox() const { return svgRootGroup_ ? svgRootGroup_->viewBox() : QRectF(); }

QString SVGData::title() const { return svgRootGroup_ ? svgRootGroup_->title() : QString(); }

void SVGData::drawInCGContext(QPainter& context) const {
  if (!svgRootGroup_) return;
  // Saved and restored so that the caller's painter keeps its own render hints and transform.
  context.save();
  context.setRenderHint(QPainter::Antialiasing, true);
  svgRootGroup_->drawInCGContext(context);
  context.restore();
}

QColor SVGData::mainColor() const { return mainColor_ ? mainColor_->color() : QColor(); }

void SVGData::setMainColor(const QColor& color) {
  if (mainColor_) mainColor_->setColor(color);
}

QColor SVGData::borderColor() const { return borderColor_ ? borderColor_->color() : QColor(); }

void SVGData::setBorderColor(const QColor& color) {
  if (borderColor_) borderColor_->setColor(color);
}

// Clones the tree without reading the file again. The colours are looked up in the new tree rather
// than copied as pointers, since sharing them would let a recoloured copy change the original.
std::shared_ptr<SVGData> SVGData::copyWithZone() const {
  auto copy = std::make_shared<SVGData>(fileURL_);
  if (svgRootGroup_) {
    std::unique_ptr<SVGStandardElement> root = svgRootGroup_->copyWithZone();
    // Ownership passes by hand because the copy comes typed as its base class; the cast relies on
    // the root's copyWithZone returning an SVGRootGroup.
    copy->svgRootGroup_.reset(static_cast<SVGRootGroup*>(root.release()));
    if (mainColor_) copy->mainColor_ = copy->svgRootGroup_->findMainColor();
    if (borderColor_) copy->borderColor_ = copy->svgRootGroup_->findBorderColor();
  }
  return copy;
}
