// The logs pane on a user's database with real log files in its log folders: the merged list
// and its titles, the switches and the count, reading (large, invalid UTF-8), revealing and
// deleting, and files the pane must leave alone.
#include "SettingsTestSupport.h"

#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
#include "KvCHBCICommunicator.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCOFXCommunicator.h"
#include "KvCheckbox.h"
#include "KvFileRevealer.h"
#include "KvFunctionBar.h"
#include "KvLogTextView.h"
#include "KvLogsPrefPane.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxStandardSplitView.h"
#include "KvOsxTableView.h"
#include "KvPopUpButton.h"
#include "KvSimpleTableViewCellView.h"
#include "Localization.h"
#include "QtPrinting.h"
#include "WizardTestSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

using namespace settingstest;
using Kind = KvPreferencePaneInterface::Kind;

namespace {

// Tests drive the pane as a user would, but through its own methods: files are written into the
// folders that the communicators name, the pane is opened, a control or the selection is set, and
// the matching handler is called. Reading runs on the thread pool, so a test that wants text goes
// through selectAndRead, which turns the event loop until the pane has finished. Files written
// after showPane need an updateLogFiles call before they are expected in the list. Errors that the
// pane presents collect in the fixture's list, where tests count them.
class LogsPaneTest : public SettingsFixture {
 protected:
  // The opener is static and outlives the test, while the revealing test installs a lambda that
  // refers to a local list. Without this reset, a later test could call into a list that no longer
  // exists.
  void TearDown() override {
    KvFileRevealer::setOpener({});
    SettingsFixture::TearDown();
  }
  // Looks for the pane by its kind, not by a fixed row, so other panes may come and go in the
  // sidebar. The result is null when no such row exists or the current pane is of another class;
  // callers must assert it before use.
  KvLogsPrefPane* showPane() {
    for (int row = 0; row < list()->rowCount(); ++row)
      if (KvPreferencePane* pane = list()->paneAtRow(row); pane && pane->kind() == Kind::Logs)
        list()->selectRow(row);
    auto* pane = dynamic_cast<KvLogsPrefPane*>(list()->currentPane());
    if (pane) pane->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    return pane;
  }
  // The four folders come from the communicators themselves, so a test writes where the program
  // looks, whatever the folder layout is.
  QString hbciErrors() const { return online->hbciCommunicator()->hbciErrorLogsFolderPath(); }
  QString hbciComm() const { return online->hbciCommunicator()->hbciCommunicationLogsFolderPath(); }
  QString ofxErrors() const { return online->ofxCommunicator()->ofxErrorLogsFolderPath(); }
  QString ofxComm() const { return online->ofxCommunicator()->ofxCommunicationLogsFolderPath(); }
  // Creates the folder if needed and returns the full path, or an empty string when the file can't
  // be opened or not all bytes were taken. The file closes as the function returns, so its bytes
  // are written out before a caller opens the pane.
  static QString write(const QString& folder, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
    return path;
  }
  // Builds the time part of a log name from a day in January 2024, padded to two digits: stamp(3)
  // gives 20240103_10_00_00_0000. A larger n is a newer log, which the tests rely on for the order
  // of rows.
  static QString stamp(int n) {
    return QStringLiteral("202401%1_10_00_00_0000").arg(n, 2, 10, QLatin1Char('0'));
  }
  // Selects the row and waits (bounded) until its text is shown.
  void selectAndRead(KvLogsPrefPane* pane, int row, bool* timerFired = nullptr) {
    KvOsxTableView* inner = pane->logsTableView()->osxTableView();
    inner->selectRowIndexes({row}, false);
    // The timer is queued before the reading starts and can fire only when the event loop turns.
    // If the pane read the file inside the next call, the loop below would not run and the flag
    // would stay false.
    if (timerFired) QTimer::singleShot(0, [timerFired] { *timerFired = true; });
    pane->tableViewSelectionDidChange();
    // Events must be processed while waiting, since the pane's loading state ends on this thread.
    // The deadline turns a reading that never ends into a failed test after 20 seconds instead of
    // a hang.
    QDeadlineTimer deadline(20000);
    while (pane->isLoadingLog() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A fatal assertion leaves only this helper, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_FALSE(pane->isLoadingLog());
  }
};

}  // namespace

TEST_F(LogsPaneTest, BothSidesMergedNewestFirstWithTitlesKindsAndFallbacks) {
  // The files are created out of order on purpose, and this one is ten years older than the
  // others, so neither the order of creation nor the folder can produce the expected list.
  const QString hbciError = write(hbciErrors(), "KvHBCIErrorLog_20140105_09_30_00_1234.log", "e");
  const QString hbciLog = write(hbciComm(), "KvHBCICommunicationLog_" + stamp(3) + ".log", "c");
  const QString ofxLog = write(ofxComm(), "KvOFXCommunicationLog_" + stamp(5) + ".log", "o");
  const QString ofxError = write(ofxErrors(), "KvOFXErrorLog_" + stamp(4) + ".log", "x");
  // A known prefix with an unreadable time: the row keeps its kind, but has no date to sort by or
  // to use as its title.
  const QString badStamp = write(hbciErrors(), "KvHBCIErrorLog_garbage.log", "b");
  const QString stranger = write(hbciComm(), "notes.log", "n");
  KvLogsPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  // Dated logs come first, by falling time across both sides: 5, 4 and 3 January 2024, then 2014.
  // The two names without a readable time follow at the end.
  const QStringList expected = {ofxLog, ofxError, hbciLog, hbciError, badStamp, stranger};
  EXPECT_EQ(pane->logFiles(), expected);

  // The stamp is taken as local time. Both sides are compared in whole seconds, so the last group
  // of digits in the name doesn't decide the result.
  const QDateTime fifth(QDate(2014, 1, 5), QTime(9, 30, 0, 123), QTimeZone::systemTimeZone());
  EXPECT_EQ(KvLogsPrefPane::dateForLogFilePath(hbciError).toSecsSinceEpoch(),
            fifth.toSecsSinceEpoch());
  const struct {
    QString path;
    QString title;
    QString subtitle;
  } rows[] = {{hbciError, QLocale().toString(QDate(2014, 1, 5), QLocale::LongFormat) + ", 09:30:00",
               kvp::tr("_HBCI_ERROR_LOG")},
              {ofxLog, QString(), kvp::tr("_OFX_COMMUNICATION_LOG")},
              {ofxError, QString(), kvp::tr("_OFX_ERROR_LOG")},
              {hbciLog, QString(), kvp::tr("_HBCI_COMMUNICATION_LOG")},
              {badStamp, "KvHBCIErrorLog_garbage", kvp::tr("_HBCI_ERROR_LOG")},
              {stranger, "???", QString()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.toStdString());
    const KvLogsPrefPane::RowLook look = KvLogsPrefPane::lookForLogFile(row.path);
    if (!row.title.isEmpty()) EXPECT_EQ(look.title, row.title);
    EXPECT_EQ(look.subtitle, row.subtitle);
    // An icon goes with a known kind: the look has one exactly when it has a subtitle.
    EXPECT_EQ(look.icon.isEmpty(), row.subtitle.isEmpty());
  }
  QCoreApplication::processEvents();
  // Row 3 of the merged list is the 2014 log, which is entry 0 of the table above. This checks
  // that the cell on screen shows the same look that the static function computes.
  auto* cell =
      dynamic_cast<KvSimpleTableViewCellView*>(pane->logsTableView()->osxTableView()->viewAtRow(3));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->title(), rows[0].title);
  EXPECT_EQ(cell->subTitle(), kvp::tr("_HBCI_ERROR_LOG"));
}

TEST_F(LogsPaneTest, SwitchesAndTheCountPopUpPruningBothSides) {
  KvLogsPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  // Setting the state in code is followed by a direct call of the handler, which carries the
  // checkbox value into the settings.
  pane->errorLogsCheckbox()->setCheckboxState(0);
  pane->changeHBCIErrorLogs();
  EXPECT_FALSE(online->logOnlineCommunicationErrors());
  // Complete logs depend on error logs: switching the errors off also clears and disables the
  // second switch. Switching them on again enables it, but it has to be set separately.
  EXPECT_FALSE(pane->communicationLogsCheckbox()->isON());
  EXPECT_FALSE(pane->communicationLogsCheckbox()->isEnabled());
  pane->errorLogsCheckbox()->setCheckboxState(1);
  pane->changeHBCIErrorLogs();
  EXPECT_TRUE(pane->communicationLogsCheckbox()->isEnabled());
  pane->communicationLogsCheckbox()->setCheckboxState(1);
  pane->changeHBCICommunicationLogs();
  EXPECT_TRUE(online->logCompleteOnlineCommunication());

  // Ten logs for each side, with equal stamps on both, so that a limit applied to the merged list
  // would give another count than a limit applied to each side.
  for (int n = 1; n <= 10; ++n) {
    ASSERT_FALSE(write(hbciComm(), "KvHBCICommunicationLog_" + stamp(n) + ".log", "h").isEmpty());
    ASSERT_FALSE(write(ofxComm(), "KvOFXCommunicationLog_" + stamp(n) + ".log", "o").isEmpty());
  }
  // The two stored limits disagree here, though the pane has one pop-up for both. Updating the
  // pop-up settles on the HBCI value, 10, and writes it to the OFX side too.
  online->setMaxCountOfHBCILogs(10);
  online->setMaxCountOfOFXLogs(20);
  pane->updatePopUpButton();
  EXPECT_EQ(online->maxCountOfOFXLogs(), 10u);
  EXPECT_EQ(pane->maxLogFilesPopUp()->selectedItem()->tag(), 10);
  pane->updateLogFiles();
  // With a limit of 10 a side, nothing is over the limit, so all 20 files are still there.
  EXPECT_EQ(pane->logFiles().size(), 20);
  KvMenuItem* three = nullptr;
  // The item is found by its tag, which holds the count, so the test doesn't depend on the item's
  // text.
  for (KvMenuItem* item : pane->maxLogFilesPopUp()->menu()->items())
    if (item->tag() == 3) three = item;
  ASSERT_TRUE(three);
  // Choosing the item stores the limit for both sides and prunes at once: three logs remain of
  // each ten, six in all, and the pane's list is already up to date without another call.
  three->trigger();
  EXPECT_EQ(online->maxCountOfHBCILogs(), 3u);
  EXPECT_EQ(online->maxCountOfOFXLogs(), 3u);
  ASSERT_EQ(pane->logFiles().size(), 6);
  // The newest three of each side stay.
  for (const QString& path : pane->logFiles()) EXPECT_TRUE(path.contains(stamp(8).left(6)));
  EXPECT_EQ(pane->maxLogFilesPopUp()->selectedItem()->tag(), 3);
}

TEST_F(LogsPaneTest, ReadingLargeAndInvalidLogsKeepsTheWindowResponsive) {
  // The bytes FF and FE can't occur in valid UTF-8, so decoding has to replace them and still keep
  // the readable text on both sides.
  const QByteArray invalid = "before \xff\xfe after\n";
  const QString bad = write(hbciErrors(), "KvHBCIErrorLog_" + stamp(2) + ".log", invalid);
  QByteArray big;
  const QByteArray line = "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrst\n";
  while (big.size() < 40 * 1024 * 1024) big += line;
  // The marker stands at the very end of a file of more than 40 MiB. Finding it in the shown text
  // proves that the end of the log is kept and the beginning is cut.
  big += "THE END\n";
  const QString large = write(hbciComm(), "KvHBCICommunicationLog_" + stamp(3) + ".log", big);
  ASSERT_FALSE(bad.isEmpty() || large.isEmpty());
  KvLogsPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  // The large log has the later stamp, so it is row 0 and the invalid one is row 1. The reading
  // steps below depend on these rows.
  ASSERT_EQ(pane->logFiles(), (QStringList{large, bad}));
  EXPECT_TRUE(pane->logTextView()->isHidden());

  ASSERT_NO_FATAL_FAILURE(selectAndRead(pane, 1));
  EXPECT_EQ(pane->logTextView()->toPlainText(), QString::fromUtf8(invalid));
  EXPECT_TRUE(pane->logTextView()->toPlainText().contains(QChar(0xFFFD)));
  EXPECT_FALSE(pane->functionBar()->isHidden());

  bool timerFired = false;
  // The large file is the one that takes time to read, so this is where the timer has to show that
  // the event loop kept turning.
  ASSERT_NO_FATAL_FAILURE(selectAndRead(pane, 0, &timerFired));
  EXPECT_TRUE(timerFired);
  const QString shown = pane->logTextView()->toPlainText();
  // The notice names the amount that was left out, not the amount shown: the file size less the
  // limit. The notice takes the first line, and the kept end of the log follows it.
  const qint64 leftOut = big.size() - KvLogsPrefPane::maxShownBytes();
  EXPECT_TRUE(shown.startsWith(
      kvp::tr("_DB_LOGS_TRUNCATED").arg(QLocale().formattedDataSize(leftOut)) + '\n'));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("THE END\n")));
  // The log is plain ASCII, so one byte is one character and the byte limit can be compared with
  // the text length. The extra 200 characters leave room for the notice.
  EXPECT_LE(shown.size(), KvLogsPrefPane::maxShownBytes() + 200);
  EXPECT_TRUE(pane->logTextView()->isReadOnly());

  // Deselecting hides the text.
  pane->logsTableView()->osxTableView()->selectRowIndexes({}, false);
  // An empty selection goes through the same handler as a new one. The text is cleared as well as
  // hidden, so an old log can't reappear later.
  pane->tableViewSelectionDidChange();
  EXPECT_TRUE(pane->logTextView()->isHidden());
  EXPECT_TRUE(pane->logTextView()->toPlainText().isEmpty());
}

// Counts (and drops) the queued calls that reach an object by its address after it is gone.
class DeadReceiverCalls : public QObject {
 public:
  explicit DeadReceiverCalls(const QObject* gone) : gone_(gone) {}
  int count = 0;

 protected:
  // As an application-wide filter, this sees an event before its receiver does. Queued slot calls
  // arrive as MetaCall events; returning true consumes them, and all other events pass on
  // unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != gone_ || event->type() != QEvent::MetaCall) return false;
    ++count;
    return true;
  }

 private:
  // Not owned, and meant to outlive the object it names. It may only be compared as an address,
  // never dereferenced.
  const QObject* gone_;
};

// The pane goes (its section closes) while a log is still being read on the pool: the reading
// ends without touching the pane.
TEST_F(LogsPaneTest, APaneClosedWhileALogIsReadIsLeftAlone) {
  ASSERT_FALSE(write(hbciErrors(), "KvHBCIErrorLog_" + stamp(2) + ".log", "late\n").isEmpty());
  KvLogsPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  // Every pool thread waits, so that the reading runs only after the pane is gone.
  QThreadPool* pool = QThreadPool::globalInstance();
  // The first semaphore counts the blocking tasks that have begun, the second holds them until the
  // test lets them go.
  QSemaphore started, release;
  const int threads = pool->maxThreadCount();
  // There is one blocking task for each thread the pool may use. With one fewer, a thread would be
  // free and the log could be read while the pane still exists.
  for (int i = 0; i < threads; ++i)
    pool->start([&] {
      started.release();
      release.acquire();
    });
  // Waits until all the tasks are running. Tasks that were merely queued would not prove that the
  // threads are taken.
  ASSERT_TRUE(started.tryAcquire(threads, 20000));
  pane->logsTableView()->osxTableView()->selectRowIndexes({0}, false);
  pane->tableViewSelectionDidChange();
  EXPECT_TRUE(pane->isLoadingLog());
  // The guarded pointer turns null when the pane is destroyed and proves that it went. The raw
  // pointer beside it keeps the address, which the filter needs after that.
  const QPointer<KvLogsPrefPane> watch(pane);
  const QObject* const gone = pane;
  // Calls queued to the destroyed pane are counted and dropped before they could run on it.
  DeadReceiverCalls calls(gone);
  qApp->installEventFilter(&calls);
  // Closing the section comes before the threads are released; this order puts the whole reading
  // after the end of the pane.
  section.reset();
  nextTurn();
  ASSERT_TRUE(watch.isNull()) << "the pane outlived its section";
  // One permit for each blocked task frees the whole pool, and only then can the queued reading
  // start.
  release.release(threads);
  pool->waitForDone(20000);
  // A result posted by the reading would be delivered in this turn of the event loop. The filter
  // therefore has to stay installed until after it.
  nextTurn();
  qApp->removeEventFilter(&calls);
  EXPECT_EQ(calls.count, 0);
  EXPECT_TRUE(errors.isEmpty());
}

// A protected database's logs are stored encrypted; the pane shows them decrypted and cut to the
// same length a clear log would be.
TEST(LogsPaneText, AnEncryptedLogIsShownDecryptedAndCutLikeAClearOne) {
  QTemporaryDir dir;
  // The clear text is 338 bytes long: 29 for the first line with its break, 300 for the filler,
  // and 9 for the last line with the breaks around it.
  const QByteArray clear = "HKCCS DE02120300000000202051\n" + QByteArray(300, 'x') + "\nTHE END\n";
  const QString path = dir.filePath("KvHBCIErrorLog_20240101_10_00_00_0000.log");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(KvCFileEncryptDecrypt().encryptDataWithPasswordError(clear, "resource-pw"));
  file.close();
  // The limit of 100000 is far above the text's 338 bytes, so the text comes back whole and
  // without a notice.
  EXPECT_EQ(KvLogsPrefPane::readLogText(path, 100000, "resource-pw"), QString::fromUtf8(clear));
  // With a limit of 50, the notice must speak of 338 - 50 = 288 bytes. That sum counts clear text;
  // the size of the encrypted file must not enter into it.
  const QString cut = KvLogsPrefPane::readLogText(path, 50, "resource-pw");
  EXPECT_TRUE(cut.startsWith(
      kvp::tr("_DB_LOGS_TRUNCATED").arg(QLocale().formattedDataSize(clear.size() - 50)) + '\n'))
      << cut.toStdString();
  EXPECT_TRUE(cut.endsWith("THE END\n"));
  // Without the password the account number must not turn up in the result, which also shows that
  // the file on disk doesn't hold the clear text.
  EXPECT_FALSE(KvLogsPrefPane::readLogText(path).contains("DE02120300000000202051"));
}

// List and text are the panes of a split view: the first log opens the text 500 points down,
// the bar's handle drags the divider, and the next log opens where the user left it.
TEST_F(LogsPaneTest, TheBarsHandleDragsTheDividerAndTheNextLogOpensThere) {
  write(hbciComm(), "KvHBCICommunicationLog_" + stamp(3) + ".log", "first\n");
  write(hbciComm(), "KvHBCICommunicationLog_" + stamp(4) + ".log", "second\n");
  KvLogsPrefPane* pane = showPane();
  ASSERT_TRUE(pane && pane->splitView());
  const double height = pane->splitView()->bounds().height();
  // The first log opens the divider at 500 points, so the window needs more height than that for
  // the text pane to have any room.
  ASSERT_GT(height, 560);
  // Nothing selected: the list reaches down, the text pane is collapsed.
  EXPECT_DOUBLE_EQ(pane->upperPane()->frame().height(), height);
  EXPECT_TRUE(pane->functionBar()->isHidden());

  ASSERT_NO_FATAL_FAILURE(selectAndRead(pane, 0));
  EXPECT_DOUBLE_EQ(pane->upperPane()->frame().bottom(), 500);
  // The function bar belongs to the upper pane and sits on its lower edge, directly above the
  // divider. The table has to end above the bar, or its last rows would be covered.
  EXPECT_DOUBLE_EQ(pane->functionBar()->frame().bottom(), pane->upperPane()->bounds().bottom());
  EXPECT_LT(pane->logsTableView()->parentWidget()->geometry().bottom(),
            pane->functionBar()->frame().top());
  EXPECT_EQ(pane->logTextView()->geometry(), pane->lowerPane()->rect());
  EXPECT_EQ(pane->logTextView()->toPlainText(), QStringLiteral("second\n"));

  // Drag the handle 120 points up: the list shrinks, the text grows.
  const QRectF handle = pane->functionBar()->dividerRect();
  ASSERT_FALSE(handle.isEmpty());
  const QPoint grip = handle.center().toPoint();
  QTest::mousePress(pane->functionBar(), Qt::LeftButton, {}, grip);
  // The move event is built by hand so that it reports the left button as held, which makes it a
  // drag. Its position is in the bar's own coordinates.
  QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), grip.y() - 120),
                   pane->functionBar()->mapToGlobal(QPointF(grip.x(), grip.y() - 120)),
                   Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(pane->functionBar(), &move);
  QTest::mouseRelease(pane->functionBar(), Qt::LeftButton, {}, QPoint(grip.x(), grip.y() - 120));
  const double dragged = pane->upperPane()->frame().bottom();
  // The divider lands where the mouse is. The bar's top was at 500 less its height, and the mouse
  // goes to the grip's y less 120 within it. For a bar 30 high gripped at 15, that is 500 - 30 +
  // 15 - 120 = 365. One point is allowed for rounding.
  EXPECT_NEAR(dragged, 500 - pane->functionBar()->height() + grip.y() - 120, 1);
  EXPECT_LT(dragged, 400);
  EXPECT_DOUBLE_EQ(pane->lowerPane()->frame().top(), dragged);
  EXPECT_DOUBLE_EQ(pane->functionBar()->frame().bottom(), pane->upperPane()->bounds().bottom());
  EXPECT_EQ(pane->logTextView()->geometry(), pane->lowerPane()->rect());
  // Never above the controls: the upper pane keeps 250 points.
  QTest::mousePress(pane->functionBar(), Qt::LeftButton, {}, grip);
  // A target far above the window, so that the lower limit and not the mouse decides the height.
  // The same grip point still works because it is relative to the bar, which has moved with the
  // divider.
  QMouseEvent far(QEvent::MouseMove, QPointF(grip.x(), -2000),
                  pane->functionBar()->mapToGlobal(QPointF(grip.x(), -2000)), Qt::NoButton,
                  Qt::LeftButton, {});
  QCoreApplication::sendEvent(pane->functionBar(), &far);
  QTest::mouseRelease(pane->functionBar(), Qt::LeftButton, {}, grip);
  EXPECT_DOUBLE_EQ(pane->upperPane()->frame().height(), 250);
  const double kept = pane->upperPane()->frame().bottom();

  // Deselecting collapses the text and remembers the place; the next log opens there.
  pane->logsTableView()->osxTableView()->selectRowIndexes({}, false);
  pane->tableViewSelectionDidChange();
  EXPECT_DOUBLE_EQ(pane->upperPane()->frame().height(), height);
  // The remembered place is kept apart from the current layout: the list fills the whole height
  // again, while the stored divider stays where the drag left it.
  EXPECT_DOUBLE_EQ(pane->dividerHeight(), kept);
  ASSERT_NO_FATAL_FAILURE(selectAndRead(pane, 1));
  EXPECT_DOUBLE_EQ(pane->upperPane()->frame().bottom(), kept);
  EXPECT_EQ(pane->logTextView()->toPlainText(), QStringLiteral("first\n"));
}

// The text view finds the lines once and draws the ones in sight; selecting and copying work on
// the whole text.
TEST_F(LogsPaneTest, TheLogTextViewSplitsLinesSelectsAndCopies) {
  // The rules for splitting: an empty text has no lines, a final break opens no further line, a
  // carriage return with a line feed is one break, and empty lines between breaks count.
  const struct {
    QString text;
    QStringList lines;
  } cases[] = {
      {QString(), {}},
      {QStringLiteral("one"), {QStringLiteral("one")}},
      {QStringLiteral("one\n"), {QStringLiteral("one")}},
      {QStringLiteral("one\r\ntwo\n\nfour"),
       {QStringLiteral("one"), QStringLiteral("two"), QString(), QStringLiteral("four")}},
      {QStringLiteral("\n\n"), {QString(), QString()}},
  };
  KvLogTextView view;
  view.resize(300, 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    view.setPlainText(c.text);
    // This must be fatal, since the loop below uses the expected number of lines to index the line
    // starts.
    ASSERT_EQ(view.lineCount(), c.lines.size());
    const KvLogTextView::Lines lines = KvLogTextView::prepare(c.text);
    for (qsizetype i = 0; i < c.lines.size(); ++i) {
      // A line runs to the start of the next one, or to the end of the text, so its span includes
      // the break; hence the comparison of beginnings only. In the third-to-last kind of case,
      // with mixed breaks, the lines start at 0, 5, 9 and 10.
      const qsizetype end = i + 1 < lines.starts.size() ? lines.starts[i + 1] : c.text.size();
      EXPECT_TRUE(c.text.mid(lines.starts[i], end - lines.starts[i]).startsWith(c.lines[i]));
    }
    view.selectAll();
    // The selection returns the text as it was set, with its original breaks, not one joined again
    // from the split lines.
    EXPECT_EQ(view.selectedText(), c.text);
  }
  QString many;
  for (int i = 0; i < 5000; ++i) many += QStringLiteral("line %1\n").arg(i);
  view.setPlainText(many);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(view.lineCount(), 5000);
  // A drag from the start of line 0 to the middle of line 1 selects across the break.
  const double line = QFontMetricsF(view.font()).lineSpacing();
  const QPoint start(1, int(line / 2));
  const QPoint end(view.viewport()->width() - 2, int(line * 1.5));
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(end), view.viewport()->mapToGlobal(QPointF(end)),
                   Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(view.viewport(), &move);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, end);
  EXPECT_EQ(view.selectedText(), QStringLiteral("line 0\nline 1"));
  QTest::keySequence(&view, QKeySequence::Copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line 0\nline 1"));
  // The end key shows the last lines.
  QTest::keySequence(&view, QKeySequence::MoveToEndOfDocument);
  // The view is only 200 pixels high, so with 5000 lines the first visible one must be close to
  // the end.
  EXPECT_GT(view.firstVisibleLine(), 4900);
  // A point in the top row has to map to the offset of the first visible line in the whole text.
  // The line break in the search string stops a short number from matching the start of a longer
  // one.
  EXPECT_EQ(view.indexAt(QPointF(1, line / 2)),
            many.indexOf(QStringLiteral("line %1\n").arg(view.firstVisibleLine())));
}

TEST_F(LogsPaneTest, RevealingAndDeletingByMenuAndByKeyLeaveOutsideFilesAlone) {
  QList<QList<QUrl>> revealed;
  KvFileRevealer::setOpener([&](const QList<QUrl>& urls) { revealed << urls; });
  QStringList paths;
  // Prepending puts the newest log first, so an index into the paths is also the row in the pane:
  // index 0 is 4 January, index 3 is 1 January.
  for (int n = 1; n <= 4; ++n)
    paths.prepend(write(hbciComm(), "KvHBCICommunicationLog_" + stamp(n) + ".log", "h"));
  // A link in the log folder to a file outside it: neither listed nor deleted.
  const QString outside = write(dir.path(), "outside.log", "keep me");
  // The link has a valid log name with the latest stamp. If links were listed, it would be row 0,
  // so its name can't be what keeps it out.
  const QString link = QDir(hbciComm()).filePath("KvHBCICommunicationLog_" + stamp(9) + ".log");
  ASSERT_TRUE(QFile::link(outside, link));
  KvLogsPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  ASSERT_EQ(pane->logFiles(), paths);
  EXPECT_FALSE(pane->isListableLogFile(link));
  KvErrorPtr error;
  // The deletion is refused below the pane as well, so a caller that skips the pane's own check
  // still can't delete through the link.
  EXPECT_FALSE(online->deleteLogFileAtPathError(link, &error));
  EXPECT_TRUE(QFile::exists(outside));

  KvOsxTableView* inner = pane->logsTableView()->osxTableView();
  ASSERT_NO_FATAL_FAILURE(selectAndRead(pane, 1));
  pane->showSelectedFileInFinder();
  ASSERT_EQ(revealed.size(), 1);
  EXPECT_EQ(revealed[0], QList<QUrl>{QUrl::fromLocalFile(paths[1])});

  // The context menu acts on the clicked row, not the selected one.
  QMouseEvent click(QEvent::MouseButtonPress, inner->rectOfRow(2).center(),
                    inner->mapToGlobal(inner->rectOfRow(2).center()), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  // Row 1 stays selected while the right click is on row 2. Building the menu records the clicked
  // row, and the two actions, reveal and delete, then work on that row.
  std::unique_ptr<QMenu> menu = pane->contextMenuForTableView(*pane->logsTableView(), &click);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(pane->clickedRow(), 2);
  menu->actions()[0]->trigger();
  ASSERT_EQ(revealed.size(), 2);
  EXPECT_EQ(revealed[1], QList<QUrl>{QUrl::fromLocalFile(paths[2])});
  menu->actions()[1]->trigger();
  EXPECT_FALSE(QFile::exists(paths[2]));
  EXPECT_TRUE(QFile::exists(paths[1]));
  // The rows close up after a deletion: the oldest log, index 3 of the paths, is now row 2.
  EXPECT_EQ(pane->logFiles(), (QStringList{paths[0], paths[1], paths[3]}));

  // The Delete key deletes every selected file.
  inner->selectRowIndexes({0, 2}, false);
  inner->setFocus();
  QTest::keyClick(inner, Qt::Key_Delete);
  EXPECT_FALSE(QFile::exists(paths[0]));
  EXPECT_FALSE(QFile::exists(paths[3]));
  EXPECT_EQ(pane->logFiles(), QStringList{paths[1]});

  // A file that went astray meanwhile is refused, and the refusal is shown.
  const qsizetype before = errors.size();
  // The file is replaced by a link of the same name after the pane has listed it. The check must
  // therefore happen at the moment of deletion and can't rest on the list.
  QFile::remove(paths[1]);
  ASSERT_TRUE(QFile::link(outside, paths[1]));
  pane->deleteFileAtIndex(0);
  EXPECT_EQ(errors.size(), before + 1);
  EXPECT_TRUE(QFile::exists(outside));
  // The list is refreshed even though the deletion was refused, and the link that now has the name
  // is not listed.
  EXPECT_TRUE(pane->logFiles().isEmpty());
}

TEST_F(LogsPaneTest, AFinTSDialogWithTheLoopbackBankLogsAsTheSwitchesSay) {
  JobsTestBank bank{wizardtest::threeAccounts()};
  ASSERT_GT(bank.port, 0) << "the test bank did not start";
  installBanking(bank.trusting());
  KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(
      db->contextKey(), dir.filePath(QStringLiteral("hbci-cache")));
  KvCDHBCIProvider* provider = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"));
  ASSERT_TRUE(provider);
  online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank.port), provider);
  online->changeHBCIVersionFor(300, provider);
  KvLogsPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  // Each row is one dialog with its switches, PIN and expected number of new logs. A good dialog
  // leaves a communication log only with the complete switch on, and a failed one leaves an error
  // log only with the error switch on. With both off, even a failure writes nothing.
  const struct {
    bool errors, complete;
    const char* pin;
    int errorLogs, communicationLogs;
  } rows[] = {{true, true, "Pa:5?", 0, 1},
              {false, false, "Pa:5?", 0, 0},
              {false, false, "wrong", 0, 0},
              {true, false, "wrong", 1, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(QStringLiteral("errors %1, complete %2, PIN %3")
                     .arg(row.errors)
                     .arg(row.complete)
                     .arg(QLatin1String(row.pin))
                     .toStdString());
    // Removes the logs of the previous row, so that the counts below belong to this dialog alone.
    for (const QString& path : pane->logFiles()) QFile::remove(path);
    pane->errorLogsCheckbox()->setCheckboxState(row.errors ? 1 : 0);
    pane->changeHBCIErrorLogs();
    // With error logs off, the second switch is disabled, so its handler is not called; switching
    // the errors off has already cleared it.
    if (row.errors) {
      pane->communicationLogsCheckbox()->setCheckboxState(row.complete ? 1 : 0);
      pane->changeHBCICommunicationLogs();
    }
    // A new target for each dialog, so that ends and errors of an earlier row can't satisfy the
    // checks of this one.
    const auto target = std::make_shared<commtest::HBCITarget>();
    KvErrorPtr error;
    const auto id = online->startGettingAccountInformationsForTargetPINError(
        provider, target, kvp::SecureBuffer(QString::fromLatin1(row.pin)), &error);
    ASSERT_TRUE(id);
    ASSERT_TRUE(jobsRunUntil([&] { return target->ends(*id) > 0; }));
    // Only the wrong PIN may produce errors. The message reads the first error only if there is
    // one, since an unexpected lack of errors fails here too.
    EXPECT_EQ(target->errors.empty(), QLatin1String(row.pin) != QLatin1String("wrong"))
        << (target->errors.empty()
                ? std::string()
                : target->errors.begin()->second->logDescription().toStdString());
    pane->updateLogFiles();
    int errorLogs = 0, communicationLogs = 0;
    for (const QString& path : pane->logFiles()) {
      // Logs are counted by the subtitle that the pane would show, so this also checks that the
      // pane recognises the names the communicator really writes.
      const KvLogsPrefPane::RowLook look = KvLogsPrefPane::lookForLogFile(path);
      if (look.subtitle == kvp::tr("_HBCI_ERROR_LOG")) ++errorLogs;
      if (look.subtitle == kvp::tr("_HBCI_COMMUNICATION_LOG")) ++communicationLogs;
      // Titles come from the time stamps the communicator wrote.
      EXPECT_TRUE(KvLogsPrefPane::dateForLogFilePath(path).isValid()) << path.toStdString();
    }
    EXPECT_EQ(errorLogs, row.errorLogs);
    EXPECT_EQ(communicationLogs, row.communicationLogs);
  }
}
