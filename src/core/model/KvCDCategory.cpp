/*
 * Keeps a category's derived display data in step with its stored colour and image name, searches
 * its chain of parents and remembers its open state in the user defaults. Colour, border colour
 * and picture are worked out on demand, while callers supply the rendered symbol pictures. Setters
 * and change notifications drop cached data, so a new path that writes colour or image name has to
 * do the same. The open state depends on a permanent object identifier, without which it lives in
 * memory only.
 */
#include "KvCDCategory.h"

#include <cmath>

#include "KvCManagedObjectContext.h"
#include "KvCOpenDatabaseManagerInterface.h"

#include "Localization.h"
#include "ManagedObjectContext.h"
#include "UserDefaults.h"

#include <QtCore/QSet>

KvCDCategory::KvCDCategory(const kvp::EntityDescription* entity, kvp::ManagedObjectContext* context)
    : KvCDCategoryBase(entity, context),
      m_picture(&KvCOpenDatabaseManagerInterface::databaseCategoryImagesURL,
                QStringLiteral("CategoryImages"), true) {}

QString KvCDCategory::name_for_gui() const {
  const QString text = name();
  return text.isEmpty() ? kvp::tr("_CATEGORY_WITHOUT_TITLE") : text;
}

void KvCDCategory::setImage_name(const QString& value) {
  cleanCaches();
  KvCDCategoryBase::setImage_name(value);
}

void KvCDCategory::setColor(const QByteArray& data) {
  m_color.clear();
  m_borderColor.reset();
  m_imageReps.clear();
  KvCDCategoryBase::setColor(data);
}

std::optional<KvColor> KvCDCategory::colorObject() { return m_color.colorFromData(color()); }

void KvCDCategory::setColorObject(const std::optional<KvColor>& color) {
  m_color.clear();
  m_borderColor.reset();
  if (color) {
    setColor(color->data());
    return;
  }
  // This path does not reach setColor, so the rendered pictures are dropped here by hand.
  m_imageReps.clear();
  setPrimitiveValueForKey(QVariant(), QStringLiteral("color"));
}

std::optional<KvColor> KvCDCategory::borderColorObject() {
  // The outer optional tells whether a border colour has been worked out. A category without
  // colour leaves it unset and is asked again next time.
  if (m_borderColor) return *m_borderColor;
  const std::optional<KvColor> colour = colorObject();
  if (!colour) return std::nullopt;
  // All three channels must exceed 0.5: (0.9, 0.8, 0.6) is light and gets its average with black,
  // while (0.9, 0.9, 0.5) gets white.
  const bool light = colour->red() > 0.5 && colour->green() > 0.5 && colour->blue() > 0.5;
  m_borderColor = light ? colour->avgColorWithColor(KvColor::blackColor()) : KvColor::whiteColor();
  return *m_borderColor;
}

QImage KvCDCategory::image() {
  if (!databaseContext()) return {};
  return m_picture.image(*this);
}

void KvCDCategory::setImage(const QImage& image) {
  // cacheKey() identifies the image's shared data, so setting the cached picture again touches no
  // file. Null images have key 0, as does an empty cache; without the isNull() test, a request to
  // clear the name would be dropped whenever no picture is cached.
  if (!image.isNull() && image.cacheKey() == m_picture.cachedImage().cacheKey()) return;
  cleanCaches();
  if (!openDatabaseManager()) return;
  if (!image_name().isEmpty()) deleteImageFile();
  if (image.isNull()) {
    // The base setter suffices, as cleanCaches() has already run.
    KvCDCategoryBase::setImage_name(QString());
    return;
  }
  // A symbol name is replaced by the new file's name.
  if (image_name().startsWith(QLatin1Char('#'))) KvCDCategoryBase::setImage_name(QString());
  m_picture.setImage(*this, image);
}

void KvCDCategory::deleteImageFile() {
  if (!databaseContext() || image_name().isEmpty() || image_name().startsWith(QLatin1Char('#')))
    return;
  m_picture.deleteImageFile(*this);
}

bool KvCDCategory::hasSupercategory(const KvCDCategory* category) const {
  const KvCDCategory* parent = super_category();
  if (!category) return parent == nullptr;
  // A chain that loops (damaged data from another device) ends where it repeats.
  QSet<const KvCDCategory*> seen{this};
  // Starting at A with parents B, C and then B again, a search for D visits B and C, meets B a
  // second time and gives false.
  for (; parent && !seen.contains(parent); parent = parent->super_category()) {
    if (parent == category) return true;
    seen.insert(parent);
  }
  return false;
}

QString KvCDCategory::open_state_key() {
  if (!m_openStateKey.isEmpty()) return m_openStateKey;
  // A temporary identifier is replaced later, so a key built from it would not be found again
  // after the next fetch. If no permanent one is obtained, nothing is cached and a later call
  // tries again.
  if (objectID().isTemporaryID()) managedObjectContext()->obtainPermanentIDsForObjects({this});
  if (objectID().isTemporaryID() || objectID().isNull()) return {};
  const QString uri = objectID().URIRepresentation().toString();
  if (uri.isEmpty()) return {};
  m_openStateKey = QStringLiteral("open_state_%1").arg(uri);
  return m_openStateKey;
}

void KvCDCategory::setShows_subcategories(bool shows) {
  m_showsSubcategories = shows;
  const QString key = open_state_key();
  if (key.isEmpty()) return;
  // Closed is kept as a missing entry, which awakeFromFetch reads back as false.
  if (shows)
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(true, key);
  else
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
}

KvCDCategory::ImageRepKey KvCDCategory::imageRepKey(uint width, uint height, double scaleFactor) {
  // Rounding gives an integer that compares exactly: 1.25 becomes 1250, and 1.3333 and 1.33333
  // share 1333.
  return {width, height, std::llround(scaleFactor * 1000)};
}

void KvCDCategory::setCachedImageWithWidthHeightScaleFactor(const QImage& image, uint width,
                                                            uint height, double scaleFactor) {
  // A null image is the look-up's answer for a miss, so storing one would add nothing.
  if (!image.isNull()) m_imageReps.insert(imageRepKey(width, height, scaleFactor), image);
}

QImage KvCDCategory::cachedImageForWidthHeightScaleFactor(uint width, uint height,
                                                          double scaleFactor) const {
  return m_imageReps.value(imageRepKey(width, height, scaleFactor));
}

void KvCDCategory::cleanCaches() {
  m_picture.clearCache();
  m_color.clear();
  m_borderColor.reset();
  m_imageReps.clear();
}

void KvCDCategory::willChangeValueForKey(const QString& key) {
  if (key == QLatin1String("color")) {
    m_color.clear();
    m_borderColor.reset();
  } else if (key == QLatin1String("image_name")) {
    m_picture.clearCache();
    m_imageReps.clear();
  }
  KvCDCategoryBase::willChangeValueForKey(key);
}

void KvCDCategory::awakeFromFetch() {
  KvCDCategoryBase::awakeFromFetch();
  m_showsSubcategories = false;
  const QString key = open_state_key();
  if (!key.isEmpty())
    m_showsSubcategories = kvp::UserDefaults::standardUserDefaults().boolForKey(key);
}

void KvCDCategory::prepareForDeletion() {
  KvCDCategoryBase::prepareForDeletion();
  cleanCaches();
  logDeletionOfKind(EntityName);
  // The key derives from this object's identifier, so the entry would stay behind in the user
  // defaults if it were not removed here.
  const QString key = open_state_key();
  if (!key.isEmpty()) kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
  deleteImageFile();
}
