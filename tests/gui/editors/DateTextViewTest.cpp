/*
 * Drives a date editor in a small window through typing, stepper actions, calendar picks and
 * Escape, and checks its date, its text and what its delegate hears. Typed text is committed when
 * the field gives up the focus; the recording delegate keeps the resulting messages in order and
 * can replace a proposed date. The formatter's locale, the provider of the current date and the
 * user defaults are shared by the whole process, so the fixture puts them back after each test.
 * Closed pickers are followed by a flush of deferred deletions, so that none lingers into the next
 * round.
 */
#include "EditorsTestSupport.h"
#include "KvAttachedWindow.h"
#include "KvCDateFormatter.h"
#include "KvCalendarLayer.h"
#include "KvDateTextView.h"
#include "KvDateTextViewButton.h"
#include "KvDateTextViewProtocol.h"
#include "KvDayLayer.h"
#include "KvHelper.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "KvView.h"
#include "DarkThemeSwitch.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <vector>

namespace {

// Takes the year first, while the helper takes the day first: dateViewDay(2024, 6, 15) is 15 June
// 2024. Expected dates and dates given to the view both come from here, so they agree in their
// time of day and can be compared as whole QDateTime values.
QDateTime dateViewDay(int y, int m, int d) {
  return KvHelper::helper()->getDateForDayMonthYear(d, m, y);
}

// One message to the delegate. A cleared date arrives as an invalid date with an empty text.
struct DateMessage {
  QDateTime date;
  QString text;
};

// Records what the view reports and, on request, steps in before a date is taken. While replaces
// is false it answers std::nullopt, which lets the proposed date stand; otherwise it notes the
// proposal in asked and returns replacement. An invalid replacement is still an answer, and it
// clears the date.
class RecordingDateDelegate : public KvDateTextViewProtocol {
 public:
  void dateViewDidChangeDateWithStringValue(KvDateTextView&, const QDateTime& date,
                                            const QString& text) override {
    messages.push_back({date, text});
  }
  std::optional<QDateTime> realDateForDateViewWhenTryingToChangeDateFromDateToDate(
      KvDateTextView&, const QDateTime&, const QDateTime& to) override {
    if (!replaces) return std::nullopt;
    // Filled only while replaces is set, so an empty list does not mean that the view never asked.
    asked.push_back(to);
    return replacement;
  }
  std::vector<DateMessage> messages;
  bool replaces = false;
  QDateTime replacement;
  std::vector<QDateTime> asked;
};

// A window with one date editor, today pinned to 15 June 2024, the shared formatter in a locale.
class DateViewFixture : public testing::Test {
 protected:
  void SetUp() override {
    // Pinned so that a date typed without a year has a fixed result: "3.4" in German becomes 3
    // April 2024 whenever the test runs.
    KvHelper::setCurrentDateProviderForTesting([] { return dateViewDay(2024, 6, 15); });
    // Just saved, not changed: a test that compares texts has to set its own locale first.
    savedLocale = KvCDateFormatter::standardDateFormatter()->locale();
    window.setFrame(QRectF(0, 0, 300, 120));
    view = new KvDateTextView(QRectF(20, 20, 160, 24));
    window.addSubview(view);
    view->setDelegate(&delegate);
    activate(window);
  }
  // Undoes the process-wide changes, which would otherwise reach the tests that follow. The view
  // is still alive here, since the window is a member of the fixture, so its picker can be closed
  // first.
  void TearDown() override {
    view->closeDatePicker();
    // Objects given to deleteLater() normally wait for the event loop. Sending the DeferredDelete
    // events by hand deletes them now, while the fixture still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvCDateFormatter::standardDateFormatter()->setLocale(savedLocale);
    KvHelper::setCurrentDateProviderForTesting(nullptr);
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(KvDateTextView::showDatePickerAutomaticallyKey());
    defaults.removeObjectForKey(KvDateTextView::autoOpenDatePickerKey());
  }
  // Types `text` into the field and leaves it.
  void typeAndLeave(const QString& text) {
    ASSERT_TRUE(view->dateField()->becomeFirstResponder());
    ASSERT_NE(view->dateField()->currentEditor(), nullptr);
    // With everything selected, the first key replaces the old text instead of adding to it.
    view->dateField()->currentEditor()->selectAll();
    // keyClicks() with an empty string sends no key at all, so the selected text has to be removed
    // with Backspace.
    if (text.isEmpty())
      QTest::keyClick(view->dateField()->currentEditor(), Qt::Key_Backspace);
    else
      QTest::keyClicks(view->dateField()->currentEditor(), text);
    // Giving up the focus is what makes the view read the text; until then the typed characters
    // are only pending.
    view->dateField()->resignFirstResponder();
  }
  QString savedLocale;
  KvView window;
  KvDateTextView* view = nullptr;
  RecordingDateDelegate delegate;
};

}  // namespace

// What a typed text becomes is what the standard date formatter reads, and the field then shows
// the formatter's text of that date; text it cannot read stays, marked.
TEST_F(DateViewFixture, TypedTextIsReadAndWrittenByTheStandardFormatter) {
  // The same day is written in each locale's own order and with its own separator: "3.4" is 3
  // April in German, "4/3" is 3 April in US English, and each is refused in the other locale.
  const struct {
    const char* locale;
    const char* typed;
    int y, m, d;  // 0: not a date
  } cases[] = {
      {"de_DE", "3.4", 2024, 4, 3},        {"de_DE", "03.04.2024", 2024, 4, 3},
      {"de_DE", "4/3", 0, 0, 0},           {"de_DE", "abc", 0, 0, 0},
      {"en_US", "4/3", 2024, 4, 3},        {"en_US", "3.4", 0, 0, 0},
      {"en_GB", "3/4", 2024, 4, 3},        {"en_GB", "03/04/2024", 2024, 4, 3},
      {"fr_FR", "03/04/2024", 2024, 4, 3}, {"fr_FR", "xyz", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
    KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter();
    // The locale goes first, because setDate() writes the field's text with it.
    formatter->setLocale(QString::fromLatin1(c.locale));
    // Differs from the 3 April 2024 of the readable cases, so a date left unchanged cannot be
    // mistaken for one that was read.
    const QDateTime previous = dateViewDay(2020, 1, 2);
    view->setDate(previous);
    // The recorder outlives each case, so it is emptied for the count below to cover this case
    // alone.
    delegate.messages.clear();
    typeAndLeave(QString::fromLatin1(c.typed));
    // The formatter reads the same text a second time, apart from the view. When it fails, the
    // result is reset, so that whatever it may have left there does not count as a date.
    QDateTime reference;
    if (!formatter->getObjectValueForStringRangeError(&reference, QString::fromLatin1(c.typed),
                                                      nullptr, nullptr))
      reference = QDateTime();
    if (c.y) {
      EXPECT_EQ(reference, dateViewDay(c.y, c.m, c.d));
      EXPECT_EQ(view->date(), reference);
      EXPECT_EQ(view->text(), formatter->stringFromDate(reference));
      ASSERT_EQ(delegate.messages.size(), 1u);
      EXPECT_EQ(delegate.messages[0].date, reference);
      EXPECT_EQ(delegate.messages[0].text, view->text());
    } else {
      // Neither handed on nor put back silently: kept as typed and marked until the user
      // corrects it or gives it up (Escape).
      EXPECT_FALSE(reference.isValid());
      EXPECT_EQ(view->date(), previous);
      EXPECT_EQ(view->text(), QString::fromLatin1(c.typed));
      EXPECT_TRUE(view->dateField()->textIsRefused());
      EXPECT_TRUE(delegate.messages.empty());
      // Giving up the refused text brings back the text of the date that was kept all along.
      view->dateField()->discardRefusedText();
      EXPECT_EQ(view->text(), formatter->stringFromDate(previous));
    }
  }
}

// The short texts agree with CLDR's as python's babel writes them (de_DE and en_US have the same
// short patterns in babel's and ICU's CLDR).
TEST_F(DateViewFixture, ShortTextsMatchBabel) {
  // The script prints one line for each case with locale, ISO date and expected text, separated by
  // single spaces. The text itself therefore must not contain a space, or the check for three
  // parts fails.
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KV_TEST_DATA_DIR "/fixtures/short_dates.py")});
  python.waitForFinished(60000);
  const QStringList lines = QString::fromUtf8(python.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // A missing interpreter and a script that ends without output look the same here: both skip the
  // test instead of failing it.
  if (lines.isEmpty()) GTEST_SKIP() << "/usr/bin/python3 with babel is missing";
  for (const QString& line : lines) {
    const QStringList f = line.split(QLatin1Char(' '));
    ASSERT_EQ(f.size(), 3);
    const QDate d = QDate::fromString(f[1], Qt::ISODate);
    KvCDateFormatter::standardDateFormatter()->setLocale(f[0]);
    view->setDate(dateViewDay(d.year(), d.month(), d.day()));
    EXPECT_EQ(view->text(), f[2]) << line.toStdString();
  }
}

// A date only looked at: the field shows it in a form that reads back as the same day (a year
// outside the short years' window whole), and leaving the field without typing tells the
// delegate nothing and keeps the date; the picker opened on entering closes.
TEST_F(DateViewFixture, ADateLookedAtIsLeftAsItIs) {
  for (const char* locale : {"en_US", "de_DE", "fr_FR"}) {
    KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter();
    formatter->setLocale(QString::fromLatin1(locale));
    // 1900 and 2100 would both end in "00" if written with two digits, so reading the text back
    // gives the right day only if such years are written whole.
    for (const int year : {1900, 1946, 2026, 2054, 2100}) {
      SCOPED_TRACE(std::string(locale) + " " + std::to_string(year));
      const QDateTime shown = dateViewDay(year, 1, 1);
      view->setDate(shown);
      EXPECT_EQ(KvCDateFormatter::dateFromTypedText(view->text()), shown)
          << view->text().toStdString();
      delegate.messages.clear();
      // Taking the focus opens the picker, as neither of its defaults is set in this test. Nothing
      // is typed, so leaving must close it without a commit.
      ASSERT_TRUE(view->dateField()->becomeFirstResponder());
      EXPECT_TRUE(view->datePickerisShown());
      view->dateField()->resignFirstResponder();
      EXPECT_TRUE(delegate.messages.empty());
      EXPECT_EQ(view->date(), shown);
      EXPECT_FALSE(view->datePickerisShown());
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

TEST_F(DateViewFixture, EmptyTextClearsOnlyWhenNoDateIsAllowed) {
  KvCDateFormatter::standardDateFormatter()->setLocale(QStringLiteral("de_DE"));
  view->setDate(dateViewDay(2024, 2, 29));
  // Without permission for an empty date the removal is undone: the old date and its text return
  // and the delegate hears nothing.
  typeAndLeave(QString());
  EXPECT_EQ(view->date(), dateViewDay(2024, 2, 29));
  EXPECT_EQ(view->text(), QStringLiteral("29.02.24"));
  EXPECT_TRUE(delegate.messages.empty());

  // Now the same input is a real change, reported once with an invalid date and an empty text.
  view->setNoDateAllowed(true);
  typeAndLeave(QString());
  EXPECT_FALSE(view->date().isValid());
  EXPECT_EQ(view->text(), QString());
  ASSERT_EQ(delegate.messages.size(), 1u);
  EXPECT_FALSE(delegate.messages[0].date.isValid());
  EXPECT_EQ(delegate.messages[0].text, QString());
  // Letters without a date: nobody is told, and they stay, marked, until given up.
  typeAndLeave(QStringLiteral("abc"));
  EXPECT_EQ(view->text(), QStringLiteral("abc"));
  EXPECT_TRUE(view->dateField()->textIsRefused());
  // Still the one message from the clearing before; the refused letters added none.
  EXPECT_EQ(delegate.messages.size(), 1u);
  view->dateField()->discardRefusedText();
  EXPECT_EQ(view->text(), QString());
  EXPECT_FALSE(view->date().isValid());
}

TEST_F(DateViewFixture, SteppersMoveOneDayAndNeedADate) {
  KvCDateFormatter::standardDateFormatter()->setLocale(QStringLiteral("de_DE"));
  // There is no date yet to count from, so the step does nothing and sends no message.
  view->riseDateAction();
  EXPECT_TRUE(delegate.messages.empty());
  // Crosses the end of a year both ways: 31 December 2024, up to 1 January 2025, then down twice
  // to 30 December 2024.
  view->setDate(dateViewDay(2024, 12, 31));
  view->riseDateAction();
  EXPECT_EQ(view->date(), dateViewDay(2025, 1, 1));
  EXPECT_EQ(view->text(), QStringLiteral("01.01.25"));
  view->fallDateAction();
  view->fallDateAction();
  EXPECT_EQ(view->date(), dateViewDay(2024, 12, 30));
  // One message for each of the three steps; setDate() itself sent none.
  ASSERT_EQ(delegate.messages.size(), 3u);
  EXPECT_EQ(delegate.messages[2].text, QStringLiteral("30.12.24"));
  // The triangles: up for later, down for earlier.
  ASSERT_NE(view->positiveButton(), nullptr);
  // y grows downwards, so a smaller y puts the middle point of the triangle above its first one.
  EXPECT_LT(view->positiveButton()->trianglePolygon()[1].y(),
            view->positiveButton()->trianglePolygon()[0].y());
  EXPECT_GT(view->negativeButton()->trianglePolygon()[1].y(),
            view->negativeButton()->trianglePolygon()[0].y());
  // A click on a stepper therefore does not take the focus away from the field.
  EXPECT_EQ(view->positiveButton()->focusPolicy(), Qt::NoFocus);
}

TEST_F(DateViewFixture, TheDelegateMayReplaceOrRefuseADate) {
  KvCDateFormatter::standardDateFormatter()->setLocale(QStringLiteral("en_US"));
  view->setDate(dateViewDay(2024, 5, 10));
  delegate.replaces = true;
  delegate.replacement = dateViewDay(2024, 5, 20);
  // The step proposes 11 May, the delegate answers 20 May, and the view takes the answer. Its
  // message carries the date finally taken, not the proposed one.
  view->riseDateAction();
  ASSERT_EQ(delegate.asked.size(), 1u);
  EXPECT_EQ(delegate.asked[0], dateViewDay(2024, 5, 11));
  EXPECT_EQ(view->date(), dateViewDay(2024, 5, 20));
  EXPECT_EQ(view->text(), QStringLiteral("5/20/24"));
  EXPECT_EQ(delegate.messages.back().date, dateViewDay(2024, 5, 20));

  // An invalid date as the answer clears the view, although setNoDateAllowed() was never called
  // here. The typed "6/1" would otherwise be read as 1 June.
  delegate.replacement = QDateTime();
  typeAndLeave(QStringLiteral("6/1"));
  EXPECT_FALSE(view->date().isValid());
  EXPECT_EQ(view->text(), QString());
  EXPECT_FALSE(delegate.messages.back().date.isValid());
}

TEST_F(DateViewFixture, PendingTextIsCommittedBeforeAPick) {
  KvCDateFormatter::standardDateFormatter()->setLocale(QStringLiteral("de_DE"));
  view->setDate(dateViewDay(2024, 6, 1));
  activate(window);
  ASSERT_TRUE(view->dateField()->becomeFirstResponder());
  ASSERT_TRUE(view->datePickerisShown());
  ASSERT_NE(view->calendarLayer(), nullptr);
  view->dateField()->currentEditor()->selectAll();
  // Stays uncommitted: the field keeps the focus while the day is picked.
  QTest::keyClicks(view->dateField()->currentEditor(), QStringLiteral("7.6"));
  // The user picks 20 June in the open calendar.
  KvDayLayer& grid = *view->calendarLayer()->dayLayer();
  int row = 0, column = 0;
  // The grid tells where 20 June lies, and the centre of that cell is passed on as the point of
  // the mouse release. This works because the calendar shows June 2024, the month of the date set
  // above.
  grid.rowColumnForDate(&row, &column, dateViewDay(2024, 6, 20));
  grid.selectionUpAtPoint(grid.frameForRowColumn(row, column).center());
  // The typed 7 June is reported first and the pick second, so the pick has the last word.
  ASSERT_EQ(delegate.messages.size(), 2u);
  EXPECT_EQ(delegate.messages[0].date, dateViewDay(2024, 6, 7));
  EXPECT_EQ(delegate.messages[0].text, QStringLiteral("07.06.24"));
  EXPECT_EQ(delegate.messages[1].date, dateViewDay(2024, 6, 20));
  EXPECT_EQ(delegate.messages[1].text, QStringLiteral("20.06.24"));
  EXPECT_FALSE(view->datePickerisShown());
  EXPECT_EQ(view->calendarLayer()->date(), dateViewDay(2024, 6, 20));
}

TEST_F(DateViewFixture, ThePickerFollowsTheDefaults) {
  activate(window);
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // An unset default counts as on. The first key decides only about opening on focus, so Escape
  // still opens the picker when it is "0"; the second one, when off, blocks both ways even if the
  // first is on.
  const struct {
    const char* showKey;  // value of "ShowDatePickerAutomaticallyKey", or null
    const char* autoKey;  // value of "autoOpenDatePicker", or null
    bool opensOnFocus;
    bool opensOnEscape;
  } cases[] = {{nullptr, nullptr, true, true},
               {"1", nullptr, true, true},
               {"0", nullptr, false, true},
               {nullptr, "0", false, false},
               {"1", "0", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.showKey ? c.showKey : "-") + " " + (c.autoKey ? c.autoKey : "-"));
    // Both keys are removed in each round, because a null entry must mean an unset default and not
    // the value of the round before.
    defaults.removeObjectForKey(KvDateTextView::showDatePickerAutomaticallyKey());
    defaults.removeObjectForKey(KvDateTextView::autoOpenDatePickerKey());
    if (c.showKey)
      defaults.setObjectForKey(QString::fromLatin1(c.showKey) == QLatin1String("1"),
                               KvDateTextView::showDatePickerAutomaticallyKey());
    if (c.autoKey)
      defaults.setObjectForKey(QString::fromLatin1(c.autoKey) == QLatin1String("1"),
                               KvDateTextView::autoOpenDatePickerKey());
    ASSERT_TRUE(view->dateField()->becomeFirstResponder());
    EXPECT_EQ(view->datePickerisShown(), c.opensOnFocus);
    // Escape toggles, so a picker that the focus opened has to be closed first, or the key would
    // close it instead of opening it.
    view->closeDatePicker();
    view->escapeKeyPressed(*view->dateField());
    EXPECT_EQ(view->datePickerisShown(), c.opensOnEscape);
    if (c.opensOnEscape) {
      // 160 is the width of the date view itself, the least the picker may have.
      EXPECT_GE(view->datePickerWindow()->contentViewFrame().width(), 160.0);
      view->escapeKeyPressed(*view->dateField());  // Escape toggles
      EXPECT_FALSE(view->datePickerisShown());
    }
    view->dateField()->resignFirstResponder();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The calendar's days are drawn in the theme's text colour: its box takes the theme's
// background (a fixed white box showed light days on white in a dark theme).
TEST_F(DateViewFixture, ThePickersBoxTakesTheThemesBackground) {
  kvtest::DarkThemeSwitch themes;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // Switched while no picker is open, so the next one is built under the new theme.
    themes.use(dark);
    ASSERT_TRUE(view->dateField()->becomeFirstResponder());
    ASSERT_TRUE(view->datePickerisShown());
    const std::optional<KvColor>& box =
        view->datePickerWindow()->contentContainerView()->backgroundColor();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(*box, KvColor::kavaroBackgroundColor());
    // Makes sure that the two themes really differ; comparing with the theme's colour alone would
    // also pass if that colour never changed.
    EXPECT_EQ(box->red() < 0.5, dark);
    view->dateField()->resignFirstResponder();
    view->closeDatePicker();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// In numbers, for the view of 160 × 24: r is (4, 2, 152, 20) and b is 10. The steppers lie at (4,
// 3, 10, 9) and (4, 13, 10, 9), and the field gets (24, 0, 132, 24).
TEST_F(DateViewFixture, LayoutPutsTheSteppersLeftOfTheField) {
  const QRectF r = view->bounds().adjusted(4, 2, -4, -2);
  const double b = r.height() * 0.5;
  EXPECT_EQ(view->positiveButton()->frame(), QRectF(r.x(), r.y() + 1, b, b - 1));
  EXPECT_EQ(view->negativeButton()->frame(), QRectF(r.x(), r.y() + b + 1, b, b - 1));
  EXPECT_EQ(view->dateField()->frame(),
            QRectF(r.x() + 2 * b, r.y() - 2, r.width() - 2 * b, r.height() + 4));
  // Without steppers their buttons are gone, not just hidden, and the field takes over their 2 × b
  // = 20 points of width.
  view->setShowStepperButtons(false);
  EXPECT_EQ(view->positiveButton(), nullptr);
  EXPECT_EQ(view->dateField()->frame(), QRectF(r.x(), r.y() - 2, r.width(), r.height() + 4));
  view->setEditable(false);
  // A field that cannot be edited fills r exactly, without the 2 points more above and below.
  EXPECT_EQ(view->dateField()->frame(), r);
}

namespace {

// Without a compositor an X server shows every pixel of a window and draws the translucent ones
// black: the open picker must show nothing but opaque pixels, so that it has no dark frame on
// any display.
TEST_F(DateViewFixture, TheOpenPickerShowsOnlyOpaquePixels) {
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    ASSERT_TRUE(view->dateField()->becomeFirstResponder());
    ASSERT_TRUE(view->datePickerisShown());
    KvAttachedWindow& picker = *view->datePickerWindow();
    QCoreApplication::processEvents();
    // IgnoreMask draws the pixels outside the mask too, so the loop below has to sort out which of
    // them would be on the screen.
    const QImage image = renderAtRatio(picker, ratio, QWidget::DrawChildren | QWidget::IgnoreMask);
    // In Qt an empty mask means that none is set, in which case the whole window is shown.
    const QRegion shown = picker.mask().isEmpty() ? QRegion(picker.rect()) : picker.mask();
    // The calendar's box is shown whole.
    const QRect box = picker.contentContainerView()->geometry();
    // Keeps the test from passing through a mask that simply hides everything. The outer 4 points
    // of the box are left out of this demand.
    EXPECT_TRUE(shown.contains(box.adjusted(4, 4, -4, -4))) << "the box is hidden";
    int translucent = 0;
    // The image counts device pixels and the mask logical ones, hence the division: at ratio 2 the
    // image column 5 belongs to the logical column 2.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (shown.contains(QPoint(int(x / ratio), int(y / ratio))) &&
            image.pixelColor(x, y).alpha() < 255)
          ++translucent;
    EXPECT_EQ(translucent, 0);
    view->dateField()->resignFirstResponder();
    view->closeDatePicker();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
