/*
 * Implements an account's derived values on top of its stored attributes: the balance to show, the
 * count of flagged entries, import settings, picture and colour. Count, colour and picture are
 * cached in memory, and much of the code serves to drop those caches in time. The awake hooks
 * reset the count and register an undo observer, setters clear what they replace, and
 * didChangeValueForKey catches writes that bypass the setters. Import settings share one archived
 * dictionary, which is unpacked for each access and packed again as a whole on a change.
 */
#include "KvCDAccount.h"

#include "KvCDOnlineProviderRelation.h"
#include "KvCMocUndoManager.h"
#include "KvCManagedObjectContext.h"
#include "KvCOpenDatabaseManagerInterface.h"

#include "Expression.h"
#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "StoreError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QThread>

namespace {

// Keeps import settings apart from other entries of the same dictionary; keys without this prefix
// are left in place on writing and skipped on listing.
const QString kImportSettingsPrefix = QStringLiteral("importsettings_");

}  // namespace

KvCDAccount::KvCDAccount(const kvp::EntityDescription* entity, kvp::ManagedObjectContext* context)
    : KvCDAccountBase(entity, context),
      m_picture(&KvCOpenDatabaseManagerInterface::databaseAccountImagesURL,
                QStringLiteral("AccountImages"), true) {}

// The observer's callback captures this object, so it has to be unregistered before the object is
// gone. A token of 0 means that nothing was registered.
KvCDAccount::~KvCDAccount() {
  if (m_undoObserver) kvp::NotificationCenter::defaultCenter().removeObserver(m_undoObserver);
}

// Runs from all three awake hooks. The count is reset before the early returns, so each awakening
// discards it, while the token check keeps the object at one registration however often it wakes.
void KvCDAccount::resetCountAndObserveUndo() {
  m_countOfNewTransactions = -1;
  if (m_undoObserver) return;
  // The notification centre is the main thread's, and undo happens there: an account fetched
  // into a worker's context (a budget or analysis computing) must not register from its thread.
  const QCoreApplication* application = QCoreApplication::instance();
  // An account that leaves here has no observer: its cached count is dropped only by another
  // awakening or an explicit reset. Without an application object there is no thread to compare
  // with, and registration goes ahead.
  if (application && QThread::currentThread() != application->thread()) return;
  // Any undo or redo may have changed the flags of this account's entries.
  m_undoObserver = kvp::NotificationCenter::defaultCenter().addObserver(
      KvCMocUndoManager::WillUpdateGuiNotification, nullptr,
      [this](const kvp::Notification&) { m_countOfNewTransactions = -1; });
}

void KvCDAccount::awakeFromInsert() {
  KvCDAccountBase::awakeFromInsert();
  resetCountAndObserveUndo();
}

void KvCDAccount::awakeFromFetch() {
  KvCDAccountBase::awakeFromFetch();
  resetCountAndObserveUndo();
}

// A count taken before the snapshot event may not fit the state after it, so it is discarded here
// as well.
void KvCDAccount::awakeFromSnapshotEvents(int events) {
  KvCDAccountBase::awakeFromSnapshotEvents(events);
  resetCountAndObserveUndo();
}

// The flag and the amount are read as variants because an empty value matters: an empty flag
// counts as yes, and an empty amount falls through to the stored balance. With 100 stored and 120
// online, an empty flag gives 120 and a flag of NO gives 100.
kvp::Decimal KvCDAccount::balance() const {
  if (const KvCDOnlineProviderRelation* relation = online_relation()) {
    const QVariant show = relation->valueForKey(QStringLiteral("show_online_amount"));
    const QVariant online = relation->valueForKey(QStringLiteral("online_amount"));
    if ((show.isNull() || show.toBool()) && !online.isNull()) return online.value<kvp::Decimal>();
  }
  return computedBalance();
}

// Answers not-a-number instead of zero, so that a missing balance stays distinct from a balance of
// 0.
kvp::Decimal KvCDAccount::computedBalance() const {
  const QVariant stored = valueForKey(QStringLiteral("balance"));
  return stored.isNull() ? kvp::Decimal::notANumber() : stored.value<kvp::Decimal>();
}

void KvCDAccount::setBalance(const kvp::Decimal& value) { KvCDAccountBase::setBalance(value); }

QString KvCDAccount::title_for_gui() const {
  const QString text = title();
  return text.isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE") : text;
}

// Any value from 0 up is a cached result, so an account without such entries is not counted again;
// -1 means not counted yet. Needs a managed object context unless a count is cached.
qsizetype KvCDAccount::count_of_new_transactions() {
  if (m_countOfNewTransactions >= 0) return m_countOfNewTransactions;
  kvp::ManagedObjectContext* context = managedObjectContext();
  kvp::FetchRequest request(context->entityForName(QStringLiteral("Entry")));
  request.setPredicate(
      kvp::Predicate::withFormat(QStringLiteral("flag >= 10 AND (day_balance.account == %@)"),
                                 {QVariant::fromValue<kvp::ManagedObject*>(this)}));
  kvp::StoreError error;
  const qint64 count = context->countForFetchRequest(request, &error);
  // A negative count signals failure. The cache stays at -1, so the next call asks the store
  // again.
  if (count < 0) {
    qWarning().noquote() << QStringLiteral("error:%1").arg(error.description());
    return 0;
  }
  m_countOfNewTransactions = count;
  return count;
}

// Reads the whole dictionary, replaces the one entry and writes everything back, so the settings
// of other sources survive. An empty source is ignored.
void KvCDAccount::setImportSettingsDictionaryForFileSource(const QVariantMap& dictionary,
                                                           const QString& source) {
  if (source.isEmpty()) return;
  // A damaged archive is replaced by one holding only the new source.
  QVariantMap all = dictionaryFromArchive(info_dict()).value_or(QVariantMap());
  all.insert(kImportSettingsPrefix + source, dictionary);
  setInfo_dict(archiveOfDictionary(all));
}

// Settings that were stored empty come back as an empty map; only an unreadable archive or an
// absent entry gives none.
std::optional<QVariantMap> KvCDAccount::importSettingsDictionaryForFileSource(
    const QString& source) const {
  const std::optional<QVariantMap> all = dictionaryFromArchive(info_dict());
  if (!all || !all->contains(kImportSettingsPrefix + source)) return std::nullopt;
  return all->value(kImportSettingsPrefix + source).toMap();
}

std::optional<QStringList> KvCDAccount::availableImportSettingsKeys() const {
  const std::optional<QVariantMap> all = dictionaryFromArchive(info_dict());
  if (!all) return std::nullopt;
  QStringList sources;
  // The map iterates in key order, so the sources come out sorted. The key "importsettings_mt940"
  // yields "mt940".
  for (auto it = all->cbegin(); it != all->cend(); ++it)
    if (it.key().startsWith(kImportSettingsPrefix))
      sources.append(it.key().mid(kImportSettingsPrefix.size()));
  if (sources.isEmpty()) return std::nullopt;
  return sources;
}

QImage KvCDAccount::image() { return m_picture.image(*this); }

void KvCDAccount::setImage(const QImage& image) { m_picture.setImage(*this, image); }

void KvCDAccount::deleteImageFile() { m_picture.deleteImageFile(*this); }

// The variant holds either a QImage or a QString with a file name, so the caller has to check its
// type. A name that neither loads as a picture nor starts with "#" ends at the default symbol.
QVariant KvCDAccount::imageObjectForGui() {
  if (!m_picture.cachedImage().isNull()) return m_picture.cachedImage();
  const QImage picture = image();
  if (!picture.isNull()) return picture;
  const QString name = image_name();
  if (name.startsWith(QLatin1Char('#'))) return QString(name.mid(1) + QStringLiteral(".svg"));
  return QStringLiteral("bank.svg");
}

std::optional<KvColor> KvCDAccount::colorObject() { return m_color.colorFromData(color()); }

// No colour is stored as an empty byte array through the same setter, so the cache is cleared in
// both cases.
void KvCDAccount::setColorObject(const std::optional<KvColor>& color) {
  setColor(color ? color->data() : QByteArray());
}

// The cache goes first, so that code reading the colour while the base class stores the new data
// is not given the old one.
void KvCDAccount::setColor(const QByteArray& data) {
  m_color.clear();
  KvCDAccountBase::setColor(data);
}

void KvCDAccount::didChangeValueForKey(const QString& key) {
  KvCDAccountBase::didChangeValueForKey(key);
  // Undo and merge write these without the setters.
  if (key == QLatin1String("color"))
    m_color.clear();
  else if (key == QLatin1String("image_name"))
    m_picture.clearCache();
}

// Not const, because reading the colour may fill its cache. An empty value is written as nil: a
// title "Cash" without a currency gives " title=Cash;" and " currency=nil;".
QString KvCDAccount::debugDescription() {
  auto part = [](const QString& name, const QVariant& value) {
    return value.isNull() ? QStringLiteral(" %1=nil;").arg(name)
                          : QStringLiteral(" %1=%2;").arg(name, value.toString());
  };
  // This is the balance to show, so the log line may carry the online amount instead of the stored
  // one.
  const kvp::Decimal shown = balance();
  const QVariant start = valueForKey(QStringLiteral("start_amount"));
  const std::optional<KvColor> colour = colorObject();
  QString text = QStringLiteral("KvAccount:");
  text += part(QStringLiteral("title"), valueForKey(QStringLiteral("title")));
  text += part(QStringLiteral("balance"), shown.isNaN() ? QVariant() : QVariant(shown.toString()));
  text += part(QStringLiteral("start_amount"),
               start.isNull() ? QVariant() : QVariant(start.value<kvp::Decimal>().toString()));
  text += part(QStringLiteral("currency"), valueForKey(QStringLiteral("currency")));
  text += included_in_funds() ? QStringLiteral(" included_in_funds=YES;")
                              : QStringLiteral(" included_in_funds=NO;");
  text += QStringLiteral(" countOfDayBalances=%1;").arg(countOfDay_balances());
  text += color_marked() ? QStringLiteral(" colormarked=YES;") : QStringLiteral(" colormarked=NO;");
  text +=
      colour ? QStringLiteral(" color=%1;").arg(colour->hexColor()) : QStringLiteral(" color=nil;");
  return text;
}

// The base class is told in any case, but without a database context neither the delete log is
// written nor the picture file removed.
void KvCDAccount::prepareForDeletion() {
  KvCDAccountBase::prepareForDeletion();
  if (!databaseContext()) return;
  logDeletionOfKind(EntityName);
  deleteImageFile();
}
