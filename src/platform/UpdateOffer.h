#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

namespace kvp {

// The signed update offer as both the application and the update helper read it, so that one
// never accepts an offer the other refuses. The offer is an XML property list whose root element
// is <plist>, holding a dictionary; "sha256" when present is a <string> of 64 hex digits and
// "size" an <integer> above zero; "new_version_available" when present is a boolean. Anything
// else (a binary list, a bare <dict>, a <real> size, a <data> digest) is refused.
// A value type; safe to use from any thread.
struct UpdateOffer {
  QVariantMap values;  // the whole dictionary, for the texts the window shows
  bool newVersionAvailable = false;
  QByteArray sha256;  // 32 bytes, or empty when the offer names no digest
  qint64 size = -1;   // -1 when the offer names no size
  QString archiveName;
  QString url;

  // The offer in `payload`, or none when it is not one in the form above.
  static std::optional<UpdateOffer> fromPayload(const QByteArray& payload);
  // True when the offer names an archive that can be checked: a digest and a size.
  bool namesArchive() const { return sha256.size() == 32 && size > 0; }
};

}  // namespace kvp
