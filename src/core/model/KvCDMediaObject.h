#pragma once

#include "KvCDMediaObjectBase.h"

#include <QtCore/QMutex>
#include <QtCore/QUrl>

// An attachment file of a transaction.
class KvCDMediaObject : public KvCDMediaObjectBase {
 public:
  explicit KvCDMediaObject(const kvp::EntityDescription* entity, kvp::ManagedObjectContext* context)
      : KvCDMediaObjectBase(entity, context) {}

  // The stand-in icon when no thumbnail can be made; safe to call from the thumbnail worker.
  QString cachedFallbackSVGName() const;
  void setCachedFallbackSVGName(const QString& name);

  // Registers the file and its thumbnail (same name with the extension "png") for deletion
  // with the next save. Names with "/" or ".." are refused: they would leave the folders.
  void deleteAssociatedFiles();
  // Media folder/`file_name`; empty without an open database (or for a refused name).
  QUrl previewItemURL() const;
  QString previewItemTitle() const { return title(); }

 private:
  mutable QMutex m_lock;  // guards m_fallbackSVGName
  QString m_fallbackSVGName;

 public:
 protected:
  // In the database's own context: writes the delete log of kind "MediaObject" and gives up
  // the files.
  void prepareForDeletion() override;
};
