#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

class KvCDEntityObject;
class KvCOpenDatabaseManagerInterface;

// The picture of an entity object kept as a PNG file in one of the package's image folders and
// named by the object's `image_name`, with the loaded picture cached in memory. Accounts,
// contacts and categories each hold one.
//
// Names come from the database, which may arrive from another device: a name with "/" or ".."
// is refused (reads as no picture, is never deleted), so no path outside the folder is used.
// Thread: the thread of the owner's context.
class KvCDStoredPicture {
 public:
  using FolderGetter = QUrl (KvCOpenDatabaseManagerInterface::*)() const;

  // `symbols`: a name beginning with "#" names a built-in symbol, not a file.
  KvCDStoredPicture(FolderGetter folder, QString resourceType, bool symbols)
      : m_folder(folder), m_resourceType(std::move(resourceType)), m_symbols(symbols) {}

  // The cached picture, else the file's (decrypting its encrypted copy when the plain file is
  // missing); a null image when there is none.
  QImage image(const KvCDEntityObject& owner);
  // Replaces the picture: the old file is registered for deletion, the new one (scaled to fit
  // 128 × 128) written under a new name and registered for encryption; a null image leaves
  // the object without a picture. A write failure is logged ("Error saving image: …").
  void setImage(KvCDEntityObject& owner, const QImage& image);
  // Registers the file for deletion with the next save and clears `image_name` (stamping).
  void deleteImageFile(KvCDEntityObject& owner);

  const QImage& cachedImage() const { return m_cached; }
  void clearCache() { m_cached = QImage(); }

  // True for a name that may be used as a file name inside the folder.
  static bool isSafeFileName(const QString& name);

 private:
  QString folderPath(const KvCDEntityObject& owner) const;

  FolderGetter m_folder;
  QString m_resourceType;
  bool m_symbols;
  QImage m_cached;
};
