/*
 * Holds the fixed table of the list's columns and the rules for their widths and sort modes. The
 * table is built once, on the first call of all(), and the lookups by identifier and the default
 * order read from it. Sort keys of the headers are translated to mode numbers and back through a
 * second array, whose order is the numbering.
 */
#include "KvTransactionListColumn.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace {

// The table's default minimum width of a column.
constexpr double kTableDefaultMinWidth = 10;

// Minimum, maximum and default are all 20, and fixedWidth makes widthFromSaved() ignore a saved
// value.
KvTransactionListColumn iconColumn(const char* id, const char* icon, const char* tooltip,
                                   const char* sortKey = "") {
  KvTransactionListColumn c;
  c.identifier = QString::fromLatin1(id);
  c.icon = QString::fromLatin1(icon);
  c.tooltipKey = QString::fromLatin1(tooltip);
  c.minWidth = 20;
  c.maxWidth = 20;
  c.defaultWidth = 20;
  c.fixedWidth = true;
  c.sortKey = QString::fromLatin1(sortKey);
  return c;
}

KvTransactionListColumn textColumn(const char* id, const char* title, double minWidth, double width,
                                   const char* sortKey,
                                   std::optional<double> maxWidth = std::nullopt) {
  KvTransactionListColumn c;
  c.identifier = QString::fromLatin1(id);
  c.titleKey = QString::fromLatin1(title);
  c.minWidth = minWidth;
  c.maxWidth = maxWidth;
  c.defaultWidth = width;
  c.sortKey = QString::fromLatin1(sortKey);
  return c;
}

}  // namespace

const std::vector<KvTransactionListColumn>& KvTransactionListColumn::all() {
  // Initialised once and never changed afterwards, so references and the pointers from
  // withIdentifier() stay valid. The order of the calls is the default column order.
  static const std::vector<KvTransactionListColumn> columns = [] {
    std::vector<KvTransactionListColumn> c;
    c.push_back(iconColumn("flag", "flag_single.svg", "_FLAGS", "flags"));
    c.push_back(iconColumn("active", "active10x10.svg", "_ACTIVE"));
    c.push_back(
        iconColumn("recurring", "recurring_symbol.svg", "_LOCAL_REC_PART_OF_RECURRING_RULE"));
    c.push_back(iconColumn("media", "attachment_symbol.svg", "_MEDIA_TITLE"));
    c.push_back(textColumn("date", "_ENTRY_DATE", 58, 58, "date"));
    c.push_back(textColumn("split", "_SPLIT_TRANSACTION_SHORT", 44, 44, "", 58));
    // Applies to the column pushed just before; a column inserted in between would receive the
    // flag instead.
    c.back().always = true;
    c.push_back(textColumn("title", "_ENTRY_TITLE", kTableDefaultMinWidth, 260, "title"));
    c.push_back(textColumn("amount", "_ENTRY_AMOUNT", kTableDefaultMinWidth, 76, "amount"));
    c.back().always = true;
    c.push_back(iconColumn("reconcile", "reconcile10x10.svg", "_RECONCILE_STATE", "reconcile"));
    c.push_back(textColumn("category", "_CATEGORY", 20, 130, "category"));
    c.push_back(textColumn("contact", "_BENEFICIARY_OR_ACCOUNT_OF", 20, 300, "contact"));
    c.push_back(textColumn("check", "_CHECK_NUMBER", kTableDefaultMinWidth, 150, "check"));
    c.push_back(textColumn("comment", "_COMMENT", kTableDefaultMinWidth, 200, ""));
    return c;
  }();
  return columns;
}

const KvTransactionListColumn* KvTransactionListColumn::withIdentifier(const QString& identifier) {
  for (const KvTransactionListColumn& column : all())
    if (column.identifier == identifier) return &column;
  return nullptr;
}

QStringList KvTransactionListColumn::defaultOrder() {
  QStringList ids;
  for (const KvTransactionListColumn& column : all()) ids << column.identifier;
  return ids;
}

namespace {
// The position is the sort mode: 0 is date, 3 amount, 7 check. The list controller reads the mode
// from the user defaults as a number, so reordering changes what a saved number means. New keys
// also need the bound 8 raised in both functions below.
const char* const kSortKeys[] = {"date",    "flags", "category",  "amount",
                                 "contact", "title", "reconcile", "check"};
}

int KvTransactionListColumn::sortModeForKey(const QString& key) {
  for (int mode = 0; mode < 8; ++mode)
    if (key == QLatin1String(kSortKeys[mode])) return mode;
  // An empty or unknown key ends up as 0, the same as "date"; callers can't tell them apart by the
  // result.
  return 0;
}

QString KvTransactionListColumn::sortKeyForMode(int mode) {
  return mode >= 0 && mode < 8 ? QString::fromLatin1(kSortKeys[mode]) : QString();
}

double KvTransactionListColumn::widthFromSaved(double saved) const {
  // Zero and negative values count as not saved. The split column (44 to 58) turns a saved 80 into
  // 58, 30 into 44 and 0 into its default 44.
  double width = fixedWidth || saved <= 0 ? defaultWidth : saved;
  width = std::max(width, minWidth);
  if (maxWidth) width = std::min(width, *maxWidth);
  return width;
}
