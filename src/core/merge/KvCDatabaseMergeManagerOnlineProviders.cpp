// Online access: HBCI and OFX providers, paired by sync ID and else by their access data (asking
// when they agree only in part), and the relations that tie an account to its provider, paired
// by sync ID and else by account and provider. The last-import dates and the bank's balance of a
// relation always follow the later import, whoever wins its settings.

#include "KvCDatabaseMergeManager.h"

#include "KvCDAccount.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "EntityDescription.h"
#include "Localization.h"
#include "LocalizedCount.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>
#include <QtCore/QMap>

namespace {

// Says how two values are compared. With No, the attribute is transferred but its difference never
// leads to a question.
enum class ProviderCompare { No, Text, Number, Data };
struct ProviderAttribute {
  const char* key;
  // True keeps A's value when B has none; false lets an absent value in B clear the one in A.
  bool onlyWhenBHasOne;
  ProviderCompare compare;
};

// These rows drive the transfer, the comparison and the creation of a provider alike, so an
// attribute without a row is neither carried over from B nor noticed as a difference.
const ProviderAttribute kHBCIProviderAttributes[] = {
    {"title", false, ProviderCompare::Text},
    {"index", true, ProviderCompare::No},
    {"std_import_settings", true, ProviderCompare::Data},
    {"bank_id", false, ProviderCompare::Text},
    {"country_id", true, ProviderCompare::Number},
    {"version", true, ProviderCompare::Number},
    {"server_url", false, ProviderCompare::Text},
    {"user_id", false, ProviderCompare::Text},
    {"customer_id", false, ProviderCompare::Text},
    {"hbci_medium", true, ProviderCompare::Number},
};

// Same rules as for the HBCI rows. A difference in index alone is no conflict, and a missing
// country_id in B leaves A's value in place.
const ProviderAttribute kOFXProviderAttributes[] = {
    {"title", false, ProviderCompare::Text},
    {"index", true, ProviderCompare::No},
    {"std_import_settings", true, ProviderCompare::Data},
    {"user_id", false, ProviderCompare::Text},
    {"country_id", true, ProviderCompare::Number},
    {"version", true, ProviderCompare::Number},
    {"server_url", false, ProviderCompare::Text},
    {"fid", false, ProviderCompare::Text},
    {"org", false, ProviderCompare::Text},
    {"app_id", false, ProviderCompare::Text},
};

// One kind of provider: its entity, attributes, what identifies a login and what else must agree.
struct ProviderKind {
  const char* entity;
  // Points to one of the static tables above and owns nothing; the count must come from the same
  // table.
  const ProviderAttribute* attributes;
  std::size_t attributeCount;
  QList<const char*> identifying;  // texts that must be non-empty and equal
  // A difference in these texts or in the integers below does not rule out a pair, it only makes
  // the user confirm it.
  QList<const char*> agreeingTexts;
  QList<const char*> agreeingIntegers;
  // Asked while pairing, when the login agrees but the access settings do not. The other question
  // comes later, for a pair whose contents differ and for which no winner is found.
  const char* sameQuestion;
  const char* conflictQuestion;
};

// Built at the first call and shared from then on. The values are assigned by position, so they
// must follow the order of the struct's fields; two swapped texts would still compile.
const ProviderKind& hbciKind() {
  static const ProviderKind kind{"HBCIProvider",
                                 kHBCIProviderAttributes,
                                 std::size(kHBCIProviderAttributes),
                                 {"user_id", "bank_id"},
                                 {"customer_id", "server_url"},
                                 {"version", "hbci_medium"},
                                 "_SAME_HBCI_PROVIDER_QUEST",
                                 "_HBCI_PROVIDER_CONFLICT_QUEST"};
  return kind;
}

// Needs three identifying texts instead of two: an OFX provider in B without org is never paired
// by its login, only by sync ID.
const ProviderKind& ofxKind() {
  static const ProviderKind kind{"OFXProvider",
                                 kOFXProviderAttributes,
                                 std::size(kOFXProviderAttributes),
                                 {"user_id", "fid", "org"},
                                 {"server_url", "app_id"},
                                 {"version"},
                                 "_SAME_OFX_PROVIDER_QUEST",
                                 "_OFX_PROVIDER_CONFLICT_QUEST"};
  return kind;
}

bool onlineValueAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

QVariant onlineObject(kvp::ManagedObject* object) {
  return QVariant::fromValue<kvp::ManagedObject*>(object);
}

const QString& onlineIDKey() {
  static const QString key = QStringLiteral("sync_unique_id");
  return key;
}

const QString& onlineDateKey() {
  static const QString key = QStringLiteral("sync_last_change_date");
  return key;
}

// The two notifications must enclose the change. They are used for objects that A already has;
// newly created ones are filled without them.
void setAnnounced(kvp::ManagedObject* a, const QString& key, const QVariant& value) {
  a->willChangeValueForKey(key);
  a->setPrimitiveValueForKey(value, key);
  a->didChangeValueForKey(key);
}

// Source first, target second, unlike the comparing functions. With B lacking both bank_id and
// country_id, A's bank_id is cleared and its country_id kept. The sync ID is not copied, so a pair
// found by its login keeps two different IDs.
void transferProvider(const ProviderKind& kind, kvp::ManagedObject* b, kvp::ManagedObject* a) {
  for (std::size_t i = 0; i < kind.attributeCount; ++i) {
    const ProviderAttribute& attribute = kind.attributes[i];
    const QString key = QLatin1String(attribute.key);
    const QVariant value = b->primitiveValueForKey(key);
    if (attribute.onlyWhenBHasOne && onlineValueAbsent(value)) continue;
    setAnnounced(a, key, value);
  }
  // Equal stamps let the next merge pass over this pair without comparing it.
  a->setPrimitiveValueForKey(b->primitiveValueForKey(onlineDateKey()), onlineDateKey());
}

// Decides whether an undecided pair is worth a question; the first differing attribute ends the
// search.
bool providersDiffer(const ProviderKind& kind, const kvp::ManagedObject* a,
                     const kvp::ManagedObject* b) {
  for (std::size_t i = 0; i < kind.attributeCount; ++i) {
    const ProviderAttribute& attribute = kind.attributes[i];
    if (attribute.compare == ProviderCompare::No) continue;
    const QString key = QLatin1String(attribute.key);
    const QVariant x = a->primitiveValueForKey(key), y = b->primitiveValueForKey(key);
    if (onlineValueAbsent(x) && onlineValueAbsent(y)) continue;
    switch (attribute.compare) {
      case ProviderCompare::Text:
        // A missing text equals an empty one.
        if (a->stringValue(key) != b->stringValue(key)) return true;
        break;
      case ProviderCompare::Number:
        // Presence is compared apart from the number, so that a missing version differs from a
        // stored 0.
        if (onlineValueAbsent(x) != onlineValueAbsent(y) ||
            a->integerValue(key) != b->integerValue(key))
          return true;
        break;
      case ProviderCompare::Data:
        if (onlineValueAbsent(x) != onlineValueAbsent(y) || a->dataValue(key) != b->dataValue(key))
          return true;
        break;
      case ProviderCompare::No:
        break;
    }
  }
  return false;
}

// Login matching needs every identifying text and a country in B. Without this check, two
// providers that both lack a user_id would look like the same login.
bool takesPartInLoginMatching(const ProviderKind& kind, const kvp::ManagedObject* b) {
  for (const char* key : kind.identifying)
    if (b->stringValue(QLatin1String(key)).isEmpty()) return false;
  return !onlineValueAbsent(b->primitiveValueForKey(QStringLiteral("country_id")));
}

// Expects that takesPartInLoginMatching has accepted b. The texts of a then need no check for
// emptiness, as they must equal non-empty ones; its country does, since a missing number could
// otherwise pass for 0.
bool sameLogin(const ProviderKind& kind, const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
  for (const char* key : kind.identifying)
    if (a->stringValue(QLatin1String(key)) != b->stringValue(QLatin1String(key))) return false;
  const QString country = QStringLiteral("country_id");
  return !onlineValueAbsent(a->primitiveValueForKey(country)) &&
         a->integerValue(country) == b->integerValue(country);
}

// Decides whether a matching login is paired silently or only after the user has confirmed it.
// Title, index and import settings play no part here.
bool sameAccessSettings(const ProviderKind& kind, const kvp::ManagedObject* a,
                        const kvp::ManagedObject* b) {
  for (const char* key : kind.agreeingTexts)
    if (a->stringValue(QLatin1String(key)) != b->stringValue(QLatin1String(key))) return false;
  for (const char* key : kind.agreeingIntegers)
    if (a->integerValue(QLatin1String(key)) != b->integerValue(QLatin1String(key))) return false;
  return true;
}

}  // namespace

namespace {

// The provider map of one kind; `self` asks the questions and owns the trash set.
bool buildProviderMap(KvCDatabaseMergeManager& self, const ProviderKind& kind,
                      const QList<kvp::ManagedObject*>& providersB,
                      KvCDatabaseMergeManager::ObjectMapTable& map, KvErrorPtr* error) {
  // Goes from the surest match to the weakest: pairs by sync ID, then by login among what is left
  // on both sides, and creates the rest in A. The map leads from the B object to its counterpart
  // in A, and both kinds of provider share it.
  const QString entity = QLatin1String(kind.entity);
  auto candidates = self.allObjectsOfEntityNamedOfMocWithError(entity, self.mocA(), error);
  if (!candidates) return false;
  const auto deleted = self.deletedSyncIDsForKindWithError(entity, error);
  if (!deleted) return false;
  for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
    kvp::ManagedObject* provider = candidates->at(i);
    if (!deleted->contains(provider->stringValue(onlineIDKey()))) continue;
    candidates->removeAt(i);
    // Only noted for deletion, not deleted here. Being out of the candidates, it can no longer be
    // paired with a provider of B.
    self.onlineProviderObjectsToDelete.insert(provider);
  }
  if (providersB.isEmpty()) return true;
  // Ordered by sync ID, so that questions come in the same order on every run.
  QMap<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* provider : std::as_const(*candidates)) {
    const QString id = provider->stringValue(onlineIDKey());
    if (!id.isEmpty()) byID.insert(id, provider);
  }
  QList<kvp::ManagedObject*> unmatched;
  // All IDs are matched before any login is looked at. Otherwise a B provider with a similar login
  // could take the A provider that belongs by ID to a later one.
  for (kvp::ManagedObject* b : providersB) {
    const QString id = b->stringValue(onlineIDKey());
    if (!id.isEmpty() && byID.contains(id))
      map.setObjectForKey(byID.take(id), b);
    else if (!deleted->contains(id))
      unmatched << b;
  }
  if (!unmatched.isEmpty() && !byID.isEmpty()) {
    // Backwards because of removeAt. As B's list arrives sorted by sync ID, the questions start
    // with its highest ID.
    for (qsizetype i = unmatched.size() - 1; i >= 0 && !byID.isEmpty(); --i) {
      kvp::ManagedObject* b = unmatched.at(i);
      if (!takesPartInLoginMatching(kind, b)) continue;
      // The first A provider that fits, in the order of the IDs, is taken.
      for (auto it = byID.begin(); it != byID.end(); ++it) {
        kvp::ManagedObject* a = it.value();
        if (!sameLogin(kind, a, b)) continue;
        if (!sameAccessSettings(kind, a, b)) {
          const quint64 answer = self.askTheUserAboutSameObjectsObjectAObjectBUserDict(
              kvp::tr(kind.sameQuestion, "KvCDatabaseMerge"), onlineObject(a), onlineObject(b),
              std::nullopt);
          // Rules out this A provider only. The search goes on with the next one, and if none is
          // accepted, b is created as a new provider.
          if (answer == KvCDatabaseMergeManager::AnswerNotSameObject) continue;
          // A cancelled question has cancelled the merge: nothing more is created.
          if (answer != KvCDatabaseMergeManager::AnswerSameObject) return true;
        }
        map.setObjectForKey(a, b);
        unmatched.removeAt(i);
        // The iterator is invalid after erase, so the loop must end here. Without the erase,
        // another B provider could be paired with the same A provider.
        byID.erase(it);
        break;
      }
    }
  }
  // What is still unmatched exists only in B. Here the rows are copied without regard to
  // onlyWhenBHasOne, absent values included, since there is no earlier value of A to keep.
  for (kvp::ManagedObject* b : std::as_const(unmatched)) {
    kvp::ManagedObject* a = self.mocA()->insertNewObjectForEntityForName(entity);
    if (!a) continue;
    for (std::size_t i = 0; i < kind.attributeCount; ++i) {
      const QString key = QLatin1String(kind.attributes[i].key);
      a->setPrimitiveValueForKey(b->primitiveValueForKey(key), key);
    }
    // With B's ID the next merge pairs the two directly, without comparing logins or asking.
    a->setPrimitiveValueForKey(b->primitiveValueForKey(onlineIDKey()), onlineIDKey());
    a->setPrimitiveValueForKey(b->primitiveValueForKey(onlineDateKey()), onlineDateKey());
    map.setObjectForKey(a, b);
  }
  return true;
}

// Settles one pair for both kinds: equal valid stamps need nothing, then the winner rule decides,
// and without a winner the contents do. Providers just created from B carry its stamp and, if it
// is valid, leave at the first check.
bool mergeProviderPair(KvCDatabaseMergeManager& self, const ProviderKind& kind,
                       kvp::ManagedObject* a, kvp::ManagedObject* b) {
  const QDateTime dateA = a->dateValue(onlineDateKey()), dateB = b->dateValue(onlineDateKey());
  if (dateA.isValid() && dateB.isValid() && dateA == dateB) return true;
  kvp::ManagedObject* w =
      self.winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
  if (w == b) {
    transferProvider(kind, b, a);
    return true;
  }
  // A has won and already holds the values that count.
  if (w) return true;
  // Without a difference nobody is asked. The answer is set to AnswerKeepA, so that A's stamp is
  // raised just as after a real decision for A.
  const quint64 answer =
      providersDiffer(kind, a, b)
          ? self.askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                kvp::tr(kind.conflictQuestion, "KvCDatabaseMerge"), onlineObject(a),
                onlineObject(b), false, QString(), std::nullopt, QVariant())
          : quint64(KvCDatabaseMergeManager::AnswerKeepA);
  if (answer == KvCDatabaseMergeManager::AnswerTakeB)
    transferProvider(kind, b, a);
  else if (answer != KvCDatabaseMergeManager::AnswerCancel)
    // Kept against B: no older than B, so that the next synchronisation keeps the decision.
    self.raiseKeptDateToB(a, b);
  return true;
}

// One map holds HBCI and OFX providers, so the entity is checked before a pair goes to the code
// for its kind. A null object or a missing entity gives false.
bool isOfEntity(const kvp::ManagedObject* object, const char* entity) {
  return object && object->entity() && object->entity()->name() == QLatin1String(entity);
}

}  // namespace

// This and the following methods only choose the kind; the work is done once in the functions
// above.
bool KvCDatabaseMergeManager::buildHBCIProviderMapTableWithBHBCIProviderWithOnlineProviderMapTable(
    const QList<kvp::ManagedObject*>& providersB, ObjectMapTable& map, KvErrorPtr* error) {
  return buildProviderMap(*this, hbciKind(), providersB, map, error);
}

bool KvCDatabaseMergeManager::buildOFXProviderMapTableWithBOFXProviderWithOnlineProviderMapTable(
    const QList<kvp::ManagedObject*>& providersB, ObjectMapTable& map, KvErrorPtr* error) {
  return buildProviderMap(*this, ofxKind(), providersB, map, error);
}

// Takes b before a, whereas the merge methods take a before b. Both are plain object pointers, so
// the compiler does not notice a mix-up.
void KvCDatabaseMergeManager::transferAttributesFromHBCIProviderBToHBCIProviderA(
    kvp::ManagedObject* b, kvp::ManagedObject* a) {
  transferProvider(hbciKind(), b, a);
}

void KvCDatabaseMergeManager::transferAttributesFromOFXProviderBToOFXProviderA(
    kvp::ManagedObject* b, kvp::ManagedObject* a) {
  transferProvider(ofxKind(), b, a);
}

// Neither the map nor the error is used: a provider pair needs no other objects, and the result is
// always true.
bool KvCDatabaseMergeManager::mergeHBCIProviderAWithHBCIProviderBWithOnlineProviderMapTable(
    kvp::ManagedObject* a, kvp::ManagedObject* b, ObjectMapTable&, KvErrorPtr*) {
  return mergeProviderPair(*this, hbciKind(), a, b);
}

bool KvCDatabaseMergeManager::mergeOFXProviderAWithOFXProviderBWithOnlineProviderMapTable(
    kvp::ManagedObject* a, kvp::ManagedObject* b, ObjectMapTable&, KvErrorPtr*) {
  return mergeProviderPair(*this, ofxKind(), a, b);
}

// Fills providers, which mergeOnlineRelationsWithError needs to find A's counterpart of a
// provider, so this must run first. As elsewhere in the merge, a cancel returns true and only an
// error returns false.
bool KvCDatabaseMergeManager::mergeOnlineProvidersWithError(ObjectMapTable& providers,
                                                            KvErrorPtr* error) {
  if (isThreadCancelled()) return true;
  // Returns no value when loading fails. The sort is stable, so providers with equal or empty IDs
  // keep the order in which they were loaded.
  const auto sortedB = [&](const char* entity) {
    auto list = allObjectsOfEntityNamedOfMocWithError(QLatin1String(entity), m_mocB.get(), error);
    if (list)
      std::stable_sort(list->begin(), list->end(), [](auto* x, auto* y) {
        return x->stringValue(onlineIDKey()) < y->stringValue(onlineIDKey());
      });
    return list;
  };
  const auto hbciB = sortedB("HBCIProvider");
  if (!hbciB) return false;
  const auto ofxB = sortedB("OFXProvider");
  if (!ofxB) return false;
  if (!hbciB->isEmpty() || !ofxB->isEmpty())
    updateGuiProgressDescription(kvp::tr("_MERGE_ONLINE_PROVIDER", "KvCDatabaseMerge"));
  // Checked before the maps are built, as that step already marks and creates objects in A.
  if (isThreadCancelled()) return true;
  // Called even with empty lists, because providers recorded as deleted are marked there.
  if (!buildHBCIProviderMapTableWithBHBCIProviderWithOnlineProviderMapTable(*hbciB, providers,
                                                                            error) ||
      !buildOFXProviderMapTableWithBOFXProviderWithOnlineProviderMapTable(*ofxB, providers, error))
    return false;
  // The map may be incomplete after a cancelled question, so no pair is merged from it.
  if (isThreadCancelled()) return true;
  // Follows the sorted list and not the map, which keeps conflict questions in a steady order.
  for (kvp::ManagedObject* b : std::as_const(*hbciB)) {
    if (isThreadCancelled()) break;
    const auto a = providers.objectForKey(b);
    if (a && isOfEntity(*a, "HBCIProvider"))
      mergeHBCIProviderAWithHBCIProviderBWithOnlineProviderMapTable(*a, b, providers, error);
  }
  for (kvp::ManagedObject* b : std::as_const(*ofxB)) {
    if (isThreadCancelled()) break;
    const auto a = providers.objectForKey(b);
    if (a && isOfEntity(*a, "OFXProvider"))
      mergeOFXProviderAWithOFXProviderBWithOnlineProviderMapTable(*a, b, providers, error);
  }
  // The values of B are needed until the last pair is merged, so the refresh waits until both
  // loops are done.
  for (kvp::ManagedObject* b : *hbciB + *ofxB) m_mocB->refreshObject(b, false);
  return true;
}

// Works like the pairing of providers, but the second step compares account and provider instead
// of a login and never asks. It needs the finished provider map and mappedAccounts.
bool KvCDatabaseMergeManager::
    buildOnlineRelationsMapTableWithBOnlineRelationsWithOnlineRelationsMapTable(
        const QList<kvp::ManagedObject*>& relationsB, ObjectMapTable& relations,
        ObjectMapTable& providers, KvErrorPtr* error) {
  const QString entity = QStringLiteral("OnlineProviderRelation");
  auto candidates = allObjectsOfEntityNamedOfMocWithError(entity, m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(entity, error);
  if (!deleted) return false;
  for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
    kvp::ManagedObject* relation = candidates->at(i);
    if (!deleted->contains(relation->stringValue(onlineIDKey()))) continue;
    candidates->removeAt(i);
    // Only marked here, like the providers; the relation leaves the candidates and cannot be
    // paired any more.
    onlineRelationsToDelete.insert(relation);
  }
  if (relationsB.isEmpty()) return true;
  QMap<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* relation : std::as_const(*candidates)) {
    const QString id = relation->stringValue(onlineIDKey());
    if (!id.isEmpty()) byID.insert(id, relation);
  }
  QList<kvp::ManagedObject*> unmatched;
  for (kvp::ManagedObject* b : relationsB) {
    const QString id = b->stringValue(onlineIDKey());
    if (!id.isEmpty() && byID.contains(id))
      relations.setObjectForKey(byID.take(id), b);
    else if (!deleted->contains(id))
      unmatched << b;
  }
  if (!unmatched.isEmpty() && !byID.isEmpty()) {
    for (qsizetype i = unmatched.size() - 1; i >= 0 && !byID.isEmpty(); --i) {
      kvp::ManagedObject* b = unmatched.at(i);
      kvp::ManagedObject* accountB = b->relatedObject(QStringLiteral("account"));
      kvp::ManagedObject* providerB = b->relatedObject(QStringLiteral("online_provider"));
      // B's account and provider are translated into their counterparts in A, as objects of the
      // two databases cannot be compared directly.
      const auto accountA = accountB ? mappedAccounts.objectForKey(accountB) : std::nullopt;
      const auto providerA = providerB ? providers.objectForKey(providerB) : std::nullopt;
      // A relation whose account or provider has no counterpart in A is dropped. The fill method
      // repeats this test, because this loop does not run when A has no free relation left.
      if (!accountA || !providerA) {
        unmatched.removeAt(i);
        continue;
      }
      for (auto it = byID.begin(); it != byID.end(); ++it) {
        kvp::ManagedObject* a = it.value();
        // Comparing pointers is enough here, as both sides are objects of A.
        if (a->relatedObject(QStringLiteral("account")) != *accountA ||
            a->relatedObject(QStringLiteral("online_provider")) != *providerA)
          continue;
        // A and B may have different sync IDs here; the relation of A keeps its own. Differing
        // settings are left to the later merge of the pair.
        relations.setObjectForKey(a, b);
        unmatched.removeAt(i);
        byID.erase(it);
        break;
      }
    }
  }
  fillMapTableByCreateNewOnlineRelationForOnlineRelationsFromB(unmatched, relations, providers);
  return true;
}

namespace {

// The import dates and the balance are copied along with the settings. The later merge of the new
// pair then finds equal import dates and has nothing to replace.
const char* const kRelationCreatedKeys[] = {"auto_load_time_interval", "show_online_amount",
                                            "import_settings",         "last_import_date",
                                            "last_import_try_date",    "online_amount"};

}  // namespace

// Creates a relation only when both of its ends exist in A. The caller passes only relations that
// found no partner by ID or by account and provider.
void KvCDatabaseMergeManager::fillMapTableByCreateNewOnlineRelationForOnlineRelationsFromB(
    const QList<kvp::ManagedObject*>& relationsB, ObjectMapTable& relations,
    ObjectMapTable& providers) {
  for (kvp::ManagedObject* b : relationsB) {
    kvp::ManagedObject* accountB = b->relatedObject(QStringLiteral("account"));
    kvp::ManagedObject* providerB = b->relatedObject(QStringLiteral("online_provider"));
    const auto accountA = accountB ? mappedAccounts.objectForKey(accountB) : std::nullopt;
    const auto providerA = providerB ? providers.objectForKey(providerB) : std::nullopt;
    if (!accountA || !providerA) continue;
    kvp::ManagedObject* a =
        m_mocA->insertNewObjectForEntityForName(QStringLiteral("OnlineProviderRelation"));
    if (!a) continue;
    for (const char* key : kRelationCreatedKeys)
      a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)), QLatin1String(key));
    // Both ends must be objects of A, hence the mapped ones and not those that b refers to.
    a->setRelatedObject(QStringLiteral("online_provider"), *providerA);
    a->setRelatedObject(QStringLiteral("account"), *accountA);
    a->setPrimitiveValueForKey(b->primitiveValueForKey(onlineIDKey()), onlineIDKey());
    a->setPrimitiveValueForKey(b->primitiveValueForKey(onlineDateKey()), onlineDateKey());
    relations.setObjectForKey(a, b);
  }
}

// Has two independent parts: the settings follow the stamps, the winner rule or the user's
// answers, while the import data follow the later import. The second part also runs when the
// stamps are equal or A has won.
bool KvCDatabaseMergeManager::mergeOnlineRelationAWithOnlineRelationB(kvp::ManagedObject* a,
                                                                      kvp::ManagedObject* b,
                                                                      KvErrorPtr*) {
  const QString intervalKey = QStringLiteral("auto_load_time_interval");
  const QString showKey = QStringLiteral("show_online_amount");
  const QString settingsKey = QStringLiteral("import_settings");
  const QDateTime dateA = a->dateValue(onlineDateKey()), dateB = b->dateValue(onlineDateKey());
  if (!(dateA.isValid() && dateB.isValid() && dateA == dateB)) {
    kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
    // B's settings are taken as a whole, absent values included, so A can lose a value that B does
    // not have.
    if (w == b) {
      for (const QString& key : {settingsKey, intervalKey, showKey})
        setAnnounced(a, key, b->primitiveValueForKey(key));
      a->setPrimitiveValueForKey(b->primitiveValueForKey(onlineDateKey()), onlineDateKey());
    } else if (!w) {
      auto* account = dynamic_cast<KvCDAccount*>(a->relatedObject(QStringLiteral("account")));
      // Without an account the questions show an empty title and get a null object as context.
      const QString title = account ? account->title_for_gui() : QString();
      const QVariant context = onlineObject(account);
      const QVariant intervalA = a->primitiveValueForKey(intervalKey);
      const QVariant intervalB = b->primitiveValueForKey(intervalKey);
      // Only two existing intervals can be in conflict. If B alone has one, it is taken without a
      // question; if A alone has one, it stays.
      if (!onlineValueAbsent(intervalA) && !onlineValueAbsent(intervalB)) {
        // The values are compared first, so that 900 on both sides asks nothing, while 60 against
        // 900 shows the user both as readable texts.
        if (a->integerValue(intervalKey) != b->integerValue(intervalKey) &&
            askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                kvp::tr("_ONLINE_RELATION_AUTOLOADTIME_CONFLICT", "KvCDatabaseMerge").arg(title),
                loadTimeIntervalDescriptionStringForSecounds(a->integerValue(intervalKey)),
                loadTimeIntervalDescriptionStringForSecounds(b->integerValue(intervalKey)), false,
                QString(), std::nullopt, context) == AnswerTakeB)
          setAnnounced(a, intervalKey, intervalB);
      } else if (!onlineValueAbsent(intervalB)) {
        setAnnounced(a, intervalKey, intervalB);
      }
      // A cancel during the first question must not be followed by a second one.
      if (!isThreadCancelled() && a->boolValue(showKey) != b->boolValue(showKey)) {
        const auto yesNo = [](bool value) {
          return kvp::tr(value ? "_YES" : "_NO", "KvCoreLocalizable");
        };
        if (askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                kvp::tr("_ONLINE_RELATION_SHOWONLINEAMOUNT_CONFLICT", "KvCDatabaseMerge")
                    .arg(title),
                yesNo(a->boolValue(showKey)), yesNo(b->boolValue(showKey)), false, QString(),
                std::nullopt, context) == AnswerTakeB)
          setAnnounced(a, showKey, b->primitiveValueForKey(showKey));
      }
      // Import settings are not asked about: they follow B when its stamp is later. Taking over
      // that stamp makes the pair equal, unless the limit below lowers it.
      if (dateA.isValid() && dateB.isValid() && dateA < dateB) {
        const QVariant settings = b->primitiveValueForKey(settingsKey);
        if (!onlineValueAbsent(settings)) setAnnounced(a, settingsKey, settings);
        a->setPrimitiveValueForKey(dateB, onlineDateKey());
      }
      // A stamp ahead of the present is set back to now: with 12:00 as the present, a stamp of
      // 15:00 taken from B becomes 12:00.
      const QDateTime now = KvHelper::actual_sync_date();
      if (a->dateValue(onlineDateKey()) > now) a->setPrimitiveValueForKey(now, onlineDateKey());
    }
  }
  // The later import wins whatever was decided above: the bank's balance belongs to it.
  const QString importKey = QStringLiteral("last_import_date");
  const QString tryKey = QStringLiteral("last_import_try_date");
  const QDateTime importB = b->dateValue(importKey), importA = a->dateValue(importKey);
  // With imports on 3 May in A and 5 May in B, B's data are taken; with equal dates or a later one
  // in A, nothing changes. A missing date in A loses to any valid one in B.
  if (importB.isValid() && (!importA.isValid() || importA < importB)) {
    const QDateTime now = KvHelper::actual_Kv_date();
    // Limited to the present, since a date in the future would beat every real import until that
    // day.
    setAnnounced(a, importKey, std::min(importB, now));
    const QDateTime tryB = b->dateValue(tryKey);
    // Cleared when B has none, so that A's old attempt does not stand beside B's import.
    setAnnounced(a, tryKey, tryB.isValid() ? QVariant(std::min(tryB, now)) : QVariant());
    // Copied even when absent: a balance left over from A would not belong to the import date just
    // set.
    setAnnounced(a, QStringLiteral("online_amount"),
                 b->primitiveValueForKey(QStringLiteral("online_amount")));
  }
  return true;
}

// Gives the text shown for an interval in a conflict question. Known values have their own text,
// other positive ones such as 300 show the number of seconds, and other negative ones such as -5
// give a question mark.
QString KvCDatabaseMergeManager::loadTimeIntervalDescriptionStringForSecounds(qint64 seconds) {
  const char* key = nullptr;
  switch (seconds) {
    case 0:
      key = "_ACC_SETTINGS_INTERVAL_MANUALLY";
      break;
    case 60:
      key = "_ACC_SETTINGS_INTERVAL_1";
      break;
    case 900:
      key = "_ACC_SETTINGS_INTERVAL_15";
      break;
    case 1800:
      key = "_ACC_SETTINGS_INTERVAL_30";
      break;
    case 3600:
      key = "_ACC_SETTINGS_INTERVAL_60";
      break;
    case 7200:
      key = "_ACC_SETTINGS_INTERVAL_120";
      break;
    // The negative values are special choices and not durations, so they must be handled before
    // the check for positive seconds.
    case -1:
      key = "_ACC_SETTINGS_INTERVAL_START_UP";
      break;
    case -2:
      key = "_ACC_SETTINGS_INTERVAL_APPLICATION_SETTINGS";
      break;
    default:
      break;
  }
  if (key) return kvp::tr(key, "KvCoreLocalizable");
  if (seconds > 0) return kvp::trCount("_ACC_SETTINGS_INTERVAL_X_SECS", seconds).arg(seconds);
  return QStringLiteral("?");
}

// Must follow mergeOnlineProvidersWithError, whose map it reads, and the step that fills
// mappedAccounts; a relation whose ends are not found there is not created.
bool KvCDatabaseMergeManager::mergeOnlineRelationsWithError(ObjectMapTable& providers,
                                                            KvErrorPtr* error) {
  if (isThreadCancelled()) return true;
  auto relationsB = allObjectsOfEntityNamedOfMocWithError(QStringLiteral("OnlineProviderRelation"),
                                                          m_mocB.get(), error);
  if (!relationsB) return false;
  // Sorting by sync ID keeps the order of the questions the same, however the relations were
  // loaded.
  std::stable_sort(relationsB->begin(), relationsB->end(), [](auto* x, auto* y) {
    return x->stringValue(onlineIDKey()) < y->stringValue(onlineIDKey());
  });
  ObjectMapTable relations;
  // Not skipped for an empty list, as the relations of A that are recorded as deleted are marked
  // in this call.
  if (!buildOnlineRelationsMapTableWithBOnlineRelationsWithOnlineRelationsMapTable(
          *relationsB, relations, providers, error))
    return false;
  for (kvp::ManagedObject* b : std::as_const(*relationsB)) {
    // Checked before each pair, because a question about the previous one may have cancelled the
    // merge.
    if (isThreadCancelled()) break;
    const auto a = relations.objectForKey(b);
    if (a && isOfEntity(*a, "OnlineProviderRelation"))
      mergeOnlineRelationAWithOnlineRelationB(*a, b, error);
  }
  // Comes after the loop, since merging a pair still reads the settings, dates and balance from b.
  for (kvp::ManagedObject* b : std::as_const(*relationsB)) m_mocB->refreshObject(b, false);
  return true;
}
