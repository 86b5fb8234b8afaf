/*
 * Turns the settings of an analysis into the concrete accounts, categories and contacts it covers,
 * and keeps the state that analysers share. Setters only mark the analysis as outdated when a
 * value really changes; updateAnalyse clears that mark. Users register and deregister here, and
 * the departure of the last one is reported to the manager, which may then let the analyser go.
 * The manager also supplies the user, the context and the chart matrix factory, and each use copes
 * with its absence.
 */
#include "KvCStandardAnalyserObject.h"

#include "KvAnalyserSettingsObjectProtocol.h"
#include "KvCAccountsManager.h"
#include "KvCAnalyserManager.h"
#include "KvCCategoryManager.h"
#include "KvCChartDataMatrixInterface.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDUser.h"
#include "KvCPlainChartDataMatrix.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"

#include <QtCore/QSet>

KvCStandardAnalyserObject::KvCStandardAnalyserObject(KvCAnalyserManager* manager)
    : m_manager(manager) {}

KvCStandardAnalyserObject::~KvCStandardAnalyserObject() = default;

// Here only the mark is cleared; this base step computes nothing.
void KvCStandardAnalyserObject::updateAnalyse() { m_needsUpdate = false; }

void KvCStandardAnalyserObject::setPeriodMergeMode(quint64 mode) {
  if (mode == m_periodMergeMode) return;
  m_periodMergeMode = mode;
  m_needsUpdate = true;
}

void KvCStandardAnalyserObject::setMergeValues(bool merge) {
  if (merge == m_mergeValues) return;
  m_mergeValues = merge;
  m_needsUpdate = true;
}

void KvCStandardAnalyserObject::setAnalyserSettingsObject(
    std::shared_ptr<KvAnalyserSettingsObjectProtocol> settings) {
  // Compares the pointers, not the contents: passing the same settings object after changing its
  // fields does not mark the analysis as outdated.
  if (settings == m_settings) return;
  m_settings = std::move(settings);
  m_needsUpdate = true;
}

// Automatic groups come first, then the chosen accounts that belong to no automatic group. With
// only autoActive set and one active, one inactive and one old account chosen, the result is all
// active accounts followed by the chosen inactive and old ones.
std::optional<QList<KvCDAccount*>>
KvCStandardAnalyserObject::relevantAccountsFromAnalyserSettingsObject(
    KvAnalyserSettingsObjectProtocol* settings) const {
  if (!settings) return std::nullopt;
  const bool autoActive = settings->is_auto_active_accounts();
  const bool autoInactive = settings->is_auto_inactive_accounts();
  const bool autoOld = settings->is_auto_old_accounts();
  const QList<KvCDAccount*> chosen = settings->accounts();
  // Without automatic groups the choice is returned untouched, including when it is empty.
  if (!autoActive && !autoInactive && !autoOld) return chosen;
  QList<KvCDAccount*> result;
  const KvCDUser* user = m_manager ? m_manager->userForThisAnalyser() : nullptr;
  if (user) {
    if (autoActive)
      result += KvCAccountsManager::allActiveAccountsSortedByAccountListStructureForUser(user);
    if (autoInactive)
      result += KvCAccountsManager::allInactiveAccountsSortedByAccountListStructureForUser(user);
    if (autoOld)
      result += KvCAccountsManager::allOldAccountsSortedByAccountListStructureForUser(user);
  }
  // The three groups together cover every account, so no chosen one could be added.
  if (autoActive && autoInactive && autoOld) return result;
  QSet<KvCDAccount*> listed(result.cbegin(), result.cend());
  for (KvCDAccount* account : chosen) {
    if (!account || listed.contains(account)) continue;
    const bool old = account->old_account();
    const bool active = !old && account->included_in_funds();
    // Old takes precedence: an old account counts as old even when it is included in the funds. An
    // account of an automatic group is skipped even if that group's list lacks it, because the
    // group alone decides about its members.
    const bool covered = old ? autoOld : (active ? autoActive : autoInactive);
    if (covered) continue;
    result.append(account);
    listed.insert(account);
  }
  return result;
}

// Gives nullopt when categories are not used, when none is chosen, or when all are wanted but
// there is no context.
std::optional<QList<KvCDCategory*>>
KvCStandardAnalyserObject::relevantCategoriesFromAnalyserSettingsObject(
    KvAnalyserSettingsObjectProtocol* settings) const {
  if (!settings || !settings->use_categories()) return std::nullopt;
  if (settings->is_all_categories()) {
    kvp::ManagedObjectContext* context =
        m_manager ? m_manager->analyserManagedObjectContext() : nullptr;
    if (!context) return std::nullopt;
    return KvCCategoryManager::allCategoriesForManagedObjectContext(context);
  }
  const QList<KvCDCategory*> chosen = settings->categories();
  if (chosen.isEmpty()) return std::nullopt;
  // Without merging, the chosen list is returned as it stands; only the path below removes nulls
  // and duplicates.
  if (!settings->is_merge_subcategories()) return chosen;
  QList<KvCDCategory*> result;
  QSet<KvCDCategory*> seen;
  for (KvCDCategory* category : chosen)
    if (category && !seen.contains(category)) {
      seen.insert(category);
      result.append(category);
    }
  // The sub-trees, breadth first; `seen` also guards against a damaged tree with a cycle.
  for (qsizetype i = 0; i < result.size(); ++i)
    for (KvCDCategory* child : result[i]->sub_categories())
      if (child && !seen.contains(child)) {
        // Appending extends the list the outer loop walks by index, so deeper levels get their
        // turn later. If A is chosen with children B and C, and B has child D, the result is A, B,
        // C, D. An iterator could become invalid when the list grows.
        seen.insert(child);
        result.append(child);
      }
  return result;
}

std::optional<QList<KvCDContact*>>
KvCStandardAnalyserObject::relevantContactsFromAnalyserSettingsObject(
    KvAnalyserSettingsObjectProtocol* settings) const {
  if (!settings || !settings->use_contacts()) return std::nullopt;
  if (!settings->is_all_contacts()) {
    const QList<KvCDContact*> chosen = settings->contacts();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
  }
  kvp::ManagedObjectContext* context =
      m_manager ? m_manager->analyserManagedObjectContext() : nullptr;
  if (!context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Contact"));
  const auto found = context->executeFetchRequest(request);
  // A failed fetch gives nullopt, while a store without contacts gives an empty list.
  if (!found) return std::nullopt;
  QList<KvCDContact*> result;
  for (kvp::ManagedObject* object : *found)
    if (auto* contact = dynamic_cast<KvCDContact*>(object)) result.append(contact);
  return result;
}

bool KvCStandardAnalyserObject::addAnalyserUserObject(KvAnalyserUserObjectProtocol* user) {
  if (!user) return false;
  // A user is held once however often it registers, so a single removal is enough.
  if (!m_users.contains(user)) m_users.append(user);
  return true;
}

void KvCStandardAnalyserObject::removeAnalyserUserObject(KvAnalyserUserObjectProtocol* user) {
  // An unknown user stops here, so a repeated removal does not report the empty list to the
  // manager a second time.
  if (!m_users.removeOne(user)) return;
  // Last action: the manager may drop its reference, the last one, here.
  if (m_users.isEmpty() && m_manager) m_manager->allUsersAreRemovedFromAnalyser(this);
}

std::unique_ptr<KvCChartDataMatrixInterface> KvCStandardAnalyserObject::newChartDataMatrix(
    qint64 rows, qint64 columns) const {
  // A factory may be absent or may return null for this size; both cases end with the plain
  // matrix, so the caller always gets one.
  if (m_manager && m_manager->chartDataMatrixFactory()) {
    if (auto matrix = m_manager->chartDataMatrixFactory()(rows, columns)) return matrix;
  }
  return std::make_unique<KvCPlainChartDataMatrix>(rows, columns);
}
