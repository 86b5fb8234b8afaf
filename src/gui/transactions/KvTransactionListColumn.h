#pragma once

#include <QtCore/QString>

#include <optional>
#include <vector>

// One column of the multi-column transaction list as the list defines it: identifier, header
// title (a localisation key) or icon with its tooltip, width limits and default, the sort key of
// its header and whether it is always present.
struct KvTransactionListColumn {
  QString identifier;
  QString titleKey;     // empty for an icon column
  QString icon;         // SVG resource of an icon column
  QString tooltipKey;   // empty: no tooltip
  double minWidth = 0;  // 0: the table's default
  std::optional<double> maxWidth;
  double defaultWidth = 0;  // used when nothing is saved (icon columns: always)
  bool fixedWidth = false;  // icon columns ignore a saved width
  QString sortKey;          // empty: the header does not sort
  bool always = false;      // split and amount

  // The thirteen columns in their default order.
  static const std::vector<KvTransactionListColumn>& all();
  static const KvTransactionListColumn* withIdentifier(const QString& identifier);
  static QStringList defaultOrder();
  // The sort mode of a header's sort key (0 for none or an unknown key) and back (empty outside
  // 0…7).
  static int sortModeForKey(const QString& key);
  static QString sortKeyForMode(int mode);
  // The width a column gets from a saved width (0: none saved).
  double widthFromSaved(double saved) const;
};
