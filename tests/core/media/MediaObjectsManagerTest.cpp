#include "MediaTestSupport.h"

#include "KvCMediaObjectDraggingObject.h"
#include "KvCMediaObjectsGuiCtrlProtocol.h"
#include "KvCResourceFilesSliceCollector.h"

#include "Localization.h"
#include "LogCapture.h"
#include "OpenedFolder.h"
#include "UndoManager.h"

#include <QtCore/QLocale>
#include <QtCore/QUuid>
#include <QtGui/QImage>

#include <cerrno>
#include <cstring>
#include <QtCore/QTemporaryDir>
#include <QtCore/QMap>
#include <QtCore/QDirIterator>

#include <algorithm>
#include <functional>

using namespace mediatest;

namespace {

TEST_F(MediaFixture, LocalFilesGetTypeTitleAndAHashOfTheirBytes) {
  struct Row {
    const char* name;
    qint64 type;
    const char* title;
    const char* extension;
  };
  const Row rows[] = {
      {"Scan.JPG", 1, "Scan", "JPG"},        {"backup.tar.gz", 0, "backup.tar", "gz"},
      {"report.pdf", 10, "report", "pdf"},   {"data.CSV", 11, "data", "CSV"},
      {"song.mp3", 30, "song", "mp3"},       {"archive.zip", 3, "archive", "zip"},
      {"noextension", 0, "noextension", ""}, {"clip.m4v", 2, "clip", "m4v"}};
  for (const Row& row : rows) {
    const QString path = source(row.name, QByteArray("bytes of ") + row.name);
    ASSERT_TRUE(
        media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(path), entry, 2))
        << row.name;
    KvCDMediaObject* m = attachmentTitled(row.title);
    ASSERT_NE(m, nullptr) << row.name;
    EXPECT_EQ(m->media_type(), row.type) << row.name;
    const QString extension = QString::fromLatin1(row.extension);
    EXPECT_EQ(QFileInfo(m->file_name()).suffix(), extension) << row.name;
    // UUID: 36 upper-case characters 8-4-4-4-12.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                    .match(m->file_name().section('.', 0, 0))
                    .hasMatch());
    EXPECT_EQ(m->last_hash(), run("/usr/bin/sha256sum", {stored(m)}).section(' ', 0, 0))
        << row.name;
    EXPECT_TRUE(QFile::exists(path)) << "copy keeps the source";
    EXPECT_EQ(KvCMediaObjectsManager::mediaTypeForFile(row.name), row.type);
  }
  // Twice the same file: two names, one title.
  const QString twice = source("twice.txt");
  media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(twice), entry, 2);
  media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(twice), entry, 2);
  QStringList names;
  for (KvCDMediaObject* m : entry->media_objects())
    if (m->title() == "twice") names << m->file_name();
  ASSERT_EQ(names.size(), 2);
  EXPECT_NE(names[0], names[1]);
  // Copy and delete, and move, take the source away; the move is registered for encryption too.
  const QString deleted = source("gone.txt");
  ASSERT_TRUE(
      media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(deleted), entry, 0));
  EXPECT_FALSE(QFile::exists(deleted));
  EXPECT_TRUE(QFile::exists(stored(attachmentTitled("gone"))));
  const QString moved = source("moved.txt");
  ASSERT_TRUE(
      media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(moved), entry, 1));
  EXPECT_FALSE(QFile::exists(moved));
  bool registered = false;
  for (const auto& update : db->filesToUpdate())
    registered |= update.filePath == stored(attachmentTitled("moved"));
  EXPECT_TRUE(registered);
}

// Copied, moved and pictured attachments alike: registered to be encrypted with the database,
// readable and writable by the owner only, and hashed over the stored bytes.
TEST_F(MediaFixture, EveryStoredFileIsRegisteredRestrictedAndHashed) {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(qRgb(10, 200, 30));
  struct Row {
    const char* title;
    std::function<void()> store;
  };
  const Row rows[] = {
      {"copied",
       [&] {
         media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(source("copied.txt")),
                                                         entry, 2);
       }},
      {"deleted",
       [&] {
         media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(source("deleted.txt")),
                                                         entry, 0);
       }},
      {"moved",
       [&] {
         media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(source("moved.txt")),
                                                         entry, 1);
       }},
      {"IMG_1", [&] { media->saveMediaObjectFromImageForEntry(picture, entry); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    row.store();
    KvCDMediaObject* m = attachmentTitled(row.title);
    ASSERT_NE(m, nullptr);
    const QString path = stored(m);
    EXPECT_EQ(QFileInfo(path).fileName(), m->file_name());
    EXPECT_TRUE(m->last_modification_date().isValid());
    bool registered = false;
    for (const auto& update : db->filesToUpdate()) registered |= update.filePath == path;
    EXPECT_TRUE(registered);
    // The "user" bits repeat the owner's for the running user.
    EXPECT_EQ(QFile::permissions(path) &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(m->last_hash(), run("/usr/bin/sha256sum", {path}).section(' ', 0, 0));
  }
}

TEST_F(MediaFixture, ChecksBeforeStoringRefuseInOrder) {
  const QString folder = QDir(sources.path()).filePath("folder");
  QDir().mkpath(folder);
  const QString file = source("real.txt");
  const QString link = QDir(sources.path()).filePath("link.txt");
  QFile::link(file, link);
  struct Row {
    QUrl url;
    const char* title;  // empty: accepted
  };
  const Row rows[] = {
      {QUrl(), "_MEDIA_NO_URL_ERROR_TITLE"},
      {QUrl::fromLocalFile(QDir(sources.path()).filePath("missing.txt")),
       "_MEDIA_NO_OBJECT_AT_URL_ERROR_TITLE"},
      {QUrl("https://example.invalid/file.pdf"), "_MEDIA_NO_OBJECT_AT_URL_ERROR_TITLE"},
      {QUrl::fromLocalFile(folder), "_MEDIA_IS_DIRECTORY_ERROR_TITLE"},
      {QUrl::fromLocalFile(link), ""},  // the file it points to
      {QUrl::fromLocalFile(file), ""},
  };
  for (const Row& row : rows) {
    KvErrorPtr error;
    const bool ok = media->fileAtURLCanBeSaved(row.url, &error);
    EXPECT_EQ(ok, *row.title == 0) << row.title;
    if (*row.title) {
      ASSERT_NE(error, nullptr) << row.title;
      EXPECT_EQ(error->title(), kvp::tr(row.title));
    }
    // Without a slot nothing is recorded, the answer is the same.
    EXPECT_EQ(media->fileAtURLCanBeSaved(row.url, nullptr), ok);
  }
  // An error already there gets the refusal as sub-error.
  KvErrorPtr earlier = KvError::errorWithTitleDescription("earlier", "");
  EXPECT_FALSE(media->fileAtURLCanBeSaved(QUrl(), &earlier));
  EXPECT_EQ(earlier->subErrors().size(), 1);
  EXPECT_FALSE(
      media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(folder), entry, 2));
  EXPECT_EQ(entry->media_objects().size(), 0);
}

// What the user chose is attached or the user hears which file stayed out and why: a link
// stands for its file (whose bytes are stored, never the link), an extension too long for a file
// name is shortened in the stored name, and refusals name the file.
TEST_F(MediaFixture, ChosenFilesAreAttachedOrNamedWithTheReason) {
  // The bytes an extension may take: 255 less the UUID, its dot and what the program adds.
  constexpr qsizetype kRoom = 255 - 37 - KvCMediaObjectsManager::kLongestAddedSuffix;
  const QString pdf = source("statement.pdf", QByteArray("%PDF-1.4 statement"));
  const QString link = QDir(sources.path()).filePath("link-to-statement.pdf");
  ASSERT_TRUE(QFile::link(pdf, link));
  const QString longName = QStringLiteral("scan.") + QString(240, QLatin1Char('x'));
  const QString longFile = source(longName, QByteArray("long extension"));
  const QString umlauts = QStringLiteral("note.") + QString(120, QChar(0x00e4));
  const QString umlautFile = source(umlauts, QByteArray("two bytes each"));
  struct Row {
    QString path;
    const char* title;
    QString expectedSuffix;
  };
  const Row rows[] = {
      {link, "link-to-statement", QStringLiteral("pdf")},
      {longFile, "scan", QString(kRoom, QLatin1Char('x'))},
      {umlautFile, "note", QString(kRoom / 2, QChar(0x00e4))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    const QString bytes = run("/usr/bin/sha256sum", {row.path}).section(' ', 0, 0);
    ASSERT_FALSE(bytes.isEmpty());
    const QList<KvCDMediaObject*> before = entry->media_objects();
    // Chosen to be moved in.
    EXPECT_TRUE(
        media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(row.path), entry, 1));
    const QList<KvCDMediaObject*> now = added(before);
    ASSERT_EQ(now.size(), 1);
    KvCDMediaObject* m = now.first();
    EXPECT_EQ(m->title(), QString::fromLatin1(row.title));
    EXPECT_EQ(QFileInfo(m->file_name()).suffix(), row.expectedSuffix);
    EXPECT_LE(m->file_name().toUtf8().size(), 255);
    const QFileInfo storedFile(stored(m));
    EXPECT_TRUE(storedFile.isFile() && !storedFile.isSymLink());
    EXPECT_EQ(run("/usr/bin/sha256sum", {stored(m)}).section(' ', 0, 0), bytes);
  }
  // A link chosen with "move" leaves both the link and its file where they were.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(pdf));

  // Refusals: each shown, naming the file.
  const QString fifo = QDir(sources.path()).filePath("pipe.pdf");
  ASSERT_EQ(run("/usr/bin/mkfifo", {fifo}), QString());
  const QString dangling = QDir(sources.path()).filePath("dangling.pdf");
  ASSERT_TRUE(QFile::link(QDir(sources.path()).filePath("nowhere.pdf"), dangling));
  for (const QString& refused : {fifo, dangling, QString(sources.path())}) {
    SCOPED_TRACE(refused.toStdString());
    LogCapture log;
    const qsizetype count = entry->media_objects().size();
    EXPECT_FALSE(
        media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(refused), entry, 2));
    EXPECT_EQ(entry->media_objects().size(), count);
    EXPECT_TRUE(log.contains(refused)) << log.lines().join('\n').toStdString();
  }
}

TEST_F(MediaFixture, PicturesAreNumberedAndTheQualityIsUsedOnce) {
  QImage picture(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(media->saveMediaObjectFromImageForEntry(picture, entry));
  for (const char* title : {"IMG_1", "IMG_2", "IMG_3"})
    ASSERT_NE(attachmentTitled(title), nullptr) << title;
  EXPECT_EQ(attachmentTitled("IMG_1")->media_type(), 1);
  EXPECT_EQ(QFileInfo(attachmentTitled("IMG_1")->file_name()).suffix(), "jpg");
  // The highest number counts: deleting the last gives its number again, a gap stays.
  media->deleteMediaObjectForEntry(attachmentTitled("IMG_3"), entry);
  media->saveMediaObjectFromImageForEntry(picture, entry);
  EXPECT_NE(attachmentTitled("IMG_3"), nullptr);
  media->deleteMediaObjectForEntry(attachmentTitled("IMG_2"), entry);
  media->saveMediaObjectFromImageForEntry(picture, entry);
  EXPECT_NE(attachmentTitled("IMG_4"), nullptr);
  // The prefix test ignores case, the removal does not: "img_9" reads as 0.
  media->updateTitleForMediaObject("img_9", attachmentTitled("IMG_4"));
  media->saveMediaObjectFromImageForEntry(picture, entry);
  EXPECT_NE(attachmentTitled("IMG_4"), nullptr);

  // 0.9 for one picture, then 0.5 again.
  media->setQualityForNextImage(0.9);
  QList<KvCDMediaObject*> before = entry->media_objects();
  media->saveMediaObjectFromImageForEntry(picture, entry);
  EXPECT_EQ(media->qualityForNextImage(), 0.5);
  ASSERT_EQ(added(before).size(), 1);
  const qint64 fine = QFileInfo(stored(added(before).first())).size();
  before = entry->media_objects();
  media->saveMediaObjectFromImageForEntry(picture, entry);
  ASSERT_EQ(added(before).size(), 1);
  const qint64 normal = QFileInfo(stored(added(before).first())).size();
  EXPECT_GT(fine, normal);
  // Failing paths reset it too.
  media->setQualityForNextImage(0.9);
  media->saveMediaObjectFromImageForEntry(QImage(), entry);
  EXPECT_EQ(media->qualityForNextImage(), 0.5);
}

TEST_F(MediaFixture, SizeLimitsCompareBytesInEveryLocale) {
  const QString five = source("five.bin", QByteArray(5000000, 'x'));
  const QString more = source("more.bin", QByteArray(5600000, 'x'));
  for (const char* locale : {"de_DE", "en_US"}) {
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    EXPECT_FALSE(KvCMediaObjectsManager::fileAtURLExceedsFileSizeWithByteIdentifier(
        QUrl::fromLocalFile(five), 5, "MB"));
    EXPECT_TRUE(KvCMediaObjectsManager::fileAtURLExceedsFileSizeWithByteIdentifier(
        QUrl::fromLocalFile(more), 5, "MB"));
    EXPECT_TRUE(KvCMediaObjectsManager::fileAtURLExceedsFileSizeWithByteIdentifier(
        QUrl::fromLocalFile(more), 5599, "kb"));
    EXPECT_FALSE(KvCMediaObjectsManager::fileAtURLExceedsFileSizeWithByteIdentifier(
        QUrl::fromLocalFile(more), 5600000, "Byte"));
    EXPECT_FALSE(KvCMediaObjectsManager::fileAtURLExceedsFileSizeWithByteIdentifier(
        QUrl::fromLocalFile(more), 5, ""));
    EXPECT_FALSE(KvCMediaObjectsManager::fileAtURLExceedsFileSizeWithByteIdentifier(
        QUrl::fromLocalFile("/nonexistent"), 0, "MB"));
  }
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(KvCMediaObjectsManager::fileSizeOfFileAtURL(QUrl::fromLocalFile(more)), "5.6 MB");
  EXPECT_EQ(KvCMediaObjectsManager::fileSizeOfFileAtURL(QUrl::fromLocalFile("/nonexistent")),
            QString());
  QLocale::setDefault(QLocale::c());
}

TEST_F(ProtectedMediaFixture, DeletingAndSavingRemovesFileCopyAndThumbnailAndCopiesRestore) {
  const QString path = source("receipt.txt", "receipt");
  ASSERT_TRUE(media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(path), entry, 2));
  KvCDMediaObject* m = attachmentTitled("receipt");
  save();  // writes the encrypted copy

  const QString plain = stored(m);
  const QString copy = db->encryptedFilePathFor(plain);
  ASSERT_TRUE(QFile::exists(copy));
  // Restoring from the encrypted copy.
  QFile::remove(plain);
  EXPECT_TRUE(media->fileForMediaObjectExists(m));
  QFile restored(plain);
  ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
  EXPECT_EQ(restored.readAll(), "receipt");
  // A thumbnail, then the deletion.
  const QString thumbnail = media->urlForThumbnailOfMediaObject(m).toLocalFile();
  QFile(thumbnail).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::exists(thumbnail));
  EXPECT_TRUE(media->deleteMediaObjectForEntry(m, entry));
  EXPECT_EQ(entry->media_objects().size(), 0);
  // Saved while an undo can still bring the attachment back: its files stay for it.
  save();
  for (const QString& file : {plain, copy, thumbnail})
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
  // Once the deletion can no longer be undone, the next save takes them.
  db->managedObjectContext()->undoManager()->removeAllActions();
  save();
  EXPECT_FALSE(QFile::exists(plain));
  EXPECT_FALSE(QFile::exists(copy));
  EXPECT_FALSE(QFile::exists(thumbnail));
}

// Every attachment of a password database keeps its encrypted copy, however long its name:
// stored names leave room for every suffix the program adds. A copy that cannot be written (here
// a name an older version stored at the full length) fails the save with an alert that names the
// file, never only a log line, and the next save tries again.
TEST_F(ProtectedMediaFixture, EveryAttachmentGetsItsEncryptedCopyOrTheSaveNamesTheFile) {
  const QString longFile = source("scan." + QString(240, QLatin1Char('x')), "long extension");
  ASSERT_TRUE(
      media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(longFile), entry, 2));
  KvCDMediaObject* m = attachmentTitled("scan");
  ASSERT_NE(m, nullptr);
  save();
  const QString copy = db->encryptedFilePathFor(stored(m));
  EXPECT_TRUE(QFileInfo(copy).isFile()) << copy.toStdString();
  const QString full = QDir(db->databaseMediaObjectFilesURL().toLocalFile())
                           .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                     "." + QString(218, QLatin1Char('x')));
  {
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("stored by an older version");
  }
  ASSERT_EQ(QFileInfo(full).fileName().toUtf8().size(), 255);
  db->registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(full, true, "MediaFiles");
  LogCapture log;
  account->setTitle(QStringLiteral("changed"));
  save();
  const QString named = QFileInfo(db->encryptedFilePathFor(full)).fileName();
  // The alert names the file and gives the system's reason.
  const QString alert = kvp::tr("_ENCRYPTED_COPY_NOT_WRITTEN")
                            .arg(named, QString::fromLocal8Bit(strerror(ENAMETOOLONG)));
  EXPECT_TRUE(driveUntil([&] { return log.contains(alert); }))
      << log.lines().join('\n').toStdString();
  bool again = false;
  for (const auto& waiting : db->filesToUpdate()) again = again || waiting.filePath == full;
  EXPECT_TRUE(again);
}

// An attachment an older version stored under a name that leaves no room for ".crypt" is given a
// shorter stored name at the next save: its encrypted copy is written, its bytes and thumbnail
// stay, and no save alerts about it again. The part before the last dot (the thumbnail's key)
// stays when it fits; a key too long itself becomes a fresh UUID, the thumbnail following it.
TEST_F(ProtectedMediaFixture, AnOlderVersionsCrampedStoredNameIsShortenedAtTheSave) {
  const struct {
    const char* title;
    bool keyKept;
  } rows[] = {{"long-extension", true}, {"long-key", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    const QString path = source(QString(row.title) + ".pdf", "scan");
    ASSERT_TRUE(
        media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(path), entry, 2));
    KvCDMediaObject* m = attachmentTitled(row.title);
    ASSERT_NE(m, nullptr);
    save();
    // As the older version left it: the file and the reference under the full-length name.
    const QString key =
        row.keyKept ? QFileInfo(m->file_name()).completeBaseName() : QString(246, QLatin1Char('k'));
    const QString cramped =
        key + "." + QString(row.keyKept ? 218 : 4, row.keyKept ? QLatin1Char('x') : QChar(0xe4));
    ASSERT_GT(cramped.toUtf8().size(), KvCDMediaObject::kLongestStoredName);
    ASSERT_LE(cramped.toUtf8().size(), 255);
    const QByteArray bytes("stored by an older version \x00\xff");
    ASSERT_TRUE(QFile::remove(db->encryptedFilePathFor(stored(m))));
    ASSERT_TRUE(QFile::remove(stored(m)));
    m->setFile_name(cramped);
    {
      QFile file(stored(m));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
    {
      QFile file(media->urlForThumbnailOfMediaObject(m).toLocalFile());
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("thumbnail");
    }
    db->registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(stored(m), true,
                                                                         "MediaFiles");
    LogCapture log;
    for (int round = 0; round < 2; ++round) {
      account->setTitle(QStringLiteral("changed %1").arg(round));
      save();
      QCoreApplication::processEvents();
    }
    const QString name = m->file_name();
    EXPECT_LE(name.toUtf8().size(), KvCDMediaObject::kLongestStoredName);
    EXPECT_EQ(QFileInfo(name).completeBaseName() == key, row.keyKept) << name.toStdString();
    EXPECT_FALSE(
        QFile::exists(QDir(db->databaseMediaObjectFilesURL().toLocalFile()).filePath(cramped)));
    QFile thumbnail(media->urlForThumbnailOfMediaObject(m).toLocalFile());
    ASSERT_TRUE(thumbnail.open(QIODevice::ReadOnly));
    EXPECT_EQ(thumbnail.readAll(), "thumbnail");
    EXPECT_FALSE(db->managedObjectContext()->hasChanges());
    // The encrypted copy is there and holds the same bytes as the file.
    const QString copy = db->encryptedFilePathFor(stored(m));
    ASSERT_TRUE(QFileInfo(copy).isFile()) << copy.toStdString();
    ASSERT_TRUE(QFile::remove(stored(m)));
    ASSERT_TRUE(media->fileForMediaObjectExists(m));
    QFile opened(stored(m));
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), bytes);
    for (const QString& line : log.lines())
      EXPECT_FALSE(line.startsWith("Error:")) << line.toStdString();
    EXPECT_TRUE(db->filesToUpdate().isEmpty());
  }
}

// An attachment added and then undone: its file, thumbnail and encrypted copy stay while a redo
// can bring it back, and go once none can (a new change drops the redo), without waiting for the
// clean-up. Added unsaved, and added and saved before the undo.
class UndoneAttachmentFixture : public ProtectedMediaFixture {
 protected:
  // Adds "big.pdf" in an undo group of its own, with a thumbnail; saved when `saveIt` (which
  // writes the encrypted copy). The files it has.
  QStringList addAttachment(bool saveIt) {
    kvp::UndoManager* undo = context()->undoManager();
    undo->setGroupsByEvent(false);
    save();
    undo->removeAllActions();
    undo->beginUndoGrouping();
    EXPECT_TRUE(media->saveMediaObjectFromURLForEntryWithOption(
        QUrl::fromLocalFile(source("big.pdf", QByteArray(4096, 'x'))), entry, 2));
    KvCDMediaObject* added = attachmentTitled("big");
    if (!added) return {};
    const QString plain = stored(added);
    const QString thumbnail = media->urlForThumbnailOfMediaObject(added).toLocalFile();
    QDir().mkpath(QFileInfo(thumbnail).path());
    QFile(thumbnail).open(QIODevice::WriteOnly);
    context()->processPendingChanges();
    undo->endUndoGrouping();
    QStringList files{plain, thumbnail};
    if (saveIt) {
      save();
      files << db->encryptedFilePathFor(plain);
    }
    for (const QString& file : files) EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    return files;
  }
  // Undone, redone, undone again (saved after each when `saveIt`): the files stay throughout.
  void undoRedoUndo(const QStringList& files, bool saveIt) {
    kvp::UndoManager* undo = context()->undoManager();
    for (int step = 0; step < 3; ++step) {
      step == 1 ? undo->redo() : undo->undo();
      EXPECT_EQ(attachmentTitled("big") != nullptr, step == 1);
      if (saveIt) save();
      QCoreApplication::processEvents();
      for (const QString& file : files) EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
  }
  static bool noneLeft(const QStringList& files) {
    return std::none_of(files.begin(), files.end(),
                        [](const QString& file) { return QFileInfo::exists(file); });
  }
};

TEST_F(UndoneAttachmentFixture, ItsFilesGoOnceANewChangeDropsTheRedo) {
  for (bool saveIt : {false, true}) {
    SCOPED_TRACE(saveIt ? "saved before the undo" : "never saved");
    const QStringList files = addAttachment(saveIt);
    ASSERT_EQ(files.size(), saveIt ? 3 : 2);
    undoRedoUndo(files, saveIt);
    // A new change, in a group of its own as the window makes one per event.
    context()->undoManager()->beginUndoGrouping();
    entry->setTitle(saveIt ? QStringLiteral("saved") : QStringLiteral("unsaved"));
    context()->processPendingChanges();
    context()->undoManager()->endUndoGrouping();
    if (saveIt) save();
    EXPECT_TRUE(driveUntil([&] { return noneLeft(files); }));
    for (const QString& file : files) EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
  }
}

TEST_F(UndoneAttachmentFixture, ItsFilesGoAtTheCloseAtTheLatest) {
  const QStringList files = addAttachment(false);
  ASSERT_EQ(files.size(), 2);
  undoRedoUndo(files, false);
  close();
  for (const QString& file : files) EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
}

// A link (absolute or relative) at one of the package's resource folders, as a copy with
// `cp -a` brings it: the clean-up lists nothing through it and an attachment added and saved
// writes neither its file nor its encrypted copy there. What it points to keeps every file.
TEST_F(ProtectedMediaFixture, ALinkAtAResourceFolderIsNeverFollowed) {
  const QString package = db->databaseURL().toLocalFile();
  const QStringList folders{"MediaObjects",   "ThumbnailCache", "AccountImages",
                            "CategoryImages", "ContactImages",  "Encrypted/MediaObjects"};
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const auto contents = [&] {
    QMap<QString, QByteArray> files;
    QDirIterator it(outside.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      files.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
  };
  for (const QString& folder : folders)
    for (bool relative : {false, true}) {
      SCOPED_TRACE((folder + (relative ? " (relative)" : " (absolute)")).toStdString());
      const QString documents =
          QDir(outside.path()).filePath(folder + "-" + QString::number(relative));
      QDir().mkpath(documents);
      for (const char* name : {"CV.odt", "IMG_2041.jpg", "notes.txt", "rental-contract.pdf"}) {
        QFile file(QDir(documents).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("the user's ") + name);
      }
      const QMap<QString, QByteArray> before = contents();
      const QString place = QDir(package).filePath(folder);
      QDir().mkpath(QFileInfo(place).path());
      ASSERT_TRUE(kvp::OpenedFolder::removeTreeAtPath(place));
      ASSERT_TRUE(QFile::link(
          relative ? QDir(QFileInfo(place).path()).relativeFilePath(documents) : documents, place));
      media->clearMediaFilesGarbageCollectorCache();
      for (int i = 0; i < 20; ++i) db->runResourceFilesGarbageCollector();
      ASSERT_TRUE(media->saveMediaObjectFromURLForEntryWithOption(
          QUrl::fromLocalFile(source("scan.txt", "scan")), entry, 2));
      save();
      media->clearMediaFilesGarbageCollectorCache();
      for (int i = 0; i < 20; ++i) db->runResourceFilesGarbageCollector();
      EXPECT_EQ(contents(), before);
      kvp::OpenedFolder::removeTreeAtPath(place);
    }
}

TEST_F(MediaFixture, DraggedAttachmentsTravelArchivedAndDropAsCopies) {
  const QString path = source("scan.png", "png bytes");
  media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(path), entry, 2);
  KvCDMediaObject* original = attachmentTitled("scan");
  const auto dragged = KvCMediaObjectDraggingObject::draggingObjectFromMediaObject(original);
  ASSERT_TRUE(dragged.has_value());
  EXPECT_FALSE(entry->objectID().isTemporaryID());
  const QByteArray archive = KvCMediaObjectDraggingObject::archivedDataWithObjects({*dragged});
  const auto back = KvCMediaObjectDraggingObject::objectsFromArchivedData(archive);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 1);
  EXPECT_EQ(back->first().file_name, original->file_name());
  EXPECT_EQ(back->first().associatedEntryURI, entry->objectID().URIRepresentation());
  EXPECT_FALSE(KvCMediaObjectDraggingObject::objectsFromArchivedData("garbage").has_value());

  KvCDEntry* other =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 2), dec("-1"), account);
  EXPECT_FALSE(media->saveMediaObjectFromObjectForEntry(QVariant::fromValue(back->first()), other));
  ASSERT_EQ(other->media_objects().size(), 1);
  KvCDMediaObject* copy = other->media_objects().first();
  EXPECT_NE(copy->file_name(), original->file_name());
  EXPECT_EQ(copy->title(), original->title());
  EXPECT_EQ(copy->media_type(), original->media_type());
  EXPECT_EQ(copy->last_hash(), original->last_hash());
  // A name that would leave the media folder names no file.
  KvCMediaObjectDraggingObject hostile = back->first();
  hostile.file_name = "../../../etc/passwd";
  EXPECT_FALSE(media->saveMediaObjectFromDraggingObjectForEntry(hostile, other));
  EXPECT_EQ(other->media_objects().size(), 1);
}

// ---- Clean-up.

TEST_F(ProtectedMediaFixture, CleanUpKeepsReferencedHiddenAndUnsavedDeletedFiles) {
  const QString path = source("kept.txt");
  media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(path), entry, 2);
  media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(source("undoable.txt")),
                                                  entry, 2);
  save();
  KvCDMediaObject* kept = attachmentTitled("kept");
  KvCDMediaObject* undoable = attachmentTitled("undoable");
  const QString undoableFile = stored(undoable);
  const QString mediaFolder = db->databaseMediaObjectFilesURL().toLocalFile();
  const QString thumbs = db->databaseMediaObjectThumbnailFilesURL().toLocalFile();
  QString encrypted = db->encryptedFilePathFor(mediaFolder);
  encrypted.chop(6);
  QDir().mkpath(thumbs);
  auto touch = [](const QString& p) { QFile(p).open(QIODevice::WriteOnly); };
  // Stored names are hexadecimal identifiers, and a file counts as referred to when a stored name
  // contains its own: a stray name of hex letters ("ABC") now and then stood inside one.
  touch(QDir(mediaFolder).filePath("STRAY.jpg"));
  touch(QDir(thumbs).filePath("STRAY.png"));
  touch(QDir(encrypted).filePath("STRAY.jpg.crypt"));
  touch(QDir(mediaFolder).filePath(".hidden"));
  const QString keptThumb = QDir(thumbs).filePath(kept->file_name().section('.', 0, 0) + ".png");
  touch(keptThumb);
  // Deleted, not saved: an undo would bring it back with its file.
  context()->deleteObject(undoable);

  // A pass the database's timer may have begun meanwhile listed the folders before these files
  // were made, and a pass that finds the context busy (an automatic save) drops its list: each
  // pass here starts from the folders as they are now, until one has removed the stray file.
  for (int pass = 0; pass < 5 && QFile::exists(QDir(mediaFolder).filePath("STRAY.jpg")); ++pass) {
    media->clearMediaFilesGarbageCollectorCache();
    for (int i = 0; i < 1000 && !media->runMediaFilesGarbageCollector(); ++i) {
    }
  }
  EXPECT_FALSE(QFile::exists(QDir(mediaFolder).filePath("STRAY.jpg")));
  EXPECT_FALSE(QFile::exists(QDir(thumbs).filePath("STRAY.png")));
  EXPECT_FALSE(QFile::exists(QDir(encrypted).filePath("STRAY.jpg.crypt")));
  EXPECT_TRUE(QFile::exists(QDir(mediaFolder).filePath(".hidden")));
  EXPECT_TRUE(QFile::exists(stored(kept)));
  EXPECT_TRUE(QFile::exists(keptThumb));
  EXPECT_TRUE(QFile::exists(db->encryptedFilePathFor(stored(kept))));
  EXPECT_TRUE(QFile::exists(undoableFile));
}

TEST_F(MediaFixture, ThousandsOfFilesTakeSeveralSlicesAndTheDriverRunsThem) {
  const QString mediaFolder = media->mediaObjectsFolder();
  const QString thumbs = media->thumbnailFolder();
  for (int i = 0; i < 3000; ++i) {
    QFile(QDir(mediaFolder).filePath(QStringLiteral("M%1.jpg").arg(i))).open(QIODevice::WriteOnly);
    QFile(QDir(thumbs).filePath(QStringLiteral("M%1.png").arg(i))).open(QIODevice::WriteOnly);
  }
  int slices = 0;
  bool done = false;
  for (; !done && slices < 100000; ++slices) done = media->runMediaFilesGarbageCollector();
  EXPECT_TRUE(done);
  EXPECT_GT(slices, 1);
  EXPECT_TRUE(QDir(mediaFolder).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(thumbs).entryList(QDir::Files).isEmpty());
  // Through the open database's driver, which ends the pass by forgetting the lists.
  QFile(QDir(mediaFolder).filePath("LATE.jpg")).open(QIODevice::WriteOnly);
  db->runResourceFilesGarbageCollector();
  db->runResourceFilesGarbageCollector();
  EXPECT_FALSE(QFile::exists(QDir(mediaFolder).filePath("LATE.jpg")));
}

}  // namespace

namespace {

class Controller : public KvCMediaObjectsGuiCtrlProtocol {
 public:
  int released = 0;
  void mediaObjectsManagerWillBeReleased(KvCMediaObjectsManager*) override { ++released; }
};

TEST_F(MediaFixture, ControllersHearTheManagerGoAndKindTextsFollowTheTable) {
  Controller kept, removed;
  media->guiCtrlDidAddManagerAsDelegate(&kept);
  media->guiCtrlDidAddManagerAsDelegate(&removed);
  media->guiCtrlDidAddManagerAsDelegate(nullptr);
  media->guiCtrlDidRemoveManagerAsDelegate(&removed);

  const QStringList allowed = media->allowedFileTypes();
  EXPECT_EQ(allowed.size(), 13 + 5 + 2 + 18 + 1 + 2);
  for (const char* extension : {"jpg", "psd", "3gp", "wav", "tar.gz", "pdf", "tab"})
    EXPECT_TRUE(allowed.contains(extension)) << extension;
  EXPECT_EQ(KvCMediaObjectsManager::localizedFileSpecifierForObjectType(10),
            kvp::tr("_MEDIA_FILE_SPECIFIER_PDF_TITLE"));
  EXPECT_EQ(KvCMediaObjectsManager::localizedFileSpecifierForObjectType(99),
            kvp::tr("_MEDIA_FILE_SPECIFIER_UNKNOWN_TITLE"));
  media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(source("sheet.CSV")), entry,
                                                  2);
  EXPECT_EQ(media->fileSpecifierForMediaObject(attachmentTitled("sheet")),
            kvp::tr("_MEDIA_FILE_SPECIFIER_CSV_TITLE"));
  EXPECT_EQ(media->fileSpecifierForMediaObject(nullptr), QString());
  EXPECT_TRUE(KvCMediaObjectsManager::isLocalFileURL(QUrl("https://example.invalid/a")));
  EXPECT_FALSE(KvCMediaObjectsManager::isLocalFileURL(QUrl("http://example.invalid/a")));

  close();
  EXPECT_EQ(kept.released, 1);
  EXPECT_EQ(removed.released, 0);
}

}  // namespace
