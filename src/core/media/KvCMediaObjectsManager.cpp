/*
 * Turns a file, a picture or a dragged attachment into a MediaObject record plus a stored file
 * named by a UUID in the database's media folder. The save methods check their input, open a batch
 * on the transactions manager and hand a map of attributes to the method that fills the record,
 * puts the bytes in place and registers the file for encryption and undo. The record is attached
 * to its entry after that, or deleted if storing fails. m_imageQuality is shared state, used for
 * one picture and then reset. Database and context are looked up on each use and may be null.
 */
#include "KvCMediaObjectsManager.h"

#include "KvCAccountsManager.h"
#include "KvCDBasisEntry.h"
#include "KvCDEntry.h"
#include "KvCDMediaObject.h"
#include "KvCDSplitEntry.h"
#include "KvCDStoredPicture.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCFileHashManager.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCMediaObjectDraggingObject.h"
#include "KvCMediaObjectsGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCDatabasePackageFiles.h"
#include "KvCResourceFilesSliceCollector.h"
#include "KvCTransactionsManager.h"

#include "ForeignFileName.h"
#include "DataFolder.h"
#include "ReadOnlyFile.h"
#include "OpenedFolder.h"
#include "SystemError.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtNetwork/QNetworkAccessManager>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kMediaFilesPasswordKey = QStringLiteral("MediaFiles");
// Keys of the attribute map that the createAndSave methods fill and that prepareStoredFile and
// saveCreatedMediaObjectToBaseURLWithMediaObjectAttributes read. A map built here carries either
// OldFileURL with SavingOption, or Image; a non-empty OldFileURL decides for the file branch.
const QString kFileType = QStringLiteral("FileType");
const QString kFileName = QStringLiteral("FileName");
const QString kFileExtension = QStringLiteral("FileExtension");
const QString kFileUUID = QStringLiteral("FileUUID");
const QString kOldFileURL = QStringLiteral("OldFileURL");
const QString kSavingOption = QStringLiteral("SavingOption");
const QString kImage = QStringLiteral("Image");

struct TypeGroup {
  qint64 type;
  const char* textKey;
  QStringList extensions;
};

// In the order the groups are tested.
const std::vector<TypeGroup>& typeTable() {
  // Extensions are written in lower case and without a leading dot, because mediaTypeForExtension
  // compares them exactly; an upper-case entry would not match a name that mediaTypeForFile has
  // lower-cased.
  static const std::vector<TypeGroup> table = {
      {KvCMediaObjectsManager::Image,
       "_MEDIA_FILE_SPECIFIER_IMAGE_TITLE",
       {"jpg", "jpeg", "png", "tiff", "tif", "gif", "bmp", "tga", "pict", "jp2", "ico", "cur",
        "psd"}},
      {KvCMediaObjectsManager::Movie,
       "_MEDIA_FILE_SPECIFIER_MOVIE_TITLE",
       {"avi", "mov", "mp4", "m4v", "3gp"}},
      {KvCMediaObjectsManager::Audio, "_MEDIA_FILE_SPECIFIER_AUDIO_TITLE", {"mp3", "wav"}},
      {KvCMediaObjectsManager::Document,
       "_MEDIA_FILE_SPECIFIER_DOCUMENT_TITLE",
       {"txt", "rtf", "doc", "docx", "xlsx", "xls", "numbers", "ppt", "pptx", "key", "pages",
        "rtfd.zip", "rtfd", "pkg", "zip", "rar", "tar", "tar.gz"}},
      {KvCMediaObjectsManager::PDF, "_MEDIA_FILE_SPECIFIER_PDF_TITLE", {"pdf"}},
      {KvCMediaObjectsManager::CSV, "_MEDIA_FILE_SPECIFIER_CSV_TITLE", {"csv", "tab"}},
  };
  return table;
}

// The last path extension; names without one have none.
QString lastExtension(const QString& fileName) { return QFileInfo(fileName).suffix(); }

QString baseName(const QString& fileName) {
  // Cuts the extension and its dot: "report.final.pdf" has the extension "pdf", so 16 - 3 - 1 = 12
  // characters remain, "report.final". A name without an extension comes back whole.
  const QString extension = lastExtension(fileName);
  return extension.isEmpty() ? fileName : fileName.left(fileName.size() - extension.size() - 1);
}

void restrictToOwner(const QString& path) { kvp::DataFolder::restrictToOwner(path); }

// Copies by streaming, so an attachment of any size never sits in memory whole; the target
// appears complete or not at all, through the folder layer (a link at its place is replaced,
// never written through). The source is the user's file wherever it is.
bool streamCopy(const QString& source, const QString& target, QString* failure = nullptr) {
  QFile in;
  if (!kvp::openReadOnly(in, source, QIODevice::Unbuffered)) {
    if (failure) *failure = in.errorString();
    return false;
  }
  if (kvp::DataFolder::writeFileFrom(target, in.handle())) return true;
  if (failure) *failure = kvp::SystemError::fromErrno(errno, target).localizedDescription();
  return false;
}

// The extension as the stored file's name carries it: one acceptable name component that leaves
// room for the 36-character UUID and its dot, and for every suffix the program adds, within the
// 255 bytes a file name may have (cut at a character's end). The title keeps the user's whole
// name.
QString storedExtension(const QString& extension) {
  const qsizetype kRoom = 255 - 37 - KvCMediaObjectsManager::kLongestAddedSuffix;
  QString safe = extension.isEmpty() ? QString() : kvp::ForeignFileName::mapped(extension);
  // Measured in UTF-8 because the limit counts bytes, not UTF-16 units: "é" is one unit but two
  // bytes.
  while (safe.toUtf8().size() > kRoom) {
    safe.chop(1);
    // The chop above may have taken the low half of a surrogate pair; the high half left at the
    // end goes too, otherwise the name would end in half a character.
    if (!safe.isEmpty() && safe.back().isHighSurrogate()) safe.chop(1);
  }
  return safe;
}

}  // namespace

KvCMediaObjectsManager::KvCMediaObjectsManager(KvCTransactionsManager* transactions)
    : m_transactions(transactions) {
  // Both functions look up the database and the context when they are called, not now, so a change
  // after construction is seen. They capture `this`, which holds because the manager owns the
  // collector.
  m_collector = std::make_unique<KvCResourceFilesSliceCollector>(
      QStringLiteral("MediaObject"), QStringLiteral("file_name"),
      [this] {
        std::vector<KvCResourceFilesSliceCollector::Folder> folders;
        KvCOpenDatabaseManager* database = openDatabaseManager();
        if (!database) return folders;
        const QString root = database->databaseURL().toLocalFile();
        const QString plain = database->databaseMediaObjectFilesURL().toLocalFile();
        folders.push_back({plain, QStringLiteral("error scanning media files folder: %1"), root});
        folders.push_back({database->databaseMediaObjectThumbnailFilesURL().toLocalFile(),
                           QStringLiteral("error scanning media thumnail files folder: %1"), root});
        QString encrypted = database->encryptedFilePathFor(plain);
        // Takes the last extension off to get the folder: an encrypted path "dir/name.ext" gives
        // "dir/name". An empty path is passed on as it is.
        if (!encrypted.isEmpty()) {
          const QFileInfo info(encrypted);
          encrypted = QDir(info.path()).filePath(info.completeBaseName());
        }
        folders.push_back(
            {encrypted, QStringLiteral("error scanning encrypted media files folder: %1"), root});
        return folders;
      },
      [this] { return context(); });
}

KvCMediaObjectsManager::~KvCMediaObjectsManager() {
  // Loops over a copy, since a controller may answer by calling guiCtrlDidRemoveManagerAsDelegate,
  // which changes m_controllers. The controllers are told first, while the manager's members are
  // still intact.
  const QList<KvCMediaObjectsGuiCtrlProtocol*> controllers = m_controllers;
  for (KvCMediaObjectsGuiCtrlProtocol* controller : controllers)
    controller->mediaObjectsManagerWillBeReleased(this);
  m_allowedFileTypes.reset();
  cancelDownloadsAndThumbnails();
  m_collector->clear();
  m_controllers.clear();
}

KvCOpenDatabaseManager* KvCMediaObjectsManager::openDatabaseManager() const {
  KvCAccountsManager* accounts = m_transactions ? m_transactions->accountsManager() : nullptr;
  return accounts ? accounts->openDatabaseManager() : nullptr;
}

kvp::ManagedObjectContext* KvCMediaObjectsManager::context() const {
  KvCAccountsManager* accounts = m_transactions ? m_transactions->accountsManager() : nullptr;
  return accounts ? accounts->managedObjectContext() : nullptr;
}

// ---- Folders.

// Made (or checked) each time from the package with no link followed: a link planted at the
// folder's place since the last call is replaced, so no attachment is written through it.
QString KvCMediaObjectsManager::mediaObjectsFolder() {
  KvCOpenDatabaseManager* database = openDatabaseManager();
  if (!database) return QString();
  // An empty result is the sign of failure: no database, no folder path, or a folder that could
  // not be made. Callers must test it before adding a file name, because a name joined to an empty
  // folder would be a relative path.
  const QString folder = database->databaseMediaObjectFilesURL().toLocalFile();
  if (folder.isEmpty() || !KvCDatabasePackageFiles::makeFolderIn(
                              database->databaseURL().toLocalFile(), folder, nullptr))
    return QString();
  return folder;
}

QString KvCMediaObjectsManager::thumbnailFolder() {
  KvCOpenDatabaseManager* database = openDatabaseManager();
  if (!database) return QString();
  const QString folder = database->databaseMediaObjectThumbnailFilesURL().toLocalFile();
  if (folder.isEmpty() || !KvCDatabasePackageFiles::makeFolderIn(
                              database->databaseURL().toLocalFile(), folder, nullptr))
    return QString();
  return folder;
}

// ---- Types and questions.

qint64 KvCMediaObjectsManager::mediaTypeForExtension(const QString& extension) {
  if (extension.isEmpty()) return Unknown;
  for (const TypeGroup& group : typeTable())
    if (group.extensions.contains(extension)) return group.type;
  return Unknown;
}

qint64 KvCMediaObjectsManager::mediaTypeForFile(const QString& path) {
  // Judged by the name alone, without opening the file: "Photo.JPG" gives "jpg" and so Image, a
  // name without an extension gives Unknown.
  return mediaTypeForExtension(lastExtension(path).toLower());
}

QStringList KvCMediaObjectsManager::allowedFileTypes() {
  if (!m_allowedFileTypes) {
    QStringList all;
    for (const TypeGroup& group : typeTable()) all += group.extensions;
    m_allowedFileTypes = all;
  }
  return *m_allowedFileTypes;
}

QString KvCMediaObjectsManager::localizedFileSpecifierForObjectType(qint64 type) {
  for (const TypeGroup& group : typeTable())
    if (group.type == type) return kvp::tr(group.textKey);
  return kvp::tr("_MEDIA_FILE_SPECIFIER_UNKNOWN_TITLE");
}

QString KvCMediaObjectsManager::fileSpecifierForMediaObject(KvCDMediaObject* mediaObject) const {
  if (!mediaObject || mediaObject->file_name().isEmpty()) return QString();
  return localizedFileSpecifierForObjectType(mediaTypeForFile(mediaObject->file_name()));
}

QUrl KvCMediaObjectsManager::fullPathURLForMediaObject(KvCDMediaObject* mediaObject) {
  // The stored name is checked before it is joined, so that the URL stays inside the media folder.
  // The file's existence is not tested, but the folder is made if need be.
  if (!mediaObject || !KvCDStoredPicture::isSafeFileName(mediaObject->file_name())) return QUrl();
  const QString folder = mediaObjectsFolder();
  return folder.isEmpty()
             ? QUrl()
             : QUrl::fromLocalFile(kvp::ForeignFileName::joined(folder, mediaObject->file_name()));
}

bool KvCMediaObjectsManager::fileAtURLExists(const QUrl& url) {
  return url.isLocalFile() && QFileInfo::exists(url.toLocalFile());
}

bool KvCMediaObjectsManager::fileAtURLCanBeSaved(const QUrl& url, KvErrorPtr* error) {
  // Every refusal names the file, so that the user knows which of the chosen files stayed out.
  const QString named = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
  auto refuse = [&](const char* title, const char* description, bool show) {
    // Without an error pointer a refusal is silent: nothing is built and nothing is shown, even
    // when `show` is true.
    if (!error) return false;
    const QString reason = kvp::tr(description);
    KvError::chainError(
        error,
        KvError::errorWithTitleDescription(
            kvp::tr(title),
            named.isEmpty() ? reason : kvp::tr("_MEDIA_REFUSED_FILE_DESC").arg(named, reason)));
    if (show)
      if (KvCOpenDatabaseManager* database = openDatabaseManager()) database->presentError(*error);
    return false;
  };
  // The order picks the message: an empty URL first, then nothing at the path, then a directory,
  // and last whatever exists but is no regular file, such as a socket. A remote URL leaves `path`
  // empty and so counts as nothing there.
  if (url.isEmpty()) return refuse("_MEDIA_NO_URL_ERROR_TITLE", "_MEDIA_NO_URL_ERROR_DESC", false);
  const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
  const QFileInfo info(path);
  // Existence and kind follow links: a link the user chose means the file it points to, and that
  // file is what is stored.
  if (path.isEmpty() || !info.exists())
    return refuse("_MEDIA_NO_OBJECT_AT_URL_ERROR_TITLE", "_MEDIA_NO_OBJECT_AT_URL_ERROR_DESC",
                  true);
  if (info.isDir())
    return refuse("_MEDIA_IS_DIRECTORY_ERROR_TITLE", "_MEDIA_IS_DIRECTORY_ERROR_DESC", true);
  if (!info.isFile())
    return refuse("_MEDIA_NOT_A_FILE_ERROR_TITLE", "_MEDIA_NOT_A_FILE_ERROR_DESC", true);
  return true;
}

namespace {

// 0 bytes … 3 gigabytes: the power of 1000 a byte-count text uses for `bytes`.
int naturalUnit(quint64 bytes) {
  // Compares with 1000, 1000² and 1000³: 999 bytes give 0, 1000 give 1 and 2,500,000 give 2. The
  // cap of 3 keeps the result inside the four unit names used below.
  int unit = 0;
  while (unit < 3 && bytes >= quint64(std::pow(1000.0, unit + 1))) ++unit;
  return unit;
}

}  // namespace

QString KvCMediaObjectsManager::fileSizeOfFileAtURL(const QUrl& url) {
  const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
  if (!info.exists() || !info.isFile()) return QString();
  const quint64 bytes = quint64(info.size());
  const int unit = naturalUnit(bytes);
  const QLocale locale;
  // Plain bytes are answered here, because the number of decimals below is unit - 1 and would be
  // -1 for them.
  if (unit == 0)
    return bytes == 1 ? QStringLiteral("1 byte")
                      : QStringLiteral("%1 bytes").arg(locale.toString(bytes));
  static const char* const names[] = {"bytes", "KB", "MB", "GB"};
  // 1,234,567 bytes have unit 2: the value 1.234567 is printed with 2 - 1 = 1 decimal, "1.2 MB" in
  // an English locale.
  const double value = double(bytes) / std::pow(1000.0, unit);
  // Kilobytes whole, megabytes with one decimal, gigabytes with two.
  return QStringLiteral("%1 %2").arg(locale.toString(value, 'f', unit - 1),
                                     QLatin1String(names[unit]));
}

bool KvCMediaObjectsManager::fileAtURLExceedsFileSizeWithByteIdentifier(const QUrl& url,
                                                                        quint64 limit,
                                                                        const QString& unit) {
  if (url.isEmpty() || unit.isEmpty()) return false;
  const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
  if (!info.exists() || !info.isFile()) return false;
  const quint64 bytes = quint64(info.size());
  // Bytes against limit × 1000^k: a formatted number read back would depend on the locale.
  int power = naturalUnit(bytes);
  // An unknown unit keeps the power natural to the file's size: 5,000,000 bytes against the limit
  // 3 are then compared as megabytes, 5,000,000 > 3,000,000, which is true.
  const QString lower = unit.toLower();
  if (lower == QLatin1String("byte"))
    power = 0;
  else if (lower == QLatin1String("kb"))
    power = 1;
  else if (lower == QLatin1String("mb"))
    power = 2;
  else if (lower == QLatin1String("gb"))
    power = 3;
  // A long double, since limit × 1000³ can pass the range of quint64. The comparison is strict:
  // with limit 5 and "MB" a file of exactly 5,000,000 bytes does not exceed it.
  long double bound = limit;
  for (int i = 0; i < power; ++i) bound *= 1000;
  return (long double)bytes > bound;
}

// ---- Registration.

void KvCMediaObjectsManager::guiCtrlDidAddManagerAsDelegate(
    KvCMediaObjectsGuiCtrlProtocol* controller) {
  // Raw pointers, not owned, each held once however often it is registered. A controller must
  // remove itself before it is destroyed, because the manager's destructor calls all that are
  // still listed.
  if (controller && !m_controllers.contains(controller)) m_controllers.append(controller);
}

void KvCMediaObjectsManager::guiCtrlDidRemoveManagerAsDelegate(
    KvCMediaObjectsGuiCtrlProtocol* controller) {
  m_controllers.removeAll(controller);
}

// ---- Storing.

bool KvCMediaObjectsManager::saveMediaObjectFromObjectForEntryWithOption(const QVariant& object,
                                                                         KvCDBasisEntry* entry,
                                                                         qint64 option) {
  if (!entry || !object.isValid()) return false;
  // Dispatches on the type held by the QVariant. The option matters for URLs alone: a picture has
  // no source file, and a dragged attachment is always copied.
  if (object.typeId() == QMetaType::QUrl)
    return saveMediaObjectFromURLForEntryWithOption(object.toUrl(), entry, option);
  if (object.typeId() == QMetaType::QImage)
    return saveMediaObjectFromImageForEntry(object.value<QImage>(), entry);
  if (object.canConvert<KvCMediaObjectDraggingObject>())
    return saveMediaObjectFromDraggingObjectForEntry(object.value<KvCMediaObjectDraggingObject>(),
                                                     entry);
  return false;
}

void KvCMediaObjectsManager::saveMediaObjectsFromObjectsForEntryWithOption(
    const QVariantList& objects, KvCDBasisEntry* entry, qint64 option) {
  if (!entry || !m_transactions) return;
  // The called methods open their own batch inside this one, so begin and end must nest and stay
  // paired; a return placed between the two would leave the batch open.
  m_transactions->beginBatchImport();
  for (const QVariant& object : objects)
    saveMediaObjectFromObjectForEntryWithOption(object, entry, option);
  m_transactions->endBatchImport();
}

bool KvCMediaObjectsManager::saveMediaObjectFromURLForEntryWithOption(const QUrl& url,
                                                                      KvCDBasisEntry* entry,
                                                                      qint64 option) {
  if (!entry || !m_transactions) return false;
  if (!isLocalFileURL(url)) {
    // Nothing is stored yet, hence false. The fetch is not given the saving option, so `option`
    // has no effect for such a URL.
    asyncFetchWithURLForEntry(url, entry);
    return false;
  }
  m_transactions->beginBatchImport();
  KvErrorPtr error;
  const bool ok = fileAtURLCanBeSaved(url, &error);
  // `ok` reports the check, not the storing: a failed copy is presented to the user by the called
  // method itself.
  if (ok) createAndSaveMediaObjectFromURLForEntryWithOption(url, entry, option);
  m_transactions->endBatchImport();
  return ok;
}

void KvCMediaObjectsManager::saveMediaObjectsFromURLsForEntryWithOption(const QList<QUrl>& urls,
                                                                        KvCDBasisEntry* entry,
                                                                        qint64 option) {
  if (!entry || !m_transactions) return;
  m_transactions->beginBatchImport();
  for (const QUrl& url : urls) saveMediaObjectFromURLForEntryWithOption(url, entry, option);
  m_transactions->endBatchImport();
}

bool KvCMediaObjectsManager::saveMediaObjectFromImageForEntry(const QImage& image,
                                                              KvCDBasisEntry* entry) {
  if (!entry || !m_transactions || image.isNull()) {
    // The quality is meant for one picture and is normally reset while that picture is saved.
    // Paths that do not get that far reset it themselves, or the next picture would inherit it.
    m_imageQuality = kDefaultImageQuality;
    return false;
  }
  m_transactions->beginBatchImport();
  createAndSaveMediaObjectFromImageForEntry(image, entry);
  m_transactions->endBatchImport();
  return false;
}

bool KvCMediaObjectsManager::saveMediaObjectFromDraggingObjectForEntry(
    const KvCMediaObjectDraggingObject& object, KvCDBasisEntry* entry) {
  // The name comes from the pasteboard: it must name a file inside the media folder.
  if (!entry || !m_transactions || !KvCDStoredPicture::isSafeFileName(object.file_name))
    return false;
  const QString folder = mediaObjectsFolder();
  if (folder.isEmpty()) return false;
  m_transactions->beginBatchImport();
  // The source lies in the same folder as the target, but the copy gets a new UUID, so the two
  // records do not share one file. A null title falls back to the stored name without its
  // extension.
  createAndSaveMediaObjectFromURLForEntryWithOption(
      QUrl::fromLocalFile(kvp::ForeignFileName::joined(folder, object.file_name)), entry, Copy,
      object.title);
  m_transactions->endBatchImport();
  return false;
}

KvCDMediaObject* KvCMediaObjectsManager::insertMediaObject() {
  kvp::ManagedObjectContext* moc = context();
  if (!moc) return nullptr;
  auto* mediaObject = moc->insertNewObject<KvCDMediaObject>(QStringLiteral("MediaObject"));
  if (mediaObject && m_transactions->accountsManager())
    m_transactions->accountsManager()->services()->incrementCounterForStatsKey(
        QStringLiteral("add_media"));
  return mediaObject;
}

bool KvCMediaObjectsManager::attach(KvCDMediaObject* mediaObject, KvCDBasisEntry* entry) {
  // Gives false for an entry that is neither a split nor a transaction. m_transactions must be
  // set, which the save methods check before they come here.
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(entry))
    return m_transactions->addMediaObjectForSplit(mediaObject, split);
  if (auto* transaction = dynamic_cast<KvCDEntry*>(entry))
    return m_transactions->addMediaObjectForTransaction(mediaObject, transaction);
  return false;
}

void KvCMediaObjectsManager::createAndSaveMediaObjectFromURLForEntryWithOption(
    const QUrl& url, KvCDBasisEntry* entry, qint64 option, const QString& title) {
  if (!openDatabaseManager()) return;
  KvCDMediaObject* mediaObject = insertMediaObject();
  if (!mediaObject) return;
  const QString fileName = url.fileName();
  QVariantMap attributes;
  attributes.insert(kFileType, mediaTypeForFile(fileName));
  // isNull, not isEmpty: a title given as empty text is kept empty. For "Invoice.pdf" without a
  // title the record gets the title "Invoice", the type PDF and a stored name of UUID and
  // extension.
  attributes.insert(kFileName, title.isNull() ? baseName(fileName) : title);
  attributes.insert(kFileExtension, storedExtension(lastExtension(fileName)));
  attributes.insert(kFileUUID, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  attributes.insert(kOldFileURL, url);
  // Values other than CopyAndDelete and Move become Copy, the choice that leaves the source where
  // it is.
  attributes.insert(kSavingOption,
                    option == CopyAndDelete || option == Move ? option : qint64(Copy));
  const QString folder = mediaObjectsFolder();
  QString failure;
  if (folder.isEmpty() || !saveCreatedMediaObjectToBaseURLWithMediaObjectAttributes(
                              mediaObject, folder, attributes, &failure)) {
    // A record without its file would show a broken attachment.
    if (kvp::ManagedObjectContext* moc = mediaObject->managedObjectContext())
      moc->deleteObject(mediaObject);
    const QString what = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    qWarning().noquote() << "Attachment not stored:" << what << failure;
    // An empty `failure`, as when the media folder could not be made, shows the general text
    // instead.
    if (KvCOpenDatabaseManager* database = openDatabaseManager())
      database->presentError(KvError::errorWithTitleDescription(
          kvp::tr("_MEDIA_FILE_NOT_ATTACHED_TITLE"),
          kvp::tr("_MEDIA_FILE_NOT_COPIED_DESC")
              .arg(what, failure.isEmpty() ? kvp::tr("_UNKNOWN_ERROR") : failure)));
    return;
  }
  attach(mediaObject, entry);
}

qint64 KvCMediaObjectsManager::integerForCreatedImageInEntry(KvCDBasisEntry* entry) {
  // Finds the number above the highest in use: the titles "IMG_3", "IMG_12 garden" and "Receipt"
  // give 12 and so 13. Without such titles the result is 1. Gaps are not refilled.
  qint64 highest = 0;
  static const QRegularExpression leadingDigits(QStringLiteral("^\\s*([+-]?\\d+)"));
  for (KvCDMediaObject* mediaObject : entry->media_objects()) {
    const QString title = mediaObject->title();
    // The prefix test ignores case and diacritics; the removal is exact.
    const QString folded = title.normalized(QString::NormalizationForm_D).left(4).toUpper();
    if (!folded.startsWith(QLatin1String("IMG_"))) continue;
    QString rest = title;
    rest.remove(QStringLiteral("IMG_"));
    const QRegularExpressionMatch match = leadingDigits.match(rest);
    // A title with no digits after the prefix, or with more than a qint64 holds, counts as 0,
    // since toLongLong returns 0 on overflow.
    const qint64 number = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    highest = std::max(highest, number);
  }
  return highest + 1;
}

void KvCMediaObjectsManager::createAndSaveMediaObjectFromImageForEntry(const QImage& image,
                                                                       KvCDBasisEntry* entry) {
  if (!openDatabaseManager()) {
    m_imageQuality = kDefaultImageQuality;
    return;
  }
  KvCDMediaObject* mediaObject = insertMediaObject();
  if (!mediaObject) {
    m_imageQuality = kDefaultImageQuality;
    return;
  }
  QVariantMap attributes;
  attributes.insert(kFileType, qint64(Image));
  // The new record is not attached yet, so it does not count towards its own number.
  attributes.insert(
      kFileName,
      QStringLiteral("%1%2").arg(QStringLiteral("IMG_")).arg(integerForCreatedImageInEntry(entry)));
  attributes.insert(kFileExtension, QStringLiteral("jpg"));
  attributes.insert(kFileUUID, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  attributes.insert(kImage, image);
  const QString folder = mediaObjectsFolder();
  if (folder.isEmpty() ||
      !saveCreatedMediaObjectToBaseURLWithMediaObjectAttributes(mediaObject, folder, attributes)) {
    // With an empty folder the save is not called and its own reset does not run, so the quality
    // is reset here.
    m_imageQuality = kDefaultImageQuality;
    if (kvp::ManagedObjectContext* moc = mediaObject->managedObjectContext())
      moc->deleteObject(mediaObject);
    return;
  }
  attach(mediaObject, entry);
}

bool KvCMediaObjectsManager::writeDataToTarget(const QByteArray& data, const QString& target) {
  return kvp::DataFolder::writeFile(target, data);
}

QString KvCMediaObjectsManager::prepareStoredFile(KvCDMediaObject* mediaObject,
                                                  const QString& folder,
                                                  const QVariantMap& attributes) {
  // Turns the attributes into the record's fields and returns the path to write to. An empty path
  // means refusal, and the record is then unchanged. No bytes are written here, and last_hash is
  // set later by writeStoredFile.
  if (!mediaObject || folder.isEmpty() || attributes.isEmpty()) return {};
  QString name = attributes.value(kFileUUID).toString();
  const QString extension = attributes.value(kFileExtension).toString();
  if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
  // Checked once UUID and extension are joined, because the extension comes from the user's file,
  // and before the record takes the name.
  if (!KvCDStoredPicture::isSafeFileName(name)) return {};
  mediaObject->setFile_name(name);
  mediaObject->setTitle(attributes.value(kFileName).toString());
  mediaObject->setMedia_type(attributes.value(kFileType).toLongLong());
  mediaObject->setLast_modification_date(QDateTime::currentDateTimeUtc());
  return QDir(folder).filePath(name);
}

void KvCMediaObjectsManager::writeStoredFile(KvCDMediaObject* mediaObject, const QString& target) {
  // Must run after the bytes are at `target`, since the rights are set on that file and the hash
  // is read from it. The file is registered under the password key that fileForMediaObjectExists
  // uses to decrypt. For a target "X.pdf" the thumbnail registered with it is "X.png".
  if (KvCOpenDatabaseManager* database = openDatabaseManager()) {
    database->registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(
        target, true, kMediaFilesPasswordKey);
    // An undo of the attachment's insertion must not leave its file, thumbnail and encrypted
    // copy behind once no redo can bring the attachment back.
    if (kvp::ManagedObjectContext* moc = mediaObject->managedObjectContext())
      database->registerFilesOfNewRecord(
          {target, QDir(database->databaseMediaObjectThumbnailFilesURL().toLocalFile())
                       .filePath(QFileInfo(target).completeBaseName() + QStringLiteral(".png"))},
          mediaObject, moc->undoManager(), moc);
  }
  restrictToOwner(target);
  // Hashes the stored file rather than the source, so last_hash describes the bytes that were
  // really written.
  mediaObject->setLast_hash(KvCFileHashManager().SHA256HashOfFileAtPath(target));
}

bool KvCMediaObjectsManager::saveCreatedMediaObjectToBaseURLWithMediaObjectAttributes(
    KvCDMediaObject* mediaObject, const QString& folder, const QVariantMap& attributes,
    QString* failure) {
  // Whatever happens, the quality set for this picture is used once.
  struct QualityReset {
    double* quality;
    ~QualityReset() { *quality = kDefaultImageQuality; }
  } reset{&m_imageQuality};
  const auto fail = [failure](const QString& reason) {
    if (failure) *failure = reason;
    return false;
  };
  const QString target = prepareStoredFile(mediaObject, folder, attributes);
  if (target.isEmpty()) return fail(kvp::tr("_MEDIA_NO_STORED_NAME"));

  const QUrl source = attributes.value(kOldFileURL).toUrl();
  if (!source.isEmpty()) {
    qint64 option =
        attributes.contains(kSavingOption) ? attributes.value(kSavingOption).toLongLong() : Copy;
    const QString sourcePath = source.toLocalFile();
    // A link stands for the file it points to: its bytes are copied, and neither the link nor
    // that file is moved away or deleted (a move would store the link itself).
    if (QFileInfo(sourcePath).isSymLink()) option = Copy;
    QString sourceName, targetName;
    const kvp::OpenedFolder sourceFolder = kvp::OpenedFolder::holderOf(sourcePath, &sourceName);
    const kvp::OpenedFolder targetFolder = kvp::OpenedFolder::holderOf(target, &targetName);
    if (option == Move) {
      // A moved file needs its encrypted copy as much as a copied one. Across file systems the
      // file is copied and its source removed.
      if (!kvp::OpenedFolder::rename(sourceFolder, sourceName, targetFolder, targetName)) {
        // rename reports a target on another file system with EXDEV; other errors end the save.
        // errno is read at once, before another call can change it.
        if (errno != EXDEV)
          return fail(kvp::SystemError::fromErrno(errno, sourcePath).localizedDescription());
        option = CopyAndDelete;
      }
    }
    if (option != Move) {
      if (!streamCopy(sourcePath, target, failure)) return false;
      // The source goes only once its copy is complete.
      if (option == CopyAndDelete && !sourceFolder.removeFile(sourceName)) {
        qWarning().noquote() << "Cannot delete the attachment's source" << sourcePath;
        return fail(kvp::SystemError::fromErrno(errno, sourcePath).localizedDescription());
      }
    }
  } else {
    const QImage image = attributes.value(kImage).value<QImage>();
    if (image.isNull()) return false;
    // Encoded in memory first, so that a failing encoder leaves no file at the target.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Maps 0.0 to 1.0 onto 0 to 100: 0.85 gives 85, and a value outside the range, such as 1.7, is
    // clamped to 1.0 and gives 100.
    writer.setQuality(int(std::lround(std::clamp(m_imageQuality, 0.0, 1.0) * 100)));
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) return false;
    if (!writeDataToTarget(jpeg, target)) return false;
  }
  writeStoredFile(mediaObject, target);
  return true;
}

bool KvCMediaObjectsManager::saveCreatedMediaObjectWithDataToBaseURLWithMediaObjectAttributes(
    KvCDMediaObject* mediaObject, const QByteArray& data, const QString& folder,
    const QVariantMap& attributes) {
  // The same steps for bytes already in memory: fill the record, write, then register and hash.
  // Attaching the record, or deleting it after a false, is left to the caller.
  const QString target = prepareStoredFile(mediaObject, folder, attributes);
  if (target.isEmpty() || !writeDataToTarget(data, target)) return false;
  writeStoredFile(mediaObject, target);
  return true;
}

// ---- Deleting and changing.

bool KvCMediaObjectsManager::deleteMediaObjectForEntry(KvCDMediaObject* mediaObject,
                                                       KvCDBasisEntry* entry) {
  if (!mediaObject || !entry || !m_transactions) return false;
  m_transactions->beginBatchImport();
  // The result tells about the detaching alone: for an entry of another class it stays false, yet
  // the record is deleted all the same. Detaching comes first, while the record still exists.
  bool detached = false;
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(entry))
    detached = m_transactions->deleteMediaObjectForSplit(mediaObject, split);
  else if (auto* transaction = dynamic_cast<KvCDEntry*>(entry))
    detached = m_transactions->deleteMediaObjectForTransaction(mediaObject, transaction);
  kvp::ManagedObjectContext* moc = mediaObject->managedObjectContext();
  if (moc) {
    moc->deleteObject(mediaObject);
    if (KvCAccountsManager* accounts = m_transactions->accountsManager())
      accounts->services()->incrementCounterForStatsKey(QStringLiteral("remove_media"));
    // Works the deletion into the context while the batch is still open.
    moc->processPendingChanges();
  }
  m_transactions->endBatchImport();
  return detached;
}

void KvCMediaObjectsManager::deleteMediaObjectsForEntry(const QList<KvCDMediaObject*>& mediaObjects,
                                                        KvCDBasisEntry* entry) {
  if (!entry || !m_transactions) return;
  m_transactions->beginBatchImport();
  // A null in the list is refused by the called method before it opens a batch, and does not stop
  // the rest.
  for (KvCDMediaObject* mediaObject : mediaObjects) deleteMediaObjectForEntry(mediaObject, entry);
  m_transactions->endBatchImport();
}

bool KvCMediaObjectsManager::updateTitleForMediaObject(const QString& title,
                                                       KvCDMediaObject* mediaObject) {
  // A null string is refused, an empty one clears the title. The stored file keeps its name, which
  // is built from the UUID and not from the title.
  if (title.isNull() || !mediaObject) return false;
  mediaObject->setTitle(title);
  return true;
}

// ---- Restoring a plain file.

bool KvCMediaObjectsManager::fileForMediaObjectExists(KvCDMediaObject* mediaObject) {
  // More than a question: when the plain file is missing, it is restored from its encrypted copy,
  // and true means that it stands there now. The folder is made just before decrypting, so a file
  // already present is answered without that step.
  if (!mediaObject || !KvCDStoredPicture::isSafeFileName(mediaObject->file_name())) return false;
  KvCOpenDatabaseManager* database = openDatabaseManager();
  if (!database) return false;
  const QString plain = kvp::ForeignFileName::joined(
      database->databaseMediaObjectFilesURL().toLocalFile(), mediaObject->file_name());
  // Looked at, never followed: a link at the file's place (dangling or not) is no file; the
  // decryption below replaces it with the attachment's own bytes.
  if (kvp::DataFolder::kindOf(plain) == kvp::OpenedFolder::Kind::File) return true;
  const QString copy = database->encryptedFilePathFor(plain);
  if (copy.isEmpty() || kvp::DataFolder::kindOf(copy) != kvp::OpenedFolder::Kind::File) {
    // Nothing to put in its place: the link stays, named to the user, and is not read.
    kvp::DataFolder::refusesLink(plain);
    return false;
  }
  const QString password = database->passwordForResourceType(kMediaFilesPasswordKey);
  if (password.isEmpty()) return false;
  const QString folder = mediaObjectsFolder();
  if (folder.isEmpty()) return false;
  // Written alone counts as restored; with another result the attachment is reported as having no
  // file.
  const qint32 result = KvCFileEncryptDecrypt().decryptFileAtPathIntoFolderPathWithPasswordError(
      copy, folder, password);
  // Written owner-only by the folder layer.
  return result == KvCFileEncryptDecrypt::Written;
}

// ---- Clean-up.

bool KvCMediaObjectsManager::runMediaFilesGarbageCollector() { return m_collector->runSlice(); }

// Empties the collector but keeps it, so runMediaFilesGarbageCollector can be called again
// afterwards.
void KvCMediaObjectsManager::clearMediaFilesGarbageCollectorCache() { m_collector->clear(); }
