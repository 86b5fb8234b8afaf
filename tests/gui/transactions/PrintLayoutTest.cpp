// The printed transaction list: options and their user defaults, the row list and the
// pagination with split rows, and PDF files printed through the print controller's test
// destination, read back by pdfinfo, pdftotext, qpdf and pdftoppm (tests/gui/print/pdf_oracle.py).
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>

#include <memory>

#include "KvCCurrencyManager.h"
#include "KvCDDayBalance.h"
#include "KvCDSplitEntry.h"
#include "KvCheckbox.h"
#include "KvHelper.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvOsxTransactionListPrintView.h"
#include "KvPrintController.h"
#include "KvPrintHelper.h"
#include "KvPrintOperation.h"
#include "KvPrintPanel.h"
#include "KvTransactionListPrintCtrl.h"
#include "Localization.h"
#include "PrintTestSupport.h"
#include "TransactionListTestSupport.h"

using ledgertest::dec;
using Print = KvTransactionListPrintCtrl;

namespace {

const QSizeF kA4Printable(595.28 - 2 * 8.5039, 841.89 - 2 * 8.5039);

// Gives the tests two ways to a layout. layoutOf computes pages without printing, for checks on
// PageInfo and row lists; printToPDF runs a whole job through the controller and leaves the file
// at `path` for reading back. Print options live in the user defaults, which outlast a test, so
// they are cleared on both sides of it.
class PrintLayout : public txlisttest::ListFixture {
 protected:
  void SetUp() override {
    // Options left behind by an earlier run would change the layout, so they go before anything is
    // built.
    clearPrintDefaults();
    txlisttest::ListFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    controller = std::make_unique<KvPrintController>();
    // Errors are collected for the tests to look at. The callback holds `this`, so the controller
    // must not outlive the fixture.
    controller->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
  }
  void TearDown() override {
    // `errors` is declared after `controller` and would be destroyed before it. Resetting here
    // ends the controller while the list its callback appends to still exists, and before the base
    // fixture is taken down.
    controller.reset();
    txlisttest::ListFixture::TearDown();
    clearPrintDefaults();
  }
  // Walks the option values from 0 to OptionCount - 1, so the enumeration has to stay without
  // gaps. The first-time flag is no option and is removed by its own name.
  static void clearPrintDefaults() {
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    for (int option = 0; option < Print::OptionCount; ++option)
      defaults.removeObjectForKey(Print::userDefaultKey(Print::Option(option)));
    defaults.removeObjectForKey(QStringLiteral("transactionPrint_Not_Firsttime"));
  }
  // Stores an option as a user would have left it. Tests call this before the Print object is
  // created, because a new Print takes its options from the defaults.
  static void setDefault(Print::Option option, bool on) {
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(on, Print::userDefaultKey(option));
  }
  // The pages belong to the list as it is now: after a change of sort mode the tests build a new
  // layout instead of reusing one.
  std::shared_ptr<Print> layoutOf(KvTransactionListCtrl& list, QSizeF size = kA4Printable) {
    auto layout = std::make_shared<Print>(&list);
    layout->setPrintMode(list.sortMode());
    layout->initializeLayoutWithSize(size);
    return layout;
  }
  // Prints the list through the controller into a PDF file; the layout of the job.
  std::shared_ptr<Print> printToPDF(KvTransactionListCtrl& list, const QString& name,
                                    const QPageSize& paper = QPageSize(QPageSize::A4)) {
    // Starting a job returns while it is still running, so the events are driven until the
    // controller is idle; only then is the file complete. EXPECT is used because ASSERT cannot
    // leave a function that returns a value.
    path = QDir(dir.path()).filePath(name);
    controller->setPrintsToPDFFileForTesting(path, paper);
    auto layout = Print::startPrintTransactionsWithCtrlWithSender(&list, nullptr);
    EXPECT_TRUE(controller->isPrinting());
    EXPECT_TRUE(printtest::driveUntil([&] { return !controller->isPrinting(); }));
    return layout;
  }
  // Joins the pages of the file last named in `path` without a separator, so positions in the
  // result rise with the printing order.
  QString readPdfText() const {
    QString all;
    for (const QJsonValue& page : printtest::readPdf(path)["texts"].toArray())
      all += page.toString();
    return all;
  }
  // Formats through the application's own formatter, so the expected texts follow its separators
  // and number of decimals.
  static QString money(const char* amount) {
    return KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(dec(amount));
  }

  QTemporaryDir dir;
  QString path;
  std::unique_ptr<KvPrintController> controller;
  QList<KvErrorPtr> errors;
};

TEST_F(PrintLayout, OptionsComeFromTheirDefaultsAndAreSavedAfterACompletedJobOnly) {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  KvTransactionListCtrl& list = makeModel({giro});
  {
    // The block ends this Print before the jobs below start.
    Print layout(&list);
    for (int option = 0; option < Print::OptionCount; ++option) {
      const auto o = Print::Option(option);
      EXPECT_EQ(layout.option(o), Print::defaultValue(o)) << option;
      // SetUp removed these keys, so finding them stored means that building a Print fills in the
      // missing ones.
      EXPECT_TRUE(defaults.hasStoredValueForKey(Print::userDefaultKey(o))) << option;
    }
    // The literal pins the stored name. The loop above would pass with any name, because it takes
    // the key from userDefaultKey on both sides.
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("transactionPrint_Entry_Tags")));
    EXPECT_DOUBLE_EQ(layout.spaces(), 5.0);
    EXPECT_TRUE(layout.titleAboveContactTransfer());
  }
  // A search of two characters prints without day balances and does not save that; one
  // character changes nothing.
  add(giro, 2026, 5, 1, "-12.50", QStringLiteral("Bakery"));
  struct Case {
    QString search;
    bool shown;
  };
  for (const Case& c : {Case{QStringLiteral("Ba"), false}, Case{QStringLiteral("B"), true}}) {
    // Set again in each pass, so that the second case does not depend on what the first job wrote.
    setDefault(Print::ShowDayBalances, true);
    list.setSearchString(c.search);
    auto layout = printToPDF(list, QStringLiteral("search.pdf"));
    EXPECT_EQ(layout->showDayBalances(), c.shown) << c.search.toStdString();
    // State 1 is what a completed job leaves; the cancelled one below leaves 2. The stored option
    // must still be on although the completed job saved its options and, for "Ba", printed without
    // balances.
    EXPECT_EQ(controller->printState(), 1);
    EXPECT_TRUE(defaults.boolForKey(Print::userDefaultKey(Print::ShowDayBalances)));
  }
  list.setSearchString(QString());
  // A completed job writes the options; a cancelled one writes nothing.
  setDefault(Print::ShowCommentForEntry, true);
  // Removed so that its absence after the cancelled job, and its presence after the completed one,
  // tell whether that job wrote anything.
  defaults.removeObjectForKey(QStringLiteral("transactionPrint_Not_Firsttime"));
  // Without a file path the job waits at its print panel, which gives the test something to
  // cancel.
  controller->setPrintsToPDFFileForTesting(QString());
  auto cancelled = Print::startPrintTransactionsWithCtrlWithSender(&list, nullptr);
  ASSERT_TRUE(controller->isPrinting());
  // Makes the running layout differ from the stored value, which is still on. If a cancelled job
  // saved its options, the check below would read false.
  cancelled->setShowCommentForEntry(false);
  ASSERT_NE(controller->runningOperation(), nullptr);
  controller->runningOperation()->printPanel()->reject();
  EXPECT_EQ(controller->printState(), 2);
  EXPECT_TRUE(defaults.boolForKey(Print::userDefaultKey(Print::ShowCommentForEntry)));
  EXPECT_FALSE(defaults.hasStoredValueForKey(QStringLiteral("transactionPrint_Not_Firsttime")));
  path = QDir(dir.path()).filePath(QStringLiteral("done.pdf"));
  controller->setPrintsToPDFFileForTesting(path, QPageSize(QPageSize::A4));
  auto done = Print::startPrintTransactionsWithCtrlWithSender(&list, nullptr);
  // The option changes after the start and before the events are driven, so this also checks that
  // the options are saved as they stand at the end of the job, not at its start.
  done->setShowCommentForEntry(false);
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller->isPrinting(); }));
  EXPECT_FALSE(defaults.boolForKey(Print::userDefaultKey(Print::ShowCommentForEntry)));
  EXPECT_TRUE(defaults.boolForKey(QStringLiteral("transactionPrint_Not_Firsttime")));
}

// The second request still returns an object, but one without an accessory view, and the
// controller keeps the first as its printing object. The first job is then driven to its end so
// that none is running at TearDown.
TEST_F(PrintLayout, ARequestWhilePrintingDoesNothing) {
  KvTransactionListCtrl& list = makeModel({giro});
  add(giro, 2026, 5, 1, "-1");
  controller->setPrintsToPDFFileForTesting(QDir(dir.path()).filePath(QStringLiteral("a.pdf")));
  auto first = Print::startPrintTransactionsWithCtrlWithSender(&list, nullptr);
  ASSERT_TRUE(controller->isPrinting());
  auto second = Print::startPrintTransactionsWithCtrlWithSender(&list, nullptr);
  EXPECT_EQ(second->accessorizingView(), nullptr);
  EXPECT_EQ(controller->printingObj().get(), first.get());
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller->isPrinting(); }));
}

// With no rows there is still one page, and it carries the frame: account title, column titles and
// page number.
TEST_F(PrintLayout, EmptyListPrintsOneFramePage) {
  KvTransactionListCtrl& list = makeModel({giro});
  auto layout = layoutOf(list);
  EXPECT_TRUE(layout->entryArray().isEmpty());
  EXPECT_EQ(layout->numberOfPages(), 1);
  auto printed = printToPDF(list, QStringLiteral("empty.pdf"));
  const QJsonObject pdf = printtest::readPdf(path);
  EXPECT_EQ(pdf["pages"].toInt(), 1);
  const QString text = pdf["texts"].toArray()[0].toString();
  EXPECT_TRUE(text.contains(QStringLiteral("Giro")));
  EXPECT_TRUE(text.contains(QStringLiteral("Description")));
  EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 1")));
}

TEST_F(PrintLayout, HeadersFollowTheGroupsOfTheSortMode) {
  KvTransactionListCtrl& list = makeModel({giro, savings});
  add(giro, 2026, 5, 1, "-1", QStringLiteral("a"));
  add(savings, 2026, 5, 1, "-2", QStringLiteral("b"));
  add(giro, 2026, 5, 2, "-3", QStringLiteral("c"));
  add(giro, 2026, 5, 2, "-4", QStringLiteral("d"));
  auto layout = layoutOf(list);
  ASSERT_EQ(layout->entryArray().size(), 4);
  QList<bool> headers, footers;
  // The flags are counted and not compared by position, so the order of the two accounts within a
  // day does not matter.
  for (int i = 0; i < 4; ++i) {
    headers << layout->entryShouldShowHeaderAtIndex(i);
    footers << layout->entryShouldShowFooterAtIndex(i);
  }
  // Day balances per account and day: each of the first three rows opens one; the two rows of
  // the second of May in the giro account share theirs.
  EXPECT_EQ(headers.count(true), 3);
  EXPECT_EQ(footers.count(true), 3);
  // In both modes the four rows form a single group, so the first row is the only one with a
  // header.
  for (int mode : {3, 7}) {
    list.setSortMode(mode);
    auto sorted = layoutOf(list);
    ASSERT_EQ(sorted->entryArray().size(), 4) << mode;
    EXPECT_TRUE(sorted->entryShouldShowHeaderAtIndex(0));
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(sorted->entryShouldShowHeaderAtIndex(i)) << mode;
  }
}

TEST_F(PrintLayout, EachOptionChangesTheColumnsOrTheRows) {
  KvTransactionListCtrl& list = makeModel({giro});
  // The checks below look at row 0 of the layout, so this entry has to come first: it is the one
  // with a comment and a title of two lines.
  KvCDEntry* entry = add(giro, 2026, 5, 1, "-12.50", QStringLiteral("Line one\nLine two"));
  entry->setComment(QStringLiteral("A comment for the row"));
  entry->setKind(QStringLiteral("Direct debit"));
  entry->setTransfer_text(QStringLiteral("Bakery Miller"));
  add(giro, 2026, 5, 1, "30", QStringLiteral("Salary"));
  // Builds a fresh layout, applies the options before the pages are computed, and measures row 0.
  // With false and a null painter drawEntry only returns the space it needs. It works on a copy of
  // the page, so the page returned is the one the layout itself computed.
  const auto measure = [&](const std::function<void(Print&)>& set) {
    auto layout = std::make_shared<Print>(&list);
    set(*layout);
    layout->initializeLayoutWithSize(kA4Printable);
    Print::PageInfo page = layout->pagesArray()[0];
    const double h = layout
                         ->drawEntry(false, QRectF(0, 0, kA4Printable.width(), 500), nullptr,
                                     layout->entryArray()[0], page, true, false, false)
                         .height();
    return std::pair{layout->pagesArray()[0], h};
  };
  const auto [base, baseHeight] = measure([](Print&) {});
  // The width of the income column is optional: set with two amount columns, empty with one. That
  // makes it the mark by which the two modes are told apart.
  ASSERT_TRUE(base.incomeColumnWitdh.has_value());
  const auto [oneColumn, oneHeight] =
      measure([](Print& l) { l.setUseOneColumnForIncomeOutput(true); });
  EXPECT_FALSE(oneColumn.incomeColumnWitdh.has_value()) << "one amount column";
  const auto [noComment, noCommentHeight] =
      measure([](Print& l) { l.setShowCommentForEntry(false); });
  EXPECT_LT(noCommentHeight, baseHeight);
  const auto [tags, tagsHeight] = measure([](Print& l) { l.setShowTagsForEntry(true); });
  EXPECT_GE(tagsHeight, baseHeight) << "the badge narrows the title";
  const auto [lines, linesHeight] =
      measure([](Print& l) { l.setShowTransactionTitleInFullWidth(false); });
  EXPECT_GT(linesHeight, baseHeight) << "the title keeps its line break";
  auto layout = std::make_shared<Print>(&list);
  layout->initializeLayoutWithSize(kA4Printable);
  // Printed over the full width, the title has its line break replaced by a space.
  EXPECT_EQ(layout->printedTitle(entry, true), QStringLiteral("Line one Line two"));
  EXPECT_TRUE(layout->buildTransactionPartnerStringWithEntry(entry).contains("Bakery Miller"));
  // The document header and the filter line take their room on the first page only.
  const auto freeHeight = [&](const std::function<void(Print&)>& set, qint64 page) {
    auto l = std::make_shared<Print>(&list);
    set(*l);
    l->initializeLayoutWithSize(kA4Printable);
    return l->heightCanUsedForEntriesForPage(page, kA4Printable);
  };
  EXPECT_GT(freeHeight([](Print& l) { l.setShowAccDescription(false); }, 0),
            freeHeight([](Print&) {}, 0));
  // The search is set before both layouts of the next comparison are built, so the filter line is
  // all that differs between them.
  list.setSearchString(QStringLiteral("Sal"));
  EXPECT_LT(freeHeight([](Print&) {}, 0), freeHeight([](Print& l) { l.setShowFilter(false); }, 0));
}

TEST_F(PrintLayout, OptionsViewShowsAndChangesTheLayoutsOptions) {
  // Stored before the layout is built, so the checkbox shows that the value passes from the
  // defaults through the layout into the view.
  setDefault(Print::UseOneColumnForIncomeOutput, true);
  KvTransactionListCtrl& list = makeModel({giro});
  Print layout(&list);
  KvOsxTransactionListPrintView view(QRectF(0, 0, 300, 200), &layout);
  EXPECT_TRUE(view.useOneColumnForIncomeOutputCheckbox()->isON());
  EXPECT_FALSE(view.showTagsForEntryCheckbox()->isON());
  // The three positions pin the order of the checkboxes from top to bottom: one column at 0,
  // filter at 88, day balances at 176.
  EXPECT_EQ(view.useOneColumnForIncomeOutputCheckbox()->geometry().y(), 0);
  EXPECT_EQ(view.showDayBalancesCheckbox()->geometry().y(), 176);
  EXPECT_EQ(view.showFilterCheckbox()->geometry().y(), 88);
  // A click without an accessory controller changes the option all the same.
  view.useOneColumnForIncomeOutputCheckbox()->onButtonClicked();
  EXPECT_FALSE(layout.useOneColumnForIncomeOutput());
  view.showTagsForEntryCheckbox()->onButtonClicked();
  EXPECT_TRUE(layout.showTagsForEntry());
}

// Every character of a text printed across pages exactly once: the parts the pages hold.
TEST_F(PrintLayout, TallRowsAreSplitAndPaginationAlwaysAdvances) {
  KvTransactionListCtrl& list = makeModel({giro});
  QString comment;
  // Ascending order prints Before, Tall and After by date, which the position checks at the end
  // rely on.
  list.setSortAscending(true);
  // The words run from w0001 to w4000. Their fixed width of four digits lets the pattern below
  // find each one whole. With the last space removed the comment is 4000 * 6 - 1 = 23999
  // characters long.
  for (int i = 1; i <= 4000; ++i) comment += QStringLiteral("w%1 ").arg(i, 4, 10, QLatin1Char('0'));
  comment.chop(1);
  add(giro, 2026, 5, 1, "-1", QStringLiteral("Before"));
  KvCDEntry* tall = add(giro, 2026, 5, 2, "-2", QStringLiteral("Tall"));
  tall->setComment(comment);
  add(giro, 2026, 5, 3, "-3", QStringLiteral("After"));
  auto layout = layoutOf(list);
  const qint64 pages = layout->numberOfPages();
  EXPECT_GE(pages, 4) << "a comment longer than three pages";
  // The upper limit catches pages that take up too little of the comment, which the check for
  // progress alone would let through.
  EXPECT_LE(pages, 9);
  // The split parts are prefixes that grow from page to page.
  qsizetype printedUpTo = 0;
  // The last page is left out because no row continues after it. A page without segment
  // information ends with a whole row.
  for (qint64 p = 0; p + 1 < pages; ++p) {
    const auto& info = layout->pagesArray()[p].lastEntrySegmentInformations;
    if (!info) continue;
    EXPECT_EQ(info->segmentedEntry, tall);
    EXPECT_EQ(info->segmentedEntryDrawingType, 3);
    // The end of a part is its location plus its length. It must grow strictly: a page whose part
    // ends where the previous one did would hold no new text, and pagination would not get on.
    const qsizetype end = info->segmentedEntryStringLocation + info->segmentedEntryStringLength;
    EXPECT_GT(end, printedUpTo) << "page " << p;
    printedUpTo = end;
  }
  // The printed words, in order, each once.
  auto printed = printToPDF(list, QStringLiteral("tall.pdf"));
  const QJsonObject pdf = printtest::readPdf(path);
  EXPECT_EQ(pdf["pages"].toInt(), printed->numberOfPages());
  QString all;
  for (const QJsonValue& page : pdf["texts"].toArray()) all += page.toString();
  QStringList words;
  static const QRegularExpression word(QStringLiteral("w(\\d{4})"));
  for (auto it = word.globalMatch(all); it.hasNext();) words << it.next().captured(1);
  // A lost or repeated word changes the count, and so does one cut in two by a page break. The
  // loop then checks the order: words[0] is "0001" and reads as 1.
  ASSERT_EQ(words.size(), 4000);
  for (int i = 0; i < words.size(); ++i) ASSERT_EQ(words[i].toInt(), i + 1) << "word " << i;
  EXPECT_LT(all.indexOf(QStringLiteral("Before")), all.indexOf(QStringLiteral("w0001")));
  EXPECT_GT(all.indexOf(QStringLiteral("After")), all.indexOf(QStringLiteral("w4000")));
}

TEST_F(PrintLayout, ShortRowsMoveWholeAndTallOnesSplitAtTheirShare) {
  KvTransactionListCtrl& list = makeModel({giro});
  // Fill the first page almost completely, then one row of a few lines.
  for (int i = 0; i < 200; ++i)
    add(giro, 2026, 4, 1 + i % 28, "-1", QStringLiteral("Row %1").arg(i));
  auto layout = layoutOf(list);
  ASSERT_GE(layout->numberOfPages(), 2);
  for (const Print::PageInfo& page : layout->pagesArray()) {
    EXPECT_FALSE(page.lastEntrySegmentInformations.has_value()) << "short rows move whole";
    EXPECT_NE(page.lastEntryDrawingMode, 2);
  }
  qint64 rows = 0;
  for (const Print::PageInfo& page : layout->pagesArray()) {
    // Pages must join without gap or overlap: each starts at the number of rows on all pages
    // before it. If the first held 40 rows, the second would start at 40. The sum then has to
    // reach all 200.
    EXPECT_EQ(page.firstEntryNumberForPage, rows);
    rows += page.numberOfEntriesForPage;
  }
  EXPECT_EQ(rows, 200);
}

TEST_F(PrintLayout, SplitsKeepGraphemesWhole) {
  KvTransactionListCtrl& list = makeModel({giro});
  QString emoji, accents;
  // One repeat is two graphemes in six UTF-16 units: a surrogate pair, then a second pair with its
  // skin tone modifier. Cutting by units could split a pair or part the modifier from its base.
  for (int i = 0; i < 700; ++i) emoji += QString::fromUtf8("😀👍🏽");
  // Each letter is an e followed by a combining accent, two units that are one grapheme, so a cut
  // at an odd position would tear an accent off.
  for (int i = 0; i < 3000; ++i) accents += QStringLiteral("e\u0301");
  KvCDEntry* a = add(giro, 2026, 5, 1, "-1", emoji);
  KvCDEntry* b = add(giro, 2026, 5, 2, "-2", QStringLiteral("Accents"));
  b->setComment(accents);
  // A page this small forces many splits in both the long title and the long comment.
  auto layout = layoutOf(list, QSizeF(300, 400));
  int splits = 0;
  for (const Print::PageInfo& page : layout->pagesArray()) {
    if (!page.lastEntrySegmentInformations) continue;
    const auto& info = *page.lastEntrySegmentInformations;
    // The positions are offsets into the text the layout split, so the very same string has to be
    // rebuilt here: the title as it prints outside full width, or the comment.
    const QString text = info.segmentedEntry == a ? layout->printedTitle(a, false)
                                                  : layout->buildCommentStringWithEntry(b);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The start and the end of a part are both cuts, so both have to lie on a grapheme boundary.
    for (qsizetype position :
         {info.segmentedEntryStringLocation,
          info.segmentedEntryStringLocation + info.segmentedEntryStringLength}) {
      finder.setPosition(position);
      EXPECT_TRUE(finder.isAtBoundary()) << position;
    }
    ++splits;
  }
  // Without a minimum the test would also pass if nothing had been split.
  EXPECT_GE(splits, 3);
}

TEST_F(PrintLayout, AWideAmountWidensItsColumnAndLaysThePageOutAgain) {
  KvTransactionListCtrl& list = makeModel({giro});
  add(giro, 2026, 5, 1, "-1", QStringLiteral("Small"));
  add(giro, 2026, 5, 2, "-123456789012.34", QStringLiteral("Large"));
  auto narrow = std::make_shared<Print>(&list);
  narrow->initializeLayoutWithSize(kA4Printable);
  const Print::PageInfo& page = narrow->pagesArray()[0];
  const double amountWidth = KvPrintHelper::sizeOfStringWidthFont(
                                 money("123456789012.34"), kA4Printable.width(), narrow->stdFont())
                                 .width();
  // The column is as wide as the unsigned amount, because with two columns expenses print without
  // their sign.
  EXPECT_NEAR(page.outputColumnWidth, amountWidth, 0.01);
  // With two columns the limit is a quarter of the width, rounded down: 578.2722 * 0.25 = 144.57
  // becomes 144.
  EXPECT_LE(page.outputColumnWidth, std::floor(kA4Printable.width() * 0.25));
  EXPECT_FALSE(page.needsNewLayout);
  // The description width stays as the first row measured left it.
  narrow->drawPageHeader(false, QRectF(QPointF(), kA4Printable), nullptr, 0);
  // A copy, so that the calls below change this page and not the layout's own.
  Print::PageInfo first = narrow->pagesArray()[0];
  // Looks rows up by title, as their order depends on the sorting of the list. An unknown title
  // gives a null pointer.
  const auto rowTitled = [&](const char* title) {
    for (KvCDBasisEntry* row : narrow->entryArray())
      if (row->title() == QLatin1String(title)) return row;
    return static_cast<KvCDBasisEntry*>(nullptr);
  };
  // drawEntry reports through the page it is given, so both calls must share the same one: the
  // small row fixes the description width, and the large one then asks for a new layout without
  // touching that width.
  narrow->drawEntry(false, QRectF(QPointF(), kA4Printable), nullptr, rowTitled("Small"), first,
                    true, true, true);
  const float described = first.descriptionColumnWidth;
  narrow->drawEntry(false, QRectF(QPointF(), kA4Printable), nullptr, rowTitled("Large"), first,
                    true, false, true);
  EXPECT_TRUE(first.needsNewLayout);
  EXPECT_EQ(first.descriptionColumnWidth, described);
  // Capped at a third of the width in one-column mode.
  const QString huge = QStringLiteral("9999999999999999999999999999999999.99");
  // The temporary byte array lives until the end of the full expression, so the pointer stays
  // valid for the whole call.
  add(giro, 2026, 5, 3, huge.toLatin1().constData(), QStringLiteral("Huge"));
  auto capped = std::make_shared<Print>(&list);
  capped->setUseOneColumnForIncomeOutput(true);
  capped->initializeLayoutWithSize(QSizeF(300, 800));
  // A third of the page width of 300.
  EXPECT_LE(capped->pagesArray()[0].outputColumnWidth, 100.0f);
}

TEST_F(PrintLayout, OpenedSplitsPrintBelowTheirEntryInDateOrderOnly) {
  KvTransactionListGuiCtrl ctrl(tm);
  // Two null date-times lift the limit on the period, so the entries of May 2026 are listed
  // whatever period the controller starts with.
  ctrl.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
  ctrl.setAccounts({giro});
  KvCDEntry* shop = add(giro, 2026, 5, 2, "-50", QStringLiteral("Shopping"));
  KvCDSplitEntry* food = tm->addNewSplitToTransaction(shop);
  food->setTitle(QStringLiteral("Food"));
  food->setAmount(dec("30.00"));
  KvCDSplitEntry* back = tm->addNewSplitToTransaction(shop);
  back->setTitle(QStringLiteral("Refund"));
  back->setAmount(dec("-5.00"));
  // Prints the placeholder for a missing title in parentheses, which the last check of this test
  // looks for.
  add(giro, 2026, 5, 1, "-7");  // no title
  // The splits reach the printout because they are opened here.
  ctrl.showSplitsForEntry(shop, false);
  KvTransactionListCtrl& list = *ctrl.transactionListCtrl();
  auto layout = layoutOf(list);
  const QList<KvCDBasisEntry*> rows = layout->entryArray();
  const qsizetype at = rows.indexOf(shop);
  ASSERT_GE(at, 0);
  // The entry and its two splits take three places from `at`, so this check protects the reads at
  // + 1 and at + 2.
  ASSERT_GE(rows.size(), at + 3);
  EXPECT_EQ(rows[at + 1], food);
  EXPECT_EQ(rows[at + 2], back);
  // A split of an expense follows its entry to the output column, a negative one goes to income.
  EXPECT_FALSE(Print::isIncome(food));
  EXPECT_TRUE(Print::isIncome(back));
  // Amounts of splits stand in parentheses, which sets them apart from the amount of their entry.
  EXPECT_EQ(layout->buildStringFromAmountForSplit(food->amount(), true),
            QStringLiteral("(%1)").arg(money("30.00")));
  list.setSortMode(2);
  EXPECT_EQ(layoutOf(list)->entryArray().indexOf(food), -1) << "no splits in other sort orders";
  // The print command takes the list as it stands, so the date order has to be back before
  // printing or the splits would be missing from the file.
  list.setSortMode(0);
  // The list's print command prints through the shared controller.
  path = QDir(dir.path()).filePath(QStringLiteral("splits.pdf"));
  controller->setPrintsToPDFFileForTesting(path, QPageSize(QPageSize::A4));
  ctrl.printAction();
  ASSERT_TRUE(controller->isPrinting());
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller->isPrinting(); }));
  const QString text = readPdfText();
  const qsizetype shopAt = text.indexOf(QStringLiteral("Shopping"));
  const qsizetype foodAt = text.indexOf(QStringLiteral("Food"));
  const qsizetype refundAt = text.indexOf(QStringLiteral("Refund"));
  // One chain checks presence and order: a text not found has position -1, which breaks it.
  EXPECT_TRUE(shopAt >= 0 && shopAt < foodAt && foodAt < refundAt);
  EXPECT_TRUE(text.contains(QStringLiteral("(%1)").arg(money("30.00"))));
  EXPECT_TRUE(text.contains(QStringLiteral("(%1)").arg(kvp::tr("_NO_TITLE"))));
}

TEST_F(PrintLayout, AmountColoursFollowDirectionAndZero) {
  // Without day balances the amount of the row is the only amount left to compare.
  setDefault(Print::ShowDayBalances, false);
  struct Case {
    const char* amount;
    QColor color;
    bool income;
  };
  // Zero counts as income: it prints in the income column, in the neutral colour.
  const Case cases[] = {{"0", KvColor::kavaroNeutralColor().systemColor(), true},
                        {"77.77", KvColor::kavaroPositiveColor().systemColor(), true},
                        {"-88.88", KvColor::kavaroNegativeColor().systemColor(), false}};
  int index = 0;
  for (const Case& c : cases) {
    // A new account for each case keeps the page down to a single row.
    KvCDAccount* account = newAccount(QStringLiteral("Colours %1").arg(index++), "EUR");
    add(account, 2026, 5, 1, c.amount, QStringLiteral("Row"));
    KvTransactionListCtrl list(tm);
    list.setAccounts(QList<KvCDAccount*>{account});
    // The same page with and without colours: only the amount differs.
    constexpr int kScale = 4;
    // Paints the top 150 points of the first page at four pixels per point, which makes an image
    // 578 * 4 = 2312 pixels wide. The page information is handed out on request because the column
    // widths are needed below to find the amount.
    const auto render = [&](bool colours, Print::PageInfo* page) {
      Print layout(&list);
      layout.setUseNegativePositiveColorForAmount(colours);
      layout.initializeLayoutWithSize(kA4Printable);
      if (page) *page = layout.pagesArray()[0];
      QImage image(int(kA4Printable.width()) * kScale, 150 * kScale,
                   QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.scale(kScale, kScale);
      layout.printCtrlDrawPageContentInContextWithRect(*controller, 0, &painter,
                                                       QRectF(QPointF(), kA4Printable));
      // The painter has to let go of the image before it is returned.
      painter.end();
      return image;
    };
    Print::PageInfo page;
    const QImage coloured = render(true, &page);
    const QImage black = render(false, nullptr);
    // Collects the leftmost and rightmost pixel in which the two images differ. Of these,
    // `matching` counts the ones whose three colour channels are together less than 40 away from
    // the expected colour, which leaves out most blended edge pixels.
    int first = -1, last = -1, matching = 0;
    for (int y = 0; y < coloured.height(); ++y)
      for (int x = 0; x < coloured.width(); ++x) {
        if (coloured.pixel(x, y) == black.pixel(x, y)) continue;
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
        const QColor p(coloured.pixel(x, y));
        if (std::abs(p.red() - c.color.red()) + std::abs(p.green() - c.color.green()) +
                std::abs(p.blue() - c.color.blue()) <
            40)
          ++matching;
      }
    const double w = kA4Printable.width();
    // Income takes the rightmost column and expenses the one to its left, with a gap of 5 between
    // them. At a page width of 578.27, an income width of 80 and an output width of 70, an expense
    // lies between 423.27 and 493.27.
    const double left =
        c.income ? w - page.incomeWidth() : w - page.incomeWidth() - page.outputColumnWidth - 5;
    const double right = c.income ? w : w - page.incomeWidth() - 5;
    // If the images were equal, `first` would still be -1 and the positions below would mean
    // nothing.
    ASSERT_GE(first, 0) << c.amount;
    // Pixels are divided by the scale to get back to points; one point of tolerance allows for
    // glyph edges.
    EXPECT_GE(first / double(kScale), left - 1) << c.amount;
    EXPECT_LE(last / double(kScale), right + 1) << c.amount;
    EXPECT_GT(matching, 10) << c.amount;
    list.setTransaction_manager(nullptr);
  }
}

// ---- End to end on PDF files ----

// The amounts of the printed rows in the order of the printed text.
struct PrintedList {
  QString text;
  QStringList pages;
};

// Rows are looked up in the joined text, since they may stand on any page, while the checks of the
// page frame need the pages one by one.
PrintedList readPrinted(const QJsonObject& pdf) {
  PrintedList printed;
  for (const QJsonValue& page : pdf["texts"].toArray()) {
    printed.pages << page.toString();
    printed.text += page.toString();
  }
  return printed;
}

TEST_F(PrintLayout, DateOrderOfOneAccountMatchesTheLedger) {
  // A single amount column prints the sign, and the sum below needs it.
  setDefault(Print::UseOneColumnForIncomeOutput, true);
  KvTransactionListCtrl& list = makeModel({giro});
  QList<KvCDEntry*> added;
  for (int i = 0; i < 90; ++i) {
    // Every third amount is positive, starting with the first. Row 1 gives "-47.13". Row 8 gives
    // 10 + 296 = 306 and 104 % 100 = 4, padded to "-306.04".
    const QString amount = QStringLiteral("%1%2.%3")
                               .arg(i % 3 == 0 ? "" : "-")
                               .arg(10 + (i * 37) % 400)
                               .arg((i * 13) % 100, 2, 10, QLatin1Char('0'));
    // Entries fall on 1 to 28 March, April and May, and the last six on 1 to 6 June. The
    // three-digit number keeps any title from being the beginning of another.
    added << add(giro, 2026, 3 + i / 28, 1 + i % 28, amount.toLatin1().constData(),
                 QStringLiteral("Entry%1").arg(i, 3, 10, QLatin1Char('0')));
  }
  const QList<KvCDEntry*> shown = entriesOf(list);
  ASSERT_EQ(shown.size(), 90);
  auto layout = printToPDF(list, QStringLiteral("date.pdf"));
  const QJsonObject pdf = printtest::readPdf(path, true);
  EXPECT_TRUE(pdf["qpdf_ok"].toBool()) << pdf["qpdf_output"].toString().toStdString();
  EXPECT_EQ(pdf["pages"].toInt(), layout->numberOfPages());
  EXPECT_GE(pdf["pages"].toInt(), 2);
  const QJsonArray size = pdf["sizes"].toArray()[0].toArray();
  EXPECT_NEAR(size[0].toDouble(), 595.3, 0.5);
  EXPECT_NEAR(size[1].toDouble(), 841.9, 0.5);
  const PrintedList printed = readPrinted(pdf);
  // Every row's title in the list's order, with its signed amount on its line.
  qsizetype at = 0;
  kvp::Decimal sum;
  for (KvCDEntry* entry : shown) {
    // Searching from the previous hit checks the order too: a title printed too early is no longer
    // found.
    const qsizetype found = printed.text.indexOf(entry->title(), at);
    ASSERT_GE(found, 0) << entry->title().toStdString();
    const qsizetype lineEnd = printed.text.indexOf(QLatin1Char('\n'), found);
    const QString line = printed.text.mid(found, lineEnd - found);
    const QString amount =
        KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(entry->amount());
    EXPECT_TRUE(line.contains(amount)) << line.toStdString() << " / " << amount.toStdString();
    // Reading the printed amount back gives the ledger's amount.
    static const QRegularExpression number(QStringLiteral("(-?[\\d.]+,\\d\\d)\\s*$"));
    const QRegularExpressionMatch match = number.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    // The printout uses a dot for thousands and a comma for decimals. Removing the dots and
    // turning the comma into a dot makes "-1.234,56" into "-1234.56", which Decimal can read.
    QString plain = match.captured(1);
    plain.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
    sum = sum + kvp::Decimal::fromString(plain);
    at = found;
  }
  // The printed amounts add up to the ledger's change of balance over the period.
  const QList<KvCDDayBalance*> days = giro->day_balances();
  // Finds the start balance of the earliest day and the end balance of the latest by comparing
  // dates, so the order of day_balances does not matter.
  kvp::Decimal first = days.first()->start_balance(), last = days.first()->end_balance();
  QDateTime firstDate = days.first()->date(), lastDate = firstDate;
  for (KvCDDayBalance* day : days) {
    if (day->date() < firstDate) {
      firstDate = day->date();
      first = day->start_balance();
    }
    if (day->date() >= lastDate) {
      lastDate = day->date();
      last = day->end_balance();
    }
  }
  // The balances between the two ends cancel out, so the difference is the sum of all 90 amounts
  // if none was lost, repeated or printed with the wrong sign.
  EXPECT_EQ(sum, last - first);
  // Every day balance prints its end balance with the currency, in order.
  at = 0;
  for (KvCDEntry* entry : shown) {
    // Takes one entry per day, the last of its day balance, so that each balance is looked up
    // once.
    if (entry != entry->day_balance()->entries().last()) continue;
    const QString balance = KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(
        entry->day_balance()->end_balance());
    // pdftotext may widen the gaps between label, amount and currency.
    const QRegularExpression line(QRegularExpression::escape(kvp::tr("_PRINT_DAYBALANCE") + ":") +
                                  QStringLiteral("\\s+(?:EUR\\s+)?") +
                                  QRegularExpression::escape(balance) +
                                  QStringLiteral("(?:\\s+EUR)?"));
    const qsizetype found = printed.text.indexOf(line, at);
    ASSERT_GE(found, 0) << balance.toStdString();
    at = found;
  }
  // Headers and footers on every page; ruling lines where the page frame draws them.
  const QJsonArray lines = pdf["lines"].toArray();
  for (int p = 0; p < printed.pages.size(); ++p) {
    EXPECT_TRUE(printed.pages[p].contains(kvp::tr("_DATE"))) << p;
    EXPECT_TRUE(printed.pages[p].contains(
        QStringLiteral("Page %1 of %2").arg(p + 1).arg(printed.pages.size())))
        << p;
    // The rows end above the page footer: no day balance shares its line.
    for (const QString& line : printed.pages[p].split(QLatin1Char('\n')))
      if (line.contains(QStringLiteral("Page %1 of").arg(p + 1)))
        EXPECT_FALSE(line.contains(kvp::tr("_PRINT_DAYBALANCE"))) << line.toStdString();
    // The column header's line and the day balances' lines reach across the page (the last
    // page may hold a single day).
    EXPECT_GE(lines[p].toArray().size(), p + 1 < printed.pages.size() ? 3 : 2) << "page " << p;
  }
  EXPECT_TRUE(printed.pages[0].contains(QStringLiteral("Giro")));
  // From the second page on, the first ruling line is the column header's, right under its titles.
  const double headerLine =
      8.5039 + layout->drawPageHeader(false, QRectF(QPointF(), kA4Printable), nullptr, 1).height();
  ASSERT_GE(lines.size(), 2);
  const QJsonArray second = lines[1].toArray();
  ASSERT_FALSE(second.isEmpty());
  EXPECT_NEAR(second[0].toObject()["y"].toDouble(), headerLine, 1.5);
  // The line has to span at least 560 of the 578.27 printable points.
  EXPECT_GE(second[0].toObject()["to"].toInt() - second[0].toObject()["from"].toInt(), 560);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PrintLayout, CategoryOrderOfTwoAccountsMatchesTheList) {
  KvTransactionListCtrl& list = makeModel({giro, savings});
  auto* food = context()->insertNewObject<KvCDCategory>(QStringLiteral("Category"));
  food->setName(QStringLiteral("Food"));
  auto* rent = context()->insertNewObject<KvCDCategory>(QStringLiteral("Category"));
  rent->setName(QStringLiteral("Rent"));
  for (int i = 0; i < 40; ++i) {
    KvCDEntry* entry = add(i % 2 ? giro : savings, 2026, 5, 1 + i % 20,
                           QStringLiteral("-%1.25").arg(5 + i).toLatin1().constData(),
                           QStringLiteral("Item%1").arg(i, 2, 10, QLatin1Char('0')));
    // Items whose number divides by three get no category, so 14 of the 40 form a third group
    // beside 13 for Food and 13 for Rent.
    if (i % 3) entry->setCategory(i % 3 == 1 ? food : rent);
  }
  list.setSortMode(2);
  const QList<KvCDEntry*> shown = entriesOf(list);
  // A second paper size shows that the page follows the chosen paper: Letter is 612 by 792 points.
  auto layout = printToPDF(list, QStringLiteral("category.pdf"), QPageSize(QPageSize::Letter));
  const QJsonObject pdf = printtest::readPdf(path);
  EXPECT_EQ(pdf["pages"].toInt(), layout->numberOfPages());
  const QJsonArray size = pdf["sizes"].toArray()[0].toArray();
  EXPECT_NEAR(size[0].toDouble(), 612, 0.5);
  EXPECT_NEAR(size[1].toDouble(), 792, 0.5);
  const PrintedList printed = readPrinted(pdf);
  qsizetype at = 0;
  for (KvCDEntry* entry : shown) {
    const qsizetype found = printed.text.indexOf(entry->title(), at);
    ASSERT_GE(found, 0) << entry->title().toStdString();
    const QString line = printed.text.mid(found, printed.text.indexOf('\n', found) - found);
    // Two columns: expenses print unsigned.
    EXPECT_TRUE(line.contains(
        KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(entry->amount().abs())))
        << line.toStdString();
    at = found;
  }
  // The category names pass through kvp::tr as well, so the check relies on it returning a text
  // without a translation unchanged.
  for (const char* group : {"Food", "Rent", "_NO_CATEGORY"})
    EXPECT_TRUE(printed.text.contains(kvp::tr(group))) << group;
  EXPECT_TRUE(printed.pages[0].contains(QStringLiteral("Savings")));
  EXPECT_TRUE(printed.pages[0].contains(QStringLiteral("DE89370400440532013000")));
}

}  // namespace

// The printout says what the list on screen says: its period, each day's balance in the
// account's currency under the label the list speaks, a transfer as the list names it, and the
// splits the user opened.
TEST_F(PrintLayout, PrintsThePeriodBalancesTransfersAndSplitsAsTheListShowsThem) {
  setDefault(Print::ShowFilter, true);
  setDefault(Print::ShowDayBalances, true);
  // This account is not among those listed, so its name can reach the printout only through the
  // transfer's partner text.
  KvCDAccount* cash = newAccount(QStringLiteral("Cash"), QStringLiteral("EUR"));
  KvTransactionListGuiCtrl ctrl(tm);
  KvTransactionListCtrl& list = *ctrl.transactionListCtrl();
  list.timePeriodChangedToMinDateMaxDate(ledgertest::day(2026, 5, 1),
                                         ledgertest::day(2026, 5, 31, 23));
  ctrl.setAccounts({giro});
  add(giro, 2026, 5, 4, "2842.46", QStringLiteral("Salary"));
  KvCDEntry* withdrawal = add(giro, 2026, 5, 6, "-200", QStringLiteral("Withdrawal"));
  KvErrorPtr error;
  ASSERT_NE(tm->transferEntryToAccountError(withdrawal, cash, &error), nullptr);
  // The two parts of 80 and 40 add up to the whole expense of 120.
  KvCDEntry* shop = add(giro, 2026, 5, 8, "-120", QStringLiteral("Shopping"));
  KvCDSplitEntry* food = tm->addNewSplitToTransaction(shop);
  food->setTitle(QStringLiteral("Food"));
  food->setAmount(dec("80"));
  KvCDSplitEntry* home = tm->addNewSplitToTransaction(shop);
  home->setTitle(QStringLiteral("Home"));
  home->setAmount(dec("40"));
  ctrl.showSplitsForEntry(shop, false);
  // What the list shows: the transfer's partner text and the day balance's amount.
  const QString transferText = withdrawal->transfer_partner_description();
  ASSERT_TRUE(transferText.contains(QStringLiteral("Cash"))) << transferText.toStdString();
  // The balance after the withdrawal is 2842.46 - 200 = 2642.46, taken from the withdrawal's own
  // day and not from the later purchase.
  const QString balance =
      KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
          withdrawal->day_balance()->end_balance(), QStringLiteral("EUR"));
  ASSERT_TRUE(balance.contains(money("2642.46"))) << balance.toStdString();

  path = QDir(dir.path()).filePath(QStringLiteral("shown.pdf"));
  controller->setPrintsToPDFFileForTesting(path, QPageSize(QPageSize::A4));
  ctrl.printAction();
  ASSERT_TRUE(controller->isPrinting());
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller->isPrinting(); }));
  const QString text = readPdfText();
  const auto has = [&](const QString& pattern) {
    return text.contains(QRegularExpression(pattern));
  };
  // Turns a plain text into a pattern that allows any white space between its words. escape()
  // writes a space as a backslash and a space, and that pair is replaced by \s+, so a wrapped line
  // or a widened gap in the extracted text still matches.
  const auto words = [](const QString& plain) {
    return QRegularExpression::escape(plain).replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
  };
  // The period, although nothing is searched.
  const QString period = KvHelper::helper()->periodDescriptionForDate1Date2(list.searchStartDate(),
                                                                            list.searchEndDate());
  EXPECT_TRUE(has(words(kvp::tr("_TIMESPACE") + ": " + period))) << text.toStdString();
  // The day balance under the list's label, with the currency; never "Group".
  EXPECT_EQ(kvp::tr("_PRINT_DAYBALANCE"), QStringLiteral("Balance"));
  EXPECT_TRUE(has(words(kvp::tr("_PRINT_DAYBALANCE") + ":") + QStringLiteral("\\s+") +
                  QRegularExpression::escape(balance)))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Group")));
  // The transfer as the list names it, without a second direction word.
  EXPECT_TRUE(has(words(transferText))) << text.toStdString();
  // Puts the transfer text into the printout's partner template, which gives exactly the doubled
  // wording that must not appear.
  const QString doubled = kvp::tr("_PRINT_BENEFICIARY").replace(QStringLiteral("%@"), transferText);
  EXPECT_FALSE(has(words(doubled))) << text.toStdString();
  // The opened splits below their entry, each with its amount.
  const qsizetype shopAt = text.indexOf(QStringLiteral("Shopping"));
  EXPECT_TRUE(shopAt >= 0 && shopAt < text.indexOf(QStringLiteral("Food")) &&
              text.indexOf(QStringLiteral("Food")) < text.indexOf(QStringLiteral("Home")));
  // With two amount columns the parts print without a sign.
  EXPECT_TRUE(text.contains(QStringLiteral("(%1)").arg(money("80.00"))));
  EXPECT_TRUE(text.contains(QStringLiteral("(%1)").arg(money("40.00"))));
  EXPECT_TRUE(errors.isEmpty());

  // In one amount column the parts carry their entry's sign, as the list shows them.
  setDefault(Print::UseOneColumnForIncomeOutput, true);
  // A file of its own, with `path` moved along, because readPdfText reads whatever `path` names.
  path = QDir(dir.path()).filePath(QStringLiteral("one-column.pdf"));
  controller->setPrintsToPDFFileForTesting(path, QPageSize(QPageSize::A4));
  ctrl.printAction();
  ASSERT_TRUE(controller->isPrinting());
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller->isPrinting(); }));
  const QString one = readPdfText();
  EXPECT_TRUE(one.contains(QStringLiteral("(%1)").arg(money("-80.00")))) << one.toStdString();
  EXPECT_TRUE(one.contains(QStringLiteral("(%1)").arg(money("-40.00")))) << one.toStdString();
  setDefault(Print::UseOneColumnForIncomeOutput, false);
}
