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
  // The most the program adds to a stored file's name: ".crypt" for its encrypted copy, whose
  // safe write goes through a temporary with ".XXXXXX" added (QSaveFile). A thumbnail
  // ("<UUID>.png") and the temporaries of cloud uploads, updates and merges (fixed-length names)
  // are never longer. Stored names leave room for it within the 255 bytes of a file name.
  static constexpr qsizetype kLongestAddedSuffix = 6 + 7;
  static constexpr qsizetype kLongestStoredName = 255 - kLongestAddedSuffix;

  // Gives a stored name that leaves no room for the added suffixes (one an older version stored)
  // a shorter one: what follows the last dot is cut, the part before it (the thumbnail's key)
  // kept unless it is itself too long or the shorter name is taken, then a fresh UUID. The
  // file is renamed in its folder with its bytes as they were, the thumbnail with it when its
  // key changed, and the file is queued for its encrypted copy. True when renamed; false, with
  // everything as it was, for a name with room, no open database or a file that cannot be moved.
  bool leaveRoomInStoredName();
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
