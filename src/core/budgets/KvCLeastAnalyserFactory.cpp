/*
 * Selects the entries that count for one analyser object and wraps them with amounts in that
 * object's currency. The factory builds a LeastAnalyser, whose constructor runs the whole of
 * compute: it settles the accounts, fetches their entries for the period, filters them by sign,
 * category and contact, and converts what is left. The getters return the stored lists, so changed
 * data or rates need a new analyser.
 */
#include "KvCLeastAnalyserFactory.h"

#include "KvCAnalyserProtocol.h"
#include "KvCDAccount.h"
#include "KvCDAnalyserObject.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCNumberFormatter.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace {

// The analysis, done when it is made; it keeps only values.
class LeastAnalyser : public KvCAnalyserProtocol {
 public:
  // The fetches run during construction, so the object must be made where the context may be used.
  LeastAnalyser(KvCAnalyserFactory::Kind kind, KvCDAnalyserObject* object,
                const KvCAnalyserFactory::Environment& environment) {
    compute(kind, object, environment);
  }
  QList<KvCAnalyserEntryWrapper> relevantDataObjects() const override { return m_objects; }
  QStringList missingRateCurrencies() const override { return m_missing; }
  QList<KvCAnalyserEntryWrapper> unconvertedDataObjects() const override { return m_unconverted; }
  // The user object is not kept by the analyser, so there is nothing to detach.
  void removeAnalyserUserObject(KvAnalyserUserObjectProtocol*) override {}

 private:
  void compute(KvCAnalyserFactory::Kind kind, KvCDAnalyserObject* object,
               const KvCAnalyserFactory::Environment& environment);

  // An entry lands here or in m_unconverted, not in both.
  QList<KvCAnalyserEntryWrapper> m_objects;
  QList<KvCAnalyserEntryWrapper> m_unconverted;
  QStringList m_missing;  // sorted
};

// An environment without a callback counts as not cancelled.
bool cancelled(const KvCAnalyserFactory::Environment& environment) {
  return environment.isCancelled && environment.isCancelled();
}

// Leaves the lists empty when there is no object, context or account. A cancel inside the entry
// loop returns with what was gathered so far and without the final sort, so the result of a
// cancelled run is partial.
void LeastAnalyser::compute(KvCAnalyserFactory::Kind kind, KvCDAnalyserObject* object,
                            const KvCAnalyserFactory::Environment& environment) {
  kvp::ManagedObjectContext* context = environment.context;
  if (!object || !context) return;
  // The accounts: hand-picked ones and the classes the flags name.
  QSet<KvCDAccount*> accounts;
  for (KvCDAccount* account : object->accounts()) accounts.insert(account);
  const bool autoActive = object->is_auto_active_accounts();
  const bool autoInactive = object->is_auto_inactive_accounts();
  const bool autoOld = object->is_auto_old_accounts();
  if (autoActive || autoInactive || autoOld) {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Account"));
    // A failed fetch is treated like one that found nothing, which leaves the hand-picked
    // accounts.
    for (kvp::ManagedObject* found :
         context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>())) {
      auto* account = dynamic_cast<KvCDAccount*>(found);
      if (!account) continue;
      // The three classes exclude each other and old wins: an account both old and included in
      // funds is taken by the old flag, not by the active one.
      const bool old = account->old_account();
      const bool active = !old && account->included_in_funds();
      if ((old && autoOld) || (active && autoActive) || (!old && !active && autoInactive))
        accounts.insert(account);
    }
  }
  if (accounts.isEmpty() || cancelled(environment)) return;

  const QString currency = object->currency();
  const QDateTime start = object->start_date();
  const QDateTime end = object->end_date();
  const bool useCategories = object->use_categories();
  const bool allCategories = object->is_all_categories();
  const bool noCategory = object->is_using_no_category_objects();
  const bool mergeSubcategories = object->is_merge_subcategories();
  const bool useContacts = object->use_contacts();
  const bool allContacts = object->is_all_contacts();
  const bool noContact = object->is_using_no_contact_objects();
  QSet<KvCDCategory*> categories;
  if (useCategories && !allCategories)
    for (KvCDCategory* category : object->categories()) categories.insert(category);
  QSet<KvCDContact*> contacts;
  if (useContacts && !allContacts)
    for (KvCDContact* contact : object->contacts()) contacts.insert(contact);

  QList<kvp::ManagedObject*> accountList;
  for (KvCDAccount* account : accounts) accountList.append(account);
  // A condition added to the format must append its argument in the same step, as placeholders and
  // arguments pair up by position: with a start date alone there are two, the accounts and then
  // the date.
  QString format = QStringLiteral("is_active == YES AND day_balance.account IN %@");
  QVariantList arguments{kvp::Predicate::argument(accountList)};
  // An invalid date leaves its side of the period open; both bounds are inclusive.
  if (start.isValid()) {
    format += QStringLiteral(" AND day_balance.date >= %@");
    arguments.append(start);
  }
  if (end.isValid()) {
    format += QStringLiteral(" AND day_balance.date <= %@");
    arguments.append(end);
  }
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  request.setIncludesSubentities(false);
  request.setPredicate(kvp::Predicate::withFormat(format, arguments));
  const QList<kvp::ManagedObject*> entries =
      context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>());

  // Both caches last for this run: a rate is asked for once per currency, so entries of one
  // currency share the same rate.
  QHash<KvCDAccount*, QString> currencies;
  QHash<QString, kvp::Decimal> rates;
  const kvp::DecimalHandler& cents = KvCNumberFormatter::standardKavaroNumberHandler();
  for (kvp::ManagedObject* found : entries) {
    if (cancelled(environment)) return;
    auto* entry = dynamic_cast<KvCDEntry*>(found);
    if (!entry) continue;
    const kvp::Decimal amount = entry->amount();
    // Without this check a NaN amount would pass for a kind that has no sign rule.
    if (amount.isNaN()) continue;
    // A zero amount fails both sign rules and stays in for the remaining kind.
    if (kind == KvCAnalyserFactory::Kind::Expenses && !(amount < kvp::Decimal::zero())) continue;
    if (kind == KvCAnalyserFactory::Kind::Income && !(amount > kvp::Decimal::zero())) continue;
    // Stays null while the category filter is off, so the wrapper then carries no category even if
    // the entry has one.
    KvCDCategory* category = nullptr;
    if (useCategories) {
      category = entry->category();
      bool keep = category ? allCategories : noCategory;
      if (category && !keep) {
        QSet<KvCDCategory*> seen;
        // With merging on, the walk climbs to the parents, so an entry in a child of a picked
        // category is kept; with merging off it ends after the entry's own category. The seen set
        // stops the climb if the parents form a ring.
        for (KvCDCategory* up = category; up && !seen.contains(up);
             up = mergeSubcategories ? up->super_category() : nullptr) {
          if (categories.contains(up)) keep = true;
          seen.insert(up);
        }
      }
      if (!keep) continue;
    }
    KvCDContact* contact = nullptr;
    if (useContacts) {
      contact = entry->transfer_contact();
      const bool keep = contact ? (allContacts || contacts.contains(contact)) : noContact;
      if (!keep) continue;
    }
    KvCDDayBalance* day = entry->day_balance();
    KvCDAccount* account = day ? day->account() : nullptr;
    if (!account) continue;
    auto known = currencies.find(account);
    if (known == currencies.end()) known = currencies.insert(account, account->currency());
    KvCAnalyserEntryWrapper wrapper;
    wrapper.originalEntry = entry;
    wrapper.category = category;
    wrapper.transfer_contact = contact;
    // An unknown currency on either side is treated as the same currency, and the amount is taken
    // over as it is.
    if (known.value() == currency || known.value().isEmpty() || currency.isEmpty()) {
      wrapper.amount = amount;
      wrapper.isPlainEntry = true;
    } else {
      auto rate = rates.find(known.value());
      // A missing callback yields zero, which is handled below as no rate. That answer is cached
      // as well, so it is not asked for again.
      if (rate == rates.end()) {
        const kvp::Decimal value =
            environment.currentExchangeRateFromTo
                ? environment.currentExchangeRateFromTo(known.value(), currency)
                : kvp::Decimal::zero();
        rate = rates.insert(known.value(), value);
      }
      wrapper.isCircaAmount = true;
      if (rate.value().isNaN() || rate.value() == kvp::Decimal::zero()) {
        // No rate: counts as nothing (the result is approximate) and is listed apart in its
        // own currency, and the budget says which rate it lacks.
        wrapper.amount = amount;
        wrapper.currency = known.value();
        wrapper.notConverted = true;
        if (!m_missing.contains(known.value())) m_missing.append(known.value());
        m_unconverted.append(wrapper);
        continue;
      }
      // Each entry is converted on its own, before any summing: -10 at a rate of 0.5 becomes -5.
      wrapper.amount = amount.multiplyingBy(rate.value(), cents);
    }
    m_objects.append(wrapper);
  }
  // Makes the order independent of the order in which entries were fetched.
  m_missing.sort();
}

}  // namespace

// Null comes back for a missing object or user; a missing context gives an analyser with empty
// lists instead.
std::unique_ptr<KvCAnalyserProtocol>
KvCLeastAnalyserFactory::newAnalyserForAnalyserObjectUserObject(Kind kind,
                                                                KvCDAnalyserObject* object,
                                                                KvAnalyserUserObjectProtocol* user,
                                                                const Environment& environment) {
  if (!object || !user) return nullptr;
  return std::make_unique<LeastAnalyser>(kind, object, environment);
}
