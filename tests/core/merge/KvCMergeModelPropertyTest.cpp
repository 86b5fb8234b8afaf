// Merges of a demo database with an edited copy of itself, checked against the from-scratch
// model of oracle/merge_model.py. Seeds are fixed here; MERGE_MODEL_SEEDS="a,b,…" runs others.

#include "../database/DemoDatabaseTestSupport.h"
#include "KvCDCategory.h"
#include "EntityDescription.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDAnalyserListObject.h"
#include "KvCDAnalyserObject.h"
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

// Random picks go by position in a list, so the list needs an order that does not depend on the
// fetch. Sorting by ID gives both copies the same order for the objects they share.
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
  // Each edit adds a short note with the ID it touched. The notes end up in the trace of a failing
  // assertion and in the optional log, so an edit that was not carried out should leave none.
  QStringList done;
  // The list must not be empty, as there would be no position to return. The loops below check
  // that in their conditions or before the call.
  const auto anyOf = [&](const QList<kvp::ManagedObject*>& list) {
    return list.at(int(random.bounded(quint32(list.size()))));
  };
  const QList<kvp::ManagedObject*> folders = bySyncID(demotest::objectsOf(context, "AccountList"));
  const QList<kvp::ManagedObject*> accounts = bySyncID(demotest::objectsOf(context, "Account"));
  // Draws zero to two edits. The number is drawn before the list is looked at, so even a database
  // without accounts uses up this one draw.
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
        // Draws an amount from -100.00 to 99.99: a whole number from -10000 to 9999, moved two
        // decimal places.
        rule->setAmount(
            kvp::Decimal(int(random.bounded(20000)) - 10000).multiplyingByPowerOf10(-2));
        done << "rule amount " + id;
        break;
      case 2: {
        // Another time of the same day: equal for the comparison, yet a structure change.
        const QDateTime start = rule->start_date().toUTC();
        if (!start.isValid()) break;
        // The new time is 18:00 for a start before noon and 06:00 otherwise, so it differs from
        // the old one and stays on the same UTC day. A start at 08:00 becomes 18:00, and a second
        // edit of the same rule turns that into 06:00.
        rule->setStart_date(
            QDateTime(start.date(), QTime(start.time().hour() < 12 ? 18 : 6, 0), QTimeZone::utc()));
        done << "rule start time " + id;
        break;
      }
      default: {
        rule->setRepeat_factor(rule->repeat_factor() + 1);
        QList<KvCDEntry*> generated = rule->entries();
        // The rule's transactions are sorted for the same reason as the other lists: the loop
        // takes the first that fits, and which one that is must not depend on the order of the
        // relationship.
        std::sort(generated.begin(), generated.end(), [](KvCDEntry* a, KvCDEntry* b) {
          return a->sync_unique_id() < b->sync_unique_id();
        });
        // Looks for a generated transaction that shares its day with at least one other, so that
        // the day is not emptied by the deletion. Its day then receives the new transaction. The
        // note is written before the deletion, while the ID can still be read.
        KvCDDayBalance* day = nullptr;
        for (KvCDEntry* entry : generated)
          if (entry->day_balance() && entry->day_balance()->entries().size() > 1) {
            day = entry->day_balance();
            done << "rule regenerates " + id + ", deleted " + entry->sync_unique_id();
            context->deleteObject(entry);
            break;
          }
        // No transaction fits, either because the rule has none or because each stands alone on
        // its day. Only the schedule has changed then, and nothing is generated.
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
        // Replaces the ID that the new object received on insertion. For a rule R the result is
        // "#r#R#d#20301231#id#" and a unique end, so regenerations of one rule on both sides share
        // everything before "#id#" while the full IDs differ.
        created->setSync_unique_id(QStringLiteral("#r#%1#d#20301231#id#%2")
                                       .arg(id, KvCDEntityObject::newGloballyUniqueString()));
        done << "generated " + created->sync_unique_id();
        break;
      }
    }
  }
  // Fetched after the rules were edited, so transactions generated above can receive attachments
  // too. Some of the listed objects may have been deleted meanwhile, hence the checks for
  // isDeleted in the cases below.
  const QList<kvp::ManagedObject*> entries = bySyncID(demotest::objectsOf(context, "Entry"));
  // The list is not renewed in the loop: an attachment added by one pass is not retitled or
  // deleted by a later one.
  const QList<kvp::ManagedObject*> media = bySyncID(demotest::objectsOf(context, "MediaObject"));
  for (int i = 0, n = int(random.bounded(3)); i < n && !entries.isEmpty(); ++i) {
    switch (random.bounded(3)) {
      case 0: {
        auto* entry = dynamic_cast<KvCDEntry*>(anyOf(entries));
        if (entry->isDeleted()) break;
        KvCDMediaObject* attachment = KvCDMediaObject::insertNewObjectInContext(context);
        attachment->setTitle(QStringLiteral("Receipt %1 %2").arg(side).arg(i));
        // The file name is made from the attachment's own ID and is therefore unique, while the
        // hash is drawn from only a thousand values.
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
          // The note comes first, because the ID is read from the object that the next statement
          // deletes.
          done << "delete attachment " + attachment->stringValue("sync_unique_id");
          context->deleteObject(attachment);
        }
        break;
    }
  }
  return done;
}

// The two trees of budgets and of charts and reports: (folder entity, object entities, the user
// record's root).
struct AnalyserTree {
  const char* folder;
  QStringList objects;
  const char* root;
};
// editAnalysers picks a tree with bounded(2), so a further entry would also need that bound raised
// to be reached. The first of a tree's names is the folder entity, which editAnalysers must not
// mix with the object entities.
const AnalyserTree kAnalyserTrees[] = {{"BudgetList", {"Budget"}, "mainBudgetList"},
                                       {"AnalysesList", {"Chart", "Report"}, "mainAnalysesList"}};

// The lists of the entities are joined before sorting, so charts and reports mix and a pick by
// position can hit either.
QList<kvp::ManagedObject*> analyserObjectsOf(kvp::ManagedObjectContext* context,
                                             const QStringList& entities) {
  QList<kvp::ManagedObject*> all;
  for (const QString& entity : entities) all += demotest::objectsOf(context, entity);
  return bySyncID(all);
}

// The cast is not checked, so the object must be a KvCDEntityObject. The seeds and edits below
// write attribute values through this helper instead of repeating the cast.
void stamp(kvp::ManagedObject* object, const QVariant& value, const char* key) {
  dynamic_cast<KvCDEntityObject*>(object)->setStampedValueForKey(value, QLatin1String(key));
}

// Folders and the objects in them name their parent by the same relationship, so one helper serves
// for both and the walk in below can follow it.
void stampParent(kvp::ManagedObject* object, kvp::ManagedObject* folder) {
  dynamic_cast<KvCDEntityObject*>(object)->setStampedRelatedObject(QStringLiteral("list"), folder);
}

// Follows the parents upwards and counts a folder as below itself. For Inner in Outer,
// below(Inner, Outer) is true at the second step. The limit of 1000 steps ends the walk should the
// folders form a ring.
bool below(kvp::ManagedObject* folder, const kvp::ManagedObject* ancestor) {
  for (int steps = 0; folder && steps < 1000; ++steps, folder = folder->relatedObject("list"))
    if (folder == ancestor) return true;
  return false;
}

// A filter set drawn from the objects of `entity`: each one with even odds.
template <typename T>
QList<T*> randomMembers(kvp::ManagedObjectContext* context, const char* entity,
                        QRandomGenerator& random) {
  QList<T*> members;
  // Deleted objects are skipped without a draw. The result can be empty or hold every object, and
  // both are filters worth merging.
  for (kvp::ManagedObject* object : bySyncID(demotest::objectsOf(context, entity)))
    if (!object->isDeleted() && random.bounded(2)) members << dynamic_cast<T*>(object);
  return members;
}

// Changes one of the three filters and leaves the others as they are, so repeated calls on an
// object build up combinations.
void randomFilters(kvp::ManagedObjectContext* context, kvp::ManagedObject* object,
                   QRandomGenerator& random) {
  auto* analyser = dynamic_cast<KvCDAnalyserObject*>(object);
  switch (random.bounded(3)) {
    case 0:
      analyser->setAccounts(randomMembers<KvCDAccount>(context, "Account", random));
      stamp(object, bool(random.bounded(2)), "is_auto_active_accounts");
      break;
    case 1:
      // The flags go together with the members: the category filter is switched on and "all" is
      // switched off, so that the chosen set matters and a difference in it is not hidden.
      // Contacts are treated alike.
      stamp(object, true, "use_categories");
      stamp(object, false, "is_all_categories");
      analyser->setCategories(randomMembers<KvCDCategory>(context, "Category", random));
      break;
    default:
      stamp(object, true, "use_contacts");
      stamp(object, false, "is_all_contacts");
      analyser->setContacts(randomMembers<KvCDContact>(context, "Contact", random));
      break;
  }
}

// A new budget, chart or report (`entity`) in `folder`, with filters of its own.
kvp::ManagedObject* newAnalyserObject(kvp::ManagedObjectContext* context, const QString& entity,
                                      kvp::ManagedObject* folder, const QString& name,
                                      QRandomGenerator& random) {
  // Sets the common values first and then the one value that belongs to the kind, a budget's
  // amount from 1 to 500 or the type of a chart or report. Any entity other than Budget and Chart
  // is treated as a report, so a new kind needs a branch of its own.
  kvp::ManagedObject* object = context->insertNewObjectForEntityForName(entity);
  stamp(object, name, "name");
  stamp(object, true, "auto_time_period");
  stamp(object, int(random.bounded(5)), "time_period_modus");
  if (entity == QLatin1String("Budget"))
    stamp(object, QVariant::fromValue(kvp::Decimal(int(random.bounded(500)) + 1)), "budget_amount");
  else if (entity == QLatin1String("Chart"))
    stamp(object, int(random.bounded(4)), "chart_type");
  else
    stamp(object, int(random.bounded(3)), "report_type");
  randomFilters(context, object, random);
  stampParent(object, folder);
  return object;
}

// Folders and objects of both trees in the base both copies start from: a folder below another,
// budgets, charts and a report in them, with filters.
void seedAnalysers(kvp::ManagedObjectContext* context, kvp::ManagedObject* user,
                   QRandomGenerator& random) {
  for (const AnalyserTree& tree : kAnalyserTrees) {
    kvp::ManagedObject* root = user->relatedObject(QLatin1String(tree.root));
    // A user record without this root gives the tree nothing to hang on, so the tree is left out.
    // editAnalysers makes the same check.
    if (!root) continue;
    kvp::ManagedObject* outer = context->insertNewObjectForEntityForName(tree.folder);
    stamp(outer, QStringLiteral("Outer"), "name");
    stampParent(outer, root);
    kvp::ManagedObject* inner = context->insertNewObjectForEntityForName(tree.folder);
    stamp(inner, QStringLiteral("Inner"), "name");
    stampParent(inner, outer);
    // The counter runs on across folders and entities, so names are unique within a tree. Budgets
    // get Base 1 to Base 3, one per folder; charts and reports get Base 1 to Base 6, where Outer
    // holds the chart Base 1 and the report Base 2.
    int i = 0;
    for (kvp::ManagedObject* folder : {outer, inner, root})
      for (const QString& entity : tree.objects)
        newAnalyserObject(context, entity, folder, QStringLiteral("Base %1").arg(++i), random);
  }
}

// Random edits of budget and analyses folders, budgets, charts and reports: renames, colours,
// moves between folders of their tree, filters, periods and the kinds' own values, new ones,
// and deletions (of folders only empty ones: a folder's members would otherwise be left without
// one on this side).
QStringList editAnalysers(kvp::ManagedObjectContext* context, kvp::ManagedObject* user,
                          QRandomGenerator& random, const QString& side) {
  QStringList done;
  for (int i = 0, n = int(random.bounded(5)); i < n; ++i) {
    const AnalyserTree& tree = kAnalyserTrees[random.bounded(2)];
    kvp::ManagedObject* root = user->relatedObject(QLatin1String(tree.root));
    if (!root) continue;
    // Folders and objects are collected anew in each pass, so that what earlier passes created can
    // be edited and what they deleted is left alone.
    QList<kvp::ManagedObject*> folders;
    for (kvp::ManagedObject* folder : bySyncID(demotest::objectsOf(context, tree.folder)))
      if (!folder->isDeleted()) folders << folder;
    QList<kvp::ManagedObject*> objects;
    for (kvp::ManagedObject* object : analyserObjectsOf(context, tree.objects))
      if (!object->isDeleted()) objects << object;
    // One edit in three goes to a folder. The root is taken out of the pool of things to edit but
    // stays in the list of folders, where it serves as the target of moves and new objects and
    // keeps that list from being empty.
    const bool onFolder = random.bounded(3) == 0;
    QList<kvp::ManagedObject*> pool = onFolder ? folders : objects;
    if (onFolder) pool.removeAll(root);
    const quint32 action = random.bounded(7);
    // Creating comes before the check for an empty pool, so a tree that has lost all its objects
    // can get new ones.
    if (action == 6) {
      kvp::ManagedObject* folder = folders.at(int(random.bounded(quint32(folders.size()))));
      if (onFolder) {
        kvp::ManagedObject* created = context->insertNewObjectForEntityForName(tree.folder);
        stamp(created, QStringLiteral("New %1 %2").arg(side).arg(i), "name");
        stampParent(created, folder);
        done << "new folder " + created->stringValue("sync_unique_id");
      } else {
        const QString entity = tree.objects.at(int(random.bounded(quint32(tree.objects.size()))));
        kvp::ManagedObject* created = newAnalyserObject(
            context, entity, folder, QStringLiteral("New %1 %2").arg(side).arg(i), random);
        done << "new " + entity + " " + created->stringValue("sync_unique_id");
      }
      continue;
    }
    if (pool.isEmpty()) continue;
    kvp::ManagedObject* object = pool.at(int(random.bounded(quint32(pool.size()))));
    // ID and entity name are read now, because the notes need them and the object may be deleted
    // at the end of the switch.
    const QString id = object->stringValue("sync_unique_id");
    const QString entity = object->entity()->name();
    // Filters change often on both sides, so that pairs with different members are common.
    if (!onFolder && action != 5 && random.bounded(3) == 0) {
      randomFilters(context, object, random);
      done << "filters " + id;
    }
    switch (action) {
      case 0:
        stamp(object, object->stringValue("name") + " " + side, "name");
        done << "rename " + id;
        break;
      case 1:
        if (random.bounded(2)) {
          stamp(object, !object->boolValue("color_marked"), "color_marked");
          done << "mark " + id;
        } else {
          dynamic_cast<KvCDAnalyserListObject*>(object)->setColorObject(
              KvColor::colorWithRedGreenBlueAlpha(random.bounded(256) / 255.0, 0.4,
                                                  random.bounded(256) / 255.0, 1.0));
          done << "colour " + id;
        }
        break;
      case 2: {
        kvp::ManagedObject* folder = folders.at(int(random.bounded(quint32(folders.size()))));
        // A folder moved into itself or into one of its own subfolders would cut the branch off
        // from the root and form a ring, so such a draw is dropped: Outer cannot go into Inner.
        // For a budget, chart or report the test never hits, since none of them is a parent.
        if (folder == object || below(folder, object)) break;
        stampParent(object, folder);
        done << "move " + id;
        break;
      }
      case 3:
        if (onFolder) {
          stamp(object, !object->boolValue("is_open"), "is_open");
          done << "open " + id;
        } else {
          randomFilters(context, object, random);
          done << "filters " + id;
        }
        break;
      // The fourth case gives folders the same edit as the third. For objects it is either the
      // period or the value that belongs to the kind, with even odds.
      case 4:
        if (onFolder) {
          stamp(object, !object->boolValue("is_open"), "is_open");
          done << "open " + id;
        } else if (random.bounded(2)) {
          stamp(object, int(random.bounded(5)), "time_period_modus");
          done << "period " + id;
        } else {
          if (entity == QLatin1String("Budget"))
            stamp(object, QVariant::fromValue(kvp::Decimal(int(random.bounded(500)) + 1)),
                  "budget_amount");
          else if (entity == QLatin1String("Chart"))
            stamp(object, int(random.bounded(4)), "chart_type");
          else
            stamp(object, int(random.bounded(3)), "report_type");
          done << "own value " + id;
        }
        break;
      default:
        // A folder that still has members is spared, and no note is written.
        if (onFolder && !object->relatedObjects("list_objects").isEmpty()) break;
        done << "delete " + entity + " " + id;
        context->deleteObject(object);
        break;
    }
  }
  return done;
}

// Online access: an HBCI provider with its login, as set up on one device.
kvp::ManagedObject* newHBCIProvider(kvp::ManagedObjectContext* context, const QString& user,
                                    const QString& server) {
  // Apart from login, server and the title derived from the login, each provider gets the same
  // fixed values. Two providers made on both sides with the same arguments therefore differ in
  // their IDs but describe the same access.
  kvp::ManagedObject* provider = context->insertNewObjectForEntityForName("HBCIProvider");
  stamp(provider, QStringLiteral("Bank ") + user, "title");
  stamp(provider, QStringLiteral("10020030"), "bank_id");
  stamp(provider, 276, "country_id");
  stamp(provider, 300, "version");
  stamp(provider, 1, "hbci_medium");
  stamp(provider, server, "server_url");
  stamp(provider, user, "user_id");
  return provider;
}

// Joins one account with one provider. Both ends are set on the relation, and the display values
// start out equal, so that later differences come from the edits.
kvp::ManagedObject* newRelation(kvp::ManagedObjectContext* context, kvp::ManagedObject* account,
                                kvp::ManagedObject* provider) {
  kvp::ManagedObject* relation = context->insertNewObjectForEntityForName("OnlineProviderRelation");
  stamp(relation, 900, "auto_load_time_interval");
  stamp(relation, true, "show_online_amount");
  auto* entity = dynamic_cast<KvCDEntityObject*>(relation);
  entity->setStampedRelatedObject(QStringLiteral("account"), account);
  entity->setStampedRelatedObject(QStringLiteral("online_provider"), provider);
  return relation;
}

// The base's online access: an HBCI and an OFX provider, each with the relation of an account.
void seedOnlineAccess(kvp::ManagedObjectContext* context) {
  const QList<kvp::ManagedObject*> accounts = bySyncID(demotest::objectsOf(context, "Account"));
  // One provider is given to the first account and one to the second, so with fewer than two
  // accounts nothing is set up at all.
  if (accounts.size() < 2) return;
  kvp::ManagedObject* hbci =
      newHBCIProvider(context, QStringLiteral("u1"), QStringLiteral("https://bank.example/fints"));
  kvp::ManagedObject* ofx = context->insertNewObjectForEntityForName("OFXProvider");
  stamp(ofx, QStringLiteral("Card"), "title");
  stamp(ofx, QStringLiteral("o1"), "user_id");
  stamp(ofx, QStringLiteral("1234"), "fid");
  stamp(ofx, QStringLiteral("ORG"), "org");
  stamp(ofx, 840, "country_id");
  stamp(ofx, 220, "version");
  stamp(ofx, QStringLiteral("https://ofx.example"), "server_url");
  stamp(ofx, QStringLiteral("QWIN"), "app_id");
  newRelation(context, accounts.at(0), hbci);
  newRelation(context, accounts.at(1), ofx);
}

// Random edits of the online access, on both sides: provider titles, server addresses and a
// customer ID emptied (an absent and an empty one are the same), intervals, the display of the
// online amount, imports (some dated ahead of the clock), deleted relations, and a provider set
// up anew on this device for a login both sides may share (the same address on both sides, or
// an address of its own), with the relation of a fixed account.
QStringList editOnlineAccess(kvp::ManagedObjectContext* context, QRandomGenerator& random,
                             const QString& side) {
  QStringList done;
  const QList<kvp::ManagedObject*> accounts = bySyncID(demotest::objectsOf(context, "Account"));
  // More than two accounts are needed because a newly set up provider goes to the third. The first
  // two have theirs from the base.
  for (int i = 0, n = int(random.bounded(4)); i < n && accounts.size() > 2; ++i) {
    // Both kinds of provider are joined into one sorted list and fetched again in each pass, so a
    // provider added by an earlier pass can be edited as well.
    QList<kvp::ManagedObject*> providers = bySyncID(demotest::objectsOf(context, "HBCIProvider") +
                                                    demotest::objectsOf(context, "OFXProvider"));
    QList<kvp::ManagedObject*> relations =
        bySyncID(demotest::objectsOf(context, "OnlineProviderRelation"));
    providers.removeIf([](kvp::ManagedObject* object) { return object->isDeleted(); });
    relations.removeIf([](kvp::ManagedObject* object) { return object->isDeleted(); });
    // Of the eight actions 0 to 2 edit a provider, 3 to 6 a relation, and 7 sets up a new
    // provider. The first two groups pick from different lists, which is why the action is drawn
    // before the object.
    const quint32 action = random.bounded(8);
    if (action == 7) {
      // With even odds the address carries the side's letter, so the two sides disagree, or it is
      // the common one. The login is the same either way, and together both copies can hold the
      // same access under different IDs.
      const bool ownServer = random.bounded(2);
      kvp::ManagedObject* provider =
          newHBCIProvider(context, QStringLiteral("u-shared"),
                          ownServer ? "https://" + side.toLower() + ".example/fints"
                                    : QStringLiteral("https://shared.example/fints"));
      // Absent on one side, empty on the other: the same customer.
      if (side == QLatin1String("B")) stamp(provider, QString(""), "customer_id");
      newRelation(context, accounts.at(2), provider);
      done << "new provider " + provider->stringValue("sync_unique_id");
      continue;
    }
    if (action < 3 && !providers.isEmpty()) {
      kvp::ManagedObject* provider = providers.at(int(random.bounded(quint32(providers.size()))));
      const QString id = provider->stringValue("sync_unique_id");
      if (action == 0) {
        stamp(provider, provider->stringValue("title") + " " + side, "title");
        done << "provider title " + id;
      } else if (action == 1) {
        // Side and pass number are part of the address, so an edit on A and one on B cannot lead
        // to the same value by chance.
        stamp(provider, "https://" + side.toLower() + QString::number(i) + ".example",
              "server_url");
        done << "provider server " + id;
      } else if (provider->entity()->name() == QLatin1String("HBCIProvider")) {
        // Only HBCI providers get this value; for an OFX provider the pass ends without a change
        // and without a note.
        stamp(provider, QString(""), "customer_id");
        done << "provider customer " + id;
      }
      continue;
    }
    if (relations.isEmpty()) continue;
    kvp::ManagedObject* relation = relations.at(int(random.bounded(quint32(relations.size()))));
    const QString id = relation->stringValue("sync_unique_id");
    switch (action) {
      case 3: {
        static const int intervals[] = {0, 60, 900, 7200, -1, -2};
        // One time in six the interval is removed altogether, which is a different state for the
        // merge than any of the listed numbers.
        if (random.bounded(6) == 0) {
          stamp(relation, QVariant(), "auto_load_time_interval");
        } else {
          stamp(relation, intervals[random.bounded(6)], "auto_load_time_interval");
        }
        done << "relation interval " + id;
        break;
      }
      case 4:
        stamp(relation, !relation->boolValue("show_online_amount"), "show_online_amount");
        done << "relation display " + id;
        break;
      case 5: {
        // An import, now or (a clock ahead) in some weeks.
        const QDateTime when = QDateTime::currentDateTimeUtc().addDays(
            random.bounded(3) == 0 ? 20 + int(random.bounded(20)) : 0);
        // The last attempt is put one minute before the import, and both derive from the same
        // moment. One import in three is dated 20 to 39 days ahead of the clock.
        relation->setValueForKey(when, "last_import_date");
        relation->setValueForKey(when.addSecs(-60), "last_import_try_date");
        relation->setValueForKey(
            QVariant::fromValue(
                kvp::Decimal(int(random.bounded(200000)) - 100000).multiplyingByPowerOf10(-2)),
            "online_amount");
        done << "relation import " + id;
        break;
      }
      default:
        done << "delete relation " + id;
        context->deleteObject(relation);
        break;
    }
  }
  return done;
}

// A reconcile period of `account`: a month ending at `end`, with its balances.
kvp::ManagedObject* newReconcile(kvp::ManagedObjectContext* context, kvp::ManagedObject* account,
                                 const QDateTime& end, QRandomGenerator& random) {
  // Draws a balance from 0.00 to 999.99. Each call is a new draw, so start and end balance are
  // independent of each other.
  const auto money = [&] {
    return QVariant::fromValue(
        kvp::Decimal(int(random.bounded(100000))).multiplyingByPowerOf10(-2));
  };
  kvp::ManagedObject* period = context->insertNewObjectForEntityForName("Reconcile");
  // The start is 30 days before the end that the caller passes, so a later edit of the end alone
  // changes the length of the period.
  stamp(period, end.addDays(-30), "start_date");
  stamp(period, end, "end_date");
  stamp(period, money(), "start_balance");
  stamp(period, money(), "end_balance");
  stamp(period, 3, "period_modus");
  dynamic_cast<KvCDEntityObject*>(period)->setStampedRelatedObject(QStringLiteral("account"),
                                                                   account);
  return period;
}

// Gives the first two accounts one period each, ending on February 28th and 27th, so the two
// seeded periods differ by their ends as well. With fewer accounts there are fewer periods.
void seedReconciles(kvp::ManagedObjectContext* context, QRandomGenerator& random) {
  const QList<kvp::ManagedObject*> accounts = bySyncID(demotest::objectsOf(context, "Account"));
  for (int i = 0; i < 2 && i < accounts.size(); ++i)
    newReconcile(context, accounts.at(i), demotest::gmt(2026, 2, 28 - i), random);
}

// Random edits of reconcile periods: balances, an end at another time of the same day (no
// conflict) or on another day, an end removed (a value on one side only is a conflict), the
// period mode, deleted and new periods.
QStringList editReconciles(kvp::ManagedObjectContext* context, QRandomGenerator& random) {
  QStringList done;
  const QList<kvp::ManagedObject*> accounts = bySyncID(demotest::objectsOf(context, "Account"));
  // New periods go to one of the first three accounts, so the loop does nothing unless there are
  // at least three.
  for (int i = 0, n = int(random.bounded(4)); i < n && accounts.size() > 2; ++i) {
    QList<kvp::ManagedObject*> periods = bySyncID(demotest::objectsOf(context, "Reconcile"));
    periods.removeIf([](kvp::ManagedObject* object) { return object->isDeleted(); });
    const quint32 action = random.bounded(7);
    // A new period is made when it is drawn or when no period is left to edit. It ends between
    // January 10th and 24th, before the seeded ones, and the days are few enough for both sides to
    // hit the same one.
    if (action == 6 || periods.isEmpty()) {
      kvp::ManagedObject* period =
          newReconcile(context, accounts.at(int(random.bounded(3))),
                       demotest::gmt(2026, 1, 10 + int(random.bounded(15))), random);
      done << "new period " + period->stringValue("sync_unique_id");
      continue;
    }
    kvp::ManagedObject* period = periods.at(int(random.bounded(quint32(periods.size()))));
    const QString id = period->stringValue("sync_unique_id");
    // Read in UTC, because the edit of the time below must stay on the same day. After an open end
    // was drawn for this period the date is invalid, and the edit of the time is skipped.
    const QDateTime end = period->dateValue("end_date").toUTC();
    switch (action) {
      case 0:
        stamp(period,
              QVariant::fromValue(
                  kvp::Decimal(int(random.bounded(100000))).multiplyingByPowerOf10(-2)),
              "end_balance");
        done << "period balance " + id;
        break;
      case 1:
        if (!end.isValid()) break;
        // As with a rule's start: 18:00 for an end before noon, 06:00 otherwise, so the time
        // changes and the day does not.
        stamp(period,
              QDateTime(end.date(), QTime(end.time().hour() < 12 ? 18 : 6, 0), QTimeZone::utc()),
              "end_date");
        done << "period end time " + id;
        break;
      case 2:
        // The new end lies between March 1st and 20th and thus on another day than any seeded or
        // newly created period, but the two sides may still draw the same day.
        stamp(period, demotest::gmt(2026, 3, 1 + int(random.bounded(20))), "end_date");
        done << "period end day " + id;
        break;
      case 3:
        stamp(period, QVariant(), "end_date");
        done << "period open end " + id;
        break;
      case 4:
        stamp(period, int(random.bounded(6)), "period_modus");
        done << "period mode " + id;
        break;
      default:
        done << "delete period " + id;
        context->deleteObject(period);
        break;
    }
  }
  return done;
}

// A price entry or a buy of `stock`.
kvp::ManagedObject* newStockDetail(kvp::ManagedObjectContext* context, const char* entity,
                                   kvp::ManagedObject* stock, const QDateTime& date,
                                   QRandomGenerator& random) {
  // Draws a price from 0.01 to 100.00. The added one keeps it from being zero.
  const auto money = [&] {
    return QVariant::fromValue(
        kvp::Decimal(int(random.bounded(10000)) + 1).multiplyingByPowerOf10(-2));
  };
  kvp::ManagedObject* detail = context->insertNewObjectForEntityForName(entity);
  stamp(detail, date, "date");
  // The two entities have different attributes: a price entry gets its six values from separate
  // draws, a buy gets a price, a whole quantity from 1 to 10 and the mark that it is no sale.
  if (QLatin1String(entity) == QLatin1String("StockEntry")) {
    for (const char* key :
         {"open_amount", "high_amount", "low_amount", "close_amount", "adj_close_amount", "volume"})
      stamp(detail, money(), key);
  } else {
    stamp(detail, money(), "price");
    stamp(detail, double(random.bounded(10) + 1), "quantity");
    stamp(detail, false, "is_sale");
  }
  dynamic_cast<KvCDEntityObject*>(detail)->setStampedRelatedObject(QStringLiteral("stock"), stock);
  return detail;
}

// Seeding and editing both go through this choice, so the edits meet the stocks that have details.
// It stays the same on both copies because it depends on the IDs, which the edits leave alone; a
// renamed stock keeps its place.
QList<kvp::ManagedObject*> seededStocks(kvp::ManagedObjectContext* context) {
  return bySyncID(demotest::objectsOf(context, "Stock")).mid(0, 2);
}

void seedStockDetails(kvp::ManagedObjectContext* context, QRandomGenerator& random) {
  // The first stock's prices are entered by hand (asked about), the second's downloaded.
  if (!seededStocks(context).isEmpty()) stamp(seededStocks(context).first(), 0, "datasource");
  for (kvp::ManagedObject* stock : seededStocks(context)) {
    // Prices are seeded for February 1st to 4th. The edits add prices from February 5th on, so a
    // new entry cannot fall on a seeded day.
    for (int day = 1; day <= 4; ++day)
      newStockDetail(context, "StockEntry", stock, demotest::gmt(2026, 2, day), random);
    newStockDetail(context, "StockBuy", stock, demotest::gmt(2026, 1, 15), random);
  }
}

// Random edits of price entries and buys: prices, new entries for days the other side may
// price as well (one entry per day), deleted ones, new buys (alike on both sides now and then:
// buys are never matched by their values), changed and deleted buys.
QStringList editStockDetails(kvp::ManagedObjectContext* context, QRandomGenerator& random) {
  QStringList done;
  const QList<kvp::ManagedObject*> stocks = seededStocks(context);
  for (int i = 0, n = int(random.bounded(4)); i < n && !stocks.isEmpty(); ++i) {
    kvp::ManagedObject* stock = stocks.at(int(random.bounded(quint32(stocks.size()))));
    // Actions 0 to 2 concern price entries: change, add, delete. Actions 3 to 5 do the same for
    // buys, with adding first: add, change, delete. The entity derived from the action must match
    // this split.
    const quint32 action = random.bounded(6);
    const char* entity = action < 3 ? "StockEntry" : "StockBuy";
    // Only details of the chosen stock that are not deleted are collected, since they serve both
    // for the check of the day and for the pick below.
    QList<kvp::ManagedObject*> details;
    for (kvp::ManagedObject* detail : bySyncID(demotest::objectsOf(context, entity)))
      if (!detail->isDeleted() && detail->relatedObject("stock") == stock) details << detail;
    if (action == 1) {
      const QDateTime day = demotest::gmt(2026, 2, 5 + int(random.bounded(3)));
      // If this side already has a price for the day, from an earlier pass, the draw is dropped,
      // because a stock has one entry per day. The other side's entry for the day is not known
      // here, which is how pairs with different IDs come about.
      if (std::any_of(details.begin(), details.end(), [&](kvp::ManagedObject* detail) {
            return detail->dateValue("date").toUTC().date() == day.date();
          }))
        continue;
      done << "new price " +
                  newStockDetail(context, entity, stock, day.addSecs(random.bounded(3600)), random)
                      ->stringValue("sync_unique_id");
      continue;
    }
    if (action == 3) {
      QRandomGenerator same(7);  // the same buy on both sides
      done << "new buy " + newStockDetail(context, entity, stock, demotest::gmt(2026, 1, 20), same)
                               ->stringValue("sync_unique_id");
      continue;
    }
    if (details.isEmpty()) continue;
    kvp::ManagedObject* detail = details.at(int(random.bounded(quint32(details.size()))));
    const QString id = detail->stringValue("sync_unique_id");
    if (action == 2 || action == 5) {
      // The note is written before the deletion, and the pass ends here so that the deleted detail
      // is not changed below.
      done << QStringLiteral("delete %1 %2").arg(entity, id);
      context->deleteObject(detail);
      continue;
    }
    // Only actions 0 and 4 come this far, the first with a price entry and the second with a buy,
    // and the attribute is chosen accordingly.
    stamp(detail,
          QVariant::fromValue(
              kvp::Decimal(int(random.bounded(10000)) + 1).multiplyingByPowerOf10(-2)),
          action == 0 ? "close_amount" : "price");
    done << QStringLiteral("value %1 %2").arg(entity, id);
  }
  return done;
}

// A recurring split of `rule`.
kvp::ManagedObject* newRecurringSplit(kvp::ManagedObjectContext* context, kvp::ManagedObject* rule,
                                      const QString& title, QRandomGenerator& random) {
  // The title comes from the caller, the amount is drawn from -100.00 to 99.99. The draws come
  // from the caller's generator, so the number of splits made affects what later edits draw.
  kvp::ManagedObject* split = context->insertNewObjectForEntityForName("RecurringSplit");
  stamp(split, title, "title");
  stamp(split,
        QVariant::fromValue(
            kvp::Decimal(int(random.bounded(20000)) - 10000).multiplyingByPowerOf10(-2)),
        "amount");
  dynamic_cast<KvCDEntityObject*>(split)->setStampedRelatedObject(QStringLiteral("recurring_rule"),
                                                                  rule);
  return split;
}

// Gives the first two rules by ID the splits Part 0 and Part 1, so the base holds at most four.
// Rules beyond these two start without splits.
void seedRecurringSplits(kvp::ManagedObjectContext* context, QRandomGenerator& random) {
  for (kvp::ManagedObject* rule : bySyncID(demotest::objectsOf(context, "RecurringRule")).mid(0, 2))
    for (int i = 0; i < 2; ++i)
      newRecurringSplit(context, rule, QStringLiteral("Part %1").arg(i), random);
}

// Random edits of recurring splits: titles, amounts, categories, comments, new and deleted ones.
QStringList editRecurringSplits(kvp::ManagedObjectContext* context, QRandomGenerator& random,
                                const QString& side) {
  QStringList done;
  // One rule more than was seeded: a new split may go to a rule that had none, and both sides may
  // do so for the same rule.
  const QList<kvp::ManagedObject*> rules =
      bySyncID(demotest::objectsOf(context, "RecurringRule")).mid(0, 3);
  const QList<kvp::ManagedObject*> categories = bySyncID(demotest::objectsOf(context, "Category"));
  for (int i = 0, n = int(random.bounded(4)); i < n && !rules.isEmpty(); ++i) {
    QList<kvp::ManagedObject*> splits = bySyncID(demotest::objectsOf(context, "RecurringSplit"));
    splits.removeIf([](kvp::ManagedObject* object) { return object->isDeleted(); });
    const quint32 action = random.bounded(6);
    // Without any split left, a new one is made whatever action was drawn, since the other actions
    // need one to work on.
    if (action == 5 || splits.isEmpty()) {
      kvp::ManagedObject* rule = rules.at(int(random.bounded(quint32(rules.size()))));
      done << "new recurring split " + newRecurringSplit(context, rule, "New " + side, random)
                                           ->stringValue("sync_unique_id");
      continue;
    }
    kvp::ManagedObject* split = splits.at(int(random.bounded(quint32(splits.size()))));
    const QString id = split->stringValue("sync_unique_id");
    switch (action) {
      case 0:
        stamp(split, split->stringValue("title") + " " + side, "title");
        done << "recurring split title " + id;
        break;
      case 1:
        stamp(split,
              QVariant::fromValue(
                  kvp::Decimal(int(random.bounded(20000)) - 10000).multiplyingByPowerOf10(-2)),
              "amount");
        done << "recurring split amount " + id;
        break;
      case 2:
        // Without categories there is nothing to assign, and the pass leaves neither a change nor
        // a note.
        if (categories.isEmpty()) break;
        dynamic_cast<KvCDEntityObject*>(split)->setStampedRelatedObject(
            QStringLiteral("category"),
            categories.at(int(random.bounded(quint32(categories.size())))));
        done << "recurring split category " + id;
        break;
      case 3:
        stamp(split, "note " + side, "comment");
        done << "recurring split comment " + id;
        break;
      default:
        done << "delete recurring split " + id;
        context->deleteObject(split);
        break;
    }
  }
  return done;
}

// Random edits through a database's ordinary context: user settings, preferences, categories,
// contacts and their details, and deletions of contacts, categories and entries (which leave
// delete logs).
QString editDatabase(KvCOpenDatabaseManager* handle, QRandomGenerator& random,
                     QRandomGenerator& transactionsRandom, QRandomGenerator& kindsRandom,
                     QRandomGenerator& analysersRandom, QRandomGenerator& onlineRandom,
                     QRandomGenerator& reconcileRandom, QRandomGenerator& stockRandom,
                     QRandomGenerator& splitRandom) {
  // The edits run in a fixed order, and each kind takes its draws in turn from the generators
  // passed in by reference. Calling this for A and then for B therefore continues the streams and
  // gives the sides different edits. Adding or removing a draw changes everything that follows in
  // the same stream, and with it what a known seed tests.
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
    // Draws 5 to 64 days. Each of the settings here is changed with even odds, so a setting may be
    // changed on both sides, on one or on neither.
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
    // The existing preferences are read first and written back with two keys added, so the others
    // survive. A record without preferences starts from an empty map.
    QVariantMap prefs = record->prefsDictionary().value_or(QVariantMap());
    prefs.insert("userPrefDictIosProtectScreenTimeout", timeout);
    // One of only four keys, so the sides set the same key now and then and different ones
    // otherwise. The merge thus meets preferences that each side has extended on its own.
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
  // The side is read from the file name: runSeed puts " - Copy " into the name of the second
  // database and the first has no such part. Changing that name there would make both sides call
  // themselves A.
  const QString side = handle->databaseURL().toLocalFile().contains(" - Copy ") ? "B" : "A";
  // Needs at least one category, so each use is guarded by a check for an empty list.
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
        // A category may become neither its own parent nor a child of one of its descendants, as
        // that would form a ring. Such a draw passes without a change.
        if (parent != category && !parent->hasSupercategory(category)) {
          category->setSuper_category(parent);
          done << "parent " + category->sync_unique_id();
        }
        break;
      }
      default: {
        // The new category is not added to the list drawn from, so later passes neither edit it
        // nor use it as a parent. It can still be deleted below, where the objects are fetched
        // again.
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
        // Here the value is set by its key and the change date is raised by a call of its own.
        // Without that call the contact would keep its old date, and the winner rule would not see
        // the change.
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
        // Bank details, mail addresses and postal addresses are put into one list, so a single
        // draw covers all of them. A mail address only gets another type, the other two kinds are
        // deleted.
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
        // Made without a call of updateLastChangeDate. This is the contact without a change date
        // for which runScenario has to allow questions when it merges a second time.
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
  // Draws from the transactions' own stream, unlike the function of the same name in editKinds.
  // The list must not be empty, which the loop conditions ensure.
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
        // The days of all accounts are in the list, so a move can lead to another account and not
        // just to another date. Drawing the day the transaction already has is possible.
        entry->setDay_balance(dynamic_cast<KvCDDayBalance*>(anyOf(days)));
        done << "move " + id;
        break;
      case 6:
        // An existing transfer is removed. Otherwise a partner is drawn and accepted only if it is
        // another transaction and has no transfer yet, so that no third transaction loses its
        // partner.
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
        // The split belongs to the transaction, so the transaction is dated anew too. The removal
        // of a split below does the same.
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
    // Fetched again at this point, so contacts, categories and transactions added above can be
    // deleted in the same run.
    QList<kvp::ManagedObject*> objects = demotest::objectsOf(context, entity);
    std::sort(objects.begin(), objects.end(), [](kvp::ManagedObject* a, kvp::ManagedObject* b) {
      return a->valueForKey("sync_unique_id").toString() <
             b->valueForKey("sync_unique_id").toString();
    });
    const int deletions = objects.isEmpty() ? 0 : int(random.bounded(3));
    for (int i = 0; i < deletions && !objects.isEmpty(); ++i) {
      // Taking the object out of the list keeps a second draw from deleting it again. There are at
      // most two deletions per entity.
      kvp::ManagedObject* object = objects.takeAt(int(random.bounded(quint32(objects.size()))));
      done << QStringLiteral("delete %1 %2")
                  .arg(entity, object->valueForKey("sync_unique_id").toString());
      context->deleteObject(object);
    }
  }
  // The other kinds come after the deletions above, and attachments are hung on transactions, so
  // editKinds has to check whether a transaction it picked is already deleted.
  done << editKinds(context, kindsRandom, side);
  done << editAnalysers(context, user, analysersRandom, side);
  done << editOnlineAccess(context, onlineRandom, side);
  done << editReconciles(context, reconcileRandom);
  done << editStockDetails(context, stockRandom);
  done << editRecurringSplits(context, splitRandom, side);
  return done.join("; ");
}

// How the first merge of a seed decides: after a synchronisation of the two copies (the winner
// rule decides, objects changed on both sides are asked and answered by the seed's policy), or
// a local merge without date answered always A or always B.
enum class Scenario { LastSync, AlwaysA, AlwaysB };

// Takes a seed through the whole test. runSeeds chooses the seeds; runSeed makes a demo database,
// copies it, edits both copies and fixes the moment of synchronisation; runScenario merges them
// three times: A with B for the model, the result with B again, and B with A. The merge results
// are compared by an external script that reads the stores, so each database has to be saved and
// closed before it is copied or merged.
class MergeModelTest : public LocalMergeTest {
 protected:
  // Each seed with its own demo and edits; MERGE_MODEL_SEEDS="a,b,…" runs others than these.
  void runSeeds(Scenario scenario) {
    // One odd and one even seed, because runSeed lets the parity decide the answers after a
    // synchronisation. The default run thus covers both policies.
    QList<quint32> seeds{11, 12};
    const QByteArray extra = qgetenv("MERGE_MODEL_SEEDS");
    if (!extra.isEmpty()) {
      seeds.clear();
      // The variable replaces the default seeds and does not add to them. A part that is not a
      // number becomes seed 0.
      for (const QByteArray& part : extra.split(',')) seeds << part.trimmed().toUInt();
    }
    for (quint32 seed : seeds) {
      runSeed(seed, scenario);
      // A fatal assertion leaves only the function it stands in. Without this check the next seed
      // would start although the previous one was broken off.
      if (HasFatalFailure()) return;
    }
  }

  void runSeed(quint32 seed, Scenario scenario) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const QString folder = manager->databasesFolderURL().toLocalFile();
    QDir().mkpath(folder);
    const QUrl a = demotest::makeDemo(folder, seed, demotest::gmt(2026, 3, 15));
    ASSERT_FALSE(a.isEmpty());
    // Budgets, charts and reports in folders of both trees, in the base of both copies.
    QRandomGenerator analysersRandom(seed ^ 0x9d3u);
    // Each kind has its own generator, derived from the seed by a different constant. The ones
    // made here are used twice, first to fill the base and then for the edits, which go on where
    // the filling stopped.
    QRandomGenerator reconcileRandom(seed ^ 0x6e1u);
    QRandomGenerator stockRandom(seed ^ 0x2f5u);
    QRandomGenerator splitRandom(seed ^ 0x1a9u);
    manager->reloadAvailableDatabases();
    {
      // The base is completed before it is copied, so both copies share the IDs of all seeded
      // objects. Objects seeded after the copy would be strangers to each other.
      ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(a, QString()));
      KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(a);
      seedAnalysers(handle->managedObjectContext(), handle->currentUser(), analysersRandom);
      seedOnlineAccess(handle->managedObjectContext());
      seedReconciles(handle->managedObjectContext(), reconcileRandom);
      seedStockDetails(handle->managedObjectContext(), stockRandom);
      seedRecurringSplits(handle->managedObjectContext(), splitRandom);
      // Save, wait for the background thread, then close: the package on disk has to be complete
      // before copyPackage reads it. The edits below end in the same way before the merge.
      ASSERT_TRUE(handle->saveChanges(nullptr));
      handle->waitForCryptAndSyncThread();
      manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(a, false, false);
    }
    // The part " - Copy " is what editDatabase recognises side B by, so it must stay in the name.
    const QString copy = QDir(folder).filePath(KvCDatabaseManager::newDatabaseID() +
                                               QStringLiteral(" - Copy %1.kvdb").arg(seed));
    copyPackage(a.toLocalFile(), copy);
    const QUrl b = QUrl::fromLocalFile(copy);
    manager->reloadAvailableDatabases();

    // The copies were synchronised between their making and the edits: every change stamp of
    // the edits lies after this moment, every stamp of the demo before it.
    if (scenario == Scenario::LastSync) QThread::msleep(1100);
    // With a pause of 1.1 seconds on both sides the order holds even for dates cut to whole
    // seconds. If this moment is 10:00:05.300, the first edit comes no earlier than 10:00:06.400,
    // and 10:00:06 is still later. The local scenarios have no such moment to compare with and
    // skip the pauses.
    const QDateTime synchronised = QDateTime::currentDateTimeUtc();
    if (scenario == Scenario::LastSync) QThread::msleep(1100);

    QRandomGenerator random(seed);
    // The transactions and the other kinds draw from streams of their own: the earlier kinds'
    // edits of a seed stay as they were before the later ones were edited.
    QRandomGenerator transactionsRandom(seed ^ 0x7a5u);
    QRandomGenerator kindsRandom(seed ^ 0x3c1u);
    QRandomGenerator onlineRandom(seed ^ 0x4b7u);
    QString edits;
    // A is edited first and B second with the same generators. Exchanging the two would change the
    // edits that belong to a seed.
    for (const QUrl& url : {a, b}) {
      ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
      KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
      edits += (url == a ? "A: " : " | B: ") +
               editDatabase(handle, random, transactionsRandom, kindsRandom, analysersRandom,
                            onlineRandom, reconcileRandom, stockRandom, splitRandom);
      ASSERT_TRUE(handle->saveChanges(nullptr));
      handle->waitForCryptAndSyncThread();
      manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
    }
    // From here on each failure shows the edits of both sides, since the seed alone does not tell
    // what was done.
    SCOPED_TRACE(edits.toStdString());
    const std::optional<QDateTime> lastSync =
        scenario == Scenario::LastSync ? std::optional(synchronised) : std::nullopt;
    // After a synchronisation the policy follows the seed: 11 is odd and takes B, 12 is even and
    // keeps A. It matters only for questions the dates leave open. In the local scenarios the
    // policy is the scenario itself.
    runScenario(seed, a, b, lastSync,
                scenario == Scenario::AlwaysB || (scenario == Scenario::LastSync && seed % 2),
                edits);
  }

  // Three merges of the same pair. The first is compared with the model, the second merges B into
  // the result and must add nothing, the third swaps the sides and must give the same objects. The
  // policy and the last synchronisation are set anew before each of them, because the merge reads
  // both from the shared test objects.
  void runScenario(quint32 seed, const QUrl& a, const QUrl& b,
                   const std::optional<QDateTime>& lastSync, bool takeB, const QString& edits) {
    const QString name = QStringLiteral("%1%2").arg(lastSync ? "synchronised, " : "local, ",
                                                    takeB ? "policy B" : "policy A");
    SCOPED_TRACE(name.toStdString());
    // The digests are taken before the first merge and compared after it and again after the
    // third. A merge has to write a new database and leave its sources as they are.
    const QByteArray digestA = packageDigest(a.toLocalFile());
    const QByteArray digestB = packageDigest(b.toLocalFile());
    const auto store = [](const QUrl& url) {
      return KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
    };
    // Names the kept stores: "11-sB" is seed 11 after a synchronisation with policy B, "12-lA"
    // seed 12 merged locally with policy A.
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
    // The first check has to be the one for same-object questions, as those take other answers
    // than the conflicts do. For conflicts 2 takes B's side and 1 keeps A's.
    gui.mergeGui->policy = [takeB](const KvCMergeConflictQuest& quest) -> quint64 {
      if (quest.isSameObjectQuestion()) return 7;
      return takeB ? 2 : 1;
    };
    // Taken directly before the merge, since the model needs to know the time at which the merge
    // ran. Taking it afterwards would put it later than the dates the merge set.
    const qint64 clock = QDateTime::currentMSecsSinceEpoch();
    const QUrl merged = merge(a, b);
    gui.mergeGui->policy = nullptr;
    ASSERT_FALSE(merged.isEmpty());
    EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
    EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
    keep("a", a);
    keep("b", b);
    keep("r", merged);

    // Runs the script with a limit of two minutes and returns what it printed. The checks in it do
    // not end the test; if the script fails to start or prints nothing, the caller's minimum
    // number of rows is missed as well.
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
    // The times are passed in seconds with three decimals, so 1500 milliseconds become "1.500". A
    // dash stands for a merge without a last synchronisation.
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
      // Collects the beginning of each translated question up to its first placeholder, since the
      // rest depends on the objects. A text that began with the placeholder would give an empty
      // beginning, and that would match any question.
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
    // The function refers to the list of texts above and must not outlive it; it is replaced
    // before the mirrored merge and cleared after it. A question that is not expected is reported
    // as a failure but still answered, so that the merge can finish.
    gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
      const QString text = quest.question();
      const QVariantMap objectB = quest.objectB().toMap();
      // Counts as undated only if the question brings an object of B and this has no valid change
      // date. A question without such an object is not excused by this.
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
    // Reads the number that follows the label in the script's output. If the label is missing the
    // text is empty and converts to 0, so the check fails instead of passing without having
    // compared anything.
    EXPECT_GT(same.section("identical rows: ", 1).trimmed().toInt(), 50) << same.toStdString();

    // Symmetry: B merged with A keeping B's side of every conflict gives the same objects.
    factory->lastSync = lastSync;
    // The numbers are exchanged because the sides are: in this merge b stands in A's place. With
    // policy B the first merge answered 2 to take b, and here 1 keeps it.
    gui.mergeGui->policy = [takeB](const KvCMergeConflictQuest& quest) -> quint64 {
      if (quest.isSameObjectQuestion()) return 7;
      return takeB ? 1 : 2;
    };
    const QUrl mirrored = merge(b, a);
    gui.mergeGui->policy = nullptr;
    // The factory is shared, so the date is cleared to keep it from reaching a merge that is meant
    // to run without one.
    factory->lastSync.reset();
    ASSERT_FALSE(mirrored.isEmpty());
    keep("mirror", mirrored);
    const QString mirror = runOracle({"symmetry", store(merged), store(mirrored), ""});
    // A minimum is required for the same reason as before: a comparison that found no objects must
    // not pass.
    EXPECT_GT(mirror.section("symmetric objects: ", 1).trimmed().toInt(), 50)
        << mirror.toStdString();
    EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
    EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);

    // Every result opens.
    for (const QUrl& url : {merged, again, mirrored}) {
      // The result of each merge has to open like any other database. It is closed without saving,
      // so the check leaves nothing behind in it.
      EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()))
          << url.toString().toStdString();
      manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
    }
    // MERGE_MODEL_LOG=<file> collects each scenario's edits and the model's summary.
    if (qEnvironmentVariableIsSet("MERGE_MODEL_LOG")) {
      // The log is opened for appending, so the lines of all seeds and scenarios of a run gather
      // in one file. If it cannot be opened, the test goes on without it.
      QFile log(qEnvironmentVariable("MERGE_MODEL_LOG"));
      if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QStringLiteral("seed %1 (%2): %3 -> %4\n")
                      .arg(seed)
                      .arg(name, edits, out.trimmed())
                      .toUtf8());
    }
  }
};

// Here the dates decide about changes made on one side, and the seed's policy answers only what is
// left open. This is the scenario in which the pauses around the moment of synchronisation matter.
TEST_F(MergeModelTest, SynchronisedCopiesMergeAsTheModelSays) { runSeeds(Scenario::LastSync); }

// Without a last synchronisation there is no date to tell which side changed, so conflicts come up
// as questions and each is answered for A.
TEST_F(MergeModelTest, LocalMergeKeepingAMergesAsTheModelSays) { runSeeds(Scenario::AlwaysA); }

// The same as the test before with the opposite answer, so that the path which writes B's values
// into A is covered for every kind of conflict the edits bring about.
TEST_F(MergeModelTest, LocalMergeTakingBMergesAsTheModelSays) { runSeeds(Scenario::AlwaysB); }

}  // namespace
