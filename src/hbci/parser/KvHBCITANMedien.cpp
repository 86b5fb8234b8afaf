/*
 * Holds the TAN usage option and the list of TAN media, describes them as text, and writes them to
 * and restores them from a keyed archive. The list is optional, and an absent list is kept apart
 * from an empty one in the archive as well. Encoding and the registered decoder must use the same
 * keys and the same wrapper type for the media, or stored objects no longer load.
 */
#include "KvHBCITANMedien.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvHBCITanMedium.h"

void KvHBCITANMedien::addTanMedium(const std::shared_ptr<KvHBCITanMedium>& medium) {
  // A null medium is dropped because description() dereferences each entry.
  if (!medium) return;
  if (!tan_medien_) tan_medien_.emplace();
  tan_medien_->append(medium);
}

QString KvHBCITANMedien::description() const {
  QString text = QStringLiteral("Tan Media");
  // An option outside 0 to 2 adds no mode text.
  switch (tan_einsatzoption_) {
    case 0:
      text += QStringLiteral(" Mode: alle aktiven Medien parallel");
      break;
    case 1:
      text += QStringLiteral(" Mode: genau ein Medium");
      break;
    case 2:
      text += QStringLiteral(" Mode: zwei Medien parallel");
      break;
    default:
      break;
  }
  if (tan_medien_) {
    for (const auto& medium : *tan_medien_)
      text += QStringLiteral("\n---------\n") + medium->description();
    // The closing rule is written even when the list is present but empty.
    text += QStringLiteral("\n---------\n\n");
  }
  return text;
}

QStringList KvHBCITANMedien::archiveClassChain() const {
  return {QStringLiteral("KvHBCITANMedien"), QStringLiteral("NSObject")};
}

QStringList KvHBCITANMedien::archiveClassNames() {
  return {QStringLiteral("KvHBCITANMedien"), QStringLiteral("KvHBCITanMedium")};
}

void KvHBCITANMedien::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  coder.encodeInt(tan_einsatzoption_, QStringLiteral("tan_useage_option"));
  // Without a list the key is not written at all, and the decoder then leaves the list absent.
  if (tan_medien_) {
    QVariantList list;
    list.reserve(tan_medien_->size());
    for (const auto& medium : *tan_medien_)
      list.append(QVariant::fromValue(kvp::ArchivableObject(medium)));
    coder.encodeObject(list, QStringLiteral("tan_media"));
  }
}

void KvHBCITANMedien::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  // The element class is registered too, because decoding the array below has to create its
  // objects.
  KvHBCITanMedium::registerArchiveClass(coder);
  coder.registerClass(
      QStringLiteral("KvHBCITANMedien"), [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        auto media = std::make_shared<KvHBCITANMedien>();
        // The option is a 32-bit value in the archive; a wider one is cut as the other platform
        // does.
        media->tan_einsatzoption_ = qint32(c.decodeIntForKey(QStringLiteral("tan_useage_option")));
        const QVariant list =
            c.decodeObjectForKey(QStringLiteral("tan_media"),
                                 {QStringLiteral("NSArray"), QStringLiteral("KvHBCITanMedium")});
        if (list.isValid()) {
          if (list.metaType().id() != QMetaType::QVariantList) {
            c.failWithReason(QStringLiteral("\"tan_media\" is no array"));
            return nullptr;
          }
          // Created before the loop, so an empty array comes back as an empty list.
          media->tan_medien_.emplace();
          for (const QVariant& entry : list.toList()) {
            auto medium =
                std::dynamic_pointer_cast<KvHBCITanMedium>(entry.value<kvp::ArchivableObject>());
            // An entry that is no archived object yields a null pointer, as does one of another
            // class, so this one test catches both.
            if (!medium) {
              c.failWithReason(QStringLiteral("\"tan_media\" holds something else than TAN media"));
              return nullptr;
            }
            media->tan_medien_->append(medium);
          }
        }
        // Decoding errors are recorded in the coder, so they are checked before the object is
        // handed out.
        if (c.hasFailed()) return nullptr;
        return media;
      });
}
