#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "OpenedFolder.h"

#include <functional>
#include <optional>
#include <vector>

class QElapsedTimer;

class KvCOpenDatabaseManager;

namespace kvp {
class ManagedObjectContext;
}

// Deletes, in short time slices, the files of some package folders whose names no record of
// one entity refers to: the shared algorithm of the picture and attachment clean-ups that the
// open database's resource collector drives.
//
// A pass lists each folder once (in the order given, the file system's order inside), then
// works every list off from its end. A file is kept when the part of its name before the first
// "." is empty (hidden files) or when some record's attribute contains that part (ignoring case
// and diacritics); a record deleted but not yet saved still counts, since an undo brings it back,
// and so does a saved deletion that an undo can still take back (the open database keeps it).
// Every failed listing or deletion is logged only; a failed file is not retried in that pass.
// Folders are reached from their package with no link followed, and a file goes as itself in
// the folder listed: a link in a package never carries a deletion elsewhere.
//
// Main thread only (the thread of the context). Not copyable.
class KvCResourceFilesSliceCollector {
 public:
  struct Folder {
    QString path;             // absolute folder path
    QString listingErrorLog;  // "error scanning …: %1"
    // The package holding the folder: nothing below it is reached through a link, so a link at
    // the folder's place (or on the way) is listed as nothing and never followed. Empty: the
    // folder is taken as it stands (its entries still never followed).
    QString root;
  };
  using ContextProvider = std::function<kvp::ManagedObjectContext*()>;

  static constexpr qint64 kSliceMilliseconds = 100;

  // `entityName` and `attribute` name the records that refer to files ("Account", "image_name").
  // `folders` are asked for each time a list is filled (they may move with the database).
  KvCResourceFilesSliceCollector(QString entityName, QString attribute,
                                 std::function<std::vector<Folder>()> folders,
                                 ContextProvider context);
  KvCResourceFilesSliceCollector(const KvCResourceFilesSliceCollector&) = delete;
  KvCResourceFilesSliceCollector& operator=(const KvCResourceFilesSliceCollector&) = delete;

  // One slice of about kSliceMilliseconds: true when every list is filled and worked off (the
  // pass is complete), false when time ran out and another call is needed.
  bool runSlice();
  // Forgets the lists: the next slice starts a new pass with fresh listings.
  void clear();

  // The lists of the pass (none before its folder was listed), for tests and benchmarks.
  const std::vector<std::optional<QStringList>>& lists() const { return m_lists; }

  // A picture folder of the open database and the folder of its encrypted copies (the
  // encrypted path of the folder without its extension), logging as "error scanning <what>
  // image files folder" and "error scanning encrypted <what> images folder". None without a
  // database.
  static std::vector<Folder> pictureFolders(const KvCOpenDatabaseManager* database,
                                            const QString& plainFolder, const QString& what);

  // Whether a record of `entityName` refers to the file (see the class comment); a failing
  // fetch counts as referred to.
  static bool foundRecordForFilePath(const QString& filePath, const QString& entityName,
                                     const QString& attribute, kvp::ManagedObjectContext* context);
  // The part of a file name before its first ".": the key records are searched for.
  static QString referenceKeyForFileName(const QString& fileName);

 private:
  // The paths in the folder, which stays held in `opened` for the removals of the pass.
  static QStringList listFolder(const Folder& folder, kvp::OpenedFolder* opened);
  void cleanUpFilePathsInArray(QStringList* paths, const kvp::OpenedFolder& folder,
                               const QElapsedTimer& start);
  // Whether the file is kept: first against the pass's set of keys, then by a fetch.
  bool isReferenced(const QString& path, kvp::ManagedObjectContext* context);
  static std::optional<QSet<QString>> referencedKeys(const QString& entityName,
                                                     const QString& attribute,
                                                     kvp::ManagedObjectContext* context);

  QString m_entityName;
  QString m_attribute;
  std::function<std::vector<Folder>()> m_folders;
  ContextProvider m_context;
  std::vector<std::optional<QStringList>> m_lists;
  std::vector<kvp::OpenedFolder> m_opened;  // the folder of each list, held for its pass
  // The folded keys of the names records held when the pass began. A key found here is
  // certainly referred to; any other file is checked by a fetch, so a record added during
  // the pass still keeps its file, and one deleted during it at worst keeps a file a pass
  // longer.
  std::optional<QSet<QString>> m_keys;
};
