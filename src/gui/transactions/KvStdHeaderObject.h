#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>
#include <optional>
#include <variant>

#include "KvColor.h"

class KvCDEntry;
class SVGData;

namespace kvp {
class ManagedObject;
}

// The model of one group of a grouped list of entries: its title, a second text with an optional
// colour dot, a symbol, the entries in display order and the object the group stands for (a day
// balance in the date grouping). Plain data; main thread only. The entries and the represented
// object are not owned (object-graph handles of the open database).
class KvStdHeaderObject {
 public:
  // The symbol drawn before the title: none, an SVG icon or a bitmap.
  using ImageObject = std::variant<std::monostate, std::shared_ptr<SVGData>, QImage>;

  KvStdHeaderObject() = default;
  explicit KvStdHeaderObject(const QString& title) : title_(title) {}

  const QString& title() const { return title_; }
  void setTitle(const QString& title) { title_ = title; }
  // A null text is none.
  const QString& additionalInformation() const { return additionalInformation_; }
  void setAdditionalInformation(const QString& text) { additionalInformation_ = text; }
  const ImageObject& imageObject() const { return imageObject_; }
  void setImageObject(const ImageObject& image) { imageObject_ = image; }
  bool hasImageObject() const { return !std::holds_alternative<std::monostate>(imageObject_); }
  const std::optional<KvColor>& colorForAdditionalInformation() const { return dotColor_; }
  void setColorForAdditionalInformation(const std::optional<KvColor>& color) { dotColor_ = color; }
  const QList<KvCDEntry*>& entries() const { return entries_; }
  QList<KvCDEntry*>& entries() { return entries_; }
  void setEntries(const QList<KvCDEntry*>& entries) { entries_ = entries; }
  kvp::ManagedObject* representetObject() const { return representetObject_; }
  void setRepresentetObject(kvp::ManagedObject* object) { representetObject_ = object; }

 private:
  QString title_;
  QString additionalInformation_;
  ImageObject imageObject_;
  std::optional<KvColor> dotColor_;
  QList<KvCDEntry*> entries_;
  kvp::ManagedObject* representetObject_ = nullptr;
};
