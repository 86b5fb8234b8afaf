#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <memory>

#include "KvError.h"
#include "KvTransferTemplateDictionary.h"

// The current transfer-form template of the printing window as data and as a package on disk:
// its dictionary, its picture and the path it was loaded from or saved to, with the operations
// that create, load, save, sort and import templates, and the conversions between the template
// units and points (72 to the inch). A package is a folder "<name>.kvotmpl" holding
// "data.tempdat" (a property list) and optionally "image.png" or "image.jpg". Every file read is
// treated as outside input. Main thread only; not copyable (the views share its dictionary).
class KvTransferTemplateStore {
 public:
  KvTransferTemplateStore();
  ~KvTransferTemplateStore();
  KvTransferTemplateStore(const KvTransferTemplateStore&) = delete;
  KvTransferTemplateStore& operator=(const KvTransferTemplateStore&) = delete;

  // ---- Places ----
  // The user's template folder, "<application support>/Kavaro/Kavaro Templates", made (owner
  // only) with its missing parents when it is not a folder yet; a failure to make it (a file in
  // the way) is only logged.
  static QString pathOfCustomTemplatesFolder();
  // The built-in templates: the resources' folder "TransferTemplates".
  static QString builtInTemplatesFolder();
  // Where the import's open panel starts: the previous version's template folder when it
  // exists, else the home folder.
  static QString importPanelStartFolder();
  // The user default holding the path of the template loaded last.
  static const QString& lastUsedTemplatePathKey();  // "LastUsedTemplatePath"

  // ---- The current template ----
  // Shared with the views, which change it in place; replaced (not changed) by a load or by
  // createEmptyTemplate(). Never null.
  const std::shared_ptr<KvTransferTemplateDictionary>& templateDict() const { return dict_; }
  const QImage& picture() const { return picture_; }
  void setPicture(const QImage& picture) { picture_ = picture; }
  // Empty until a template was loaded or saved.
  const QString& currentTemplatePath() const { return currentPath_; }

  // A new template of 10 × 10 cm named by "_TEMPLATE_STD_NAME" without elements and without
  // picture; the current path stays.
  void createEmptyTemplate();
  // Loads the package; false, with the current template unchanged, for a wrong extension, a
  // missing folder or data file, data larger than 10 MiB, data that is not a property list with a
  // dictionary root. On success the path becomes current and is stored as the last used path.
  bool loadTemplateAtPath(const QString& path);
  // A template from the bytes of a "data.tempdat": parsed, checked, old country names mapped to
  // codes, elements sorted. Null when the data is not a property list with a dictionary root
  // or is larger than 10 MiB.
  static std::shared_ptr<KvTransferTemplateDictionary> templateFromData(const QByteArray& data);
  // Whether the path is a package that loadTemplateAtPath() would accept.
  static bool checkPath(const QString& path);

  // Writes the template into the package folder (made when missing), the data file and the
  // picture each atomically; without a picture an old "image.png" is removed. False with `error`
  // filled when the folder cannot be made, a file is in the way or a write fails; the current
  // path changes only after success.
  bool forceSaveActualTemplate(const QString& packagePath, KvErrorPtr* error = nullptr);

  enum class SaveResult { Saved, NeedsConfirmation, InvalidName, Failed };
  // Saves into the user folder as "<name>.kvotmpl". A name that is empty, ".", "..", holds "/",
  // '\\', a NUL or a control character, begins with ':', or is longer than 200 bytes in UTF-8 is
  // refused (InvalidName, nothing written). When the package exists already nothing is written and
  // NeedsConfirmation is answered: the caller asks and then calls
  // forceSaveActualTemplate(packagePathForName(…)).
  SaveResult saveActualTemplate(const QString& name, KvErrorPtr* error = nullptr);
  static bool isValidTemplateName(const QString& name);
  // The package path in the user folder for a valid name; empty for an invalid one.
  static QString packagePathForName(const QString& name);

  // ---- Order ----
  // Whether `a` comes before `b`: the larger "y" first, then the smaller "x" (32-bit values).
  static bool positionSort(const QVariantMap& a, const QVariantMap& b);
  // Stable sort of the elements by positionSort.
  static void sortElements(QList<KvTransferTemplateElementRef>& elements);

  // ---- Import of the previous version's templates ----
  // The package name "<base> - Kavaro3[(n)].kvotmpl" for a package whose name without extension
  // is `packageBaseName`, chosen against the names in `takenNames` (file names with extension).
  static QString importTargetName(const QString& packageBaseName, const QStringList& takenNames);
  // Copies each picked package into the user folder under a new name (the package's name made
  // plain); a package that is not a valid template or fails to copy is skipped with its error
  // chained into `error`, and a file in it whose name is not plain is left out. Answers the
  // paths of the copies in the order given.
  static QStringList importTemplatePackages(const QStringList& packagePaths,
                                            KvErrorPtr* error = nullptr);

  // ---- Units ----
  static double cmInPixel(double value) { return value * 72.0 / 2.54; }
  static double inchInPixel(double value) { return value * 72.0; }
  static double pixelInCm(double value) { return value * 2.54 / 72.0; }
  static double pixelInInch(double value) { return value / 72.0; }
  static QRectF convertCmRectToPixelRect(const QRectF& rect);
  static QRectF convertInchRectToPixelRect(const QRectF& rect);
  // (0, 0, document_width, document_height) in points; inches only when "unit" is "inch".
  static QRectF templateRectOf(const KvTransferTemplateDictionary& dict);
  QRectF getTemplateRect() const { return templateRectOf(*dict_); }
  // Whether elements are measured in centimetres: "unit" exactly "cm" (anything else is inches).
  static bool elementsInCm(const KvTransferTemplateDictionary& dict);
  // An element's rectangle in points (y from the form's bottom); none when a value is missing.
  static std::optional<QRectF> elementRectInPoints(const QVariantMap& element, bool inCm);
  // The rectangle with y counted from the top of `inRect`: inRect.height − y − height.
  static QRectF flipRectInRect(const QRectF& rect, const QRectF& inRect);

  // The largest data file or picture file that is read.
  static constexpr qint64 kMaximumFileSize = 10 * 1024 * 1024;

 private:
  std::shared_ptr<KvTransferTemplateDictionary> dict_;
  QImage picture_;
  QString currentPath_;
};
