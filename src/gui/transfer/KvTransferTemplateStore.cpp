/*
 * Loads, saves and imports transfer templates, which are package folders holding a property list
 * of the form's measures and text elements, and a picture. Reading goes from the package's bytes
 * through a size-limited parser to a dictionary, and only a dictionary that parsed replaces the
 * current one, together with its picture and path. Saving sorts the elements, writes the
 * dictionary and picture into the package and remembers the path once both are written. Import
 * checks each package, finds a free name in the custom templates folder and copies the files there
 * without following links. The conversions at the end turn the template's centimetres or inches
 * into the units used for drawing.
 */
#include "KvTransferTemplateStore.h"

#include "BoundedRead.h"
#include "Bundle.h"
#include "FileDialogStartFolder.h"
#include "ForeignFileName.h"
#include "KvTransferTemplateKeys.h"
#include "Localization.h"
#include "PropertyList.h"
#include "DataFolder.h"
#include "StandardPaths.h"
#include "SystemError.h"
#include "UserDefaults.h"
#include "ReadOnlyFile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace K = KvTransferTemplateKeys;

namespace {

// A picture that would take more than this many bytes once decoded is not read.
constexpr qint64 kMaximumDecodedPictureBytes = 256LL * 1024 * 1024;

// Cuts at the last dot only: "a.b.c" gives "a.b". A name whose only dot comes first, such as
// ".abc", stays whole, so the result is not empty for a name that has characters.
QString withoutExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? fileName.left(dot) : fileName;
}

// Looks at the last path component and compares case as written. A path ending in a slash has an
// empty file name and is refused.
bool hasPackageExtension(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && name.mid(dot + 1) == K::kPackageExtension;
}

// The bytes of "data.tempdat" of a package, or none (wrong extension, no folder, no readable
// file, too large).
std::optional<QByteArray> readTemplateFile(const QString& packagePath) {
  if (packagePath.isEmpty() || !hasPackageExtension(packagePath)) return std::nullopt;
  // Through the folder layer: a link at the package's file is not read.
  const QString path = QDir(packagePath).filePath(K::kDataFileName);
  QByteArray data;
  if (!kvp::DataFolder::readFile(path, &data, KvTransferTemplateStore::kMaximumFileSize)) {
    // errno is looked at straight after the failed read, before another call can change it. Only
    // the oversized file is logged; for the caller both cases are simply "no template".
    if (errno == EFBIG) qWarning() << "Transfer template data too large:" << path;
    return std::nullopt;
  }
  return data;
}

// The dictionary root of template data, or none.
std::optional<QVariantMap> parseTemplateRoot(const QByteArray& data) {
  // Checked here as well as in readTemplateFile(), because templateFromData() also takes bytes
  // that did not come through that function.
  if (data.size() > KvTransferTemplateStore::kMaximumFileSize) return std::nullopt;
  kvp::PropertyList::Limits limits;
  limits.maxBytes = KvTransferTemplateStore::kMaximumFileSize;
  const QVariant root = kvp::PropertyList::propertyListFromData(data, nullptr, nullptr, limits);
  // A list, text or number may be a proper property list but is no template; the code after this
  // counts on a dictionary.
  if (root.typeId() != QMetaType::QVariantMap) return std::nullopt;
  return root.toMap();
}

QImage readPicture(const QString& path) {
  QByteArray bytes;
  if (!kvp::DataFolder::readFile(path, &bytes, KvTransferTemplateStore::kMaximumFileSize)) {
    if (errno == EFBIG) qWarning() << "Transfer template picture too large:" << path;
    return QImage();
  }
  // The buffer works on the array without copying it, so the bytes must stay alive and unchanged
  // until the reader is done.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // The size is known before decoding, so a small file that unfolds into a huge picture is turned
  // away before the memory is taken. At four bytes a pixel, 8192 x 8192 is exactly the limit and
  // still passes; one more row does not. The cast comes first so that the product is formed in 64
  // bits.
  if (size.isValid() && qint64(size.width()) * size.height() * 4 > kMaximumDecodedPictureBytes)
    return QImage();
  QImage image;
  if (!reader.read(&image)) return QImage();
  return image;
}

QString oldCountryNameToCode(const QString& country) {
  static const QHash<QString, QString> codes{
      {QStringLiteral("Deutschland"), QStringLiteral("DE")},
      {QStringLiteral("Czech Republic"), QStringLiteral("CZ")},
      {QStringLiteral("Belgium"), QStringLiteral("BE")},
      {QStringLiteral("Poland"), QStringLiteral("PL")},
      {QStringLiteral("Switzerland"), QStringLiteral("CH")},
      {QStringLiteral("USA"), QStringLiteral("US")},
      {QStringLiteral("England"), QStringLiteral("GB")}};
  // A value not in the table comes back unchanged, so "DE" stays "DE" and converting twice does no
  // harm.
  return codes.value(country, country);
}

void chain(KvErrorPtr* error, const kvp::SystemError& systemError) {
  qWarning() << "Transfer template:" << systemError.description();
  KvError::chainError(error, KvError::errorWithNSError(systemError));
}

// Makes the folder and its missing parents; the new folders are the owner's only.
bool makeOwnerOnlyPath(const QString& path) {
  QStringList missing;
  QString folder = QDir::cleanPath(QDir(path).absolutePath());
  while (!QFileInfo::exists(folder)) {
    // The walk goes upwards but each folder is put in front, so the list ends up with the
    // outermost folder first, the order in which they have to be made.
    missing.prepend(folder);
    const QString parent = QFileInfo(folder).absolutePath();
    // The root is its own parent; without this stop the loop would not end when even the root
    // cannot be found.
    if (parent == folder) break;
    folder = parent;
  }
  for (const QString& folder : missing) {
    if (!kvp::DataFolder::made(folder)) return false;
    // Only the folders made here are restricted; those that were there before keep their
    // permissions.
    kvp::DataFolder::restrictToOwner(folder);
  }
  // Also tells apart a plain file standing at the path, which the loop above takes as existing.
  return QFileInfo(path).isDir();
}

// Copies the folder `from` (a package the user chose) into `to`, a folder of ours held open:
// nothing is written through a link there, and a link in `from` is not followed.
bool copyFolderInto(const QString& from, const kvp::OpenedFolder& to, KvErrorPtr* error) {
  const QDir source(from);
  const QFileInfoList entries =
      source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    // A link is not followed: it could point anywhere outside the package, or back up to it.
    // Nor is a file whose name is no plain name; a template reads only its own few files.
    const QString name = entry.fileName();
    if (entry.isSymLink() || !kvp::ForeignFileName::isAcceptable(name)) continue;
    const QString target = QDir(to.path()).filePath(name);
    if (entry.isDir()) {
      // A folder already present in the target is an error rather than something to merge with.
      if (to.kindOf(name) != kvp::OpenedFolder::Kind::Missing) {
        chain(error, kvp::SystemError::fromErrno(EEXIST, target));
        return false;
      }
      const kvp::OpenedFolder below = to.folder(name, true);
      if (!below.isValid()) {
        chain(error, kvp::SystemError::fromErrno(errno, target));
        return false;
      }
      // Each level writes through the folder just opened, not through a path put together anew.
      // The first failure ends the whole copy, with its error already in the chain.
      if (!copyFolderInto(entry.filePath(), below, error)) return false;
      continue;
    }
    QFile file;
    if (!kvp::openReadOnly(file, entry.filePath())) {
      chain(error, kvp::SystemError::fromFileDevice(file));
      return false;
    }
    if (file.size() > KvTransferTemplateStore::kMaximumFileSize) {
      chain(error, kvp::SystemError::fromErrno(EFBIG, entry.filePath()));
      return false;
    }
    const QByteArray data =
        kvp::BoundedRead::atMost(file, KvTransferTemplateStore::kMaximumFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
      chain(error, kvp::SystemError::fromFileDevice(file));
      return false;
    }
    if (!to.writeFile(name, data)) {
      chain(error, kvp::SystemError::fromErrno(errno, target));
      return false;
    }
  }
  return true;
}

// Copies the package `from` to the new folder `name` in `folder` (one of ours).
bool copyFolder(const QString& from, const QString& folder, const QString& name,
                KvErrorPtr* error) {
  const kvp::OpenedFolder holder = kvp::DataFolder::opened(folder, true);
  const QString to = QDir(folder).filePath(name);
  if (!holder.isValid()) {
    chain(error, kvp::SystemError::fromErrno(errno, folder));
    return false;
  }
  // The name has to be free. importTargetName() picks it from a list read earlier, so a folder
  // that has appeared since is caught here instead of being mixed with the new package.
  if (holder.kindOf(name) != kvp::OpenedFolder::Kind::Missing) {
    chain(error, kvp::SystemError::fromErrno(EEXIST, to));
    return false;
  }
  const kvp::OpenedFolder target = holder.folder(name, true);
  if (!target.isValid()) {
    chain(error, kvp::SystemError::fromErrno(errno, to));
    return false;
  }
  return copyFolderInto(from, target, error);
}

}  // namespace

// Starts with an empty dictionary, so the pointer can be followed before a template is created or
// loaded.
KvTransferTemplateStore::KvTransferTemplateStore()
    : dict_(std::make_shared<KvTransferTemplateDictionary>()) {}

KvTransferTemplateStore::~KvTransferTemplateStore() = default;

// ---- Places ---------------------------------------------------------------------------------

QString KvTransferTemplateStore::pathOfCustomTemplatesFolder() {
  const QString path = QDir(kvp::StandardPaths::applicationSupportFolder())
                           .filePath(QStringLiteral("Kavaro/Kavaro Templates"));
  // A failure is only logged and the path is returned all the same; a later write into the folder
  // then reports the error to its caller.
  if (!kvp::DataFolder::made(path) || !makeOwnerOnlyPath(path))
    qWarning() << "Transfer templates: cannot create" << path;
  return path;
}

QString KvTransferTemplateStore::builtInTemplatesFolder() {
  return QDir(kvp::Bundle::resourcesFolder()).filePath(K::kBuiltInFolderName);
}

QString KvTransferTemplateStore::importPanelStartFolder() {
  // The path is put together here instead of calling pathOfCustomTemplatesFolder(), which would
  // create the folder just for opening a panel.
  const QString previous = QDir(kvp::StandardPaths::applicationSupportFolder())
                               .filePath(QStringLiteral("Kavaro/Kavaro Templates"));
  return kvp::fileDialogStartFolder(QString(), previous);
}

const QString& KvTransferTemplateStore::lastUsedTemplatePathKey() {
  static const QString key = QStringLiteral("LastUsedTemplatePath");
  return key;
}

// ---- The current template -------------------------------------------------------------------

void KvTransferTemplateStore::createEmptyTemplate() {
  picture_ = QImage();
  // A new dictionary is built and then put in place; changing the old one would also change it for
  // others who share the pointer. The form starts as a square of 10 by 10 cm.
  auto dict = std::make_shared<KvTransferTemplateDictionary>();
  dict->values.insert(K::kUnit, K::kUnitCm);
  dict->values.insert(K::kName, kvp::tr("_TEMPLATE_STD_NAME"));
  dict->values.insert(K::kDocumentHeight, 10.0);
  dict->values.insert(K::kDocumentWidth, 10.0);
  dict->hasTextElements = true;
  dict_ = std::move(dict);
}

// Reads and parses the data file but keeps nothing: the current template, its path and the last
// used path stay as they are. The picture is not looked at.
bool KvTransferTemplateStore::checkPath(const QString& path) {
  const std::optional<QByteArray> data = readTemplateFile(path);
  return data && parseTemplateRoot(*data).has_value();
}

std::shared_ptr<KvTransferTemplateDictionary> KvTransferTemplateStore::templateFromData(
    const QByteArray& data) {
  const std::optional<QVariantMap> root = parseTemplateRoot(data);
  if (!root) return nullptr;
  std::shared_ptr<KvTransferTemplateDictionary> dict =
      KvTransferTemplateDictionary::fromPropertyList(*root);
  // Older templates name the country in words; they are brought to the code on loading, so the
  // rest of the program meets one form only.
  if (dict->contains(K::kCountry))
    dict->values.insert(K::kCountry, oldCountryNameToCode(dict->stringValue(K::kCountry)));
  if (dict->textElements.size() > 1) sortElements(dict->textElements);
  return dict;
}

bool KvTransferTemplateStore::loadTemplateAtPath(const QString& path) {
  const std::optional<QByteArray> data = readTemplateFile(path);
  if (!data) return false;
  std::shared_ptr<KvTransferTemplateDictionary> dict = templateFromData(*data);
  // Up to here nothing has been changed, so a package that cannot be read leaves the current
  // template in place.
  if (!dict) return false;
  dict_ = std::move(dict);
  const QDir package(path);
  // The PNG goes first and the JPEG is tried only when there is no PNG at all; a PNG that is there
  // but cannot be decoded gives no picture. A missing picture does not make loading fail.
  picture_ =
      kvp::DataFolder::kindOf(package.filePath(K::kPngFileName)) != kvp::OpenedFolder::Kind::Missing
          ? readPicture(package.filePath(K::kPngFileName))
          : readPicture(package.filePath(K::kJpgFileName));
  currentPath_ = path;
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(path, lastUsedTemplatePathKey());
  return true;
}

bool KvTransferTemplateStore::forceSaveActualTemplate(const QString& packagePath,
                                                      KvErrorPtr* error) {
  // The package is held from the data folder (or, elsewhere, from the folder holding it) with no
  // link followed: a link at its place or at one of its files is replaced, never written through.
  const kvp::OpenedFolder package = kvp::DataFolder::opened(packagePath, true);
  if (!package.isValid()) {
    // An errno of 0 would be reported as success, so a failure without a code is passed on as
    // "access denied".
    chain(error, kvp::SystemError::fromErrno(errno ? errno : EACCES, packagePath));
    return false;
  }
  // Sorted before the property list is made, so the file holds the elements in the same order that
  // loading gives them.
  if (dict_->hasTextElements) sortElements(dict_->textElements);
  const QDir packageDir(packagePath);
  kvp::SystemError serialError;
  const QByteArray data = kvp::PropertyList::dataFromPropertyList(
      dict_->propertyList(), kvp::PropertyList::Format::Binary, &serialError);
  bool ok = true;
  // Even an empty dictionary has some bytes in binary form, so no bytes means that it could not be
  // written as a property list.
  if (data.isEmpty()) {
    chain(error, serialError);
    ok = false;
  } else if (!kvp::DataFolder::writeFile(packageDir.filePath(K::kDataFileName), data)) {
    chain(error, kvp::SystemError::fromErrno(errno, packageDir.filePath(K::kDataFileName)));
    ok = false;
  }
  const QString pngPath = packageDir.filePath(K::kPngFileName);
  if (!picture_.isNull()) {
    // The picture is encoded in memory first. If that fails, the file in the package is not
    // touched, and the save still counts as done, with a line in the log.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture_)) {
      qWarning() << "Transfer template: cannot encode the picture:" << writer.errorString();
    } else if (!kvp::DataFolder::writeFile(pngPath, png)) {
      chain(error, kvp::SystemError::fromErrno(errno, pngPath));
      ok = false;
    }
  } else if (!kvp::DataFolder::removeFile(pngPath)) {
    qWarning() << "Transfer template: cannot remove" << pngPath;
  }
  // After a failed write the store keeps pointing at the earlier package.
  if (ok) currentPath_ = packagePath;
  return ok;
}

bool KvTransferTemplateStore::isValidTemplateName(const QString& name) {
  // The length is counted in UTF-8 bytes, not characters: 100 letters "ä" already take up the 200.
  return kvp::ForeignFileName::isAcceptable(name) && name.toUtf8().size() <= 200;
}

QString KvTransferTemplateStore::packagePathForName(const QString& name) {
  // A null path stands for a name that cannot be used; saveActualTemplate() turns it into
  // InvalidName.
  if (!isValidTemplateName(name)) return QString();
  return kvp::ForeignFileName::joined(pathOfCustomTemplatesFolder(),
                                      name + QLatin1Char('.') + K::kPackageExtension);
}

KvTransferTemplateStore::SaveResult KvTransferTemplateStore::saveActualTemplate(const QString& name,
                                                                                KvErrorPtr* error) {
  const QString path = packagePathForName(name);
  if (path.isEmpty()) {
    KvError::chainError(error,
                        KvError::errorWithTitleDescription(kvp::tr("_TEMPLATE_NAME_INVALID"),
                                                           kvp::tr("_TEMPLATE_NAME_INVALID_DESC")));
    return SaveResult::InvalidName;
  }
  // Nothing is written over an existing package from here. Replacing it takes a direct call of
  // forceSaveActualTemplate() with the path.
  if (QFileInfo::exists(path)) return SaveResult::NeedsConfirmation;
  return forceSaveActualTemplate(path, error) ? SaveResult::Saved : SaveResult::Failed;
}

// ---- Order ----------------------------------------------------------------------------------

bool KvTransferTemplateStore::positionSort(const QVariantMap& a, const QVariantMap& b) {
  // Reading order: y grows upwards, so the larger y comes first, and at the same y the smaller x.
  // An element at y 8 precedes one at y 5. The y values are compared exactly, so fields meant as
  // one line need the same y. A missing coordinate reads as 0.
  const float ay = a.value(K::kY).toFloat();
  const float by = b.value(K::kY).toFloat();
  if (ay != by) return ay > by;
  return a.value(K::kX).toFloat() < b.value(K::kX).toFloat();
}

void KvTransferTemplateStore::sortElements(QList<KvTransferTemplateElementRef>& elements) {
  // Stable, so elements at the same position keep their order; the order matters because a long
  // title runs over its fields in sequence.
  std::stable_sort(
      elements.begin(), elements.end(),
      [](const KvTransferTemplateElementRef& a, const KvTransferTemplateElementRef& b) {
        // An element without a map is compared as if it stood at 0, 0, so the comparison stays
        // consistent.
        return positionSort(a ? *a : QVariantMap(), b ? *b : QVariantMap());
      });
}

// ---- Import ---------------------------------------------------------------------------------

QString KvTransferTemplateStore::importTargetName(const QString& packageBaseName,
                                                  const QStringList& takenNames) {
  const QString base = packageBaseName + QStringLiteral(" - Kavaro3");
  const QString extension = QLatin1Char('.') + K::kPackageExtension;
  bool clash = false;
  qint64 n = 1;
  for (const QString& entry : takenNames) {
    // Matches the base anywhere in the name, so "My Form - Kavaro3" also counts as a clash for
    // "Form". The worst outcome is a number that was not strictly needed.
    if (!entry.contains(base)) continue;
    clash = true;
    // What is left after the extension, the base and the outer parentheses are gone is the number:
    // "Form - Kavaro3(2)" leaves "2". The unnumbered name leaves nothing; it counts as a clash but
    // has no number to go on from.
    QString rest = withoutExtension(entry);
    rest.remove(base);
    while (rest.startsWith(QLatin1Char('(')) || rest.startsWith(QLatin1Char(')')))
      rest.remove(0, 1);
    while (rest.endsWith(QLatin1Char('(')) || rest.endsWith(QLatin1Char(')'))) rest.chop(1);
    if (rest.isEmpty()) continue;
    bool ok = false;
    const qint64 w = rest.toLongLong(&ok);
    // The largest number has no next one; the names counted on from the others do not clash
    // with it.
    if (ok && w >= n && w < std::numeric_limits<qint64>::max()) n = w + 1;
  }
  if (!clash) return base + extension;
  // One above the highest number found, so gaps are not filled: with (1) and (4) taken, the next
  // is (5). If only the plain name is taken, n is still 1 and the result ends in "(1)".
  return base + QStringLiteral("(%1)").arg(n) + extension;
}

QStringList KvTransferTemplateStore::importTemplatePackages(const QStringList& packagePaths,
                                                            KvErrorPtr* error) {
  const QString folder = pathOfCustomTemplatesFolder();
  // The names copied in this run count as taken too, so two packages of one name both arrive.
  QStringList taken = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  QStringList copied;
  for (const QString& package : packagePaths) {
    if (!checkPath(package)) {
      chain(error, kvp::SystemError::withDescription(
                       kvp::SystemError::CocoaErrorDomain, kvp::SystemError::FileReadUnknownError,
                       QStringLiteral("%1: %2").arg(kvp::tr("_TEMPLATE_IMPORT_INVALID"),
                                                    QFileInfo(package).fileName())));
      // A bad package is reported and skipped; the others of the same run still arrive.
      continue;
    }
    // The package's own name survives, made plain: ":x" would name no file in the folder.
    const QString name = importTargetName(
        kvp::ForeignFileName::mapped(withoutExtension(QFileInfo(package).fileName())), taken);
    const QString target = kvp::ForeignFileName::joined(folder, name);
    if (target.isEmpty() || !copyFolder(package, folder, name, error)) continue;
    // Only now, after the copy has succeeded, does the name count as taken. The returned list
    // likewise holds only the packages that were copied completely.
    taken.append(name);
    copied.append(target);
  }
  return copied;
}

// ---- Units ----------------------------------------------------------------------------------

QRectF KvTransferTemplateStore::convertCmRectToPixelRect(const QRectF& r) {
  return QRectF(cmInPixel(r.x()), cmInPixel(r.y()), cmInPixel(r.width()), cmInPixel(r.height()));
}

QRectF KvTransferTemplateStore::convertInchRectToPixelRect(const QRectF& r) {
  return QRectF(inchInPixel(r.x()), inchInPixel(r.y()), inchInPixel(r.width()),
                inchInPixel(r.height()));
}

QRectF KvTransferTemplateStore::templateRectOf(const KvTransferTemplateDictionary& dict) {
  const QRectF rect(0, 0, dict.value(K::kDocumentWidth).toDouble(),
                    dict.value(K::kDocumentHeight).toDouble());
  // A unit other than inch, or none at all, is read as centimetres for the form's size.
  return dict.stringValue(K::kUnit) == K::kUnitInch ? convertInchRectToPixelRect(rect)
                                                    : convertCmRectToPixelRect(rect);
}

bool KvTransferTemplateStore::elementsInCm(const KvTransferTemplateDictionary& dict) {
  // For the elements, centimetres count only when the unit is present as text and says so;
  // otherwise elementRectInPoints() converts from inches.
  return dict.value(K::kUnit).typeId() == QMetaType::QString &&
         dict.stringValue(K::kUnit) == K::kUnitCm;
}

std::optional<QRectF> KvTransferTemplateStore::elementRectInPoints(const QVariantMap& element,
                                                                   bool inCm) {
  const std::optional<QRectF> frame = KvTransferTemplateDictionary::frameInUnit(element);
  // An element without a usable frame gives no rectangle, which callers have to test before
  // placing anything.
  if (!frame) return std::nullopt;
  return inCm ? convertCmRectToPixelRect(*frame) : convertInchRectToPixelRect(*frame);
}

QRectF KvTransferTemplateStore::flipRectInRect(const QRectF& rect, const QRectF& inRect) {
  // Changes between y counted from the bottom and y counted from the top. In a form 300 high, a
  // field at y 200 with height 20 moves to 300 - 200 - 20 = 80; flipping again gives 200. Only the
  // height of the outer rectangle is used, so both share the origin 0, 0.
  return QRectF(rect.x(), inRect.height() - rect.y() - rect.height(), rect.width(), rect.height());
}
