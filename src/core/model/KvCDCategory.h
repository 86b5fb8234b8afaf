#pragma once

#include "KvCDCachedColor.h"
#include "KvCDCategoryBase.h"
#include "KvCDStoredPicture.h"

#include <QtCore/QHash>

#include <optional>

// A category of the category tree. Besides its stored values it keeps in memory its colour,
// a border colour derived from it, its picture (folder `databaseCategoryImagesURL`, resource
// type "CategoryImages"; a name starting with "#" is a built-in symbol) and the symbol pictures
// the tree views render per size. Whether it is shown open in the tree views is remembered in
// the user defaults under "open_state_<object URI>", not in the database.
class KvCDCategory : public KvCDCategoryBase {
 public:
  explicit KvCDCategory(const kvp::EntityDescription* entity, kvp::ManagedObjectContext* context);

  // `name`, or the localised "_CATEGORY_WITHOUT_TITLE" when it is empty.
  QString name_for_gui() const;

  // Drop the caches, then stamping setters.
  void setImage_name(const QString& value);
  void setColor(const QByteArray& data);

  std::optional<KvColor> colorObject();
  // Stores the colour's data through `setColor`; none clears it without a stamp.
  void setColorObject(const std::optional<KvColor>& color);
  // Black-averaged for a light colour (red, green and blue above 0.5), else white; none
  // without colour.
  std::optional<KvColor> borderColorObject();

  QImage image();
  // A null image clears `image_name` (stamping) after giving up the old file.
  void setImage(const QImage& image);
  // Registers the picture file for deletion and clears the name; a symbol name stays.
  void deleteImageFile();

  // True when `category` is among the ancestors (for none: when this is a top-level category).
  bool hasSupercategory(const KvCDCategory* category) const;

  // "open_state_<URI>"; null when the object has no permanent identifier.
  QString open_state_key();
  bool shows_subcategories() const { return m_showsSubcategories; }
  void setShows_subcategories(bool shows);

  // Rendered symbol pictures by size (width, height and the scale to 3 decimals).
  void setCachedImageWithWidthHeightScaleFactor(const QImage& image, uint width, uint height,
                                                double scaleFactor);
  QImage cachedImageForWidthHeightScaleFactor(uint width, uint height, double scaleFactor) const;
  void cleanImageRepsCache() { m_imageReps.clear(); }
  void cleanCaches();

 protected:
  void willChangeValueForKey(const QString& key) override;
  void awakeFromFetch() override;
  // Drops the caches, writes the delete log of kind "Category", forgets the open state and
  // gives up the picture file.
  void prepareForDeletion() override;

 private:
  // A cached picture's size; the scale factor counts in thousandths.
  struct ImageRepKey {
    uint width = 0;
    uint height = 0;
    qint64 scaleMilli = 0;
    bool operator==(const ImageRepKey& other) const = default;
    friend size_t qHash(const ImageRepKey& key, size_t seed = 0) {
      return qHashMulti(seed, key.width, key.height, key.scaleMilli);
    }
  };
  static ImageRepKey imageRepKey(uint width, uint height, double scaleFactor);

  KvCDCachedColor m_color;
  std::optional<std::optional<KvColor>> m_borderColor;
  KvCDStoredPicture m_picture;
  // Menus ask for their pictures again on every show: a look-up costs no text.
  QHash<ImageRepKey, QImage> m_imageReps;
  QString m_openStateKey;
  bool m_showsSubcategories = false;
};
