#pragma once

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

// One text element of a template: a dictionary shared by the template's list, the canvas and the
// edit controls, so that a change made through one of them is seen by all.
using KvTransferTemplateElementRef = std::shared_ptr<QVariantMap>;

// The template dictionary of a transfer form, held in memory while it is shown and edited: the
// top-level keys ("name", "country", "unit", …) and the "text_elements" list, whose elements are
// shared dictionaries. Values read from a file pass the checks of sanitized…() first, so a key
// holding the wrong kind of value counts as missing. Not thread-safe: main thread only.
class KvTransferTemplateDictionary {
 public:
  // Every top-level key except "text_elements".
  QVariantMap values;
  // False when "text_elements" is missing or was not an array.
  bool hasTextElements = false;
  QList<KvTransferTemplateElementRef> textElements;

  QVariant value(const QString& key) const { return values.value(key); }
  QString stringValue(const QString& key) const { return values.value(key).toString(); }
  bool contains(const QString& key) const { return values.contains(key); }

  // The dictionary as a property list (elements copied); "text_elements" only when present.
  QVariantMap propertyList() const;
  // A template from a property list root, with every value checked.
  static std::shared_ptr<KvTransferTemplateDictionary> fromPropertyList(const QVariantMap& root);

  // The element with every key holding the wrong kind of value removed: a length that is not a
  // finite number of at most 10,000 in magnitude, a count or flag that is not a number, a text
  // that is not a string. None when `value` is not a dictionary.
  static std::optional<QVariantMap> sanitizedElement(const QVariant& value);
  // The same for the top-level keys (without "text_elements").
  static QVariantMap sanitizedTopLevel(const QVariantMap& root);

  // A length of an element ("x", "y", "width", "height") as a single-precision value; none when
  // missing.
  static std::optional<float> length(const QVariantMap& element, const QString& key);
  // Whether the element has all four of "x", "y", "width" and "height".
  static bool hasFrame(const QVariantMap& element);
  // x, y, width and height in the template unit; none when one is missing.
  static std::optional<QRectF> frameInUnit(const QVariantMap& element);

  // The largest magnitude a length may have.
  static constexpr double kMaximumLength = 10000.0;
};
