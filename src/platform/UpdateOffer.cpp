/*
 * Turns received bytes into an offer or refuses them as a whole. Checks of size and root element
 * come first, then the property-list reader runs under tight limits, then the known keys are
 * checked for type and form. A missing known key leaves its field at the default, while a present
 * one of the wrong form refuses the offer. Other keys stay in the dictionary unchecked.
 */
#include "UpdateOffer.h"

#include "PropertyList.h"

#include <QtCore/QXmlStreamReader>

namespace kvp {
namespace {

constexpr qint64 kMaxOfferBytes = 256 * 1024;

// The property-list reader also takes a bare value without <plist>; an offer must have it.
bool rootIsPlist(const QByteArray& payload) {
  QXmlStreamReader xml(payload);
  // The first start element is the root, so the loop ends there; an XML error before it makes
  // atEnd() true and the answer false.
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement)
      return xml.name() == QLatin1String("plist");
  }
  return false;
}

bool isHexDigest(const QString& text) {
  if (text.size() != 64) return false;
  // Plain ASCII ranges, because QChar::isDigit() would also take the digits of other scripts.
  for (const QChar c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
      return false;
  return true;
}

}  // namespace

std::optional<UpdateOffer> UpdateOffer::fromPayload(const QByteArray& payload) {
  if (payload.isEmpty() || payload.size() > kMaxOfferBytes || !rootIsPlist(payload))
    return std::nullopt;
  PropertyList::Limits limits;
  limits.maxBytes = kMaxOfferBytes;
  limits.maxObjects = 1024;
  limits.maxDepth = 8;
  // Starts as Binary so that the offer is refused if the reader leaves the format unset.
  PropertyList::Format format = PropertyList::Format::Binary;
  const QVariant content = PropertyList::propertyListFromData(payload, &format, nullptr, limits);
  if (format != PropertyList::Format::Xml ||
      PropertyList::kindOf(content) != PropertyList::Kind::Dictionary)
    return std::nullopt;
  UpdateOffer offer;
  offer.values = content.toMap();
  const auto kind = [&offer](const char* key) {
    const auto it = offer.values.constFind(QLatin1String(key));
    return it == offer.values.constEnd() ? PropertyList::Kind::Invalid : PropertyList::kindOf(*it);
  };
  const auto present = [&offer](const char* key) {
    return offer.values.contains(QLatin1String(key));
  };
  if (present("new_version_available")) {
    if (kind("new_version_available") != PropertyList::Kind::Boolean) return std::nullopt;
    offer.newVersionAvailable =
        offer.values.value(QStringLiteral("new_version_available")).toBool();
  }
  if (present("sha256")) {
    const QString digest = offer.values.value(QStringLiteral("sha256")).toString();
    if (kind("sha256") != PropertyList::Kind::String || !isHexDigest(digest)) return std::nullopt;
    // fromHex() skips characters that are no hex digits, so it is the check above that guarantees
    // 32 bytes.
    offer.sha256 = QByteArray::fromHex(digest.toLatin1());
  }
  if (present("size")) {
    const QVariant size = offer.values.value(QStringLiteral("size"));
    // A size beyond the signed range reads back unsigned; no archive is that large.
    if (kind("size") != PropertyList::Kind::Integer || size.typeId() != QMetaType::LongLong ||
        size.toLongLong() <= 0)
      return std::nullopt;
    offer.size = size.toLongLong();
  }
  for (const auto& [key, field] :
       {std::pair{"archiveName", &offer.archiveName}, std::pair{"url", &offer.url}}) {
    if (!present(key)) continue;
    if (kind(key) != PropertyList::Kind::String) return std::nullopt;
    *field = offer.values.value(QLatin1String(key)).toString();
  }
  return offer;
}

}  // namespace kvp
