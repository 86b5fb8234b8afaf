// The rows of the transaction list: entry, day-balance, split and remainder rows on the ledger
// fixture, their marks, texts, warnings and reactions to the manager's callbacks.
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAmountView.h"
#include "KvCDSplitEntry.h"
#include "KvColor.h"
#include "KvCTransactionsManager.h"
#include "KvDayBalanceCellView.h"
#include "KvDayBalanceWarningInfoView.h"
#include "KvEntryCell.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvSplitCell.h"
#include "KvSplitEntryButton.h"
#include "KvSplitRemainderCell.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListRowView.h"
#include "KvTransactionTypeView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "TransactionListTestSupport.h"
#include <gtest/gtest.h>

namespace {

// The rows are built directly at a fixed size and driven through their setters, with no list view
// around them, so a failure points at the row itself and not at the list's reuse of it.
class ListRows : public txlisttest::ListFixture {
 protected:
  // standardUserDefaults() is shared by the whole process, so a key left behind would change the
  // rows of later tests. Removing the keys, instead of writing a value, lets those tests start
  // from the unset state. The base class takes down the ledger afterwards.
  void TearDown() override {
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    for (const char* key : {"ShowColorFlagsAsBackgroundColor", "TransactionListCellShownImageKey",
                            "TransactionListCellUpperTextKey", "ReconcilingAvailabilityKey"})
      defaults.removeObjectForKey(QString::fromLatin1(key));
    txlisttest::ListFixture::TearDown();
  }
  // The width of 400 is the one the layout tests compute their right edges from. The caller owns
  // the cell, while the entry stays with the ledger, so the cell has to go before the fixture is
  // taken down.
  std::unique_ptr<KvEntryCell> cellFor(KvCDEntry* entry) {
    auto cell = std::make_unique<KvEntryCell>(QRectF(0, 0, 400, 64));
    cell->setEntry(entry);
    return cell;
  }
  static QString core(const char* key) { return KvTransactionListDrawing::core(key); }
};

// The tolerance of 0.002 is below one step of an 8-bit channel (1/255, about 0.0039), so a colour
// that is one step off fails. A missing colour matches nothing, and alpha is not compared.
bool rowsSameColor(const std::optional<KvColor>& a, double r, double g, double b) {
  if (!a) return false;
  const QColor c = a->systemColor();
  return std::abs(c.redF() - r) < 0.002 && std::abs(c.greenF() - g) < 0.002 &&
         std::abs(c.blueF() - b) < 0.002;
}

}  // namespace

TEST_F(ListRows, EntryRowMarksTextsAndLooks) {
  struct Case {
    const char* name;
    qint64 flag;
    const char* title;
    bool active;
    const char* mark;  // "" for none
    double r, g, b;
    const char* shownTitle;  // null: the placeholder
  };
  // Flag 13 shows the new mark in the blue of flag 3. Flag 10 shows it with no colour part, so the
  // mark falls back to a tint of its own. Flag 1 gives the plain flag in red, and 0 gives no mark.
  const Case cases[] = {
      {"new import with blue flag", 13, "Rent", true, "new_mark.svg", 0, 0, 1, "Rent"},
      {"new import without flag colour", 10, "Rent", true, "new_mark.svg", 0.4588, 0.5333, 1.0,
       "Rent"},
      {"red flag", 1, "Line\nbreak", true, "flag.svg", 1, 0, 0, "Line break"},
      {"no flag, no title", 0, "", true, "", 0, 0, 0, nullptr},
      {"inactive", 0, "Old", false, "", 0, 0, 0, "Old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvCDEntry* entry = add(giro, 2026, 3, 5, "-12.50", QString::fromUtf8(c.title));
    entry->setFlag(c.flag);
    // Changed before the cell is built, so that the cell is filled once with the final state and
    // needs no callback.
    if (!c.active) tm->changeActiveStateToForTransaction(false, entry);
    auto cell = cellFor(entry);
    EXPECT_EQ(cell->markSymbolName(), QString::fromLatin1(c.mark));
    // The first character of an empty string is the terminating zero, so *c.mark is false for the
    // cases without a mark. Their colour columns are not compared either.
    EXPECT_EQ(cell->markNewImageView() != nullptr, *c.mark != 0);
    if (*c.mark) {
      EXPECT_TRUE(rowsSameColor(cell->markColor(), c.r, c.g, c.b));
    }
    if (c.shownTitle) {
      EXPECT_EQ(cell->titleTextField()->text(), QString::fromUtf8(c.shownTitle));
      EXPECT_FALSE(cell->showNoValueColor());
    } else {
      // The placeholder is told from a real title in three ways: its localised text, the flag for
      // the no-value colour, and a text colour at a quarter of full opacity.
      EXPECT_EQ(cell->titleTextField()->text(), core("_NO_TITLE"));
      EXPECT_TRUE(cell->showNoValueColor());
      EXPECT_NEAR(cell->titleTextField()->textColor().systemColor().alphaF(), 0.25, 0.01);
    }
    // On an unselected row an active entry leaves the amount without a colour of its own, while an
    // inactive one sets one.
    EXPECT_EQ(cell->amountDrawing().color().has_value(), !c.active);
    cell->setBackgroundStyle(1);
    // With background style 1 the amount has a colour in both states. This has to stop the test on
    // failure, because the next line dereferences the optional.
    ASSERT_TRUE(cell->amountDrawing().color());
    EXPECT_NEAR(cell->amountDrawing().color()->systemColor().alphaF(), c.active ? 1.0 : 0.5, 0.01);
  }
}

// The same flag can be shown as a mark or as a tinted background, and the two exclude each other.
// The second half then follows one cell through gaining and losing its optional views.
TEST_F(ListRows, FlagsAsBackgroundAndOptionalElements) {
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-5", QStringLiteral("Shop"));
  entry->setFlag(3);
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Set before the cell exists, so the first fill already uses it. The later switch back to false
  // is followed by cellDisplaySettingsChanged(), which makes the existing cell take up the new
  // value.
  defaults.setObjectForKey(true, QStringLiteral("ShowColorFlagsAsBackgroundColor"));
  auto cell = cellFor(entry);
  EXPECT_EQ(cell->markNewImageView(), nullptr);
  ASSERT_TRUE(cell->colorForBackground());
  // The flag's colour is laid under the texts at a fifth of full opacity.
  EXPECT_NEAR(cell->colorForBackground()->systemColor().alphaF(), 0.2, 0.01);
  defaults.setObjectForKey(false, QStringLiteral("ShowColorFlagsAsBackgroundColor"));
  cell->cellDisplaySettingsChanged();
  EXPECT_FALSE(cell->colorForBackground());
  EXPECT_NE(cell->markNewImageView(), nullptr);
  // Optional elements come and go with the entry's needs.
  EXPECT_EQ(cell->kindField(), nullptr);
  EXPECT_EQ(cell->subTextField(), nullptr);
  EXPECT_EQ(cell->showSplitsButton(), nullptr);
  entry->setKind(QStringLiteral("Lastschrift"));
  entry->setTransfer_text(QStringLiteral("Market"));
  // This adds the one split that the button's count is compared with further down.
  tm->addNewSplitToTransaction(entry);
  // The cell was not given the manager here, so no callback tells it of the new kind, transfer
  // text and split. The refresh is asked for by hand.
  cell->updateDataFromEntry();
  ASSERT_NE(cell->kindField(), nullptr);
  EXPECT_EQ(cell->kindField()->kindString(), QStringLiteral("Lastschrift"));
  ASSERT_NE(cell->subTextField(), nullptr);
  ASSERT_NE(cell->showSplitsButton(), nullptr);
  EXPECT_EQ(cell->showSplitsButton()->countOfSplits(), 1u);
  // A reused row given an entry without them drops them again.
  cell->setEntry(add(giro, 2026, 3, 6, "-1", QStringLiteral("Plain")));
  EXPECT_EQ(cell->kindField(), nullptr);
  EXPECT_EQ(cell->subTextField(), nullptr);
  EXPECT_EQ(cell->showSplitsButton(), nullptr);
  // The second entry has no flag, so the mark of the first must not stay behind in the reused
  // cell.
  EXPECT_EQ(cell->markNewImageView(), nullptr);
}

TEST_F(ListRows, EntryRowLayoutNumbers) {
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-5", QStringLiteral("Shop"));
  entry->setTransfer_text(QStringLiteral("Market"));
  tm->addNewSplitToTransaction(entry);
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.setObjectForKey(100, QStringLiteral("TransactionListCellShownImageKey"));
  auto cell = cellFor(entry);
  // The cell is never shown in this test, so the layout is run directly before the frames are
  // read.
  cell->layoutSubviews();
  // Image mode 100: the texts start at x + 14; the second line stops before the icon line.
  EXPECT_DOUBLE_EQ(cell->titleTextField()->frame().x(), 14);
  ASSERT_NE(cell->subTextField(), nullptr);
  // The limit is 400 - 16 - 52 = 332. The button below it spans 334 to 384, so the second line
  // ends at least 2 short of the button. The 0.001 allows for floating-point rounding.
  EXPECT_LE(cell->subTextField()->frame().right(), 400 - 16 - 52 + 0.001);
  EXPECT_DOUBLE_EQ(cell->showSplitsButton()->frame().width(), 50);
  // The right edge of a QRectF is x plus width, so 384 with a width of 50 puts the button's left
  // edge at 334.
  EXPECT_DOUBLE_EQ(cell->showSplitsButton()->frame().right(), 400 - 16);
  defaults.setObjectForKey(0, QStringLiteral("TransactionListCellShownImageKey"));
  // No layoutSubviews() follows here, so the settings change has to move the texts on its own.
  // They go from 14 to 40, as mode 0 takes 26 more on the left.
  cell->cellDisplaySettingsChanged();
  EXPECT_DOUBLE_EQ(cell->titleTextField()->frame().x(), 26 + 14);
}

TEST_F(ListRows, EntryRowRefreshesOnSplitAmountNotComment) {
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-100", QStringLiteral("Shop"));
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry);
  auto cell = cellFor(entry);
  // From here on the manager's callbacks reach the row. Before this call, changes made through tm
  // would leave refreshCount() as it is.
  cell->setTransactionsManager(tm);
  // The count is taken after the setup, since filling and registering the cell may refresh it too.
  const int before = cell->refreshCount();
  tm->changeCommentForSplit(QStringLiteral("note"), split);
  EXPECT_EQ(cell->refreshCount(), before);
  tm->changeAmountToForSplit(ledgertest::dec("-30"), split);
  // Tested as greater and not as one more, because a single amount change may reach the row
  // through more than one callback.
  EXPECT_GT(cell->refreshCount(), before);
  // Unregistered when the row leaves its manager.
  cell->removeFromSuperview();
  // Removing a controller returns false when it is not registered, which makes the call a probe
  // for the registry. If the row were still listed, the manager would go on calling it after its
  // destruction.
  EXPECT_FALSE(tm->removeTransactionsGuiController(cell.get()));
}

TEST_F(ListRows, RemainderIsCachedUntilReset) {
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-100");
  KvCDSplitEntry* a = tm->addNewSplitToTransaction(entry);
  KvCDSplitEntry* b = tm->addNewSplitToTransaction(entry);
  a->setAmount(ledgertest::dec("30"));
  b->setAmount(ledgertest::dec("50"));
  auto remainder = std::make_shared<KvSplitRemainderDummyObject>(entry);
  // The remainder is counted on the size of the entry's amount: 100 - 30 - 50 = 20, although the
  // entry itself is -100.
  EXPECT_EQ(remainder->remainderAmount(), ledgertest::dec("20"));
  // setAmount() writes to the split directly and passes the manager by, so nothing resets the
  // cached figure.
  a->setAmount(ledgertest::dec("60"));
  EXPECT_EQ(remainder->remainderAmount(), ledgertest::dec("20"));  // still cached
  KvSplitRemainderCell cell(QRectF(0, 0, 400, 38));
  cell.setRemainderObj(remainder);
  cell.setTransactionsManager(tm);
  // Going through the manager sends the callback that makes the cell drop the cached figure. The
  // expected value proves it: a stale 20 would show as -20 under a negative entry, while the fresh
  // -20 (100 - 70 - 50) shows as 20.
  tm->changeAmountToForSplit(ledgertest::dec("70"), a);
  // The parts of the -100.00 expense come to 120.00: the remainder of 20.00 goes the other way
  // and shows with the sign opposite to the entry's, as the split rows show theirs.
  EXPECT_EQ(cell.amountView()->numValue(), ledgertest::dec("20"));
  // Leaving its parent makes the cell let go of the remainder object, so a parked row keeps no
  // hold on an entry.
  cell.removeFromSuperview();
  EXPECT_EQ(cell.remainderObj(), nullptr);
}

TEST_F(ListRows, SplitRowLooks) {
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-100", QStringLiteral("Shop"));
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry);
  split->setTitle(QStringLiteral("Part"));
  // Only the entry is made inactive. The grey amount below shows that the split row takes this
  // state from the entry it belongs to.
  tm->changeActiveStateToForTransaction(false, entry);
  KvSplitCell cell(QRectF(0, 0, 400, 38));
  cell.setSplit(split);
  EXPECT_EQ(cell.titleTextField()->text(), QStringLiteral("Part"));
  ASSERT_TRUE(cell.amountDrawing().color());
  EXPECT_EQ(cell.amountDrawing().color()->systemColor(), KvColor::grayColor().systemColor());
  cell.setBackgroundStyle(1);
  // In the selected style the grey gives way to a colour at half opacity, the same rule as for
  // inactive entry rows.
  EXPECT_NEAR(cell.amountDrawing().color()->systemColor().alphaF(), 0.5, 0.01);
  KvSplitCell empty(QRectF(0, 0, 400, 38));
  // A cell that was given no split starts with an empty title. The text for missing data appears
  // only after an update has run.
  EXPECT_EQ(empty.titleTextField()->text(), QString());
  empty.updateDataFromEntry();
  EXPECT_EQ(empty.titleTextField()->text(), QStringLiteral("NO DATA"));
  // Image mode 100: texts at x + 50.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      100, QStringLiteral("TransactionListCellShownImageKey"));
  // The mode changed while the cell existed, so it has to read the setting again and lay itself
  // out in this one call.
  cell.cellDisplaySettingsChanged();
  EXPECT_DOUBLE_EQ(cell.titleTextField()->frame().x(), 50);
}

// A split shows its amount in the account's direction, as the entry above it and the printout
// do: the parts of an expense of -120.00 show as -80.00 and -40.00, a part coming back as +.
TEST_F(ListRows, SplitAmountsShowWithTheirEntrysSign) {
  // The stored amount is relative to the entry, and its sign is turned when the entry is negative:
  // 80 under -120 shows as -80, and -10 as 10. An entry of zero counts as not negative, so 5 stays
  // 5.
  const struct {
    const char* entry;
    const char* stored;
    const char* shown;
  } rows[] = {{"-120", "80", "-80"}, {"-120", "-10", "10"}, {"120", "80", "80"}, {"0", "5", "5"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.entry) + " / " + row.stored);
    KvCDEntry* entry = add(giro, 2026, 3, 5, row.entry, QStringLiteral("Shop"));
    KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry);
    split->setAmount(ledgertest::dec(row.stored));
    KvSplitCell cell(QRectF(0, 0, 400, 38));
    cell.setSplit(split);
    // Comparing against an optional also fails when the cell holds no amount at all, so no
    // separate check is needed.
    EXPECT_EQ(cell.amountDrawing().numValue(),
              std::optional<kvp::Decimal>(ledgertest::dec(row.shown)));
  }
}

TEST_F(ListRows, SplitButtonTruncatesAtArrows) {
  KvSplitEntryButton wide(QRectF(0, 0, 50, 16));
  wide.setCountOfSplits(12);
  // grab() makes the widget paint at once without being shown. The number's text and rectangle are
  // those of the last paint, so reading them earlier would give nothing useful.
  wide.grab();
  EXPECT_EQ(wide.lastNumberText(), QStringLiteral("12"));
  // The arrows take the right 15 of the 50, and the text may reach 2 into that, so it ends at 37
  // at the latest.
  EXPECT_LE(wide.lastNumberRect().right(), 50 - 15 + 2 + 0.001);
  KvSplitEntryButton narrow(QRectF(0, 0, 22, 16));
  narrow.setCountOfSplits(12345);
  narrow.grab();
  // Here 22 - 15 - 0.5 - 4 leaves a width of 2.5, far too little for five digits, so the number
  // has to be cut instead of running under the arrows.
  EXPECT_LE(narrow.lastNumberRect().width(), 22 - 15 - 0.5 - 4 + 0.001);
}

TEST_F(ListRows, DayBalanceWarnings) {
  const auto text = [](const char* key) { return KvTransactionListDrawing::core(key); };
  struct Case {
    const char* name;
    const char* online;  // null: none
    bool warns;
  };
  // The ledger stands at 100 in every case. A difference of 0.001 is below one cent and stays
  // silent, while 0.01 in either direction warns. Without a bank figure there is nothing to
  // compare.
  const Case cases[] = {{"a tenth of a cent", "100.001", false},
                        {"exactly", "100.00", false},
                        {"a cent more at the bank", "100.01", true},
                        {"a cent less at the bank", "99.99", true},
                        {"no bank figure", nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new account for each case keeps the day's end balance at exactly 100, with no entries left
    // over from the case before.
    KvCDAccount* account = newAccount(QString::fromLatin1(c.name), QStringLiteral("EUR"));
    KvCDEntry* entry = add(account, 2026, 3, 5, "100");
    KvCDDayBalance* day = entry->day_balance();
    if (c.online) tm->changeOnlineEndBalanceForDayBalance(ledgertest::dec(c.online), day);
    KvDayBalanceCellView row(QRectF(0, 0, 600, 20));
    row.setDayBalance(day);
    EXPECT_EQ(row.isBalanceWarning(), c.warns);
    // The absence of a warning is told by a null string, which Qt keeps apart from an empty one.
    EXPECT_EQ(row.localizedBalanceWarning().isNull(), !c.warns);
    if (c.online && QString::fromLatin1(c.online) == QLatin1String("100.01")) {
      const QString warning = row.localizedBalanceWarning();
      // Takes the text up to the first placeholder, so the check does not depend on how the amount
      // is formatted. The bank has more than the ledger here, which calls for the wording about
      // something missing.
      const QString missing = text("_WARNING_BALANCE_DIFFERENCE_MISSING").section('%', 0, 0);
      EXPECT_TRUE(warning.contains(missing.trimmed())) << warning.toStdString();
    }
  }
}

TEST_F(ListRows, DayBalanceCountWarningAndSilencing) {
  KvCDEntry* first = add(giro, 2026, 3, 5, "1");
  add(giro, 2026, 3, 5, "2");
  add(giro, 2026, 3, 5, "3");
  KvCDDayBalance* day = first->day_balance();
  // The ledger has three entries against five at the bank, and 1 + 2 + 3 = 6 against a balance of
  // 7, so the row has both warnings at once and they can be silenced one after the other.
  tm->changeOnlineEntriesCountForDayBalance(5, day);
  tm->changeOnlineEndBalanceForDayBalance(ledgertest::dec("7"), day);
  KvDayBalanceCellView row(QRectF(0, 0, 600, 20));
  row.setDayBalance(day);
  row.setTransactionsManager(tm);
  // The parts by their texts before the number (the tables may lack the keys: then the key).
  const auto part = [](const char* key) {
    return KvTransactionListDrawing::core(key).section(QLatin1Char('%'), 0, 0).trimmed();
  };
  const QString count = row.localizedCountOfTransactionsWarning();
  ASSERT_FALSE(count.isNull());
  const QStringList lines = count.split(QLatin1Char('\n'));
  // The first line gives the two counts, the second the difference between them. The assertion
  // guards the indexing below.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(part("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_PART1")));
  EXPECT_FALSE(lines[0].startsWith(part("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_PART1_ONE")));
  EXPECT_TRUE(lines[0].contains(part("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_PART2")));
  EXPECT_TRUE(lines[1].startsWith(part("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_TOO_FEW")));
  // Two entries are missing (5 - 3), so the plural text is due. The singular has a key of its own.
  EXPECT_FALSE(lines[1].startsWith(part("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_TOO_FEW_ONE")));
  // One local entry against none at the bank.
  KvCDEntry* lone = add(savings, 2026, 3, 7, "1");
  // A count of zero is a real figure from the bank and not the same as having none, so one local
  // entry against it warns. One entry, one too many: both lines take their singular texts.
  tm->changeOnlineEntriesCountForDayBalance(0, lone->day_balance());
  KvDayBalanceCellView single(QRectF(0, 0, 600, 20));
  single.setDayBalance(lone->day_balance());
  const QStringList one = single.localizedCountOfTransactionsWarning().split(QLatin1Char('\n'));
  ASSERT_EQ(one.size(), 2);
  EXPECT_TRUE(one[0].startsWith(part("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_PART1_ONE")));
  // Compared as a whole line and not by its beginning, so nothing such as a number may follow the
  // singular text.
  EXPECT_EQ(one[1], part("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_TOO_MANY_ONE"));
  // The row is painted before each reading of hasWarning(), so that the answer belongs to the
  // state just drawn.
  row.grab();
  EXPECT_TRUE(row.hasWarning());
  // Silencing the balance warning keeps the sign while the count warning remains.
  row.ignoreBalanceWarningPressed();
  EXPECT_TRUE(row.ignoreBalanceWarning());
  row.grab();
  EXPECT_TRUE(row.hasWarning());
  // With both warnings silenced no reason for the sign is left, although the figures still differ.
  row.ignoreTransactionCountWarningPressed();
  row.grab();
  EXPECT_FALSE(row.hasWarning());
  // A click on a row without warning shows nothing.
  row.wasClicked();
  EXPECT_EQ(row.popover(), nullptr);
}

TEST_F(ListRows, DayBalanceLayoutWithDistanceAndLongName) {
  // Sixty wide letters cannot fit beside the balances in a row of 500, so the name has to be
  // shortened or left out.
  giro->setTitle(QString(60, QLatin1Char('G')));
  KvCDEntry* entry = add(giro, 2026, 3, 5, "100");
  KvDayBalanceCellView row(QRectF(0, 0, 500, 20));
  row.setDayBalance(entry->day_balance());
  row.setDrawAccountName(true);
  row.grab();
  const QRectF single = row.lastEndBalanceRect();
  EXPECT_DOUBLE_EQ(single.right(), 500 - 3);
  // A null rectangle means that the name was not drawn for lack of room. If it was drawn, it keeps
  // a gap of 20 before the start balance.
  if (!row.lastAccountNameRect().isNull()) {
    EXPECT_LE(row.lastAccountNameRect().right() + 20, row.lastStartBalanceRect().x() + 0.001);
  }
  row.setMultiColumnMode(true);
  row.setBalanceDistanceFromRightBorder(360);
  row.setFrame(QRectF(0, 0, 800, 20));
  row.grab();
  // The right edge is 360 - 3 = 357. In multi-column mode the figure set above acts as the
  // column's position, with the same margin of 3, and the row's width of 800 does not enter into
  // it.
  EXPECT_DOUBLE_EQ(row.lastEndBalanceRect().right(), 357);
}

// The popover's words take the theme's text colour: fixed black vanished on a dark popover.
TEST(DayBalanceWarningInfo, WordsTakeTheThemesTextColour) {
  KvDayBalanceWarningInfoView view(QRectF(0, 0, 300, 100));
  view.setCountWarning(QStringLiteral("2 entries"));
  view.setBalanceWarning(QStringLiteral("1.00"));
  for (KvLabel* label : {view.countWarningLabel(), view.balanceWarningLabel()}) {
    // Stops before the label is dereferenced, should a setter have left it unmade.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textColor(), KvColor::kavaroNormalTextColor());
  }
}

namespace {

// Relative luminance as used for contrast ratios: the sRGB curve is undone for each channel, then
// the channels are weighted by how bright they look. The weights add up to 1, so white gives 1 and
// black 0. Alpha is ignored.
double rowsLuminance(const QColor& color) {
  const auto linear = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. The result runs
// from 1 for equal colours to (1 + 0.05) / (0 + 0.05) = 21 for white on black. The 0.05 also keeps
// the divisor from being zero.
double rowsContrast(const QColor& a, const QColor& b) {
  const double la = rowsLuminance(a), lb = rowsLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// A selected split row in the day and the night theme, drawn at ratio 1 and 2: its title and
// amount (in the selected text colour) stand out from the selection by at least 4.5 : 1, the
// selection from the unselected rows by at least 1.5 : 1, and the picture shows the texts in
// that colour.
TEST_F(ListRows, SelectedSplitRowTextIsReadableInBothThemes) {
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-100", QStringLiteral("Shop"));
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry);
  split->setTitle(QStringLiteral("Drugstore"));
  split->setAmount(kvp::Decimal::fromString(QStringLiteral("25")));
  // Declared before the guard below, so it is destroyed after it: the resources folder is set back
  // before this directory is deleted.
  QTemporaryDir night;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      night.path()));
  // Read before the loop redirects the folder. The night folder holds the written theme, and the
  // other resources are linked in because the whole folder is swapped at once.
  const QString standardResources = kvp::Bundle::resourcesFolder();
  for (const char* folder : {"/svg", "/images", "/localization"})
    QFile::link(standardResources + QLatin1String(folder), night.path() + QLatin1String(folder));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // The standard theme and resources again afterwards, whatever happens.
  struct ThemeBack {
    // A destructor, because a failing ASSERT leaves the test early. The key and the folder are
    // reset first, since the reload then reads the colours from them.
    ~ThemeBack() {
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
      kvp::Bundle::setResourcesFolderForTesting(QString());
      KvColor::reloadKavaroColors();
    }
  } back;
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    SCOPED_TRACE(theme.toStdString());
    if (theme == QStringLiteral("NightTheme"))
      kvp::Bundle::setResourcesFolderForTesting(night.path());
    defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
    // The colours are kept from the last load, so the reload has to follow the new key and folder
    // and come before the row is built.
    KvColor::reloadKavaroColors();
    KvTransactionListRowView row(QRectF(0, 0, 400, 38));
    auto* cell = new KvSplitCell(QRectF(0, 0, 400, 38));
    // The row becomes the cell's Qt parent and deletes it, so the raw pointer is good until the
    // end of this pass.
    cell->setParent(&row);
    cell->setSplit(split);
    row.setSelected(true);
    const QColor text = cell->titleTextField()->textColor().systemColor();
    ASSERT_TRUE(cell->amountDrawing().color());
    EXPECT_EQ(cell->amountDrawing().color()->systemColor(), text);
    for (const double ratio : {1.0, 2.0}) {
      SCOPED_TRACE(ratio);
      // The picture has ratio times as many pixels in each direction, 800 by 76 at ratio 2. With
      // the device pixel ratio set, painting still uses the logical 400 by 38.
      QImage image(QSize(400, 38) * ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      // A new QImage has undefined contents, so without the fill stray pixels could pass for text
      // or background.
      image.fill(Qt::transparent);
      row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      // Left of the texts: the selection alone.
      const QColor background = image.pixelColor(int(10 * ratio), int(19 * ratio));
      // The sample point is scaled by hand, since pixelColor() counts real pixels: (10, 19)
      // becomes (20, 38) at ratio 2.
      EXPECT_GE(rowsContrast(background, text), 4.5)
          << background.name().toStdString() << " " << text.name().toStdString();
      // And it stands apart from the unselected rows around it.
      const QColor unselected = KvColor::kavaroTransactionListBackgroundColor().systemColor();
      EXPECT_GE(rowsContrast(background, unselected), 1.5)
          << background.name().toStdString() << " " << unselected.name().toStdString();
      // The title and the amount are drawn in that colour.
      const auto shows = [&](const QRectF& area) {
        // The frames are logical and the picture is in pixels, hence the scaling. The cell sits at
        // the row's origin, so its frames need no further offset. QRect's bottom() and right() are
        // the last pixels inside, so the loops include them.
        const QRect pixels((area.topLeft() * ratio).toPoint(), (area.size() * ratio).toSize());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
          for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // Smoothed glyph edges blend into the background, so each channel may be off by 24.
            // One pixel this close is enough to prove that the text was drawn in the colour.
            if (std::abs(p.red() - text.red()) <= 24 && std::abs(p.green() - text.green()) <= 24 &&
                std::abs(p.blue() - text.blue()) <= 24)
              return true;
          }
        return false;
      };
      EXPECT_TRUE(shows(cell->titleTextField()->frame()));
      EXPECT_TRUE(shows(cell->amountFrame()));
    }
  }
}
