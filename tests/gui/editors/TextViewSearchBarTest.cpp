// The multi-line text view and the transaction search bar.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include "Bundle.h"
#include "EditorsTestSupport.h"
#include "FontTable.h"
#include "KvColor.h"
#include "KvOsxTextView.h"
#include "KvOsxTextViewScroller.h"
#include "KvSearchField.h"
#include "KvTextView.h"
#include "KvTextViewHeightDelegateProtocol.h"
#include "KvTransactionSearchBar.h"
#include "KvTransactionSearchBarProtocol.h"
#include "KvView.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

// Drives the multi-line text view and the search bar with real key events and compares the outcome
// with what the two recorder structs collected, or with pixels of the rendered widget. A test that
// types puts its widget into a window, activates the window and gives the widget focus before it
// sends keys. The drawing tests render at ratios 1 and 2 and scale their sample rectangles by the
// ratio. The last test swaps the process-wide resources folder and theme, so it has to put both
// back before it ends.
struct HeightCounter : KvTextViewHeightDelegateProtocol {
  QList<double> heights;
  void neededHeightChangesFor(KvTextView& view) override { heights << view.heightNeeded(); }
};

TEST(KvTextViews, ReportsTheNeededHeightOncePerWrap) {
  KvView window(QRectF(0, 0, 300, 200));
  auto* view = new KvTextView(QRectF(10, 10, 120, 60));
  window.addSubview(view);
  HeightCounter counter;
  view->setDelegateForNeededHeightChanges(&counter);
  activate(window);
  view->becomeFirstResponder();
  QTest::keyClicks(view->textView(), "a");
  ASSERT_EQ(counter.heights.size(), 1);  // the first line
  // Kept as the baseline: the wrap further down must report a greater height than this one.
  const double oneLine = counter.heights.last();
  // Typing within the line reports nothing; the word that wraps reports once (lines break
  // between words).
  int typed = 1;
  // Each round adds a space and a one-letter word, so there is a fresh place to break every time.
  // The bound of 200 ends the loop if no wrap is ever reported; the assertion after it then fails
  // and prints the count.
  while (counter.heights.size() == 1 && typed < 200) {
    QTest::keyClicks(view->textView(), " m");
    ++typed;
  }
  ASSERT_EQ(counter.heights.size(), 2) << typed;
  EXPECT_GT(counter.heights.last(), oneLine);
  // Without a leading space these letters lengthen the word that has just wrapped, which still has
  // room on the new line, so no further report may come.
  QTest::keyClicks(view->textView(), "mm");
  EXPECT_EQ(counter.heights.size(), 2);
}

// A title wraps between its words only: a word wider than the line runs past the edge (where the
// view cuts it) instead of going on at the start of the next line ("Rückzahlun|g").
TEST(KvTextViews, WrapsBetweenWordsOnlyAtEveryWidth) {
  const QString title = QStringLiteral("Rückzahlung Darlehen Wohnungsbaugesellschaft Mitte");
  const QStringList words = title.split(QLatin1Char(' '));
  for (const double width : {40.0, 70.0, 95.0, 110.0, 125.0, 150.0, 180.0, 240.0, 400.0}) {
    SCOPED_TRACE(width);
    KvView window(QRectF(0, 0, 460, 300));
    auto* view = new KvTextView(QRectF(10, 10, width, 200));
    view->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 14));
    window.addSubview(view);
    activate(window);
    view->becomeFirstResponder();
    // Typed key by key; the test library's own typing takes ASCII only.
    for (const QChar c : title)
      QTest::sendKeyEvent(QTest::Click, view->textView(), Qt::Key(c.toUpper().unicode()),
                          QString(c), Qt::NoModifier);
    ASSERT_EQ(view->text(), title);
    const QTextBlock block = view->textView()->document()->firstBlock();
    // The line count is zero until the document has been laid out. Reading the lines before that
    // would collect none.
    ASSERT_TRUE(kvtest::waitUntil([&] { return block.layout()->lineCount() > 0; }));
    QStringList lines;
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
      const QTextLine line = block.layout()->lineAt(i);
      // A line's length includes the space it was broken at. Trimming turns "Rückzahlung " into
      // "Rückzahlung", so that the join below puts exactly one space between lines.
      lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    // Every line holds whole words, and together they hold every word in order.
    EXPECT_EQ(lines.join(QLatin1Char(' ')).split(QLatin1Char(' ')), words)
        << lines.join(QLatin1Char('|')).toStdString();
    // A break inside a word gives the pieces "Rückzahlun" and "g", neither of which is in the word
    // list. The join above already fails on that; this loop names the line at fault.
    for (const QString& line : lines)
      for (const QString& word : line.split(QLatin1Char(' ')))
        EXPECT_TRUE(words.contains(word)) << "broken inside a word: " << line.toStdString();
  }
}

TEST(KvTextViews, InTextFieldModeReturnAndTabCommitInsteadOfTyping) {
  KvView window(QRectF(0, 0, 300, 200));
  auto* view = new KvTextView(QRectF(10, 10, 200, 60));
  auto* next = new QLineEdit(&window);
  next->setGeometry(10, 100, 100, 22);
  window.addSubview(view);
  view->setInterpretEventsLikeTextFields(true);
  QStringList committed;
  QObject target;
  view->setTargetAction(&target, [&](KvTextView& v) { committed << v.text(); });
  activate(window);
  view->becomeFirstResponder();
  QTest::keyClicks(view->textView(), "ab");
  // Return commits "ab" and leaves it selected, which is why the "c" typed later replaces the text
  // instead of being added to it.
  QTest::keyClick(view->textView(), Qt::Key_Return);
  EXPECT_EQ(view->text(), "ab");
  EXPECT_EQ(view->textView()->textCursor().selectedText(), "ab");
  QTest::keyClick(view->textView(), Qt::Key_Enter);  // unchanged since: no second commit
  QTest::keyClicks(view->textView(), "c");
  QTest::keyClick(view->textView(), Qt::Key_Tab);
  EXPECT_EQ(view->text(), "c");
  EXPECT_TRUE(next->hasFocus());
  // Tab commits "c" and also takes the focus away. The two together must hand the text on once,
  // hence two entries and not three.
  EXPECT_EQ(committed, QStringList({"ab", "c"}));

  // Leaving without a change sends nothing; without the mode Return breaks the line.
  view->becomeFirstResponder();
  next->setFocus();
  EXPECT_EQ(committed.size(), 2);
  view->setInterpretEventsLikeTextFields(false);
  view->becomeFirstResponder();
  QTest::keyClick(view->textView(), Qt::Key_Return);
  // Looks for a line break anywhere in the text, so the check does not depend on where the cursor
  // or selection was when the view got focus.
  EXPECT_TRUE(view->text().contains('\n'));
}

TEST(KvTextViews, SettingTheTextDropsTheUndoHistory) {
  KvView window(QRectF(0, 0, 300, 200));
  auto* view = new KvTextView(QRectF(10, 10, 200, 60));
  window.addSubview(view);
  activate(window);
  view->becomeFirstResponder();
  QTest::keyClicks(view->textView(), "typed");
  // Shows that there was a history to lose; without this the check after setText could pass for an
  // empty reason.
  EXPECT_TRUE(view->textView()->document()->isUndoAvailable());
  view->setText(QString());
  EXPECT_EQ(view->text(), "");
  EXPECT_FALSE(view->textView()->document()->isUndoAvailable());
}

TEST(KvTextViews, DrawsThePlaceholderUnfocusedAndTheFocusBorderFocused) {
  for (double ratio : {1.0, 2.0}) {
    KvView window(QRectF(0, 0, 300, 120));
    auto* view = new KvTextView(QRectF(10, 10, 200, 60));
    auto* other = new QLineEdit(&window);
    other->setGeometry(10, 90, 100, 22);
    window.addSubview(view);
    view->setPlaceholderString("WWWW placeholder");
    activate(window);
    // Focus is moved to the line edit explicitly, so the first picture surely shows the view
    // without it.
    other->setFocus();
    const QColor placeholder = KvColor::kavaroTextFieldPlaceholderColor().systemColor();
    const QColor focus = KvColor::kavaroFocusColor().systemColor();
    const QRect inner(int(20 * ratio), int(14 * ratio), int(150 * ratio), int(20 * ratio));
    const QRect topEdge(int(40 * ratio), 0, int(100 * ratio), int(2 * ratio));
    QImage unfocused = renderAtRatio(*view, ratio);
    EXPECT_GT(countNear(unfocused, inner, placeholder, 24), 10) << ratio;
    // The zero here is what ties the border pixels counted after the focus change to the focus
    // itself.
    EXPECT_EQ(countNear(unfocused, topEdge, focus, 24), 0) << ratio;
    view->becomeFirstResponder();
    QImage focused = renderAtRatio(*view, ratio);
    EXPECT_EQ(countNear(focused, inner, placeholder, 24), 0) << ratio;
    // At ratio 1 the strip is 100 by 2 pixels and more than 50 must match; at ratio 2 it is 200 by
    // 4 and more than 100 must. Half of one pixel row is thus enough, whatever the exact thickness
    // of the border.
    EXPECT_GT(countNear(focused, topEdge, focus, 40), int(50 * ratio)) << ratio;
  }
}

TEST(KvTextViews, TheScrollerSlotTakesItsColourOrTheFieldBackground) {
  KvView window(QRectF(0, 0, 300, 200));
  auto* view = new KvTextView(QRectF(10, 10, 200, 60));
  window.addSubview(view);
  view->setText(QStringLiteral("line\n").repeated(30));
  activate(window);
  KvOsxTextViewScroller* scroller = view->scroller();
  ASSERT_NE(scroller, nullptr);
  EXPECT_EQ(view->textView()->verticalScrollBar(), scroller);
  ASSERT_TRUE(scroller->isVisible());  // the text is longer than the view
  ASSERT_GT(scroller->maximum(), scroller->minimum());
  // The default comes twice: the last case checks that clearing a colour brings the field
  // background back after another one was set. The expected values are the fractions times 255,
  // rounded: 0.9 gives 229.5 and so 230, 0.1 gives 26, 0.2 gives 51.
  const struct {
    std::optional<KvColor> set;
    QColor expected;
  } cases[] = {
      {std::nullopt, KvColor::kavaroTextFieldBackgroundColor().systemColor()},
      {KvColor::colorWithRedGreenBlueAlpha(0.9, 0.1, 0.2, 1.0), QColor(230, 26, 51)},
      {std::nullopt, KvColor::kavaroTextFieldBackgroundColor().systemColor()},
  };
  for (const auto& c : cases) {
    scroller->setBackgroundColor(c.set);
    for (double ratio : {1.0, 2.0}) {
      const QImage image = renderAtRatio(*scroller, ratio);
      const int w = image.width(), h = image.height();
      // The slot beside the knob and below it (scrolled to the start, the knob is at the top).
      const QRect side(0, 0, int(2 * ratio), h);
      const QRect below(0, h - int(4 * ratio), w, int(3 * ratio));
      EXPECT_EQ(countNear(image, side, c.expected, 3), side.width() * side.height()) << ratio;
      EXPECT_EQ(countNear(image, below, c.expected, 3), below.width() * below.height()) << ratio;
      // The knob shows in the middle of the bar, over the slot.
      const QRect middle(w / 2, 0, 1, h);
      // Counts the pixels in a one-pixel column that are not slot colour, which is the knob's
      // length there. It must exceed 8 points.
      EXPECT_GT(h - countNear(image, middle, c.expected, 3), int(8 * ratio)) << ratio;
    }
  }
  // Without a vertical scroller the view shows none.
  view->setHasVerticalScroller(false);
  // Runs posted events first, so that a change of visibility waiting for the event loop has taken
  // effect.
  QApplication::processEvents();
  // Reads the pointer fetched at the start, so switching the scroller off must hide the object and
  // not delete it.
  EXPECT_FALSE(scroller->isVisible());
}

// A cleared search is kept as an empty entry, which tells it apart from no report at all.
struct SearchRecorder : KvTransactionSearchBarProtocol {
  QStringList reports;
  void searchStringDidChange(const QString& text) override { reports << text; }
};

TEST(KvTransactionSearchBars, ABurstOfKeysReportsOnceAfterTheDelay) {
  KvView window(QRectF(0, 0, 400, 60));
  auto* bar = new KvTransactionSearchBar(QRectF(0, 0, 400, 30));
  window.addSubview(bar);
  SearchRecorder recorder;
  bar->setSearchDelegate(&recorder);
  activate(window);
  bar->searchField()->setFocus();
  QTest::keyClicks(bar->searchField(), "abc");
  EXPECT_TRUE(recorder.reports.isEmpty());
  // The timer exists just while a report is pending: it is null again after firing and after a
  // cancel, and callers can use that as the test.
  ASSERT_NE(bar->pendingUpdateTimer(), nullptr);
  EXPECT_EQ(bar->pendingUpdateTimer()->interval(), 300);
  EXPECT_TRUE(bar->pendingUpdateTimer()->isSingleShot());
  // Waits for the whole list to equal one entry. An earlier report of "a" or "ab" would keep it
  // from ever matching, and the wait would fail after five seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.reports == QStringList({"abc"}); }, 5000));
  EXPECT_EQ(bar->pendingUpdateTimer(), nullptr);

  // Clearing reports at once; the program's text and an idle flush report nothing.
  QTest::keyClick(bar->searchField(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(bar->searchField(), Qt::Key_Backspace);
  EXPECT_EQ(recorder.reports, QStringList({"abc", ""}));
  bar->setSearchString("quiet");
  bar->fireAllDelayedUpdatesNow();
  EXPECT_EQ(recorder.reports.size(), 2);
  // A pending report made now, or dropped.
  QTest::keyClicks(bar->searchField(), "x");
  bar->fireAllDelayedUpdatesNow();
  // The key was added to the text set by the program, so the report carries the field's full text
  // and not just what was typed.
  EXPECT_EQ(recorder.reports.last(), "quietx");
  QTest::keyClicks(bar->searchField(), "y");
  bar->cancelAllDelayedUpdates();
  EXPECT_EQ(bar->pendingUpdateTimer(), nullptr);
  EXPECT_EQ(recorder.reports.size(), 3);
}

TEST(KvTransactionSearchBars, KeepsTheFieldBetween100And180PointsAtTheRight) {
  struct Case {
    double width;
    int fieldWidth;
  };
  // The widths fit the bar's width less 40, held between 100 and 180: 200 gives 160, 100 would
  // give 60 and is raised to 100, 400 would give 360 and is cut to 180. With 20 points kept free
  // at the right, the narrowest bar puts the field at x = -20, past its left edge.
  for (const Case c : {Case{200, 160}, Case{100, 100}, Case{400, 180}}) {
    KvTransactionSearchBar bar(QRectF(0, 0, c.width, 30));
    EXPECT_EQ(bar.searchField()->width(), c.fieldWidth) << c.width;
    EXPECT_EQ(bar.searchField()->x(), int(c.width) - c.fieldWidth - 20) << c.width;
    EXPECT_EQ(bar.searchField()->height(), 22);
    EXPECT_EQ(bar.searchField()->y(), 4);
  }
}

TEST(KvTransactionSearchBars, DrawsTheRightBorderOnlyWhenTheThemeNamesItsColour) {
  // The standard theme names the colour; a copy without it draws no border.
  QTemporaryDir folder;
  ASSERT_TRUE(QDir().mkpath(folder.path() + "/themes"));
  QFile standard(kvp::Bundle::pathForResource("VerdaniTheme", "theme", "themes"));
  ASSERT_TRUE(standard.open(QIODevice::ReadOnly));
  QString theme = QString::fromUtf8(standard.readAll());
  theme.remove(QRegularExpression("<kavaroInspectorBorderColor[^>]*/>"));
  QFile copy(folder.path() + "/themes/NoBorderTheme.theme");
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  copy.write(theme.toUtf8());
  // Closing writes out the buffered text; the theme is read back from this path later in the test.
  copy.close();

  // The order matters: the pass with the border needs the standard theme, and the second pass
  // replaces it for the whole process.
  for (bool withBorder : {true, false}) {
    if (!withBorder) {
      kvp::Bundle::setResourcesFolderForTesting(folder.path());
      kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("NoBorderTheme"),
                                                                "ThemeKey");
      // Has to come after both the folder and the theme key are set, and before the bars of this
      // pass are made and drawn.
      KvColor::reloadKavaroColors();
    }
    const QColor border = withBorder
                              ? KvColor::colorWithName("kavaroInspectorBorderColor").systemColor()
                              : QColor(0xb8, 0xb8, 0xbd);  // the standard theme's
    for (double ratio : {1.0, 2.0}) {
      KvTransactionSearchBar bar(QRectF(0, 0, 300, 30));
      const QImage image = renderAtRatio(bar, ratio);
      // One point wide and 20 of the bar's 30 points high, which keeps it clear of the bottom
      // border.
      const QRect rightColumn(image.width() - int(ratio), 0, int(ratio), int(20 * ratio));
      const int hits = countNear(image, rightColumn, border, 3);
      if (withBorder) {
        EXPECT_EQ(hits, rightColumn.width() * rightColumn.height()) << ratio;
      } else {
        EXPECT_EQ(hits, 0) << ratio;
      }
      // The bottom border in the theme's colour.
      const QColor bottom = KvColor::kavaroSearchBarBorderColor().systemColor();
      // Checked in both passes, since leaving out the right border's colour must not affect the
      // bottom one. The strip ends at 200 of 300 points, away from the right border.
      EXPECT_GT(
          countNear(image, QRect(0, image.height() - int(ratio), int(200 * ratio), int(ratio)),
                    bottom, 12),
          int(150 * ratio))
          << ratio;
    }
  }
  // The loop holds no ASSERT, so a failed check still reaches this clean-up. The reload comes
  // last, as it would otherwise pick up the copied theme again.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey("ThemeKey");
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}

}  // namespace
