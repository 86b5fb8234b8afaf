/*
 * Converts a transfer form template between a property list and the form it has in memory, where
 * each element is a shared map of its own. Reading starts at fromPropertyList(), which passes the
 * top level and every list entry through a table of keys and expected kinds; a value of the wrong
 * kind is dropped, so later code finds the key missing. propertyList() goes the other way and
 * copies the shared elements back into plain maps. The length and frame readers test their values
 * once more, since an element can be changed after it was read.
 */
#include "KvTransferTemplateDictionary.h"

#include "KvTransferTemplateKeys.h"

#include <cmath>

namespace K = KvTransferTemplateKeys;

namespace {

// Goes by the stored type, not by what could be converted: the text "12" is no number here.
bool isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

// Booleans are numbers in a property list: both forms are read.
bool isFlag(const QVariant& value) { return value.typeId() == QMetaType::Bool || isNumber(value); }

// NaN and infinity fail, and the limit itself passes: -10000 is a length, 10000.5 is not.
bool isLength(const QVariant& value) {
  if (!isNumber(value)) return false;
  const double number = value.toDouble();
  return std::isfinite(number) && std::fabs(number) <= KvTransferTemplateDictionary::kMaximumLength;
}

bool isString(const QVariant& value) { return value.typeId() == QMetaType::QString; }

enum class Kind { Length, Count, Flag, Text };

struct KeyKind {
  const QString& key;
  Kind kind;
};

bool passes(const QVariant& value, Kind kind) {
  switch (kind) {
    case Kind::Length:
      return isLength(value);
    case Kind::Count:
      return isNumber(value);
    case Kind::Flag:
      return isFlag(value);
    case Kind::Text:
      return isString(value);
  }
  return false;
}

// A key that is absent is left alone, so no key is required. The iterator is not used again after
// the removal, which would invalidate it.
void removeWrongKinds(QVariantMap& map, std::initializer_list<KeyKind> kinds) {
  for (const KeyKind& entry : kinds) {
    const auto it = map.constFind(entry.key);
    if (it != map.constEnd() && !passes(*it, entry.kind)) map.remove(entry.key);
  }
}

}  // namespace

QVariantMap KvTransferTemplateDictionary::propertyList() const {
  QVariantMap root = values;
  // The flag keeps a missing list apart from an empty one: with it set and no elements, an empty
  // array is written.
  if (hasTextElements) {
    QVariantList elements;
    elements.reserve(textElements.size());
    for (const KvTransferTemplateElementRef& element : textElements)
      elements.append(element ? *element : QVariantMap());
    root.insert(K::kTextElements, elements);
  }
  return root;
}

std::shared_ptr<KvTransferTemplateDictionary> KvTransferTemplateDictionary::fromPropertyList(
    const QVariantMap& root) {
  auto dict = std::make_shared<KvTransferTemplateDictionary>();
  dict->values = sanitizedTopLevel(root);
  const QVariant elements = root.value(K::kTextElements);
  // An empty array still sets the flag; anything but an array leaves it false and the elements
  // empty.
  if (elements.typeId() == QMetaType::QVariantList) {
    dict->hasTextElements = true;
    const QVariantList list = elements.toList();
    dict->textElements.reserve(list.size());
    // An entry that is not a dictionary has no key at all: it would get no field and no box,
    // so it is left out.
    for (const QVariant& entry : list) {
      if (std::optional<QVariantMap> element = sanitizedElement(entry))
        dict->textElements.append(std::make_shared<QVariantMap>(std::move(*element)));
    }
  }
  return dict;
}

std::optional<QVariantMap> KvTransferTemplateDictionary::sanitizedElement(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  QVariantMap element = value.toMap();
  removeWrongKinds(element, {{K::kX, Kind::Length},
                             {K::kY, Kind::Length},
                             {K::kWidth, Kind::Length},
                             {K::kHeight, Kind::Length},
                             {K::kMaxChars, Kind::Count},
                             {K::kUseBoxes, Kind::Flag},
                             {K::kNumBoxes, Kind::Count},
                             {K::kAlignment, Kind::Text},
                             {K::kType, Kind::Count},
                             {K::kRelevantTransactionIndex, Kind::Count},
                             {K::kPrefix, Kind::Text},
                             {K::kSuffix, Kind::Text}});
  return element;
}

QVariantMap KvTransferTemplateDictionary::sanitizedTopLevel(const QVariantMap& root) {
  QVariantMap values = root;
  // The elements live in textElements; a second copy here would go stale with the first edit.
  values.remove(K::kTextElements);
  removeWrongKinds(values, {{K::kName, Kind::Text},
                            {K::kCountry, Kind::Text},
                            {K::kBankName, Kind::Text},
                            {K::kDocumentWidth, Kind::Length},
                            {K::kDocumentHeight, Kind::Length},
                            {K::kUnit, Kind::Text},
                            {K::kPrinterRight, Kind::Flag}});
  return values;
}

std::optional<float> KvTransferTemplateDictionary::length(const QVariantMap& element,
                                                          const QString& key) {
  const auto it = element.constFind(key);
  // Checked again at each read, as edits insert values without the sanitizing step.
  if (it == element.constEnd() || !isLength(*it)) return std::nullopt;
  return it->toFloat();
}

// Tests that the four lengths are there, not their values: an element at x 0 and y 0 has a frame.
bool KvTransferTemplateDictionary::hasFrame(const QVariantMap& element) {
  return length(element, K::kX) && length(element, K::kY) && length(element, K::kWidth) &&
         length(element, K::kHeight);
}

std::optional<QRectF> KvTransferTemplateDictionary::frameInUnit(const QVariantMap& element) {
  const std::optional<float> x = length(element, K::kX);
  const std::optional<float> y = length(element, K::kY);
  const std::optional<float> width = length(element, K::kWidth);
  const std::optional<float> height = length(element, K::kHeight);
  if (!x || !y || !width || !height) return std::nullopt;
  return QRectF(*x, *y, *width, *height);
}
