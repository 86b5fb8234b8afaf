/*
 * Turns failures from several sources into one kind of error object, then presents that object as
 * text or as a keyed archive. Plain texts, system errors and library errors enter through the
 * static factories, which fill a new object with the setters and, where logging applies, hand it
 * to the logger. Sub-errors make the objects a tree, or even a graph with cycles, so the recursive
 * conversion of library errors and the log text carry a path of the objects they are currently
 * inside. The text and archive code reads through the getters, each of which takes the lock for
 * itself. Since the mutex is not recursive, none of these getters may be called while the lock is
 * held.
 */
#include "KvError.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvErrorLogger.h"
#include "KvErrorTypeWord.h"
#include "Localization.h"
#include "PropertyList.h"
#include "PropertyListDescription.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>

namespace {

// Sub-error chains deeper than this are cut short in texts and conversions; they only come from
// broken data.
constexpr int kMaxTextDepth = 256;

QString localizedError() { return kvp::tr("_ERROR"); }

// What the user reads for a system error that brought no text of its own: a localised text of
// what failed, never the error's domain and code (those stay in the log's debug infos).
QString describedForUser(const kvp::SystemError& source) {
  // A missing key gives an invalid variant, whose text is empty, so a missing and an empty
  // description both go on to the generic texts below.
  if (!source.userInfo().value(kvp::SystemError::LocalizedDescriptionKey).toString().isEmpty())
    return source.localizedDescription();
  if (source.domain() == QLatin1String("NSSQLiteErrorDomain")) {
    // The primary result code: busy and locked come with extended codes too.
    const qint64 primary = source.code() & 0xff;
    // Example: the extended code 261 is 0x105, so the mask leaves 5 and it counts as busy; 262
    // leaves 6 and counts as locked.
    constexpr qint64 sqliteBusy = 5, sqliteLocked = 6;
    if (primary == sqliteBusy || primary == sqliteLocked)
      return kvp::tr("_ERROR_DATABASE_BUSY_DESC");
    return kvp::tr("_ERROR_DATABASE_ACCESS_DESC");
  }
  return kvp::tr("_ERROR_OPERATION_FAILED_DESC");
}

// Debug infos may hold values that archives cannot store (system errors, for instance); those
// are kept as their text.
QVariant archivableValue(const QVariant& value, int depth) {
  // The caller starts at depth 0, so levels 0 to 64 are kept and anything nested deeper becomes an
  // invalid value. The key or list position stays, only its content is lost.
  if (depth > 64) return QVariant();
  switch (kvp::PropertyList::kindOf(value)) {
    case kvp::PropertyList::Kind::Dictionary: {
      QVariantMap out;
      const QVariantMap map = value.toMap();
      // Keys are copied unchanged; only the values are made storable, each one level deeper.
      for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out.insert(it.key(), archivableValue(it.value(), depth + 1));
      return out;
    }
    case kvp::PropertyList::Kind::Array: {
      QVariantList out;
      for (const QVariant& member : value.toList()) out.append(archivableValue(member, depth + 1));
      return out;
    }
    case kvp::PropertyList::Kind::Invalid:
    case kvp::PropertyList::Kind::UID:
      // A valid value of an unstorable kind turns into its description, so the archive gives back
      // text and not the original object. An invalid value stays invalid and is not described.
      return value.isValid() ? QVariant(kvp::PropertyListDescription::describe(value)) : QVariant();
    default:
      return value;
  }
}

}  // namespace

KvError::KvError(qint32 type) : type_(type), date_(QDateTime::currentDateTime()) {}

KvErrorPtr KvError::initWithType(qint32 type) { return std::make_shared<KvError>(type); }

KvErrorPtr KvError::questionWithInfoText(const QString& title, const QString& infoText) {
  auto error = initWithType(Question);
  error->setTitle(title);
  error->setError_description(infoText);
  return error;
}

KvErrorPtr KvError::informationWithTitleDescription(const QString& title,
                                                    const QString& description) {
  auto error = initWithType(Information);
  error->setTitle(title);
  error->setError_description(description);
  // Logged last, so the logger is handed an error that already has its title and description.
  addErrorToLogger(error);
  return error;
}

KvErrorPtr KvError::warningWithTitleDescription(const QString& title, const QString& description) {
  auto error = initWithType(Warning);
  error->setTitle(title);
  error->setError_description(description);
  addErrorToLogger(error);
  return error;
}

KvErrorPtr KvError::errorWithTitleDescription(const QString& title, const QString& description) {
  auto error = initWithType(Error);
  // Null and empty titles both fall back here, whereas the conversions below test for null only
  // and keep an empty title as it is.
  error->setTitle(title.isEmpty() ? localizedError() : title);
  error->setError_description(description);
  addErrorToLogger(error);
  return error;
}

KvErrorPtr KvError::errorWithNSError(const kvp::SystemError& source) {
  // The null result lets callers pass a source on unchecked: addSubError and chainError both
  // ignore a null error.
  if (source.isNull()) return nullptr;
  auto error = initWithType(Error);
  const QString reason = source.localizedFailureReason();
  error->setTitle(reason.isNull() ? localizedError() : reason);
  error->setError_description(describedForUser(source));
  const QString suggestion = source.localizedRecoverySuggestion();
  // Without a suggestion the solution stays null, which makes the log text leave out its line.
  if (!suggestion.isNull()) error->setSolution(suggestion);
  // Works on a copy of the user info. The two inserts replace entries that already use these keys,
  // so the domain and code shown always belong to this error. Values that cannot be archived may
  // stay in here; encodeWithCoder converts them when it writes.
  QVariantMap debugInfos = source.userInfo();
  debugInfos.insert(QStringLiteral("ErrorDomain"), source.domain());
  debugInfos.insert(QStringLiteral("ErrorCode"), source.code());
  error->setDebugInfos(debugInfos);
  // Logged before its sub-errors are attached; each of them is logged by itself.
  addErrorToLogger(error);
  for (const kvp::SystemError& detailed : source.detailedErrors()) {
    if (KvErrorPtr sub = errorWithNSError(detailed)) error->addSubError(sub);
  }
  const auto conflicts =
      source.userInfo().constFind(kvp::SystemError::PersistentStoreSaveConflictsErrorKey);
  if (conflicts != source.userInfo().constEnd())
    qWarning().noquote()
        << QStringLiteral("conflicts = %1").arg(kvp::PropertyListDescription::describe(*conflicts));
  return error;
}

KvErrorPtr KvError::convertLibraryError(const KvLibraryErrorItem& item, bool addToLogger) {
  QList<const KvLibraryError*> path;
  // Each outer call starts with an empty path; the recursive overload fills it with the library
  // errors it is currently inside.
  return convertLibraryError(item, addToLogger, path);
}

KvErrorPtr KvError::convertLibraryError(const KvLibraryErrorItem& item, bool addToLogger,
                                        QList<const KvLibraryError*>& path) {
  // System errors leave the path handling here and are logged by errorWithNSError itself, which
  // knows nothing of addToLogger.
  if (const auto* system = std::get_if<kvp::SystemError>(&item)) return errorWithNSError(*system);
  const auto& source = std::get<std::shared_ptr<const KvLibraryError>>(item);
  if (!source) return nullptr;
  // A library error that (through its sub-errors) contains itself is converted once; deeper
  // chains than any real dialog makes are cut short.
  if (path.contains(source.get()) || path.size() >= kMaxTextDepth) return nullptr;
  auto error = initWithType(source->type());
  const QString title = source->title();
  error->setTitle(title.isNull() ? localizedError() : title);
  error->setError_description(source->error_description());
  error->setSolution(source->solution());
  error->setDebugInfos(source->debugInfos());
  error->setDomain(source->domain());
  // Without a valid source date the error keeps the time of its own construction, that is, of the
  // conversion.
  if (source->date().isValid()) error->privateSetDate(source->date());
  // The path holds only the ancestors of the current error, not everything seen so far. If A has
  // the sub-errors B and C, and B also has C, then C is converted once under B and once under A.
  // Only a C that contained A or B again would be dropped at that point.
  path.append(source.get());
  for (const KvLibraryErrorItem& sub : source->subErrors()) {
    // Nested library errors are converted with logging off; they reach the logger as part of the
    // outermost one.
    if (KvErrorPtr converted = convertLibraryError(sub, false, path)) error->addSubError(converted);
  }
  // Must match the append above: an entry left behind would make a later sibling look like a cycle
  // and disappear.
  path.removeLast();
  // Comes after the loop, so the logged error already carries its sub-errors.
  if (addToLogger) addErrorToLogger(error);
  return error;
}

KvErrorPtr KvError::errorWithKvHBCIErrorAddToLogger(const KvLibraryErrorItem& error,
                                                    bool addToLogger) {
  return convertLibraryError(error, addToLogger);
}

KvErrorPtr KvError::errorWithKvOFXErrorAddToLogger(const KvLibraryErrorItem& error,
                                                   bool addToLogger) {
  return convertLibraryError(error, addToLogger);
}

KvErrorPtr KvError::errorWithKvHBCIError(const KvLibraryErrorItem& error) {
  return convertLibraryError(error, true);
}

KvErrorPtr KvError::errorWithKvOFXError(const KvLibraryErrorItem& error) {
  return convertLibraryError(error, true);
}

void KvError::addErrorToLogger(const KvErrorPtr& error) {
  KvErrorLogger::addErrorToSharedLogger(error);
}

void KvError::chainError(KvErrorPtr* slot, const KvErrorPtr& error) {
  if (!slot || !error) return;
  if (!*slot)
    *slot = error;
  else
    (*slot)->addSubError(error);
}

void KvError::addSubError(const KvErrorPtr& error) {
  // Catches only an error added directly to itself. A longer cycle, such as A in B and B in A, can
  // still be built, which is why appendLogDescription keeps a path.
  if (!error || error.get() == this) return;
  std::lock_guard lock(mutex_);
  if (subErrors_.isEmpty()) subErrors_.reserve(1);
  subErrors_.append(error);
}

void KvError::addSubErrorOnFirstPlace(const KvErrorPtr& error) {
  if (!error || error.get() == this) return;
  std::lock_guard lock(mutex_);
  // The new error becomes number 0 in the log text and the existing ones move up by one.
  subErrors_.prepend(error);
}

std::shared_ptr<KvErrorButtonDefinition> KvError::addButtonWithNameTargetActionParameterObject(
    const QString& name, QObject* target, const KvErrorButtonDefinition::Action& action,
    const QVariant& parameterObject, KvErrorButtonDefinition::Role role) {
  return addButtonWithNameShortNameTargetActionParameterObject(name, QString(), target, action,
                                                               parameterObject, role);
}

std::shared_ptr<KvErrorButtonDefinition>
KvError::addButtonWithNameShortNameTargetActionParameterObject(
    const QString& name, const QString& shortName, QObject* target,
    const KvErrorButtonDefinition::Action& action, const QVariant& parameterObject,
    KvErrorButtonDefinition::Role role) {
  // The button is filled before the lock is taken, as nobody else can see it yet; the lock guards
  // only the list. The caller gets the same object that the list holds, so later changes to it
  // show up in buttonDefinitions as well.
  auto button = std::make_shared<KvErrorButtonDefinition>(name);
  button->setRole(role);
  button->setShortName(shortName);
  button->setTarget(target);
  button->setAction(action);
  button->setParameterObject(parameterObject);
  button->setMode(KvErrorButtonDefinition::ActionButton);
  std::lock_guard lock(mutex_);
  errorButtons_.append(button);
  return button;
}

std::shared_ptr<KvErrorButtonDefinition> KvError::addOkButtonWithTitle(const QString& title) {
  auto button = std::make_shared<KvErrorButtonDefinition>(title);
  button->setMode(KvErrorButtonDefinition::OkButton);
  std::lock_guard lock(mutex_);
  errorButtons_.append(button);
  return button;
}

std::shared_ptr<KvErrorButtonDefinition> KvError::addCancelButton() {
  auto button = std::make_shared<KvErrorButtonDefinition>(kvp::tr("_CANCEL"));
  // Character 27 is Escape, so that key is the button's shortcut.
  button->setKeyEquivalent(QString(QChar(27)));
  button->setMode(KvErrorButtonDefinition::CancelButton);
  std::lock_guard lock(mutex_);
  errorButtons_.append(button);
  return button;
}

// Needs no lock, because the type is const and fixed at construction.
qint32 KvError::type() const { return type_; }

QDateTime KvError::date() const {
  std::lock_guard lock(mutex_);
  return date_;
}

void KvError::privateSetDate(const QDateTime& date) {
  std::lock_guard lock(mutex_);
  date_ = date;
}

QString KvError::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}
void KvError::setTitle(const QString& title) {
  std::lock_guard lock(mutex_);
  title_ = title;
}
QString KvError::error_description() const {
  std::lock_guard lock(mutex_);
  return error_description_;
}
void KvError::setError_description(const QString& description) {
  std::lock_guard lock(mutex_);
  error_description_ = description;
}
QString KvError::solution() const {
  std::lock_guard lock(mutex_);
  return solution_;
}
void KvError::setSolution(const QString& solution) {
  std::lock_guard lock(mutex_);
  solution_ = solution;
}
QImage KvError::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}
void KvError::setImage(const QImage& image) {
  std::lock_guard lock(mutex_);
  image_ = image;
}
QList<KvErrorPtr> KvError::subErrors() const {
  std::lock_guard lock(mutex_);
  // Copies the list but not the errors: the caller can change its list freely, while changes to a
  // member reach the shared object.
  return subErrors_;
}
// Replaces the whole list under one lock, so no reader sees it half filled. Null entries and the
// error itself are dropped, as in addSubError; the order of the rest is kept.
void KvError::setSubErrors(const QList<KvErrorPtr>& subErrors) {
  std::lock_guard lock(mutex_);
  subErrors_.clear();
  for (const KvErrorPtr& sub : subErrors)
    if (sub && sub.get() != this) subErrors_.append(sub);
}
// No value and an empty map differ: the log text leaves out the debug infos for the first and
// prints them for the second.
std::optional<QVariantMap> KvError::debugInfos() const {
  std::lock_guard lock(mutex_);
  return debugInfos_;
}
void KvError::setDebugInfos(const std::optional<QVariantMap>& debugInfos) {
  std::lock_guard lock(mutex_);
  debugInfos_ = debugInfos;
}
QString KvError::domain() const {
  std::lock_guard lock(mutex_);
  return domain_;
}
void KvError::setDomain(const QString& domain) {
  std::lock_guard lock(mutex_);
  domain_ = domain;
}
QList<std::shared_ptr<KvErrorButtonDefinition>> KvError::buttonDefinitions() const {
  std::lock_guard lock(mutex_);
  return errorButtons_;
}

static_assert(KvError::Information == 8 && KvError::Warning == 16 && KvError::Error == 32 &&
                  KvError::Question == 64,
              "the type words are looked up by these numbers");
QString KvError::typeWord(qint32 type) { return kvErrorTypeWord(type); }

QString KvError::description() const {
  QString text =
      QStringLiteral("KvError(%1): %2 %3").arg(typeWord(type_), title(), error_description());
  // Counts direct sub-errors only, not those nested below them.
  const qsizetype count = subErrors().size();
  if (count > 0) text += QStringLiteral("SubErrors: %1").arg(count);
  return text;
}

QString KvError::logDescription() const {
  QString out;
  QList<const KvError*> path;
  appendLogDescription(out, path);
  return out;
}

// Writes this error first and then its sub-errors, depth first. No lock is held during the
// recursion, so a cycle leading back to this object cannot block on its own mutex.
void KvError::appendLogDescription(QString& out, QList<const KvError*>& path) const {
  path.append(this);
  out += QStringLiteral("---- ") + typeWord(type_);
  const QDateTime when = date();
  if (when.isValid()) {
    const QDateTime local = when.toLocalTime();
    // The fraction has four digits, made from milliseconds times ten and padded with zeros: 7 ms
    // gives 0070 and 123 ms gives 1230. The last digit is therefore always 0.
    out += QLatin1Char(' ') + local.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.")) +
           QStringLiteral("%1").arg(local.time().msec() * 10, 4, 10, QLatin1Char('0'));
  }
  out += QStringLiteral(" ----");
  out += QStringLiteral("\n   Title: ") + title();
  const QString dom = domain();
  if (!dom.isNull()) out += QStringLiteral("\n   Domain: ") + dom;
  out += QStringLiteral("\n   Description: ") + error_description();
  const QString sol = solution();
  if (!sol.isNull()) out += QStringLiteral("\n   Solution: ") + sol;
  const std::optional<QVariantMap> infos = debugInfos();
  if (infos)
    out += QStringLiteral("\n   DebugInfos: ") + kvp::PropertyListDescription::describe(*infos);
  // A copy taken before the loop, so sub-errors added meanwhile do not disturb the iteration.
  const QList<KvErrorPtr> subs = subErrors();
  for (qsizetype i = 0; i < subs.size(); ++i) {
    out += QStringLiteral("   %1 SubError: ").arg(i);
    // A sub-error that is already being written further up (a cycle) is named, not repeated.
    if (path.contains(subs[i].get()) || path.size() >= kMaxTextDepth)
      out +=
          QStringLiteral("---- ") + typeWord(subs[i]->type()) + QStringLiteral(" (repeated) ----");
    else
      subs[i]->appendLogDescription(out, path);
  }
  // Taking the entry off again lets an error that hangs under two different parents be written in
  // full under both.
  path.removeLast();
}

QStringList KvError::archiveClassChain() const {
  // The first name has to stay the same as the one in registerArchiveClass, or archives could not
  // be read back.
  return {QStringLiteral("KvError"), QStringLiteral("NSObject")};
}

void KvError::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  // The keys are the archive format: registerArchiveClass reads the same strings, so a key can
  // only be changed in both places, and older archives would then lose that field.
  coder.encodeInt(type_, QStringLiteral("type"));
  coder.encodeObject(date(), QStringLiteral("date"));
  coder.encodeObject(title(), QStringLiteral("title"));
  coder.encodeObject(error_description(), QStringLiteral("error_description"));
  coder.encodeObject(solution(), QStringLiteral("solution"));
  const QImage picture = image();
  if (!picture.isNull()) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The image key is written only if the PNG encoding worked. Otherwise the rest of the error is
    // archived without a picture.
    if (picture.save(&buffer, "PNG") && !png.isEmpty())
      coder.encodeObject(png, QStringLiteral("image"));
  }
  QVariantList subs;
  for (const KvErrorPtr& sub : subErrors())
    subs.append(QVariant::fromValue(kvp::ArchivableObject(sub)));
  // An empty list is stored as a null value; reading turns that into an empty list again.
  coder.encodeObject(subs.isEmpty() ? QVariant() : QVariant(subs), QStringLiteral("subErrors"));
  const std::optional<QVariantMap> infos = debugInfos();
  // Absent debug infos are written as a null value, which the reader does not take for a map, so
  // they come back as absent and not as an empty map.
  coder.encodeObject(infos ? archivableValue(*infos, 0) : QVariant(), QStringLiteral("debugInfos"));
  coder.encodeObject(domain(), QStringLiteral("domain"));
}

void KvError::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(
      QStringLiteral("KvError"), [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        static const QStringList kText{QStringLiteral("NSString")};
        // Debug infos may hold only these plain classes when read, which fits archivableValue
        // turning everything else into text beforehand.
        static const QStringList kPlain{
            QStringLiteral("NSDictionary"),   QStringLiteral("NSArray"), QStringLiteral("NSString"),
            QStringLiteral("NSNumber"),       QStringLiteral("NSData"),  QStringLiteral("NSDate"),
            QStringLiteral("NSDecimalNumber")};
        const qint64 type = c.decodeIntForKey(QStringLiteral("type"));
        // Checked at 64 bits before narrowing. Otherwise 4294967328, which is 2^32 + 32, would be
        // cut to 32 and pass as an ordinary Error. Unknown numbers within 32 bits are accepted.
        if (type < std::numeric_limits<qint32>::min() ||
            type > std::numeric_limits<qint32>::max()) {
          c.failWithReason(QStringLiteral("error type out of range"));
          return nullptr;
        }
        auto error = std::make_shared<KvError>(qint32(type));
        // Overwrites the construction time even if the archive holds no valid date; the log text
        // then shows none.
        error->privateSetDate(
            c.decodeObjectForKey(QStringLiteral("date"), {QStringLiteral("NSDate")}).toDateTime());
        error->setTitle(c.decodeObjectForKey(QStringLiteral("title"), kText).toString());
        error->setError_description(
            c.decodeObjectForKey(QStringLiteral("error_description"), kText).toString());
        error->setSolution(c.decodeObjectForKey(QStringLiteral("solution"), kText).toString());
        const QByteArray png =
            c.decodeObjectForKey(QStringLiteral("image"), {QStringLiteral("NSData")}).toByteArray();
        if (!png.isEmpty()) error->setImage(QImage::fromData(png, "PNG"));
        // The list names both the array and the class of its members. Each member is read by this
        // same function, so nested sub-errors are restored level by level.
        const QVariant subs = c.decodeObjectForKey(
            QStringLiteral("subErrors"), {QStringLiteral("NSArray"), QStringLiteral("KvError")});
        for (const QVariant& sub : subs.toList()) {
          // Members that are null or of another class fail the cast and are left out.
          if (auto subError =
                  std::dynamic_pointer_cast<KvError>(sub.value<kvp::ArchivableObject>()))
            error->addSubError(subError);
        }
        const QVariant infos = c.decodeObjectForKey(QStringLiteral("debugInfos"), kPlain);
        if (infos.metaType().id() == QMetaType::QVariantMap) error->setDebugInfos(infos.toMap());
        error->setDomain(c.decodeObjectForKey(QStringLiteral("domain"), kText).toString());
        // One check at the end covers all the reads above: if any of them made the coder fail, the
        // partly filled error is thrown away.
        if (c.hasFailed()) return nullptr;
        return error;
      });
}

QByteArray KvError::archivedData(kvp::SystemError* error) const {
  // The archiver only reads through the object; a non-owning handle keeps this usable on
  // errors that are not (or no longer) held by a shared pointer.
  const kvp::ArchivableObject self(kvp::ArchivableObject(), const_cast<KvError*>(this));
  // The handle counts no owners, so it must not be kept beyond this call.
  return kvp::KeyedArchiver::archivedDataWithRootObject(self, error);
}

KvErrorPtr KvError::errorFromArchivedData(const QByteArray& data, KvErrorPtr* error) {
  kvp::KeyedUnarchiver coder(data);
  // Has to come before decoding, as the coder can build a KvError only once the class is
  // registered.
  registerArchiveClass(coder);
  kvp::SystemError failure;
  const QVariant root = coder.decodeTopLevelObject({QStringLiteral("KvError")}, &failure);
  auto result = std::dynamic_pointer_cast<KvError>(root.value<kvp::ArchivableObject>());
  // Covers two cases: the coder reported a failure, or it reported none but the root is not a
  // KvError, for which a read error is made up. Either way errorWithNSError also logs it, even if
  // the caller passed no slot.
  if (!result)
    chainError(error, errorWithNSError(failure.isNull() ? kvp::KeyedUnarchiver::readError(
                                                              QStringLiteral("no error object"))
                                                        : failure));
  return result;
}
