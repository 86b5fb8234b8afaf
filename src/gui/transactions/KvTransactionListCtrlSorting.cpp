// The sort modes of the transaction list model: the sort button and its menu, and the grouping
// of the filtered entries into header objects.
#include <QtCore/QCollator>
#include <QtCore/QHash>
#include <QtGui/QPainter>

#include <algorithm>
#include <limits>
#include <vector>

#include "Calendar.h"
#include "Decimal.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "KvMapTable.h"
#include "KvMenu.h"
#include "Predicate.h"
#include "KvMenuItem.h"
#include "KvSortButton.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGUIProtocol.h"
#include "Localization.h"
#include "Predicate.h"
#include "StringMatching.h"
#include "SVGData.h"
#include "Predicate.h"
#include "StringMatching.h"
#include "UserDefaults.h"

namespace {

// Resolves `key` in the KvCoreLocalizable table. The titles in the tables below are lookup keys,
// so they have to pass through here before they are shown.
QString txSortText(const char* key) {
  return kvp::Localization::localizedString(QString::fromLatin1(key),
                                            QStringLiteral("KvCoreLocalizable"));
}

// An icon of the resources that no other header uses, so tints stay apart.
std::shared_ptr<SVGData> txSortIcon(const QString& name, const std::optional<KvColor>& main,
                                    const std::optional<KvColor>& border = std::nullopt) {
  // A name without a resource gives nullptr, which txSortImageObject turns into a header without
  // image. A colour that is not passed leaves that part of the copy as the resource defines it.
  std::shared_ptr<SVGData> shared = SVGData::svgNamed(QStringLiteral("svg/") + name);
  if (!shared) return nullptr;
  std::shared_ptr<SVGData> icon = shared->copyWithZone();
  if (main) icon->setMainColor(main->cgColor());
  if (border) icon->setBorderColor(border->cgColor());
  return icon;
}

// Maps a missing icon to the empty alternative of the variant, so that a header never holds a null
// SVG pointer that would look like an image.
KvStdHeaderObject::ImageObject txSortImageObject(std::shared_ptr<SVGData> icon) {
  if (!icon) return std::monostate();
  return icon;
}

// Case- and diacritic-insensitive form of a display name.
QString txSortFolded(const QString& text) {
  return kvp::StringMatching::fold(text, kvp::CaseInsensitive | kvp::DiacriticInsensitive);
}

// The first character of a text as a code point (a surrogate pair stays whole).
QString txSortFirstCharacter(const QString& text) {
  // An empty text gives an empty string, which sortHeaderNameForString turns into the title for
  // entries without one.
  if (text.isEmpty()) return QStringLiteral("");
  // An emoji outside the basic plane takes two UTF-16 units and is kept as a pair; "Abc" gives one
  // unit, "A". A lone surrogate counts as one unit, and a combining mark after the first character
  // is left out.
  const qsizetype length =
      text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1;
  return text.left(length);
}

// An entry with its sort keys read once: a comparison then reads no property of the store.
struct TxRow {
  KvCDEntry* entry;
  qint64 date;  // milliseconds; the earliest for an entry without date
  // The keys from here on hold a value only if the sort at hand fills them: amount in groupByKey,
  // text in groupByKey and groupByTitle, number in groupByReconcileState. Otherwise they keep
  // their defaults.
  kvp::Decimal amount;
  QString text;
  qint64 number = 0;
};

// The minimum value marks a missing date. Such entries therefore come first when dates ascend and
// last when they descend, and addEntriesArrayToHeaderObjectsStructuredByDate tests for the same
// value.
qint64 txDateKey(const KvCDEntry* entry) {
  const QDateTime date = entry->date();
  return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Whole days since the epoch of a time in milliseconds, rounded down (also before 1970).
qint64 txWholeDays(qint64 msecs) {
  constexpr qint64 msecsPerDay = 86400000;
  // Plain division rounds toward zero and would put the last day of 1969 into day 0. Here -1 gives
  // -(0 / 86400000) - 1 = -1, -86400000 still gives -1, and -86400001 gives -2. Adding 1 before
  // the negation also keeps the smallest qint64 from overflowing.
  return msecs >= 0 ? msecs / msecsPerDay : -((-(msecs + 1)) / msecsPerDay) - 1;
}

// The rows of `entries`; `fill` reads the further keys the sort needs.
template <typename Fill>
std::vector<TxRow> txRows(const QList<KvCDEntry*>& entries, Fill fill) {
  std::vector<TxRow> rows;
  rows.reserve(size_t(entries.size()));
  for (KvCDEntry* entry : entries) {
    // The date is read for each row, since the sorts in this code use it as their main key or to
    // break ties; `fill` then adds what is specific to one sort.
    TxRow row{entry, txDateKey(entry), kvp::Decimal(), QString(), 0};
    fill(row);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TxRow> txRows(const QList<KvCDEntry*>& entries) {
  return txRows(entries, [](TxRow&) {});
}

// Turns sorted rows back into the plain entry list that the header objects take. The pointers are
// the same ones txRows was given, in the new order.
QList<KvCDEntry*> txEntries(const std::vector<TxRow>& rows) {
  QList<KvCDEntry*> entries;
  entries.reserve(qsizetype(rows.size()));
  for (const TxRow& row : rows) entries.append(row.entry);
  return entries;
}

// Newest first; equal dates keep their order.
void txSortNewestFirst(QList<KvCDEntry*>& entries) {
  std::vector<TxRow> rows = txRows(entries);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TxRow& a, const TxRow& b) { return a.date > b.date; });
  entries = txEntries(rows);
}

// Three-way comparison: negative, zero or positive. NaN needs its own branch because `<` alone
// would make it equal to every number and break the strict ordering that std::stable_sort
// requires. With only `a` NaN the result is 0 - 1 = -1, with both NaN it is 0.
int txCompareDecimals(const kvp::Decimal& a, const kvp::Decimal& b) {
  // A missing amount sorts before every number.
  if (a.isNaN() || b.isNaN()) return int(b.isNaN()) - int(a.isNaN());
  return a < b ? -1 : (b < a ? 1 : 0);
}

// One header group of the flag sort. `symbol` false means that the header gets no icon, and the
// colour is then not used. The components run from 0 to 1.
struct TxFlagGroup {
  const char* title;
  bool symbol;
  double r, g, b;
};

// Groups in their order: New, the nine colours by flag value, None.
const TxFlagGroup kTxFlagGroups[] = {{"_FLAG_NEW", true, 0.4588, 0.5333, 1.0},
                                     {"_FLAG_RED", true, 1, 0, 0},
                                     {"_FLAG_GREEN", true, 0, 0.5, 0},
                                     {"_FLAG_BLUE", true, 0, 0, 1},
                                     {"_FLAG_ORANGE", true, 1, 0.5, 0},
                                     {"_FLAG_YELLOW", true, 1, 0.84, 0},
                                     {"_FLAG_PURPLE", true, 0.5, 0, 0.5},
                                     {"_FLAG_CYAN", true, 0, 1, 1},
                                     {"_FLAG_MAGENTA", true, 1, 0, 1},
                                     {"_FLAG_SILVER", true, 0.5, 0.5, 0.5},
                                     {"_FLAG_NONE", false, 0, 0, 0}};

// Indexed by sort mode, so the order must match the cases in updateHeaderObjectsArray and the mode
// numbers saved in the user defaults. A new mode also needs the range check in sortModeTitle, the
// cycle in nextSortMode and the list in menuForSortButton extended.
const char* const kTxSortTitles[] = {"_SORTED_BY_DATE",
                                     "_SORTED_BY_FLAG",
                                     "_SORTED_BY_CATEGORY",
                                     "_SORTED_BY_AMOUNT",
                                     "_SORTED_BY_CONTACT",
                                     "_SORTED_BY_TITLE",
                                     "_SORTED_BY_RECONCILE_STATE",
                                     "_SORTED_BY_CHECK_NUMBER"};

// The least symbol of a category until the category panes draw theirs: a disc in its colour.
QImage txDefaultCategorySymbol(KvCDCategory* category, int width, int height, double scale) {
  QImage image(QSize(int(width * scale), int(height * scale)), QImage::Format_ARGB32_Premultiplied);
  // The image has width * scale pixels, but with this ratio set the painter works in unscaled
  // units. The disc at 16 by 16 is thus 12 by 12 with a margin of 2 at any scale.
  image.setDevicePixelRatio(scale);
  // A new QImage has undefined pixels, so the area around the disc must be cleared before
  // painting.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // A null category or one without a colour gets a grey disc.
  const std::optional<KvColor> color = category ? category->colorObject() : std::nullopt;
  painter.setPen(Qt::NoPen);
  painter.setBrush(color ? color->systemColor() : KvColor::grayColor().systemColor());
  painter.drawEllipse(QRectF(2, 2, width - 4, height - 4));
  return image;
}

}  // namespace

// ---- Sort mode and button -----------------------------------------------------------------------

QString KvTransactionListCtrl::sortModeTitle(int mode) {
  // Guards the table access; the bounds are the first and last index of kTxSortTitles.
  if (mode < 0 || mode > 7) return QStringLiteral("");
  return txSortText(kTxSortTitles[mode]);
}

// Applies mode and direction together, so that changing both causes one rebuild instead of two.
// When neither differs, nothing is saved, rebuilt or redrawn.
void KvTransactionListCtrl::setSortModeAscending(int mode, bool ascending) {
  // Without an open database manager the new values apply to this object but are not written to
  // the user defaults.
  const bool save = openDatabaseManager() != nullptr;
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  bool changed = false;
  if (mode != sortMode_) {
    sortMode_ = mode;
    if (save) defaults.setIntegerForKey(mode, sortModeKey());
    changed = true;
  }
  if (ascending != sortAscending_) {
    sortAscending_ = ascending;
    if (save) defaults.setBoolForKey(ascending, sortAscendingKey());
    changed = true;
  }
  if (!changed) return;
  // Both members must hold their new values by now, because the rebuild reads sortMode_ and
  // sortAscending_ to group and order the entries.
  updateInternalDataAndNotifyGUIs();
  updateSortButtonStatus();
}

// Steps through the modes in a ring: 0 to 5, then 6 if reconciling is available, then 7 and back
// to 0. From 5 without reconciling the next mode is 7. A mode outside 0 to 7 is kept as it is.
int KvTransactionListCtrl::nextSortMode() {
  int next = sortMode_;
  if (sortMode_ >= 0 && sortMode_ <= 4)
    next = sortMode_ + 1;
  else if (sortMode_ == 5)
    next = reconcilingAvailable() ? 6 : 7;
  else if (sortMode_ == 6)
    next = 7;
  else if (sortMode_ == 7)
    next = 0;
  setSortMode(next);
  return sortMode_;
}

KvSortButton* KvTransactionListCtrl::sortButton() const { return sortButton_.data(); }

void KvTransactionListCtrl::setSortButton(KvSortButton* button) {
  sortButton_ = button;
  // Passing null only drops the button; the list goes on sorting without one.
  if (!button) return;
  button->setDelegate(this);
  updateSortButtonStatus();
}

// Pushes the current mode and direction out to the views. The table's sort descriptors are
// refreshed even when there is no sort button, since the two are independent of each other.
void KvTransactionListCtrl::updateSortButtonStatus() {
  if (sortButton_) {
    sortButton_->setSortName(sortModeTitle(sortMode_));
    sortButton_->setSortAscending(sortAscending_);
  }
  if (guiCtrl_) guiCtrl_->updateTableViewSortDescriptors();
}

std::unique_ptr<KvMenu> KvTransactionListCtrl::menuForSortButton() {
  auto menu = std::make_unique<KvMenu>();
  const bool reconciling = reconcilingAvailable();
  for (int mode : {0, 1, 2, 3, 4, 5, 6, 7}) {
    // The reconcile mode is left out here under the same condition as in nextSortMode, so menu and
    // short click offer the same modes.
    if (mode == 6 && !reconciling) continue;
    auto* item = new KvMenuItem(
        sortModeTitle(mode), QImage(), QStringLiteral("sortModeDidChangeWithMenuItem:"), this,
        [this](KvMenuItem& chosen) { sortModeDidChangeWithMenuItem(&chosen); });
    // The tag carries the mode from the menu to sortModeDidChangeWithMenuItem and lets
    // sortButtonDidClickedLong select the current entry. It has to be the mode number, not the
    // position, as the two differ once mode 6 is skipped.
    item->setTag(mode);
    menu->addItem(item);
    if (mode == 0) menu->addSeparator();
  }
  return menu;
}

void KvTransactionListCtrl::sortModeDidChangeWithMenuItem(QObject* sender) {
  // A sender that is not a menu item is ignored, because only the tag says which mode was chosen.
  if (auto* item = dynamic_cast<KvMenuItem*>(sender)) setSortMode(int(item->tag()));
}

void KvTransactionListCtrl::sortButtonDidClickedShort(KvSortButton& /*button*/) { nextSortMode(); }

void KvTransactionListCtrl::sortButtonDidChangeSortSequence(KvSortButton& /*button*/) {
  setSortAscending(!sortAscending_);
}

void KvTransactionListCtrl::sortButtonDidClickedLong(KvSortButton& button) {
  // The menu is kept in a member, so it outlives this call; the next long click replaces it.
  sortMenu_ = menuForSortButton();
  sortMenu_->selectItemWithTag(sortMode_);
  const QRectF name = button.sortDescFrame();
  // The menu opens at the left edge of the sort name, at half its height: a frame with y 4 and
  // height 10 gives y 9. The point is in button coordinates until mapToGlobal converts it for the
  // popup.
  sortMenuLocation_ = QPointF(name.x(), name.y() + name.height() * 0.5);
  sortMenu_->popup(button.mapToGlobal(sortMenuLocation_.toPoint()));
}

// ---- Header objects -----------------------------------------------------------------------------

void KvTransactionListCtrl::updateHeaderObjectsArray() {
  // The list is rebuilt from scratch each time. The group methods below only append, so they
  // depend on this clear.
  headerObjects_.clear();
  ++rebuildCount_;
  // Day balances replace the filtered entries altogether: in this case sortMode_ plays no part and
  // only the direction counts.
  if (useDayBalancesAsHeaderObjects()) {
    addDayBalancesAsHeaderObjects();
  } else {
    // No value and an empty list are treated alike, and both leave the list without headers.
    const std::optional<QList<KvCDEntry*>> entries = filteredEntries();
    if (entries && !entries->isEmpty()) {
      switch (sortMode_) {
        case 0:
          addEntriesArrayToHeaderObjectsStructuredByDate(*entries);
          break;
        case 1:
          groupByFlag(*entries);
          break;
        case 2:
          groupByCategory(*entries);
          break;
        case 3:
          groupByKey(*entries, QStringLiteral("amount"), "_AMOUNT");
          break;
        case 4:
          groupByContact(*entries);
          break;
        case 5:
          groupByTitle(*entries);
          break;
        case 6:
          groupByReconcileState(*entries);
          break;
        case 7:
          groupByKey(*entries, QStringLiteral("check_number"), "_CHECK_NUMBER");
          break;
        // An unknown mode produces no headers.
        default:
          break;
      }
    }
  }
  // Cleared on every path, including those that produced no headers, so an empty result counts as
  // up to date.
  needsUpdate_ = false;
}

// Puts the days of all accounts into one list by date. Days of equal date are ordered by account
// title, which runs A to Z in both directions, so flipping the sort reverses the days but not the
// accounts within a day.
void KvTransactionListCtrl::addDayBalancesAsHeaderObjects() {
  QList<KvCDDayBalance*> days;
  for (KvCDAccount* account : accounts_) days << account->day_balances();
  const bool ascending = sortAscending_;
  std::stable_sort(days.begin(), days.end(), [ascending](KvCDDayBalance* a, KvCDDayBalance* b) {
    if (a->date() != b->date()) return ascending ? a->date() < b->date() : a->date() > b->date();
    const QString ta = a->account() ? a->account()->title() : QString();
    const QString tb = b->account() ? b->account()->title() : QString();
    return ta < tb;
  });
  for (KvCDDayBalance* day : days) headerObjects_.append(day);
}

// Puts the entries of one day into the order that their day balance keeps, whatever the sort
// direction. The entries must share one day balance, as only the first one's is consulted. An
// entry that the balance does not list gets position -1 and moves to the front.
void KvTransactionListCtrl::sortEntriesOrderedSetFromOneDayBalance(QList<KvCDEntry*>& entries) {
  if (entries.size() < 2 || !entries.first()->day_balance()) return;
  const QList<KvCDEntry*> order = entries.first()->day_balance()->entries();
  // The lookup table avoids searching the day's list in each comparison.
  QHash<const KvCDEntry*, qsizetype> position;
  for (qsizetype i = 0; i < order.size(); ++i) position.insert(order.at(i), i);
  std::stable_sort(entries.begin(), entries.end(), [&position](KvCDEntry* a, KvCDEntry* b) {
    return position.value(a, -1) < position.value(b, -1);
  });
}

// Builds one header per day balance. Sorting the rows by date first brings a day's entries
// together, so only the headers of the current day have to be searched for a match. The finished
// headers are then ordered by the date and account title of their day balances.
void KvTransactionListCtrl::addEntriesArrayToHeaderObjectsStructuredByDate(
    QList<KvCDEntry*> entries) {
  const bool ascending = sortAscending_;
  std::vector<TxRow> rows = txRows(entries);
  std::stable_sort(rows.begin(), rows.end(), [ascending](const TxRow& a, const TxRow& b) {
    return ascending ? a.date < b.date : a.date > b.date;
  });
  const KvHelper* helper = KvHelper::helper();
  // In GMT every day is 86,400,000 ms long: two times fall on one calendar day when their whole
  // days since the epoch are equal, and the calendar need not be asked for each row.
  const bool gmt = helper->gregorian_calendar().timeZoneId() == QLatin1String("GMT");
  // The headers of the day being read, one for each day balance. Entries of accounts A, B, A on
  // one day give two headers here, with two entries and one.
  QList<std::shared_ptr<KvStdHeaderObject>> today;
  bool inDay = false;
  qint64 currentDay = 0;  // whole days (GMT) or the time of the day's first row
  QDateTime currentDate;
  // Runs once a day is complete, because the order within a header can only be set when all its
  // entries are in.
  const auto closeDay = [&today] {
    for (const auto& header : today) sortEntriesOrderedSetFromOneDayBalance(header->entries());
    today.clear();
  };
  // The final sort covers only headers from this index on, so that anything already in the list
  // keeps its place.
  const qsizetype firstHeader = headerObjects_.size();
  for (const TxRow& row : rows) {
    KvCDEntry* entry = row.entry;
    // An entry without date is a day of its own.
    const bool dated = row.date != std::numeric_limits<qint64>::min();
    // In GMT the key is the day number: 90000000 and 100000000 ms both give 1. In other zones it
    // is the exact time, and the calendar is asked only when the times differ.
    const qint64 dayKey = dated && gmt ? txWholeDays(row.date) : row.date;
    const bool sameDay =
        inDay && dated &&
        (dayKey == currentDay || (!gmt && helper->sameDateDate2(entry->date(), currentDate)));
    if (!sameDay) {
      closeDay();
      // After an entry without date this stays false, so the next row opens a new day as well,
      // even if it also has no date.
      inDay = dated;
      currentDay = dayKey;
      if (!gmt) currentDate = entry->date();
    }
    KvCDDayBalance* day = entry->day_balance();
    std::shared_ptr<KvStdHeaderObject> header;
    // Compares day balances by pointer, which separates the accounts that have entries on the same
    // day.
    for (const auto& candidate : today)
      if (candidate->representetObject() == day) header = candidate;
    if (!header) {
      header = std::make_shared<KvStdHeaderObject>();
      header->setRepresentetObject(day);
      today.append(header);
      headerObjects_.append(header);
    }
    header->entries().append(entry);
  }
  closeDay();
  // Each day's date and account title read once, not in every comparison.
  struct DayKey {
    qint64 date;
    QString title;
    HeaderObject header;
  };
  std::vector<DayKey> keys;
  keys.reserve(size_t(headerObjects_.size() - firstHeader));
  for (qsizetype i = firstHeader; i < headerObjects_.size(); ++i) {
    // The cast relies on the loop above, which stores nothing but day balances in these headers.
    auto* day = static_cast<KvCDDayBalance*>(
        std::get<std::shared_ptr<KvStdHeaderObject>>(headerObjects_.at(i))->representetObject());
    const QDateTime date = day->date();
    keys.push_back({date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                    day->account() ? day->account()->title() : QString(), headerObjects_.at(i)});
  }
  // The day balance's own date decides here, not the dates of its entries. Titles ascend in both
  // directions, as in addDayBalancesAsHeaderObjects.
  std::stable_sort(keys.begin(), keys.end(), [ascending](const DayKey& a, const DayKey& b) {
    if (a.date != b.date) return ascending ? a.date < b.date : a.date > b.date;
    return a.title < b.title;
  });
  for (size_t i = 0; i < keys.size(); ++i)
    headerObjects_[firstHeader + qsizetype(i)] = std::move(keys[i].header);
}

// Final step of every sort but the one by date: turns one ordered group into headers. With a
// single account the group becomes one header. With several it is split into one header per
// account, in the order of accounts_, each naming its account. The order of the entries is kept,
// so callers must sort before they call.
void KvTransactionListCtrl::addEntriesToSeperatedAccountHeaderFromOrderedSet(
    const QList<KvCDEntry*>& entries, const QString& title,
    const KvStdHeaderObject::ImageObject& symbol) {
  if (accounts_.isEmpty()) return;
  if (accounts_.size() == 1) {
    auto header = std::make_shared<KvStdHeaderObject>(title);
    header->setImageObject(symbol);
    header->setEntries(entries);
    headerObjects_.append(header);
    return;
  }
  KvMapTable<qsizetype> setOfAccount;  // account → its set in `sets`
  QList<QList<KvCDEntry*>> sets;
  for (KvCDEntry* entry : entries) {
    std::optional<qsizetype> at = setOfAccount.objectForKey(entry->account());
    if (!at) {
      // The index is taken before the append, so it is the position the new set is about to get.
      at = sets.size();
      setOfAccount.setObjectForKey(*at, entry->account());
      sets.append(QList<KvCDEntry*>());
    }
    sets[*at].append(entry);
  }
  // Going through accounts_ instead of the sets fixes the header order. Accounts without entries
  // in this group are skipped, and entries of an account that is not in accounts_ get no header.
  for (KvCDAccount* account : accounts_) {
    const std::optional<qsizetype> at = setOfAccount.objectForKey(account);
    if (!at) continue;
    auto header = std::make_shared<KvStdHeaderObject>(title);
    header->setImageObject(symbol);
    header->setAdditionalInformation(account->title_for_gui());
    header->setColorForAdditionalInformation(account->colorObject());
    header->setEntries(sets.at(*at));
    headerObjects_.append(header);
  }
}

// Distributes the entries over the eleven slots of kTxFlagGroups and emits the filled ones in
// table order.
void KvTransactionListCtrl::groupByFlag(const QList<KvCDEntry*>& entries) {
  QList<KvCDEntry*> groups[11];
  for (KvCDEntry* entry : entries) {
    const qint64 flag = entry->flag();
    // Flags from 10 up go to slot 0 (New), 1 to 9 to the slot of the same number, and 0 or less to
    // slot 10 (None). So 12 gives 0, 3 gives 3 and 0 gives 10.
    groups[flag >= 10 ? 0 : (flag >= 1 ? int(flag) : 10)].append(entry);
  }
  for (int i = 0; i < 11; ++i) {
    if (groups[i].isEmpty()) continue;
    // Oldest first inside a group (the entries arrive in object-ID order).
    std::vector<TxRow> rows = txRows(groups[i]);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TxRow& a, const TxRow& b) { return a.date < b.date; });
    groups[i] = txEntries(rows);
    const TxFlagGroup& group = kTxFlagGroups[i];
    KvStdHeaderObject::ImageObject symbol;
    if (group.symbol)
      symbol = txSortImageObject(
          txSortIcon(i == 0 ? QStringLiteral("star.svg") : QStringLiteral("flag_single.svg"),
                     KvColor::colorWithRedGreenBlueAlpha(group.r, group.g, group.b, 1.0)));
    addEntriesToSeperatedAccountHeaderFromOrderedSet(groups[i], txSortText(group.title), symbol);
  }
  // Reverses whole headers, so the accounts within a flag swap too: New/A, New/B, Red/A becomes
  // Red/A, New/B, New/A. The entries inside each header stay oldest first.
  if (sortAscending_ && headerObjects_.size() >= 2)
    std::reverse(headerObjects_.begin(), headerObjects_.end());
}

// Fetches the symbol from the category's own cache and draws it on a miss, with categoryDrawer_ if
// one is set and the plain disc otherwise. A null result is not cached, so drawing is tried again
// next time. `category` must not be null.
QImage KvTransactionListCtrl::categorySymbol(KvCDCategory* category) const {
  QImage image = category->cachedImageForWidthHeightScaleFactor(16, 16, 1.0);
  if (image.isNull()) {
    image = categoryDrawer_ ? categoryDrawer_(category, 16, 16, 1.0)
                            : txDefaultCategorySymbol(category, 16, 16, 1.0);
    if (!image.isNull()) category->setCachedImageWithWidthHeightScaleFactor(image, 16, 16, 1.0);
  }
  return image;
}

// Groups by category object, so two categories of the same name stay separate. Ascending puts the
// entries without category first and then the names from Z to A; descending is the mirror image, A
// to Z with those entries last.
void KvTransactionListCtrl::groupByCategory(const QList<KvCDEntry*>& entries) {
  KvMapTable<qsizetype> index;  // category → position in `categories`
  QList<KvCDCategory*> categories;
  QList<QList<KvCDEntry*>> groups;
  QList<KvCDEntry*> none;
  for (KvCDEntry* entry : entries) {
    KvCDCategory* category = entry->category();
    if (!category) {
      none.append(entry);
      continue;
    }
    std::optional<qsizetype> at = index.objectForKey(category);
    if (!at) {
      at = categories.size();
      index.setObjectForKey(*at, category);
      categories.append(category);
      groups.append(QList<KvCDEntry*>());
    }
    groups[*at].append(entry);
  }
  txSortNewestFirst(none);
  const QString noneTitle = txSortText("_NO_CATEGORY");
  if (sortAscending_ && !none.isEmpty())
    addEntriesToSeperatedAccountHeaderFromOrderedSet(none, noneTitle, std::monostate());
  // Sorting positions instead of the lists keeps `categories`, `groups` and `names` aligned, as
  // all three share one index.
  QList<qsizetype> order(categories.size());
  QList<QString> names;
  for (qsizetype i = 0; i < categories.size(); ++i) {
    order[i] = i;
    names.append(txSortFolded(categories.at(i)->name_for_gui()));
  }
  const bool ascending = sortAscending_;
  std::stable_sort(order.begin(), order.end(), [&names, ascending](qsizetype a, qsizetype b) {
    return ascending ? names.at(b) < names.at(a) : names.at(a) < names.at(b);
  });
  for (qsizetype i : order) {
    // Newest first in both directions; the sort direction affects only the order of the groups.
    txSortNewestFirst(groups[i]);
    addEntriesToSeperatedAccountHeaderFromOrderedSet(groups[i], categories.at(i)->name_for_gui(),
                                                     categorySymbol(categories.at(i)));
  }
  if (!sortAscending_ && !none.isEmpty())
    addEntriesToSeperatedAccountHeaderFromOrderedSet(none, noneTitle, std::monostate());
}

// Orders all entries by one value under a single title, split only by account; equal values get no
// header of their own. A `keyPath` other than "amount" sorts by check number.
void KvTransactionListCtrl::groupByKey(const QList<KvCDEntry*>& entries, const QString& keyPath,
                                       const char* title) {
  const bool ascending = sortAscending_;
  const bool byAmount = keyPath == QLatin1String("amount");
  std::vector<TxRow> rows = txRows(entries, [byAmount](TxRow& row) {
    if (byAmount)
      row.amount = row.entry->amount();
    else
      row.text = row.entry->check_number();
  });
  std::stable_sort(rows.begin(), rows.end(), [=](const TxRow& a, const TxRow& b) {
    // Check numbers are compared as text, so "10" comes before "9".
    const int c =
        byAmount ? txCompareDecimals(a.amount, b.amount) : QString::compare(a.text, b.text);
    if (c != 0) return ascending ? c < 0 : c > 0;
    // Equal values follow the date in the same direction as the main key.
    return ascending ? a.date < b.date : a.date > b.date;
  });
  addEntriesToSeperatedAccountHeaderFromOrderedSet(txEntries(rows), txSortText(title),
                                                   std::monostate());
}

// Groups by the other side of a transfer, taking the first that exists: the partner entry's
// account, the contact, the free text. Entries with none of them are collected in `without`. That
// group comes first when ascending and last otherwise, and the names run Z to A when ascending, as
// in groupByCategory.
void KvTransactionListCtrl::groupByContact(const QList<KvCDEntry*>& entries) {
  struct Key {
    QString text;  // a text key, or
    KvCDAccount* account = nullptr;
    KvCDContact* contact = nullptr;
    QString name;  // folded display name; empty when missing
    QList<KvCDEntry*> entries;
  };
  QList<Key> textKeys;
  QList<Key> objectKeys;
  QHash<QString, qsizetype> textIndex;
  KvMapTable<qsizetype> objectIndex;
  QList<KvCDEntry*> without;
  for (KvCDEntry* entry : entries) {
    KvCDBasisEntry* partner = entry->transfer_entry();
    KvCDAccount* account = partner ? partner->account() : nullptr;
    KvCDContact* contact = account ? nullptr : entry->transfer_contact();
    if (account || contact) {
      // Accounts and contacts share one table because the key is the object's address, so objects
      // with equal names remain separate groups.
      const void* object = account ? static_cast<const void*>(account) : contact;
      std::optional<qsizetype> at = objectIndex.objectForKey(object);
      if (!at) {
        at = objectKeys.size();
        objectIndex.setObjectForKey(*at, object);
        Key key;
        key.account = account;
        key.contact = contact;
        key.name =
            txSortFolded(account ? account->title_for_gui()
                                 : contact->representation_name_no_nickname_with_other_name());
        objectKeys.append(key);
      }
      objectKeys[*at].entries.append(entry);
    } else if (!entry->transfer_text().isEmpty()) {
      const QString text = entry->transfer_text();
      // Texts must match exactly to share a group. "Shop" and "shop" become two groups, which then
      // sort side by side since their folded names are equal.
      auto found = textIndex.constFind(text);
      if (found == textIndex.cend()) {
        found = textIndex.insert(text, textKeys.size());
        Key key;
        key.text = text;
        key.name = txSortFolded(text);
        textKeys.append(key);
      }
      textKeys[*found].entries.append(entry);
    } else {
      without.append(entry);
    }
  }
  // Text groups are placed first, so the stable sort keeps them ahead of an account or contact
  // with the same folded name.
  QList<Key> keys = textKeys + objectKeys;
  const bool ascending = sortAscending_;
  // Keys without a display name come after all named ones; equal names keep their order.
  std::stable_sort(keys.begin(), keys.end(), [ascending](const Key& a, const Key& b) {
    // This test ignores the direction, which keeps nameless groups last both ways. Two nameless
    // ones compare as equal, as the sort requires.
    if (a.name.isEmpty() || b.name.isEmpty()) return !a.name.isEmpty() && b.name.isEmpty();
    return ascending ? b.name < a.name : a.name < b.name;
  });
  txSortNewestFirst(without);
  const QString withoutTitle = txSortText("_TRANSACTION_WITHOUT_CONTACT");
  if (ascending && !without.isEmpty())
    addEntriesToSeperatedAccountHeaderFromOrderedSet(without, withoutTitle, std::monostate());
  for (Key& key : keys) {
    txSortNewestFirst(key.entries);
    // Default title for text groups; accounts and contacts overwrite it below with their display
    // name, unfolded.
    QString title = key.text;
    KvStdHeaderObject::ImageObject symbol;
    QVariant image;
    std::optional<KvColor> tint;
    if (key.contact) {
      title = key.contact->representation_name_no_nickname_with_other_name();
      image = key.contact->imageObjectForGui();
      tint = key.contact->colorObject();
    } else if (key.account) {
      title = key.account->title_for_gui();
      image = key.account->imageObjectForGui();
      tint = KvColor::kavaroNormalTextColor();
    }
    // A string is taken as the name of an SVG resource and tinted, while a ready QImage is used as
    // it is. Anything else, including a null image, leaves the header without symbol.
    if (image.typeId() == QMetaType::QString)
      symbol = txSortImageObject(txSortIcon(image.toString(), tint));
    else if (image.canConvert<QImage>() && !image.value<QImage>().isNull())
      symbol = image.value<QImage>();
    addEntriesToSeperatedAccountHeaderFromOrderedSet(key.entries, title, symbol);
  }
  if (!ascending && !without.isEmpty())
    addEntriesToSeperatedAccountHeaderFromOrderedSet(without, withoutTitle, std::monostate());
}

// Names a title group after the first character of `text`: "äpfel" is reduced to "ä" and goes to
// the helper for upper case without diacritics. An empty text and a leading space get words
// instead, since neither would be visible as a heading. A surrogate pair is two units long and so
// bypasses the one-character helper.
QString KvTransactionListCtrl::sortHeaderNameForString(const QString& text) {
  const QString first = txSortFirstCharacter(text);
  QString result;
  if (first.isEmpty())
    result = txSortText("_NO_TITLE");
  else if (first == QLatin1String(" "))
    result = txSortText("_SPACE_CHARACTER_NAME");
  else if (first.size() == 1)
    result = KvHelper::uppercaseStringAndConvertDiacriticCharsFromOneCharString(first);
  else
    result = first.toUpper();
  // Callers get an empty string rather than a null one.
  return result.isNull() ? QStringLiteral("") : result;
}

// Sorts by title with the collator, then cuts the sorted rows wherever the folded first character
// changes. Titles run Z to A when ascending, while equal titles then run oldest first.
void KvTransactionListCtrl::groupByTitle(const QList<KvCDEntry*>& entries) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const bool ascending = sortAscending_;
  std::vector<TxRow> rows =
      txRows(entries, [](TxRow& row) { row.text = row.entry->title_not_nil(); });
  std::stable_sort(rows.begin(), rows.end(), [&](const TxRow& a, const TxRow& b) {
    const int c = collator.compare(a.text, b.text);
    if (c != 0) return ascending ? c > 0 : c < 0;
    return ascending ? a.date < b.date : a.date > b.date;
  });
  QList<KvCDEntry*> group;
  QString groupKey;
  QString groupFolded;
  for (const TxRow& row : rows) {
    KvCDEntry* entry = row.entry;
    const QString key = txSortFirstCharacter(row.text);
    const QString folded = txSortFolded(key);
    // Compares folded characters, so "Apple" and "äpfel" can share a group. Only neighbouring rows
    // are compared, which is why the rows must be sorted first.
    if (!group.isEmpty() && folded != groupFolded) {
      addEntriesToSeperatedAccountHeaderFromOrderedSet(group, sortHeaderNameForString(groupKey),
                                                       std::monostate());
      group.clear();
    }
    if (group.isEmpty()) {
      // The first row of a run supplies the character that the header is named after.
      groupKey = key;
      groupFolded = folded;
    }
    group.append(entry);
  }
  // The loop emits a group only when the next one begins, so the last one is added here.
  if (!group.isEmpty())
    addEntriesToSeperatedAccountHeaderFromOrderedSet(group, sortHeaderNameForString(groupKey),
                                                     std::monostate());
}

// Splits the entries into three groups by state. Ascending shows resolved, pending, open and
// descending the reverse; inside a group with one state the dates follow the sort direction.
void KvTransactionListCtrl::groupByReconcileState(const QList<KvCDEntry*>& entries) {
  const bool ascending = sortAscending_;
  std::vector<TxRow> rows =
      txRows(entries, [](TxRow& row) { row.number = row.entry->reconcile_state(); });
  std::stable_sort(rows.begin(), rows.end(), [ascending](const TxRow& a, const TxRow& b) {
    if (a.number != b.number) return ascending ? a.number < b.number : a.number > b.number;
    return ascending ? a.date < b.date : a.date > b.date;
  });
  QList<KvCDEntry*> resolved, pending, open;
  // State 2 is resolved, 1 is pending and any other value counts as open. Appending in row order
  // carries the sort over into each group.
  for (const TxRow& row : rows)
    (row.number == 2 ? resolved : row.number == 1 ? pending : open).append(row.entry);
  const auto add = [this](const QList<KvCDEntry*>& group, const char* title, const char* icon,
                          const KvColor& color) {
    // An empty state gets no header.
    if (group.isEmpty()) return;
    addEntriesToSeperatedAccountHeaderFromOrderedSet(
        group, txSortText(title),
        txSortImageObject(
            txSortIcon(QString::fromLatin1(icon), color, color.shadow2WithLevel(0.2))));
  };
  const auto addResolved = [&] {
    add(resolved, "_RECONCILE_STATE_RESOLVED", "reconcile_reconciled.svg",
        KvColor::kavaroPositiveColor());
  };
  const auto addOpen = [&] {
    add(open, "_RECONCILE_STATE_UNRESOLVED", "reconcile_open.svg", KvColor::kavaroNegativeColor());
  };
  if (ascending)
    addResolved();
  else
    addOpen();
  // Pending is in the middle both ways, so only the two outer groups trade places.
  add(pending, "_RECONCILE_STATE_PENDING", "reconcile_pending.svg", KvColor::kavaroWarningColor());
  if (ascending)
    addOpen();
  else
    addResolved();
}
