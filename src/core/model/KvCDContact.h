#pragma once

#include "KvCDCachedColor.h"
#include "KvCDContactBase.h"
#include "KvCDStoredPicture.h"

#include <QtCore/QVariant>

#include <optional>

// A person or company of the address book: its display names built from the name parts,
// nickname and other names, its picture (folder `databaseContactImagesURL`, resource type
// "ContactImages") and its colour.
class KvCDContact : public KvCDContactBase {
 public:
  explicit KvCDContact(const kvp::EntityDescription* entity, kvp::ManagedObjectContext* context);

  // Prefix, first name, last name and suffix, the non-empty ones separated by single spaces.
  QString full_name() const;
  // Display names; a null text stands for none.
  QString representation_name() const;                   // nickname, else person/company name
  QString representation_name_no_nickname() const;       // person/company name
  QString representation_name_with_other_names() const;  // … else the other names
  QString representation_name_no_nickname_with_other_name() const;  // name, else one other name
  // Up to four other names sorted, ", " between them, "…" after the fourth when there are more.
  QString representation_other_names() const;
  // All other names sorted, joined by ", ".
  QString all_other_names_in_one_string() const;
  // Person/company name, nickname and all other names, the non-empty ones joined by spaces.
  QString allNamesForAutoCategorySearch() const;

  // The localised display text of an address-book label; other texts unchanged.
  static QString localizedLabelTypeForTypeString(const QString& label);

  QImage image();
  void setImage(const QImage& image);
  void deleteImageFile();
  // The cached picture, else `image`, else "contact_person.svg" or "contact_company.svg".
  QVariant imageObjectForGui();

  std::optional<KvColor> colorObject();
  // Stores the colour's data through `setColor` (stamping); none clears it without a stamp.
  void setColorObject(const std::optional<KvColor>& color);
  void setColor(const QByteArray& data);

 protected:
  void didChangeValueForKey(const QString& key) override;
  // Writes the delete log of kind "Contact", then gives up the picture file.
  void prepareForDeletion() override;

 private:
  QString personOrCompanyName() const;
  QStringList sortedOtherNames() const;

  KvCDCachedColor m_color;
  KvCDStoredPicture m_picture;
};
