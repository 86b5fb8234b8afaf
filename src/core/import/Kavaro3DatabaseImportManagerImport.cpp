// The conversion driver and the user, category, account, folder and provider steps.
#include "Kavaro3DatabaseImportManager.h"

#include "BRCrypto.h"
#include "FetchRequest.h"
#include "Kavaro3ImportValues.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDCategory.h"
#include "KvCDEntityObject.h"
#include "KvCDOnlineProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDUser.h"
#include "KvCImageHelper.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KeyedUnarchiver.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "StoreError.h"
#include "DataFolder.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <algorithm>

using namespace kv3import;

namespace {

// Deeper trees than this are taken as damaged (a cycle in the old store).
constexpr int kMaxTreeDepth = 64;
// Counts encoded bytes, so the limit is 8,388,608 and is tested before a reader is set up.
constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;
// Pixels per side, compared with the size the reader reports before decoding. An image of 4096 by
// 4096 passes, while one that is 4097 wide is refused whatever its height.
constexpr int kMaxImageSide = 4096;

// An entity the old model doesn't name gives an empty list and leaves error untouched, so it looks
// like an entity without rows. A failed fetch gives an empty list too. Callers that must tell
// these apart have to look at error, as importCategoriesWithError does.
QList<kvp::ManagedObject*> fetchOld(kvp::ManagedObjectContext* context, const QString& entity,
                                    kvp::StoreError* error) {
  if (!context || !context->entityForName(entity)) return {};
  kvp::FetchRequest request;
  request.setEntityName(entity);
  return context->executeFetchRequest(request, error).value_or(QList<kvp::ManagedObject*>());
}

// Reads two stored forms: exactly 16 bytes are taken as plain colour data, and any other non-empty
// length is read as a keyed archive. Empty data, an archive that can't be decoded and an object of
// another class all give no value, so the caller picks the substitute colour.
std::optional<KvColor> oldColor(const QByteArray& data) {
  if (data.isEmpty()) return std::nullopt;
  if (data.size() == 16) return KvColor::initWithData(data);
  kvp::KeyedUnarchiver unarchiver(data);
  unarchiver.registerClass(QStringLiteral("KvColor"), &KvColor::initWithCoder);
  kvp::SystemError error;
  const QVariant value = unarchiver.decodeTopLevelObject({QStringLiteral("KvColor")}, &error);
  if (!value.isValid()) return std::nullopt;
  if (auto object = value.value<kvp::ArchivableObject>())
    if (auto color = std::dynamic_pointer_cast<const KvColor>(object)) return *color;
  return std::nullopt;
}

// Returns a null image for whatever it refuses. The size is asked for before read(), so an
// oversized picture is turned down without decoding its pixels. An image format that can't report
// its size up front yields an invalid size and is refused as well.
QImage boundedImage(const QByteArray& data) {
  if (data.isEmpty() || data.size() > kMaxImageBytes) return {};
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide) return {};
  return reader.read();
}

// Keeps old version numbers at or below 300: 400 becomes 300 and 220 stays 220. A missing value
// turns into 0, because an invalid QVariant converts to 0. Both users then replace anything other
// than 220 or 300 with 220.
qint64 cappedVersion(const QVariant& value) { return std::min<qint64>(value.toLongLong(), 300); }

}  // namespace

// Adds a warning to the chain and returns nothing, so a step that calls it can carry on with its
// work.
void Kavaro3DatabaseImportManager::addWarning(KvErrorPtr* error, const QString& text) {
  KvError::chainError(error, KvError::warningWithTitleDescription(kvp::tr("_WARNING"), text));
}

// Writes the new context to its store and reports failure in one of two shapes. With wrap, error
// becomes a general import error that holds the earlier error and the save error as sub-errors.
// Without it, the save error is chained onto what is already there.
bool Kavaro3DatabaseImportManager::saveKavaro4(KvErrorPtr* error, bool wrap) {
  m_moc_kavaro4DB->processPendingChanges();
  kvp::StoreError saveError;
  if (m_moc_kavaro4DB->save(&saveError)) return true;
  if (wrap) {
    KvErrorPtr wrapped = KvError::errorWithTitleDescription(
        kvp::tr("_KV3_IMPORTING_DATA_ERROR", "Kv3ImporterLocalizable"), QString());
    // The earlier error has to be attached before *error is replaced below, or whatever the
    // preceding steps reported would be lost.
    if (error && *error) wrapped->addSubError(*error);
    wrapped->addSubError(KvError::errorWithNSError(saveError));
    if (error) *error = wrapped;
  } else {
    KvError::chainError(error, KvError::errorWithNSError(saveError));
  }
  return false;
}

// Runs the conversion steps in order of dependency. The user comes first because the account tree
// is attached to it. Categories come before rules, transactions, budgets, reports and charts,
// which receive the category map. Accounts come before providers, which look up the converted
// accounts. Saves are made between the steps, so when a later step fails, the results of earlier
// ones are already in the new store.
bool Kavaro3DatabaseImportManager::importKavaro3DatabaseToKavaro4DatabaseWithError(
    KvErrorPtr* error) {
  // Both contexts are tested before reporting, so if both are missing the one error names both, on
  // separate lines.
  if (!m_moc_kavaro3DB || !m_moc_kavaro4DB) {
    QStringList texts;
    if (!m_moc_kavaro3DB)
      texts << kvp::tr("_KV3_MISSING_CONTEXT_KAVARO3", "Kv3ImporterLocalizable");
    if (!m_moc_kavaro4DB)
      texts << kvp::tr("_KV3_MISSING_CONTEXT_KAVARO4", "Kv3ImporterLocalizable");
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   kvp::tr("_KV3_MISSING_CONTEXT", "Kv3ImporterLocalizable"),
                                   texts.join(QLatin1Char('\n'))));
    return false;
  }
  // Wraps what the failing step left in error and returns false, so a step can bail out in one
  // statement. It isn't used after a failed save, because saveKavaro4 with wrap set has already
  // built the same wrapper and a second one would only nest it.
  auto failed = [error]() {
    KvErrorPtr wrapped = KvError::errorWithTitleDescription(
        kvp::tr("_KV3_IMPORTING_DATA_ERROR", "Kv3ImporterLocalizable"), QString());
    if (error && *error) wrapped->addSubError(*error);
    if (error) *error = wrapped;
    return false;
  };
  const bool userDone = importUserWithError(error);
  updateProgressFromThreadTo(0.06);
  if (!userDone) return failed();

  // Maps each old category to its new counterpart. It has to live until the charts are done, the
  // last step that receives it, and is emptied right after that.
  ObjectMap categories;
  if (!importCategoriesWithError(error, 0.06, 0.1, &categories)) return failed();
  if (!saveKavaro4(error, true)) return false;
  if (!importAccountsAndFoldersWithError(error, 0.1, 0.15)) return failed();
  if (!saveKavaro4(error, true)) return false;
  // importKv3Account fills this list while the account tree is walked, so it can only be tested
  // after that step. It holds old accounts, and it is cleared once the providers are linked.
  if (!m_accountsWithKv3OnlineProvider.isEmpty()) {
    if (!importOnlineProviderWithError(error, 0.15, 0.16)) return failed();
    if (!saveKavaro4(error, true)) return false;
  }
  m_accountsWithKv3OnlineProvider.clear();
  // Filled by the recurring rule step and handed to the transaction step, which is why the rules
  // must be converted first.
  ObjectMap rules;
  if (!importRecurringRulesWithError(error, 0.16, 0.18, &categories, &rules)) return failed();
  if (!saveKavaro4(error, true)) return false;
  importTransactionsWithError(error, 0.18, 0.8, &categories, &rules);
  // Runs between the transaction step and the save, so the removals are stored together with the
  // transactions.
  removeEmptyDayBalances();
  if (!saveKavaro4(error, true)) return false;
  sortEntriesInKavaro4RecurringRulesWithError(error);
  if (!saveKavaro4(error, true)) return false;
  rules.removeAllObjects();
  if (!importReconcileObjectsWithError(error, 0.8, 0.85)) return failed();
  if (!saveKavaro4(error, true)) return false;
  if (!importBudgetsAndBudgetFoldersWithError(error, 0.8, 0.85, &categories)) return failed();
  if (!saveKavaro4(error, true)) return false;
  if (!importReportsAndReportFoldersWithError(error, 0.85, 0.9, &categories)) return failed();
  if (!saveKavaro4(error, true)) return false;
  if (!importChartsAndChartFoldersWithError(error, 0.9, 0.95, &categories)) return failed();
  if (!saveKavaro4(error, true)) return false;
  categories.removeAllObjects();
  if (!importStocksAndFoldersWithError(error, 0.9, 0.95)) return failed();
  if (!saveKavaro4(error, true) || !saveKavaro4(error, true)) return false;
  updateProgressFromThreadTo(0.95);

  // Runs only if a password was typed for the old package; the new database then gets key data
  // under that same password. It has to follow the conversion, because importKv3Account writes
  // image files into the folder that is encrypted here, and files added later would be missed.
  if (!m_userEnteredPassword.isEmpty()) {
    QVariantMap keys;
    bool added = false;
    KvCOpenDatabaseManager::fillKeyDataDictWithMissingDataInfosAdded(&keys, &added);
    KvErrorPtr keyError;
    QString password = m_userEnteredPassword.toString();
    const bool saved = KvCOpenDatabaseManager::saveKeyDataDictWithPasswordForDatabaseURLError(
        keys, password, m_kavaro4TempDatabaseURL, &keyError);
    kvp::SecureBuffer::wipe(password);
    // Files are encrypted only once the key data is stored. In the other order, a failed save
    // could leave files whose passwords were never kept. Errors from this stage are chained onto
    // error, but the method still returns true because the data itself has been converted.
    if (saved) {
      if (KvErrorPtr imagesError = KvCOpenDatabaseManager::
              encryptAllAccountImagesForDatabaseURLWithAccountImagesPassword(
                  m_kavaro4TempDatabaseURL, keys.value(QStringLiteral("AccountImages")).toString()))
        KvError::chainError(error, imagesError);
      updateProgressFromThreadTo(0.87);
      if (KvErrorPtr mediaError = KvCOpenDatabaseManager::
              encryptAllMediaObjectFilesForDatabaseURLWithMediaObjectsPassword(
                  m_kavaro4TempDatabaseURL, keys.value(QStringLiteral("MediaFiles")).toString()))
        KvError::chainError(error, mediaError);
      updateProgressFromThreadTo(0.95);
    } else if (keyError) {
      KvError::chainError(error, keyError);
    }
  }
  return true;
}

// Converts the single user and sets m_user_Kv3 and m_user_Kv4, which
// importAccountsAndFoldersWithError requires. A store with no user or with two of them ends the
// import, since there would be no clear owner for the account tree.
bool Kavaro3DatabaseImportManager::importUserWithError(KvErrorPtr* error) {
  kvp::StoreError fetchError;
  const QList<kvp::ManagedObject*> users =
      fetchOld(m_moc_kavaro3DB.get(), QStringLiteral("User"), &fetchError);
  // There is no return here because a failed fetch yields an empty list, so the count test that
  // follows ends the step.
  if (!fetchError.isNull()) KvError::chainError(error, KvError::errorWithNSError(fetchError));
  if (users.size() != 1) {
    qWarning().noquote()
        << QStringLiteral("Error importing Kavaro3 User (usercount = %1)").arg(users.size());
    return false;
  }
  m_user_Kv3 = users.first();
  kvp::ManagedObject* user =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("User"));
  if (!user) return false;
  m_user_Kv4 = user;
  const kvp::ManagedObject* old = m_user_Kv3;
  if (const QString id = oldString(old, QStringLiteral("sync_unique_identifier")); !id.isEmpty())
    user->setValueForKey(id, QStringLiteral("sync_unique_id"));
  if (const QString name = oldString(old, QStringLiteral("name")); !name.isEmpty())
    user->setValueForKey(name, QStringLiteral("name"));
  const QString currency = oldString(old, QStringLiteral("currency"));
  // The currency is stored in upper case, so "eur" becomes "EUR". A user without one gets USD, so
  // main_currency is set in either case.
  user->setValueForKey(currency.isEmpty() ? QStringLiteral("USD") : currency.toUpper(),
                       QStringLiteral("main_currency"));
  const QVariant future = oldValue(old, QStringLiteral("future_in_days"));
  // Accepts 1 to 1000 days. With 0, a negative number or 1001 the key is left alone, and the new
  // user keeps whatever value it was created with.
  if (future.isValid() && future.toLongLong() >= 1 && future.toLongLong() <= 1000)
    user->setValueForKey(future.toLongLong(), QStringLiteral("future_days"));
  const QVariant inactive = oldValue(old, QStringLiteral("create_inactive_rec_entries"));
  if (inactive.isValid())
    user->setValueForKey(inactive.toBool(), QStringLiteral("local_rec_entries_inactive"));
  // A newly generated key for each import, not one carried over from the old user. Two imports of
  // the same package therefore get different keys.
  user->setValueForKey(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                       QLatin1String(KvCDUser::kUniqueContextKey));
  user->setValueForKey(qint64(2), QStringLiteral("last_running_setup_version"));
  if (!m_userEnteredPassword.isEmpty()) {
    std::optional<QByteArray> hash;
    // The byte array only points at the bytes passed in and doesn't copy them. The hash therefore
    // has to be worked out inside the callback, and only the finished result is carried out of it.
    m_userEnteredPassword.reveal([&hash](QByteArrayView utf8) {
      hash = BRCrypto::SHA512(QByteArray::fromRawData(utf8.data(), utf8.size()));
    });
    user->setValueForKey(hash.value_or(QByteArray()), QStringLiteral("password"));
  }
  return true;
}

// Maps lower-cased category names, in the current interface language, to built-in image names. An
// old category whose name equals the translation of "_CAR", in whatever letter case, gets
// "#sports_car". If two translations are the same word, the later pair replaces the earlier one.
QHash<QString, QString> Kavaro3DatabaseImportManager::autoCatImageDict() {
  static const char* const pairs[][2] = {
      {"_CAR", "#sports_car"},    {"_CLOTHING", "#shirt"},   {"_PHONE", "#phone"},
      {"_INSURANCE", "#shield"},  {"_SALARY", "#money"},     {"_TARVEL", "#case"},
      {"_HEALTH", "#health"},     {"_PETS", "#pets"},        {"_RENT", "#rent"},
      {"_COMPUTER", "#computer"}, {"_FUEL", "#fuel"},        {"_SERVICE", "#service"},
      {"_GIFT", "#gift"},         {"_LEISURE", "#vacation"}, {"_GROCERY", "#apple"}};
  QHash<QString, QString> dict;
  for (const auto& pair : pairs)
    dict.insert(kvp::tr(pair[0], "KvCCategories").toLower(), QString::fromLatin1(pair[1]));
  return dict;
}

// Converts the category forest. Only categories without a parent are started from here; the others
// are reached by recursion in createKv4CatFromKv3Cat. A store without categories counts as
// success, but a failed fetch doesn't.
bool Kavaro3DatabaseImportManager::importCategoriesWithError(KvErrorPtr* error, double start,
                                                             double end, ObjectMap* categories) {
  kvp::StoreError fetchError;
  const QList<kvp::ManagedObject*> all =
      fetchOld(m_moc_kavaro3DB.get(), QStringLiteral("Category"), &fetchError);
  if (!fetchError.isNull()) {
    KvError::chainError(error, KvError::errorWithNSError(fetchError));
    return false;
  }
  if (all.isEmpty()) {
    updateProgressFromThreadTo(end);
    return true;
  }
  // Starting from the roots makes sure a parent exists before its children, which need it for
  // their super_category link.
  QList<kvp::ManagedObject*> roots;
  for (kvp::ManagedObject* c : all)
    if (!oldObject(c, QStringLiteral("super_category"))) roots << c;
  const QHash<QString, QString> images = autoCatImageDict();
  for (qsizetype i = 0; i < roots.size(); ++i) {
    createKv4CatFromKv3Cat(roots[i], nullptr, images, categories, 0);
    // Progress is counted in roots, not in single categories. With 4 roots between 0.06 and 0.1,
    // it stands at 0.06 + 2/4 * 0.04 = 0.08 after the second.
    updateProgressFromThreadTo(start + double(i + 1) / double(roots.size()) * (end - start));
  }
  updateProgressFromThreadTo(end);
  return true;
}

// Converts one category and then its children, depth first. It returns null for a missing object,
// for a depth above 64 and for a category already in the map, so a category reached twice keeps
// the parent it got first.
kvp::ManagedObject* Kavaro3DatabaseImportManager::createKv4CatFromKv3Cat(
    kvp::ManagedObject* old, kvp::ManagedObject* parent, const QHash<QString, QString>& imageDict,
    ObjectMap* categories, int depth) {
  if (!old || depth > kMaxTreeDepth || categories->objectForKey(old)) return nullptr;
  auto* category = m_moc_kavaro4DB->insertNewObject<KvCDCategory>(QStringLiteral("Category"));
  if (!category) return nullptr;
  // Entered before the children are visited. If the old data loops back to this category, the
  // lookup at the top finds it and the recursion stops there.
  categories->setObjectForKey(category, old);
  if (const QString id = oldString(old, QStringLiteral("sync_unique_identifier")); !id.isEmpty())
    category->setValueForKey(id, QStringLiteral("sync_unique_id"));
  if (const QString name = oldString(old, QStringLiteral("name")); !name.isEmpty()) {
    category->setValueForKey(name, QStringLiteral("name"));
    // The keys of imageDict are lower case, so the name must be lowered as well. Without a match,
    // image_name stays unset.
    const QString image = imageDict.value(name.toLower());
    if (!image.isEmpty()) category->setValueForKey(image, QStringLiteral("image_name"));
  }
  if (const QString words = oldString(old, QStringLiteral("keywords")); !words.isEmpty())
    category->setValueForKey(words, QStringLiteral("key_words"));
  const std::optional<KvColor> color =
      oldColor(oldValue(old, QStringLiteral("color")).toByteArray());
  // A missing or unreadable old colour is replaced by a random opaque one, so each converted
  // category ends up with a colour.
  category->setColorObject(color ? *color : KvColor::randomColorWithAlpha(1));
  if (parent) category->setRelatedObject(QStringLiteral("super_category"), parent);
  // The result isn't needed, because a child links itself to the parent passed in. A child that is
  // skipped therefore doesn't fail its parent.
  for (kvp::ManagedObject* sub : oldObjects(old, QStringLiteral("sub_categories")))
    createKv4CatFromKv3Cat(sub, category, imageDict, categories, depth + 1);
  return category;
}

// Converts the account tree and attaches it to the new user, so importUserWithError must have
// succeeded before. If the root list can't be converted, the whole step fails. The error parameter
// is unnamed, and failures show only in the return value.
bool Kavaro3DatabaseImportManager::importAccountsAndFoldersWithError(KvErrorPtr*, double,
                                                                     double end) {
  if (!m_user_Kv3 || !m_user_Kv4) return false;
  // importKv3Account dereferences this map directly, so it has to exist before the tree is walked.
  if (!m_accountsMapTable) m_accountsMapTable = std::make_unique<ObjectMap>();
  kvp::ManagedObject* root =
      importKv3AccountList(oldObject(m_user_Kv3, QStringLiteral("account_list")), 0);
  updateProgressFromThreadTo(end);
  if (!root) return false;
  m_user_Kv4->setRelatedObject(QStringLiteral("mainAccountList"), root);
  return true;
}

// Converts a folder of accounts together with its subfolders. It returns null for another entity,
// for a depth above 64 and for a list converted before. A null root ends the import, whereas a
// null subfolder is just left out of its parent.
kvp::ManagedObject* Kavaro3DatabaseImportManager::importKv3AccountList(kvp::ManagedObject* old,
                                                                       int depth) {
  if (!isEntity(old, "AccountList") || depth > kMaxTreeDepth || m_convertedLists.contains(old))
    return nullptr;
  // Marked before its members are visited, so a list that contains itself, directly or through a
  // subfolder, isn't entered a second time.
  m_convertedLists.insert(old);
  auto* list = m_moc_kavaro4DB->insertNewObject<KvCDAccountList>(QStringLiteral("AccountList"));
  if (!list) return nullptr;
  if (const QString id = oldString(old, QStringLiteral("sync_unique_identifier")); !id.isEmpty())
    list->setValueForKey(id, QStringLiteral("sync_unique_id"));
  if (const QString name = oldString(old, QStringLiteral("name")); !name.isEmpty())
    list->setValueForKey(name, QStringLiteral("title"));
  if (const QString currency = oldString(old, QStringLiteral("currency")); !currency.isEmpty())
    list->setValueForKey(currency.toUpper(), QStringLiteral("currency"));
  const QVariant expanded = oldValue(old, QStringLiteral("isExpanded"));
  // Old lists without the flag are shown open; the enabled flag further down falls back to true in
  // the same way.
  list->setValueForKey(expanded.isValid() ? expanded.toBool() : true, QStringLiteral("is_open"));
  if (const QVariant amount = oldValue(old, QStringLiteral("actual_amount")); amount.isValid())
    list->setValueForKey(amount, QStringLiteral("amount"));
  const QVariant active = oldValue(old, QStringLiteral("active"));
  list->setValueForKey(active.isValid() ? active.toBool() : true, QStringLiteral("enabled"));
  list->setColorObject(KvColor::randomColorWithAlpha(1));

  QList<kvp::ManagedObject*> members = oldObjects(old, QStringLiteral("objects"));
  // All members are checked before one of them is converted. If a member of another entity turns
  // up, only the new list has to be deleted, as no accounts or subfolders have been created under
  // it yet.
  for (const kvp::ManagedObject* member : members) {
    if (!isEntity(member, "IndexObject")) {
      m_moc_kavaro4DB->deleteObject(list);
      return nullptr;
    }
  }
  // Restores the old display order. A missing index counts as 0, so members with the indexes 2,
  // none and 1 end up as none, 1, 2. The stable sort keeps members with equal indexes in the order
  // they were read.
  std::stable_sort(members.begin(), members.end(),
                   [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
                     return oldValue(a, QStringLiteral("index")).toLongLong() <
                            oldValue(b, QStringLiteral("index")).toLongLong();
                   });
  for (kvp::ManagedObject* member : members) {
    // The member is only a wrapper that carries the index; the account or folder hangs below it. A
    // wrapper that is empty or holds some other entity converts to nothing and is passed over.
    kvp::ManagedObject* object = oldObject(member, QStringLiteral("object"));
    kvp::ManagedObject* converted = nullptr;
    if (isEntity(object, "Account"))
      converted = importKv3Account(object);
    else if (isEntity(object, "AccountList"))
      converted = importKv3AccountList(object, depth + 1);
    if (converted) converted->setRelatedObject(QStringLiteral("list"), list);
  }
  return list;
}

// Converts one account with its image and CSV settings, then records it for the later steps. An
// account that is already in the map returns null, so it stays in the list where it was met first.
kvp::ManagedObject* Kavaro3DatabaseImportManager::importKv3Account(kvp::ManagedObject* old) {
  if (!isEntity(old, "Account") || m_accountsMapTable->objectForKey(old)) return nullptr;
  auto* account = m_moc_kavaro4DB->insertNewObject<KvCDAccount>(QStringLiteral("Account"));
  if (!account) return nullptr;
  // Empty old text is not written, which leaves the new field as the object was created rather
  // than overwriting it with an empty string.
  auto copyText = [old, account](const char* from, const char* to) {
    const QString text = oldString(old, QString::fromLatin1(from));
    if (!text.isEmpty()) account->setValueForKey(text, QString::fromLatin1(to));
  };
  copyText("sync_unique_identifier", "sync_unique_id");
  copyText("name", "title");
  if (const QVariant v = oldValue(old, QStringLiteral("startValue")); v.isValid())
    account->setValueForKey(v, QStringLiteral("start_amount"));
  if (const QVariant v = oldValue(old, QStringLiteral("actual_amount")); v.isValid())
    account->setValueForKey(v, QStringLiteral("balance"));
  // The old "active" flag said whether the account counts in the totals.
  const QVariant active = oldValue(old, QStringLiteral("active"));
  account->setValueForKey(active.isValid() ? active.toBool() : true,
                          QStringLiteral("included_in_funds"));
  if (const QString currency = oldString(old, QStringLiteral("currency")); !currency.isEmpty())
    account->setValueForKey(currency.toUpper(), QStringLiteral("currency"));
  copyText("comment", "comment");
  account->setColorObject(KvColor::randomColorWithAlpha(1));
  account->setValueForKey(false, QStringLiteral("old_account"));
  copyText("accountNumber", "account_id");
  copyText("iban", "iban");
  copyText("bankCode", "bank_id");
  copyText("swift", "bic");
  copyText("bankName", "bank_name");
  copyText("accountHolder", "holder_name");
  copyText("link", "homepage");
  copyText("location", "city");
  const QString country = oldString(old, QStringLiteral("country"));
  const auto found =
      country.isEmpty() ? nullptr : internalCountryManager()->countryForIsoCode(country);
  // The old ISO code is translated to the numeric code through the country manager. An empty or
  // unknown country stores a null value.
  account->setValueForKey(found ? QVariant(found->hbci_code()) : QVariant(),
                          QStringLiteral("country_id"));

  if (oldValue(old, QStringLiteral("has_image")).toBool()) {
    QByteArray bytes = oldValue(old, QStringLiteral("image_data")).toByteArray();
    // The picture can sit under either of two keys; this one is tried only when image_data is
    // empty.
    if (bytes.isEmpty()) bytes = oldValue(old, QStringLiteral("image")).toByteArray();
    const QImage image = boundedImage(bytes);
    if (!image.isNull()) {
      const QString folder = QDir::cleanPath(
          KvCOpenDatabaseManager::databaseAccountImagesURLForDatabaseURL(m_kavaro4TempDatabaseURL)
              .toLocalFile());
      const QString name =
          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
      const QByteArray png =
          KvCImageHelper::imagePNGDataOfImageWithMaxSize(image, QSizeF(128, 128));
      // Only the file name is stored on the account, and only once the folder exists and the file
      // is written, so image_name doesn't end up naming a file that was never made. A failure is
      // logged and the account is kept without its image.
      if (kvp::DataFolder::made(folder) &&
          kvp::DataFolder::writeFile(QDir(folder).filePath(name), png))
        account->setValueForKey(name, QStringLiteral("image_name"));
      else
        qWarning().noquote()
            << QStringLiteral("Error saving image: %1").arg(qt_error_string(errno));
    }
  }

  const auto settings = KvCDEntityObject::dictionaryFromArchive(
      oldValue(old, QStringLiteral("import_settings")).toByteArray());
  // Only the csv part of the settings is converted. If the archive can't be read or has no such
  // part, this map is empty and the account gets no import settings.
  const QVariantMap csv = settings ? settings->value(QStringLiteral("csv")).toMap() : QVariantMap();
  if (!csv.isEmpty()) {
    QVariantMap converted;
    const QString format = csv.value(QStringLiteral("date_format")).toString();
    if (!format.isEmpty()) {
      converted.insert(QStringLiteral("DateFormat"), 12);
      converted.insert(QStringLiteral("CustomDateString"), format);
    }
    static const char* const copied[][2] = {
        {"number_format", "NumberFormat"},    {"invert_amounts", "InvertAmount"},
        {"kill_spaces", "RemoveSpaces"},      {"mark_transactions", "MarkImportedEntries"},
        {"capitalize_words", "FormateWords"}, {"auto_cat", "AutoAssingCategory"}};
    // Keys missing from the old settings are skipped, so they don't show up as null entries in the
    // new ones.
    for (const auto& pair : copied)
      if (csv.contains(QLatin1String(pair[0])))
        converted.insert(QLatin1String(pair[1]), csv.value(QLatin1String(pair[0])));
    static const QHash<QString, int> codes = [] {
      QHash<QString, int> c{{QStringLiteral("index_of_date"), 0},
                            {QStringLiteral("index_of_amount_debit_credit"), 1},
                            {QStringLiteral("index_of_amount_debit"), 2},
                            {QStringLiteral("index_of_amount_credit"), 3},
                            {QStringLiteral("index_of_sign"), 4},
                            {QStringLiteral("index_of_title"), 5},
                            {QStringLiteral("index_of_remittee_and_payer"), 6},
                            {QStringLiteral("index_of_remittee_only"), 7},
                            {QStringLiteral("index_of_payer_only"), 8},
                            {QStringLiteral("index_of_category"), 9},
                            {QStringLiteral("index_of_check_number"), 10},
                            {QStringLiteral("index_of_tags"), 19}};
      // The eight comment fields take the codes 11 to 18, filling the gap between the check number
      // at 10 and the tags at 19.
      for (int i = 1; i <= 8; ++i) c.insert(QStringLiteral("index_of_comment%1").arg(i), 10 + i);
      return c;
    }();
    // The old settings map a field to its column, while the new ones list a field code for each
    // column, so the mapping is turned round. With index_of_date at 2 and index_of_title at 0, the
    // highest column is 2 and the list becomes 5, -1, 0.
    const QVariantMap indexes = csv.value(QStringLiteral("index_values")).toMap();
    // A column number beyond any real file is damage, not a layout.
    constexpr qint64 kMaxColumns = 1000;
    // Stays at -1 if no usable column number is found, and then no ColumnSelections entry is
    // written.
    qint64 highest = -1;
    for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) {
      const qint64 column = it.value().toLongLong();
      if (column >= 0 && column < kMaxColumns) highest = std::max(highest, column);
    }
    if (highest >= 0) {
      // Columns that no field claims keep -1, and so does a column named by an unknown key. If two
      // fields name the same column, the later key in map order wins, since QVariantMap iterates
      // in sorted order.
      QVariantList columns(highest + 1, QVariant(qint64(-1)));
      for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) {
        const qint64 column = it.value().toLongLong();
        if (column >= 0 && column < kMaxColumns)
          columns[column] = qint64(codes.value(it.key(), -1));
      }
      converted.insert(QStringLiteral("ColumnSelections"), columns);
    }
    account->setImportSettingsDictionaryForFileSource(converted, QStringLiteral("csv"));
  }
  // importOnlineProviderWithError finds the new account through this entry. Accounts have no
  // children here, so registering at the end is early enough, unlike with categories, which must
  // be entered before their recursion.
  m_accountsMapTable->setObjectForKey(account, old);
  m_convertedAccounts.append(old);
  if (oldObject(old, QStringLiteral("onlineProvider"))) m_accountsWithKv3OnlineProvider.append(old);
  return account;
}

// For each old account with a provider, finds or creates the matching new provider and joins the
// two with a relation object. Accounts that used the same access thus share one provider, while
// dates, amounts and load interval are kept per account in the relation.
bool Kavaro3DatabaseImportManager::importOnlineProviderWithError(KvErrorPtr*, double, double end) {
  if (!m_accountsMapTable || m_accountsMapTable->count() == 0) {
    updateProgressFromThreadTo(end);
    return true;
  }
  QList<kvp::ManagedObject*> providers;
  for (kvp::ManagedObject* oldAccount : m_accountsWithKv3OnlineProvider) {
    kvp::ManagedObject* old = oldObject(oldAccount, QStringLiteral("onlineProvider"));
    if (!isEntity(old, "OnlineHBCIProvider")) continue;
    // Starting values for the new settings. Keys found in the old settings archive replace them
    // below; the others stay as given here.
    QVariantMap settings{{QStringLiteral("format_words"), false},
                         {QStringLiteral("auto_assign_categories"), true},
                         {QStringLiteral("kill_spaces"), true},
                         {QStringLiteral("auto_assign_contacts"), true},
                         {QStringLiteral("auto_create_contacts"), true},
                         {QStringLiteral("push_to_user_notification_center"), false}};
    if (const auto oldSettings = KvCDEntityObject::dictionaryFromArchive(
            oldValue(old, QStringLiteral("settings")).toByteArray())) {
      static const char* const taken[][2] = {
          {"use_format_words", "format_words"},
          {"use_auto_cat", "auto_assign_categories"},
          {"use_speech", "push_to_user_notification_center"},
          {"ignore_transactions_before_date", "min_import_date"}};
      for (const auto& pair : taken)
        if (oldSettings->contains(QLatin1String(pair[0])))
          settings.insert(QLatin1String(pair[1]), oldSettings->value(QLatin1String(pair[0])));
    }
    // The candidates are the providers created earlier in this loop, so providers already present
    // in the new database aren't compared.
    kvp::ManagedObject* provider = foundExistingEqualHBCIProviderFor(old, providers);
    if (!provider) {
      auto* created =
          m_moc_kavaro4DB->insertNewObject<KvCDOnlineProvider>(QStringLiteral("HBCIProvider"));
      if (!created) return false;
      for (const char* key : {"server_url", "user_id", "customer_id"}) {
        const QString text = oldString(old, QString::fromLatin1(key));
        if (!text.isEmpty()) created->setValueForKey(text, QString::fromLatin1(key));
      }
      const qint64 v = cappedVersion(oldValue(old, QStringLiteral("hbci_version")));
      // Only 220 and 300 are stored. An old 400 was capped to 300 and stays so, while 210 or a
      // missing version becomes 220. foundExistingEqualHBCIProviderFor applies the same rule, and
      // the two must change together or equal accesses stop matching.
      created->setValueForKey(v == 220 || v == 300 ? v : qint64(220), QStringLiteral("version"));
      created->setValueForKey(
          qint64(oldValue(old, QStringLiteral("use_chipcard")).toBool() ? 1 : 0),
          QStringLiteral("hbci_medium"));
      created->setValueForKey(qint64(280), QStringLiteral("country_id"));
      // Taken before the new provider is appended, so the first gets 0 and the second 1.
      created->setValueForKey(qint64(providers.size()), QStringLiteral("index"));
      // The bank code is read from the account the old provider points to, not from the provider
      // itself. The comparison in foundExistingEqualHBCIProviderFor reads it from the same place.
      const QString bank =
          oldString(oldObject(old, QStringLiteral("account")), QStringLiteral("bankCode"));
      if (!bank.isEmpty()) created->setValueForKey(bank, QStringLiteral("bank_id"));
      // A copy, so that the interval added here stays out of the settings that the relation
      // receives further down.
      QVariantMap standard = settings;
      standard.insert(QStringLiteral("auto_load_time_interval"), 3600);
      created->setStandardImportSettingsDictionary(standard);
      providers.append(created);
      provider = created;
    }
    // An account that was listed but has no entry in the map gets no relation, and the loop goes
    // on with the next one.
    const std::optional<kvp::ManagedObject*> account = m_accountsMapTable->objectForKey(oldAccount);
    if (!account) continue;
    auto* relation = m_moc_kavaro4DB->insertNewObject<KvCDOnlineProviderRelation>(
        QStringLiteral("OnlineProviderRelation"));
    if (!relation) continue;
    relation->setRelatedObject(QStringLiteral("account"), *account);
    relation->setRelatedObject(QStringLiteral("online_provider"), provider);
    const QVariant interval = oldValue(old, QStringLiteral("auto_load_time_interval"));
    // Two hours, in seconds, if the old provider has no interval of its own.
    relation->setValueForKey(interval.isValid() ? interval.toLongLong() : qint64(7200),
                             QStringLiteral("auto_load_time_interval"));
    for (const char* key : {"last_import_date", "last_import_try_date", "online_amount"}) {
      const QVariant v = oldValue(old, QString::fromLatin1(key));
      if (v.isValid()) relation->setValueForKey(v, QString::fromLatin1(key));
    }
    const QVariant show = oldValue(old, QStringLiteral("show_online_amount"));
    relation->setValueForKey(show.isValid() ? show.toBool() : true,
                             QStringLiteral("show_online_amount"));
    relation->setImportSettingsDictionary(settings);
  }
  updateProgressFromThreadTo(end);
  return true;
}

// Returns the first provider in the list that agrees on server, bank, user, customer, version and
// medium, or null. All six must match, since a difference in one of them means a different access.
kvp::ManagedObject* Kavaro3DatabaseImportManager::foundExistingEqualHBCIProviderFor(
    kvp::ManagedObject* old, const QList<kvp::ManagedObject*>& list) {
  if (!old || list.isEmpty()) return nullptr;
  const QVariant url = oldValue(old, QStringLiteral("server_url"));
  const QString bank =
      oldString(oldObject(old, QStringLiteral("account")), QStringLiteral("bankCode"));
  const QString user = oldString(old, QStringLiteral("user_id"));
  const QString customer = oldString(old, QStringLiteral("customer_id"));
  const qint64 version = cappedVersion(oldValue(old, QStringLiteral("hbci_version")));
  const bool chip = oldValue(old, QStringLiteral("use_chipcard")).toBool();
  for (kvp::ManagedObject* p : list) {
    // A provider without a server address never matches, so each of those gets an entry of its
    // own.
    if (!url.isValid() || url.toString() != p->stringValue(QStringLiteral("server_url"))) continue;
    if (bank != p->stringValue(QStringLiteral("bank_id"))) continue;
    if (user != p->stringValue(QStringLiteral("user_id"))) continue;
    if (customer != p->stringValue(QStringLiteral("customer_id"))) continue;
    // Compared with the version the provider stores, so equal accesses share one provider.
    const qint64 stored = version == 220 || version == 300 ? version : 220;
    if (stored != p->integerValue(QStringLiteral("version"))) continue;
    // The new store keeps the medium as a number, where 1 stands for the chip card flag, so it is
    // turned back into a yes or no before comparing.
    if (chip != (p->integerValue(QStringLiteral("hbci_medium")) == 1)) continue;
    return p;
  }
  return nullptr;
}
