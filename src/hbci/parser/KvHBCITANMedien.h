#pragma once

#include "KeyedArchivable.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace kvp {
class KeyedUnarchiver;
}
class KvHBCITanMedium;

// The TAN media of one user at one bank, as the last TAN-media answers listed them, with the
// usage option (0 all active media in parallel, 1 exactly one medium, 2 two media in parallel).
// Kept inside the user parameter data and archived with them. Media are only ever appended.
// Not thread-safe.
class KvHBCITANMedien : public kvp::KeyedArchivable {
 public:
  KvHBCITANMedien() = default;

  qint32 tan_einsatzoption() const { return tan_einsatzoption_; }
  void setTan_einsatzoption(qint32 option) { tan_einsatzoption_ = option; }
  // The media in the order received; none before the first was added.
  const std::optional<QList<std::shared_ptr<KvHBCITanMedium>>>& tan_medien() const {
    return tan_medien_;
  }
  // Appends `medium` (creating the list); null is ignored.
  void addTanMedium(const std::shared_ptr<KvHBCITanMedium>& medium);

  // "Tan Media", the mode text, and each medium between separator lines.
  QString description() const;

  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make holders and their media (classes "KvHBCITANMedien", "KvHBCITanMedium").
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);
  // The class names an archive holding a holder may use, besides the property-list classes.
  static QStringList archiveClassNames();

 private:
  qint32 tan_einsatzoption_ = 0;
  std::optional<QList<std::shared_ptr<KvHBCITanMedium>>> tan_medien_;
};
