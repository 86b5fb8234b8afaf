// Merges of a demo database with an edited copy of itself, checked against the from-scratch
// model of oracle/merge_model.py. Seeds are fixed here; MERGE_MODEL_SEEDS="a,b,…" runs others.

#include "../database/DemoDatabaseTestSupport.h"
#include "KvCDCategory.h"
#include "EntityDescription.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDMediaObject.h"
#include "KvCDRecurringRule.h"
#include "KvCDSplitEntry.h"
#include "KvCDStockListObject.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "MergeTestSupport.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>

#include <algorithm>

using namespace mergetest;

namespace {

QList<kvp::ManagedObject*> bySyncID(QList<kvp::ManagedObject*> objects) {
  std::sort(objects.begin(), objects.end(), [](kvp::ManagedObject* a, kvp::ManagedObject* b) {
    return a->stringValue("sync_unique_id") < b->stringValue("sync_unique_id");
  });
  return objects;
}

// Random edits of the account tree, the stocks, the recurring rules and the attachments, from a
// stream of their own. A schedule change also makes the rule's transactions anew as the program
// would: one of its transactions is deleted and one is generated for a later day, with the
// generated sync ID whose prefix names the rule and the day (the same prefix on both sides, so
// that two regenerations of one rule meet). Attachments are added, retitled and deleted.
QStringList editKinds(kvp::ManagedObjectContext* context, QRandomGenerator& random,
                      const QString& side) {
  QStringList done;
  const auto anyOf = [&](const QList<kvp::ManagedObject*>& list) {
    return list.at(int(random.bounded(quint32(list.size()))));
  };
  const QList<kvp::ManagedObject*> folders = bySyncID(demotest::objectsOf(context, "AccountList"));
  const QList<kvp::ManagedObject*> accounts = bySyncID(demotest::objectsOf(context, "Account"));
  for (int i = 0, n = int(random.bounded(3)); i < n && !accounts.isEmpty(); ++i) {
    auto* account = dynamic_cast<KvCDAccount*>(anyOf(accounts));
    const QString id = account->sync_unique_id();
    switch (random.bounded(3)) {
      case 0:
        account->setTitle(account->title() + " " + side);
        done << "account rename " + id;
        break;
      case 1:
        account->setColorObject(KvColor::colorWithRedGreenBlueAlpha(
            random.bounded(256) / 255.0, 0.2, random.bounded(256) / 255.0, 1.0));
        done << "account colour " + id;
        break;
      default:
        if (folders.isEmpty()) break;
        account->setList(dynamic_cast<KvCDAccountList*>(anyOf(folders)));
        done << "account move " + id;
        break;
    }
  }
  for (int i = 0, n = int(random.bounded(2)); i < n && !folders.isEmpty(); ++i) {
    auto* folder = dynamic_cast<KvCDAccountList*>(anyOf(folders));
    if (!folder->list()) continue;  // the root folder stays as it is
    if (random.bounded(2)) {
      folder->setTitle(folder->title() + " " + side);
      done << "folder rename " + folder->sync_unique_id();
    } else {
      folder->setIs_open(!folder->is_open());
      done << "folder open " + folder->sync_unique_id();
    }
  }
  const QList<kvp::ManagedObject*> stocks = bySyncID(demotest::objectsOf(context, "Stock"));
  for (int i = 0, n = int(random.bounded(2)); i < n && !stocks.isEmpty(); ++i) {
    kvp::ManagedObject* stock = anyOf(stocks);
    if (random.bounded(2)) {
      dynamic_cast<KvCDStockListObject*>(stock)->setName(stock->stringValue("name") + " " + side);
      done << "stock rename " + stock->stringValue("sync_unique_id");
    } else {
      dynamic_cast<KvCDStockListObject*>(stock)->setColor_marked(!stock->boolValue("color_marked"));
      done << "stock mark " + stock->stringValue("sync_unique_id");
    }
  }
  const QList<kvp::ManagedObject*> rules = bySyncID(demotest::objectsOf(context, "RecurringRule"));
  for (int i = 0, n = int(random.bounded(3)); i < n && !rules.isEmpty(); ++i) {
    auto* rule = dynamic_cast<KvCDRecurringRule*>(anyOf(rules));
    const QString id = rule->sync_unique_id();
    switch (random.bounded(4)) {
      case 0:
        rule->setTitle(rule->title() + " " + side);
        done << "rule rename " + id;
        break;
      case 1:
        rule->setAmount(
            kvp::Decimal(int(random.bounded(20000)) - 10000).multiplyingByPowerOf10(-2));
        done << "rule amount " + id;
        break;
      case 2: {
        // Another time of the same day: equal for the comparison, yet a structure change.
        const QDateTime start = rule->start_date().toUTC();
        if (!start.isValid()) break;
        rule->setStart_date(
            QDateTime(start.date(), QTime(start.time().hour() < 12 ? 18 : 6, 0), QTimeZone::utc()));
        done << "rule start time " + id;
        break;
      }
      default: {
        rule->setRepeat_factor(rule->repeat_factor() + 1);
        QList<KvCDEntry*> generated = rule->entries();
        std::sort(generated.begin(), generated.end(), [](KvCDEntry* a, KvCDEntry* b) {
          return a->sync_unique_id() < b->sync_unique_id();
        });
        KvCDDayBalance* day = nullptr;
        for (KvCDEntry* entry : generated)
          if (entry->day_balance() && entry->day_balance()->entries().size() > 1) {
            day = entry->day_balance();
            done << "rule regenerates " + id + ", deleted " + entry->sync_unique_id();
            context->deleteObject(entry);
            break;
          }
        if (!day) {
          done << "rule schedule " + id;
          break;
        }
        KvCDEntry* created = KvCDEntry::insertNewObjectInContext(context);
        created->setTitle(rule->title());
        created->setAmount(rule->amount());
        created->setIs_active(true);
        created->setDay_balance(day);
        created->setRecurring_rule(rule);
        created->setSync_unique_id(QStringLiteral("#r#%1#d#20301231#id#%2")
                                       .arg(id, KvCDEntityObject::newGloballyUniqueString()));
        done << "generated " + created->sync_unique_id();
        break;
      }
    }
  }
  const QList<kvp::ManagedObject*> entries = bySyncID(demotest::objectsOf(context, "Entry"));
  const QList<kvp::ManagedObject*> media = bySyncID(demotest::objectsOf(context, "MediaObject"));
  for (int i = 0, n = int(random.bounded(3)); i < n && !entries.isEmpty(); ++i) {
    switch (random.bounded(3)) {
      case 0: {
        auto* entry = dynamic_cast<KvCDEntry*>(anyOf(entries));
        if (entry->isDeleted()) break;
        KvCDMediaObject* attachment = KvCDMediaObject::insertNewObjectInContext(context);
        attachment->setTitle(QStringLiteral("Receipt %1 %2").arg(side).arg(i));
        attachment->setFile_name(attachment->sync_unique_id() + ".pdf");
        attachment->setMedia_type(1);
        attachment->setLast_hash(QStringLiteral("h%1").arg(random.bounded(1000)));
        attachment->setEntry(entry);
        done << "attach " + attachment->sync_unique_id();
        break;
      }
      case 1:
        if (media.isEmpty()) break;
        if (auto* attachment = dynamic_cast<KvCDMediaObject*>(anyOf(media));
            !attachment->isDeleted()) {
          attachment->setTitle(attachment->title() + " " + side);
          done << "attachment title " + attachment->sync_unique_id();
        }
        break;
      default:
        if (media.isEmpty()) break;
        if (kvp::ManagedObject* attachment = anyOf(media); !attachment->isDeleted()) {
          done << "delete attachment " + attachment->stringValue("sync_unique_id");
          context->deleteObject(attachment);
        }
        break;
    }
  }
  return done;
}

// Random edits through a database's ordinary context: user settings, preferences, categories,
// contacts and their details, and deletions of contacts, categories and entries (which leave
// delete logs).
QString editDatabase(KvCOpenDatabaseManager* handle, QRandomGenerator& random,
                     QRandomGenerator& transactionsRandom, QRandomGenerator& kindsRandom) {
  QStringList done;
  kvp::ManagedObject* user = handle->currentUser();
  kvp::ManagedObjectContext* context = handle->managedObjectContext();
  static const char* const currencies[] = {"EUR", "USD", "CHF"};
  if (random.bounded(2)) {
    const QString code = QString::fromLatin1(currencies[random.bounded(3)]);
    user->setValueForKey(code, "main_currency");
    done << "currency " + code;
  }
  if (random.bounded(2)) {
    const int days = 5 + int(random.bounded(60));
    user->setValueForKey(days, "future_days");
    done << QStringLiteral("days %1").arg(days);
  }
  if (random.bounded(2)) {
    const bool inactive = random.bounded(2);
    user->setValueForKey(inactive, "local_rec_entries_inactive");
    done << QStringLiteral("inactive %1").arg(inactive);
  }
  if (random.bounded(2)) {
    const int timeout = int(random.bounded(3)) * 60;
    auto* record = dynamic_cast<KvCDUser*>(user);
    QVariantMap prefs = record->prefsDictionary().value_or(QVariantMap());
    prefs.insert("userPrefDictIosProtectScreenTimeout", timeout);
    prefs.insert(QStringLiteral("seenKey%1").arg(random.bounded(4)), true);
    record->setPrefsDictionary(prefs);
    done << QStringLiteral("timeout %1").arg(timeout);
  }
  // The settings change the record as the program's own setters would: with a change stamp.
  if (!done.isEmpty()) dynamic_cast<KvCDUser*>(user)->updateLastChangeDate();
  // Categories: renames, colours, key words, new parents and new categories.
  QList<kvp::ManagedObject*> categories = demotest::objectsOf(context, "Category");
  std::sort(categories.begin(), categories.end(), [](kvp::ManagedObject* a, kvp::ManagedObject* b) {
    return a->valueForKey("sync_unique_id").toString() <
           b->valueForKey("sync_unique_id").toString();
  });
  const QString side = handle->databaseURL().toLocalFile().contains(" - Copy ") ? "B" : "A";
  const auto pick = [&]() {
    return dynamic_cast<KvCDCategory*>(
        categories.at(int(random.bounded(quint32(categories.size())))));
  };
  for (int i = 0, n = int(random.bounded(4)); i < n && !categories.isEmpty(); ++i) {
    KvCDCategory* category = pick();
    switch (random.bounded(5)) {
      case 0:
        category->setName(category->name() + " " + side);
        done << "rename " + category->sync_unique_id();
        break;
      case 1:
        category->setColorObject(KvColor::colorWithRedGreenBlueAlpha(
            random.bounded(256) / 255.0, random.bounded(256) / 255.0, 0.5, 1.0));
        done << "colour " + category->sync_unique_id();
        break;
      case 2:
        category->setKey_words(QStringLiteral("k%1 %2").arg(random.bounded(5)).arg(side));
        done << "words " + category->sync_unique_id();
        break;
      case 3: {
        KvCDCategory* parent = pick();
        if (parent != category && !parent->hasSupercategory(category)) {
          category->setSuper_category(parent);
          done << "parent " + category->sync_unique_id();
        }
        break;
      }
      default: {
        KvCDCategory* created = KvCDCategory::insertNewObjectInContext(context);
        created->setName(QStringLiteral("New %1 %2").arg(side).arg(i));
        if (random.bounded(2)) created->setSuper_category(pick());
        done << "new " + created->sync_unique_id();
        break;
      }
    }
  }
  // Contacts and their details: renames, colours, key words, new and deleted ones.
  QList<kvp::ManagedObject*> contacts = demotest::objectsOf(context, "Contact");
  std::sort(contacts.begin(), contacts.end(), [](kvp::ManagedObject* a, kvp::ManagedObject* b) {
    return a->valueForKey("sync_unique_id").toString() <
           b->valueForKey("sync_unique_id").toString();
  });
  for (int i = 0, n = int(random.bounded(5)); i < n && !contacts.isEmpty(); ++i) {
    auto* contact =
        dynamic_cast<KvCDContact*>(contacts.at(int(random.bounded(quint32(contacts.size())))));
    const QString id = contact->stringValue("sync_unique_id");
    switch (random.bounded(6)) {
      case 0:
        contact->setValueForKey(contact->stringValue("last_name") + " " + side, "last_name");
        contact->updateLastChangeDate();
        done << "contact rename " + id;
        break;
      case 1:
        contact->setColorObject(KvColor::colorWithRedGreenBlueAlpha(
            random.bounded(256) / 255.0, 0.3, random.bounded(256) / 255.0, 1.0));
        done << "contact colour " + id;
        break;
      case 2:
        contact->setValueForKey(QStringLiteral("c%1 %2").arg(random.bounded(5)).arg(side),
                                "keywords");
        contact->updateLastChangeDate();
        done << "contact words " + id;
        break;
      case 3: {
        kvp::ManagedObject* mail = context->insertNewObjectForEntityForName("Email");
        mail->setValueForKey(QStringLiteral("%1%2@example.org").arg(side).arg(i), "email");
        mail->setValueForKey(QStringLiteral("work"), "email_type");
        mail->setRelatedObject("contact", contact);
        done << "mail on " + id;
        break;
      }
      case 4: {
        const QList<kvp::ManagedObject*> details = contact->relatedObjects("account_relationship") +
                                                   contact->relatedObjects("emails") +
                                                   contact->relatedObjects("addresses");
        if (details.isEmpty()) break;
        kvp::ManagedObject* detail = details.at(int(random.bounded(quint32(details.size()))));
        if (detail->entity()->name() == "Email") {
          detail->setValueForKey(QStringLiteral("home"), "email_type");
          done << "mail type " + detail->stringValue("sync_unique_id");
        } else {
          done << "delete detail " + detail->stringValue("sync_unique_id");
          context->deleteObject(detail);
        }
        break;
      }
      default: {
        kvp::ManagedObject* created = context->insertNewObjectForEntityForName("Contact");
        created->setValueForKey(true, "is_person");
        created->setValueForKey(QStringLiteral("New %1").arg(side), "first_name");
        kvp::ManagedObject* phone = context->insertNewObjectForEntityForName("PhoneNumber");
        phone->setValueForKey(QStringLiteral("+49 %1").arg(random.bounded(1000)), "number");
        phone->setRelatedObject("contact", created);
        done << "new contact " + created->stringValue("sync_unique_id");
        break;
      }
    }
  }
  // Transactions: values, moves to another day or account, transfers made and removed, splits
  // added and removed, new ones.
  const QList<kvp::ManagedObject*> entries = bySyncID(demotest::objectsOf(context, "Entry"));
  const QList<kvp::ManagedObject*> days = bySyncID(demotest::objectsOf(context, "DayBalance"));
  const auto anyOf = [&](const QList<kvp::ManagedObject*>& list) {
    return list.at(int(transactionsRandom.bounded(quint32(list.size()))));
  };
  const auto money = [&] {
    return kvp::Decimal(int(transactionsRandom.bounded(20000)) - 10000).multiplyingByPowerOf10(-2);
  };
  for (int i = 0, n = int(transactionsRandom.bounded(7));
       i < n && !entries.isEmpty() && !days.isEmpty(); ++i) {
    auto* entry = dynamic_cast<KvCDEntry*>(anyOf(entries));
    const QString id = entry->sync_unique_id();
    switch (transactionsRandom.bounded(9)) {
      case 0:
        entry->setAmount(money());
        done << "amount " + id;
        break;
      case 1:
        entry->setTitle(entry->title() + " " + side);
        done << "title " + id;
        break;
      case 2:
        if (categories.isEmpty()) break;
        entry->setCategory(pick());
        done << "category " + id;
        break;
      case 3:
        entry->setComment(
            QStringLiteral("note %1 %2").arg(side).arg(transactionsRandom.bounded(3)));
        done << "comment " + id;
        break;
      case 4:
        entry->setTags(QStringLiteral("t%1 %2").arg(transactionsRandom.bounded(3)).arg(side));
        done << "tags " + id;
        break;
      case 5:
        entry->setDay_balance(dynamic_cast<KvCDDayBalance*>(anyOf(days)));
        done << "move " + id;
        break;
      case 6:
        if (entry->transfer_entry()) {
          entry->setTransfer_entry(nullptr);
          done << "untransfer " + id;
        } else if (auto* partner = dynamic_cast<KvCDEntry*>(anyOf(entries));
                   partner != entry && !partner->transfer_entry()) {
          entry->setTransfer_entry(partner);
          done << "transfer " + id + " " + partner->sync_unique_id();
        }
        break;
      case 7: {
        KvCDSplitEntry* split = KvCDSplitEntry::insertNewObjectInContext(context);
        split->setTitle("Split " + side);
        split->setAmount(money());
        split->setEntry(entry);
        entry->updateLastChangeDate();
        done << "split " + split->sync_unique_id() + " of " + id;
        break;
      }
      default:
        if (entry->splits().isEmpty()) break;
        done << "delete split " + entry->splits().first()->sync_unique_id();
        context->deleteObject(entry->splits().first());
        entry->updateLastChangeDate();
        break;
    }
  }
  for (int i = 0, n = int(transactionsRandom.bounded(3)); i < n && !days.isEmpty(); ++i) {
    KvCDEntry* created = KvCDEntry::insertNewObjectInContext(context);
    created->setTitle(QStringLiteral("New %1 %2").arg(side).arg(i));
    created->setAmount(money());
    created->setIs_active(true);
    created->setDay_balance(dynamic_cast<KvCDDayBalance*>(anyOf(days)));
    done << "new entry " + created->sync_unique_id();
  }
  for (const char* entity : {"Contact", "Category", "Entry"}) {
    QList<kvp::ManagedObject*> objects = demotest::objectsOf(context, entity);
    std::sort(objects.begin(), objects.end(), [](kvp::ManagedObject* a, kvp::ManagedObject* b) {
      return a->valueForKey("sync_unique_id").toString() <
             b->valueForKey("sync_unique_id").toString();
    });
    const int deletions = objects.isEmpty() ? 0 : int(random.bounded(3));
    for (int i = 0; i < deletions && !objects.isEmpty(); ++i) {
      kvp::ManagedObject* object = objects.takeAt(int(random.bounded(quint32(objects.size()))));
      done << QStringLiteral("delete %1 %2")
                  .arg(entity, object->valueForKey("sync_unique_id").toString());
      context->deleteObject(object);
    }
  }
  done << editKinds(context, kindsRandom, side);
  return done.join("; ");
}

// How the first merge of a seed decides: after a synchronisation of the two copies (the winner
// rule decides, objects changed on both sides are asked and answered by the seed's policy), or
// a local merge without date answered always A or always B.
enum class Scenario { LastSync, AlwaysA, AlwaysB };

class MergeModelTest : public LocalMergeTest {
 protected:
  // Each seed with its own demo and edits; MERGE_MODEL_SEEDS="a,b,…" runs others than these.
  void runSeeds(Scenario scenario) {
    QList<quint32> seeds{11, 12};
    const QByteArray extra = qgetenv("MERGE_MODEL_SEEDS");
    if (!extra.isEmpty()) {
      seeds.clear();
      for (const QByteArray& part : extra.split(',')) seeds << part.trimmed().toUInt();
    }
    for (quint32 seed : seeds) {
      runSeed(seed, scenario);
      if (HasFatalFailure()) return;
    }
  }

  void runSeed(quint32 seed, Scenario scenario) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const QString folder = manager->databasesFolderURL().toLocalFile();
    QDir().mkpath(folder);
    const QUrl a = demotest::makeDemo(folder, seed, demotest::gmt(2026, 3, 15));
    ASSERT_FALSE(a.isEmpty());
    const QString copy = QDir(folder).filePath(KvCDatabaseManager::newDatabaseID() +
                                               QStringLiteral(" - Copy %1.kvdb").arg(seed));
    copyPackage(a.toLocalFile(), copy);
    const QUrl b = QUrl::fromLocalFile(copy);
    manager->reloadAvailableDatabases();

    // The copies were synchronised between their making and the edits: every change stamp of
    // the edits lies after this moment, every stamp of the demo before it.
    if (scenario == Scenario::LastSync) QThread::msleep(1100);
    const QDateTime synchronised = QDateTime::currentDateTimeUtc();
    if (scenario == Scenario::LastSync) QThread::msleep(1100);

    QRandomGenerator random(seed);
    // The transactions and the other kinds draw from streams of their own: the earlier kinds'
    // edits of a seed stay as they were before the later ones were edited.
    QRandomGenerator transactionsRandom(seed ^ 0x7a5u);
    QRandomGenerator kindsRandom(seed ^ 0x3c1u);
    QString edits;
    for (const QUrl& url : {a, b}) {
      ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
      KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
      edits += (url == a ? "A: " : " | B: ") +
               editDatabase(handle, random, transactionsRandom, kindsRandom);
      ASSERT_TRUE(handle->saveChanges(nullptr));
      handle->waitForCryptAndSyncThread();
      manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
    }
    SCOPED_TRACE(edits.toStdString());
    const std::optional<QDateTime> lastSync =
        scenario == Scenario::LastSync ? std::optional(synchronised) : std::nullopt;
    runScenario(seed, a, b, lastSync,
                scenario == Scenario::AlwaysB || (scenario == Scenario::LastSync && seed % 2),
                edits);
  }

  void runScenario(quint32 seed, const QUrl& a, const QUrl& b,
                   const std::optional<QDateTime>& lastSync, bool takeB, const QString& edits) {
    const QString name = QStringLiteral("%1%2").arg(lastSync ? "synchronised, " : "local, ",
                                                    takeB ? "policy B" : "policy A");
    SCOPED_TRACE(name.toStdString());
    const QByteArray digestA = packageDigest(a.toLocalFile());
    const QByteArray digestB = packageDigest(b.toLocalFile());
    const auto store = [](const QUrl& url) {
      return KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
    };
    const QString tag =
        QStringLiteral("%1-%2%3").arg(seed).arg(lastSync ? "s" : "l", takeB ? "B" : "A");
    const auto keep = [&](const char* what, const QUrl& url) {
      // MERGE_MODEL_KEEP=<folder> keeps the stores of each scenario for a closer look.
      if (qEnvironmentVariableIsSet("MERGE_MODEL_KEEP"))
        QFile::copy(store(url), qEnvironmentVariable("MERGE_MODEL_KEEP") + "/" + what + tag);
    };

    // Conflicts the winner rule leaves open are answered by the policy, same-object questions
    // "not the same".
    factory->lastSync = lastSync;
    gui.mergeGui->policy = [takeB](const KvCMergeConflictQuest& quest) -> quint64 {
      if (quest.isSameObjectQuestion()) return 7;
      return takeB ? 2 : 1;
    };
    const qint64 clock = QDateTime::currentMSecsSinceEpoch();
    const QUrl merged = merge(a, b);
    gui.mergeGui->policy = nullptr;
    ASSERT_FALSE(merged.isEmpty());
    EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
    EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
    keep("a", a);
    keep("b", b);
    keep("r", merged);

    const auto runOracle = [](const QStringList& arguments) {
      QProcess process;
      process.start("/usr/bin/python3",
                    QStringList{kvtest::fixturePath("oracle/merge_model.py")} + arguments);
      EXPECT_TRUE(process.waitForFinished(120000));
      const QString text = QString::fromUtf8(process.readAllStandardOutput());
      EXPECT_EQ(process.exitCode(), 0)
          << arguments.first().toStdString() << ": " << text.toStdString()
          << process.readAllStandardError().toStdString();
      return text;
    };
    const QString out =
        runOracle({"model", store(a), store(b), store(merged), "-",
                   lastSync ? QString::number(lastSync->toMSecsSinceEpoch() / 1000.0, 'f', 3) : "-",
                   QString::number(clock / 1000.0, 'f', 3), takeB ? "B" : "A",
                   KvHelper::actual_Kv_date().toString("yyyy-MM-dd")});
    // The demo's objects were all compared.
    EXPECT_GT(out.section("model rows: ", 1).section(',', 0, 0).toInt(), 100) << out.toStdString();

    // Idempotence: B merged again into the result, after a synchronisation at that time, asks
    // nothing and changes nothing.
    factory->lastSync = QDateTime::currentDateTimeUtc();
    // Every table is checked (the oracle lists the cells it cannot compare, with the reason).
    // Only an object without a change date on B's side (the demo's categories and its cash
    // account, the contacts the driver adds) may be asked about again: the winner rule names no
    // winner for an undated side, and A kept its value. Categories and contacts are asked about
    // by value, the other kinds show the objects. The screen-lock time-out of the preferences is
    // asked about whenever the two differ, whatever the dates say.
    const QStringList undatedQuestions = [] {
      QStringList texts;
      for (const char* key :
           {"_CAT_CONFLICT_NAME", "_CAT_CONFLICT_KEYWORDS", "_CAT_CONFLICT_COLORS",
            "_CAT_CONFLICT_SYMBOLS", "_CAT_CONFLICT_SUPERCATEGORY", "_CONTACT_CONFLICT_FIRST_NAME",
            "_CONTACT_CONFLICT_LAST_NAME", "_CONTACT_CONFLICT_NAME_PREFIX",
            "_CONTACT_CONFLICT_NAME_SUFFIX", "_CONTACT_CONFLICT_COMPANY_NAME",
            "_CONTACT_CONFLICT_IS_PERSON", "_CONTACT_CONFLICT_NICK_NAME", "_CONTACT_CONFLICT_COLOR",
            "_CONTACT_CONFLICT_COMMENT", "_CONTACT_CONFLICT_KEYWORDS", "_CONTACT_CONFLICT_IMAGE",
            "_DB_SETTING_CONFLICT_PROTECT_SCREEN_SETTINGS"})
        texts << kvp::tr(key, "KvCDatabaseMerge").section("%1", 0, 0);
      return texts;
    }();
    gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
      const QString text = quest.question();
      const QVariantMap objectB = quest.objectB().toMap();
      const bool undatedB =
          !objectB.isEmpty() && !objectB.value("sync_last_change_date").toDateTime().isValid();
      if (!quest.isSameObjectQuestion() && !undatedB &&
          std::none_of(undatedQuestions.begin(), undatedQuestions.end(),
                       [&](const QString& start) { return text.startsWith(start); }))
        ADD_FAILURE() << "merging again asked: " << text.toStdString();
      return quest.isSameObjectQuestion() ? 6 : 1;
    };
    const QUrl again = merge(merged, b);
    ASSERT_FALSE(again.isEmpty());
    keep("again", again);
    // Deletions of B that the first merge revoked for a rule whose structure A kept come back
    // with B's unchanged delete logs (a synchronisation would have handed the result to B).
    const QString same = runOracle(
        {"identity", store(merged), store(again), "", "--again", "--revoked-in=" + store(b)});
    EXPECT_GT(same.section("identical rows: ", 1).trimmed().toInt(), 50) << same.toStdString();

    // Symmetry: B merged with A keeping B's side of every conflict gives the same objects.
    factory->lastSync = lastSync;
    gui.mergeGui->policy = [takeB](const KvCMergeConflictQuest& quest) -> quint64 {
      if (quest.isSameObjectQuestion()) return 7;
      return takeB ? 1 : 2;
    };
    const QUrl mirrored = merge(b, a);
    gui.mergeGui->policy = nullptr;
    factory->lastSync.reset();
    ASSERT_FALSE(mirrored.isEmpty());
    keep("mirror", mirrored);
    const QString mirror = runOracle({"symmetry", store(merged), store(mirrored), ""});
    EXPECT_GT(mirror.section("symmetric objects: ", 1).trimmed().toInt(), 50)
        << mirror.toStdString();
    EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
    EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);

    // Every result opens.
    for (const QUrl& url : {merged, again, mirrored}) {
      EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()))
          << url.toString().toStdString();
      manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
    }
    // MERGE_MODEL_LOG=<file> collects each scenario's edits and the model's summary.
    if (qEnvironmentVariableIsSet("MERGE_MODEL_LOG")) {
      QFile log(qEnvironmentVariable("MERGE_MODEL_LOG"));
      if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QStringLiteral("seed %1 (%2): %3 -> %4\n")
                      .arg(seed)
                      .arg(name, edits, out.trimmed())
                      .toUtf8());
    }
  }
};

TEST_F(MergeModelTest, SynchronisedCopiesMergeAsTheModelSays) { runSeeds(Scenario::LastSync); }

TEST_F(MergeModelTest, LocalMergeKeepingAMergesAsTheModelSays) { runSeeds(Scenario::AlwaysA); }

TEST_F(MergeModelTest, LocalMergeTakingBMergesAsTheModelSays) { runSeeds(Scenario::AlwaysB); }

}  // namespace
