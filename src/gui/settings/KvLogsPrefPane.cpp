/*
 * Lets the user switch online logging on and off, limit the number of logs, and browse, read,
 * reveal and delete the log files. The online manager holds the settings and supplies the paths;
 * updateLogFiles() filters them into logFiles_, whose indices are the table's rows. Selecting a
 * row opens the lower pane and starts a read on the thread pool, and the result returns to the
 * main thread, where a generation number decides whether it is still wanted. Whether the function
 * bar is hidden serves as the state "no log open", which the layout and the divider handling rely
 * on.
 */
#include "KvLogsPrefPane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

#include <algorithm>

#include "DateFormatter.h"
#include "KvCHBCICommunicator.h"
#include "KvCOFXCommunicator.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvFileRevealer.h"
#include "KvFunctionBar.h"
#include "KvLogTextView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxStandardSplitView.h"
#include "KvOsxStdSelectionRowView.h"
#include "KvOsxTableView.h"
#include "KvPopUpButton.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"
#include "LocalizedCount.h"
#include "SVGData.h"
#include "ReadOnlyFile.h"

namespace {

// The bar height is used both to build the function bar and to reserve its room in
// layoutUpperSplitView(), so the two have to stay equal.
constexpr double kRowHeight = 40;
constexpr double kBarHeight = 22;
constexpr double kMinTextHeight = 60;

// Reads the time stamps the communicators write into the log names.
QDateTime stampDate(const QString& stamp) {
  kvp::DateFormatter formatter;
  formatter.setLocale(QStringLiteral("de_DE"));
  formatter.setTimeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
  formatter.setDateFormat(QStringLiteral("yyyyMMdd_HH_mm_ss_SSSS"));
  // Strict parsing makes a malformed stamp give an invalid date, which the callers test for,
  // instead of a guessed one.
  formatter.setLenient(false);
  return formatter.dateFromString(stamp);
}

// Returns a pointer into the static list of logKinds(), which stays valid for the whole run, or
// null when no prefix fits.
const KvLogsPrefPane::LogKind* kindOfName(const QString& baseName) {
  for (const KvLogsPrefPane::LogKind& kind : KvLogsPrefPane::logKinds())
    if (baseName.startsWith(QLatin1String(kind.prefix))) return &kind;
  return nullptr;
}

}  // namespace

// The prefix does two jobs: it tells the kind of a log, and its length marks where the time stamp
// starts in the name. A changed prefix therefore affects title, subtitle, icon and sorting alike.
const QList<KvLogsPrefPane::LogKind>& KvLogsPrefPane::logKinds() {
  static const QList<LogKind> kinds = {
      {"KvHBCIErrorLog_", "_HBCI_ERROR_LOG", "alert_error.svg"},
      {"KvOFXErrorLog_", "_OFX_ERROR_LOG", "alert_error.svg"},
      {"KvHBCICommunicationLog_", "_HBCI_COMMUNICATION_LOG", "alert_info.svg"},
      {"KvOFXCommunicationLog_", "_OFX_COMMUNICATION_LOG", "alert_info.svg"}};
  return kinds;
}

// These counts become the tags of the pop-up's items, and updatePopUpButton() looks the stored
// count up among them.
const QList<quint64>& KvLogsPrefPane::maxCounts() {
  static const QList<quint64> counts = {3, 10, 20, 50, 100};
  return counts;
}

KvLogsPrefPane::KvLogsPrefPane() { setPaneName(kvp::tr("_DB_LOGS")); }

// The table and the views hold this object as data source and delegate, so they are detached while
// it is still whole.
KvLogsPrefPane::~KvLogsPrefPane() { unloadGuiElements(); }

std::shared_ptr<SVGData> KvLogsPrefPane::svgIcon() {
  return keptSymbol("logs.svg", KvColor::kavaroMainFontColor());
}

void KvLogsPrefPane::setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter) {
  errorPresenter_ = std::move(presenter);
}

// A presenter that was set takes precedence over the database manager; with neither, the error is
// dropped.
void KvLogsPrefPane::present(const KvErrorPtr& error) {
  if (!error) return;
  if (errorPresenter_)
    errorPresenter_(error);
  else if (KvCOpenDatabaseManager* manager = openDatabaseManager())
    manager->presentError(error);
}

void KvLogsPrefPane::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  KvPreferencePane::setOpenDatabaseManager(manager);
  // An online manager of another type turns into null here, which the rest of the pane treats as
  // having none: the list is empty and the switches do nothing.
  setOnlineManager(manager ? dynamic_cast<KvCOnlineManager*>(manager->onlineManager()) : nullptr);
}

// Accepts null. Both updates cope with controls that are not built yet, so the manager may be set
// before or after loadGuiElements().
void KvLogsPrefPane::setOnlineManager(KvCOnlineManager* manager) {
  onlineManager_ = manager;
  updateCheckboxes();
  updateLogFiles();
}

// ---- Building ---------------------------------------------------------------------------------

void KvLogsPrefPane::loadGuiElements() {
  // The views are built once; a later call finds the content view and only refreshes what it
  // shows.
  if (!paneContentView()) {
    auto* content = new KvView(QRectF(0, 0, 500, 500));
    content->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    content->setViewDelegate(this);
    errorCheckbox_ = new KvCheckbox(QRectF(0, 0, 500, 22));
    errorCheckbox_->setTitle(kvp::tr("_LOG_HBCI_OFX_ERRORS"));
    errorCheckbox_->setTargetAction(this, [this](KvCheckbox&) { changeHBCIErrorLogs(); });
    communicationCheckbox_ = new KvCheckbox(QRectF(0, 0, 500, 22));
    communicationCheckbox_->setTitle(kvp::tr("_LOG_ONLINE_COMMUNICATION_COMPLETE"));
    communicationCheckbox_->setTargetAction(this,
                                            [this](KvCheckbox&) { changeHBCICommunicationLogs(); });
    maxLogFilesPopUp_ = createSettingsPopUpButton();
    auto* menu = new KvMenu();
    for (quint64 count : maxCounts()) {
      auto* item =
          new KvMenuItem(kvp::trCount("_LOG_MAX_PROTOCOL_COUNT", qint64(count)).arg(count), menu);
      // The tag carries the count back to the action below, so the title can be translated freely.
      item->setTag(qint64(count));
      item->setActionForTarget(QStringLiteral("changeMaxCountOfLogFiles:"), this,
                               [this](KvMenuItem& chosen) {
                                 // The pop-up shows the choice first; changeMaxCountOfLogFiles()
                                 // then selects again from what the manager has stored.
                                 if (maxLogFilesPopUp_) maxLogFilesPopUp_->selectItem(&chosen);
                                 changeMaxCountOfLogFiles(quint64(chosen.tag()));
                               });
      menu->addItem(item);
    }
    maxLogFilesPopUp_->setMenu(menu);
    logsTableView_ = new KvTableView(QRectF(0, 0, 100, 100));
    logsTableView_->setDataSource(this);
    logsTableView_->setKvTableViewDelegate(this);
    if (KvOsxTableView* inner = logsTableView_->osxTableView()) {
      inner->setAllowsMultipleSelection(true);
      // The filter lets eventFilter() notice selection changes made by mouse and keys.
      inner->installEventFilter(this);
    }
    borderView_ = new KvViewBorderedContainerView(QRectF(0, 0, 100, 100));
    borderView_->setBorderWidth(1);
    borderView_->setBorderColor(KvColor::lightGrayColor());
    borderView_->setContentView(logsTableView_);
    // The controls move into the upper pane of a stacked split view; the text fills the lower
    // one. The bar at the foot of the upper pane is the divider the user drags.
    splitView_ = new KvOsxStandardSplitView(content->bounds());
    splitView_->setDividerThickness(0);
    upperPane_ = new KvView(QRectF(0, 0, 500, 250));
    upperPane_->setViewDelegate(this);
    // The controls are placed at provisional sizes; layoutUpperSplitView() gives them their real
    // frames.
    for (QWidget* control : std::initializer_list<QWidget*>{errorCheckbox_, communicationCheckbox_,
                                                            maxLogFilesPopUp_, borderView_})
      upperPane_->addSubview(control);
    functionBar_ = new KvFunctionBar(QRectF(0, 0, 500, kBarHeight));
    functionBar_->setShowHandle(true);
    functionBar_->setBarStyle(1);
    functionBar_->addRightBarButtonWithTitle(
        kvp::tr("_SHOW_IN_FINDER"), this, QStringLiteral("showSelectedFileInFinder:"),
        [this](const QVariant&) { showSelectedFileInFinder(); });
    // Hidden from the start, because no log is open yet and hideLogTextView() and layoutSubviews()
    // read the state from here.
    functionBar_->setHidden(true);
    upperPane_->addSubview(functionBar_);
    lowerPane_ = new KvView(QRectF(0, 250, 500, 250));
    lowerPane_->setViewDelegate(this);
    logTextView_ = new KvLogTextView(lowerPane_);
    logTextView_->setHidden(true);
    splitView_->addSubview(upperPane_);
    splitView_->addSubview(lowerPane_);
    splitView_->setCollapsableSubView(lowerPane_);
    content->addSubview(splitView_);
    // A negative value means that no divider place is remembered; tableViewSelectionDidChange()
    // then picks a starting one.
    dividerHeight_ = -1;
    setContentView(content);
  }
  updateCheckboxes();
  updatePopUpButton();
  updateLogFiles();
}

// Cuts the callbacks first, then clears the pointers and only then releases the content view, so
// that nothing called during the release reaches a half-dismantled pane. Without a content view it
// does nothing, so it may be called twice.
void KvLogsPrefPane::unloadGuiElements() {
  if (!paneContentView()) return;
  if (logsTableView_) {
    logsTableView_->setDataSource(nullptr);
    logsTableView_->setKvTableViewDelegate(nullptr);
    if (KvOsxTableView* inner = logsTableView_->osxTableView()) inner->removeEventFilter(this);
  }
  paneContentView()->setViewDelegate(nullptr);
  errorCheckbox_ = communicationCheckbox_ = nullptr;
  maxLogFilesPopUp_ = nullptr;
  logsTableView_ = nullptr;
  borderView_ = nullptr;
  if (upperPane_) upperPane_->setViewDelegate(nullptr);
  if (lowerPane_) lowerPane_->setViewDelegate(nullptr);
  splitView_ = nullptr;
  upperPane_ = lowerPane_ = nullptr;
  functionBar_ = nullptr;
  logTextView_ = nullptr;
  // No reading has the number 0, so a result still on its way from the pool is dropped, even if
  // the pane has been loaded again by then.
  loadingGeneration_ = 0;
  releaseContentView();
}

// ---- Switches and count ---------------------------------------------------------------------

void KvLogsPrefPane::updateCheckboxes() {
  if (!onlineManager_ || !errorCheckbox_) return;
  const bool errors = onlineManager_->logOnlineCommunicationErrors();
  errorCheckbox_->setCheckboxState(errors ? 1 : 0);
  communicationCheckbox_->setCheckboxState(
      errors && onlineManager_->logCompleteOnlineCommunication() ? 1 : 0);
  communicationCheckbox_->setEnabled(errors);
}

void KvLogsPrefPane::changeHBCIErrorLogs() {
  if (!onlineManager_ || !errorCheckbox_) return;
  onlineManager_->setLogOnlineCommunicationErrors(errorCheckbox_->isON());
  // Reads the state back from the manager, which also enables or disables the dependent second
  // box.
  updateCheckboxes();
}

void KvLogsPrefPane::changeHBCICommunicationLogs() {
  if (!onlineManager_ || !communicationCheckbox_) return;
  onlineManager_->setLogCompleteOnlineCommunication(communicationCheckbox_->isON());
  updateCheckboxes();
}

// Keeps one limit for both protocols, with the HBCI value leading: if HBCI has 20 and OFX 50, OFX
// is set to 20.
void KvLogsPrefPane::updatePopUpButton() {
  if (!maxLogFilesPopUp_ || !onlineManager_) return;
  const quint64 count = onlineManager_->maxCountOfHBCILogs();
  if (onlineManager_->maxCountOfOFXLogs() != count) onlineManager_->setMaxCountOfOFXLogs(count);
  // A stored count that the menu does not offer, such as 15, leaves the pop-up without a selection
  // rather than showing a wrong number.
  if (!maxLogFilesPopUp_->selectItemWithTag(qint64(count))) maxLogFilesPopUp_->selectItem(nullptr);
}

// Zero is ignored and never reaches the manager. Both limits are set before the list is read
// again, so the list reflects the new state of both.
void KvLogsPrefPane::changeMaxCountOfLogFiles(quint64 count) {
  if (count == 0 || !onlineManager_) return;
  onlineManager_->setMaxCountOfHBCILogs(count);
  onlineManager_->setMaxCountOfOFXLogs(count);
  updateLogFiles();
  updatePopUpButton();
}

// ---- The list ---------------------------------------------------------------------------------

QDateTime KvLogsPrefPane::dateForLogFilePath(const QString& path) {
  const QString baseName = QFileInfo(path).completeBaseName();
  const LogKind* kind = kindOfName(baseName);
  if (!kind) return QDateTime();
  // What follows the prefix must be the stamp alone: after "KvOFXErrorLog_" parsing starts at
  // index 14. The file extension is already gone through completeBaseName().
  return stampDate(baseName.mid(int(qstrlen(kind->prefix))));
}

// Works from the file name alone and does not open the file. An unknown kind gets a placeholder
// title and neither subtitle nor icon.
KvLogsPrefPane::RowLook KvLogsPrefPane::lookForLogFile(const QString& path) {
  RowLook look;
  const QString baseName = QFileInfo(path).completeBaseName();
  const LogKind* kind = kindOfName(baseName);
  if (!kind) {
    look.title = QStringLiteral("???");
    return look;
  }
  // The base name remains the title when the stamp is unreadable, so the row can still be told
  // apart.
  look.title = baseName;
  const QDateTime date = stampDate(baseName.mid(int(qstrlen(kind->prefix))));
  if (date.isValid())
    look.title = QLocale().toString(date.toLocalTime().date(), QLocale::LongFormat) +
                 QStringLiteral(", ") +
                 QLocale().toString(date.toLocalTime().time(), QStringLiteral("HH:mm:ss"));
  look.subtitle = kvp::tr(kind->kindKey);
  look.icon = QString::fromLatin1(kind->icon);
  return look;
}

// Accepts only regular files lying directly in one of the four log folders. A symbolic link is
// refused even if it lies there, since it could lead to a file elsewhere; files in subfolders fail
// the comparison as well.
bool KvLogsPrefPane::isListableLogFile(const QString& path) const {
  if (!onlineManager_ || path.isEmpty()) return false;
  const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  if (info.isSymLink() || !info.isFile()) return false;
  // Both sides are compared in canonical form, so a log folder that is itself reached through a
  // link still matches.
  const QString folder = info.dir().canonicalPath();
  KvCHBCICommunicator* hbci = onlineManager_->hbciCommunicator();
  KvCOFXCommunicator* ofx = onlineManager_->ofxCommunicator();
  // A missing communicator contributes an empty path, which the loop skips.
  const QString folders[] = {hbci ? hbci->hbciErrorLogsFolderPath() : QString(),
                             hbci ? hbci->hbciCommunicationLogsFolderPath() : QString(),
                             ofx ? ofx->ofxErrorLogsFolderPath() : QString(),
                             ofx ? ofx->ofxCommunicationLogsFolderPath() : QString()};
  for (const QString& logFolder : folders)
    if (!logFolder.isEmpty() && QDir(logFolder).canonicalPath() == folder) return true;
  return false;
}

// Rebuilds logFiles_ and with it the meaning of each row number, so the table is reloaded, the
// selection cleared and an open log closed. Row indices taken before this call must not be used
// after it.
void KvLogsPrefPane::updateLogFiles() {
  logFiles_.clear();
  if (onlineManager_) {
    const QStringList hbci = onlineManager_->hbciLogFiles().value_or(QStringList());
    const QStringList ofx = onlineManager_->ofxLogFiles().value_or(QStringList());
    QStringList joined = hbci + ofx;
    // Sorting is needed only to merge two lists; when one of them is empty, the other keeps the
    // order in which the manager returned it.
    if (!hbci.isEmpty() && !ofx.isEmpty()) {
      QList<std::pair<QDateTime, QString>> dated;
      for (const QString& path : joined) dated.append({dateForLogFilePath(path), path});
      // Newest first; files without a readable stamp last.
      std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        // Validity is compared first, so that invalid dates form one group at the end. Within
        // equal dates the stable sort keeps HBCI before OFX.
        if (a.first.isValid() != b.first.isValid()) return a.first.isValid();
        return a.first > b.first;
      });
      joined.clear();
      for (const auto& entry : dated) joined.append(entry.second);
    }
    for (const QString& path : joined)
      if (isListableLogFile(path)) logFiles_.append(path);
  }
  if (logsTableView_) {
    logsTableView_->reloadData();
    if (KvOsxTableView* inner = logsTableView_->osxTableView()) inner->selectRowIndexes({}, false);
    hideLogTextView();
  }
  layoutSubviews();
}

// ---- Reading --------------------------------------------------------------------------------

int KvLogsPrefPane::selectedRow() const {
  KvOsxTableView* inner = logsTableView_ ? logsTableView_->osxTableView() : nullptr;
  return inner ? inner->selectedRow() : -1;
}

// Opens the log of the selected row or closes the text when the row is out of range. The bar and
// the text must be visible before layoutSubviews() runs, because a hidden bar makes it collapse
// the lower pane again.
void KvLogsPrefPane::tableViewSelectionDidChange() {
  if (!logsTableView_) return;
  const int row = selectedRow();
  if (row < 0 || row >= logFiles_.size()) {
    hideLogTextView();
    layoutSubviews();
    return;
  }
  // Only the first log after building gets this default; later ones use the place saved by
  // hideLogTextView(). openLowerPane() limits it to the height at hand.
  if (dividerHeight_ < 0) dividerHeight_ = splitView_->bounds().y() + 500;
  const bool opening = functionBar_->isHidden();
  functionBar_->setHidden(false);
  logTextView_->setHidden(false);
  // Going from one log to another leaves the divider alone, so a place the user has just dragged
  // it to survives.
  if (opening) openLowerPane();
  startReading(logFiles_[row]);
  layoutSubviews();
}

// The order matters: the divider is saved while the bar is still visible, and the pane is
// collapsed last. Saving on a second call would remember the collapsed position, which the test
// for a hidden bar prevents.
void KvLogsPrefPane::hideLogTextView() {
  if (!functionBar_) return;
  // The next log opens where the user left the divider.
  if (!functionBar_->isHidden()) dividerHeight_ = upperPane_->frame().bottom();
  functionBar_->setHidden(true);
  logTextView_->clear();
  logTextView_->setHidden(true);
  // Makes a reading under way stale, so its text cannot appear in the closed pane.
  loadingGeneration_ = 0;
  collapseLowerPane();
}

void KvLogsPrefPane::openLowerPane() {
  if (!splitView_) return;
  if (lowerPane_->isHidden()) lowerPane_->show();
  // In a low window the remembered place could leave no room for the text: keep some.
  const QRectF b = splitView_->bounds();
  // With a split view 400 high starting at 0 and a remembered 500, the divider goes to 340 and
  // leaves 60 for the text.
  splitView_->setPositionOfDividerAtIndex(
      std::min(dividerHeight_, b.y() + b.height() - kMinTextHeight), 0);
}

void KvLogsPrefPane::collapseLowerPane() {
  if (!splitView_) return;
  const QRectF b = splitView_->bounds();
  // A divider at the bottom edge leaves the lower pane no height.
  splitView_->setPositionOfDividerAtIndex(b.y() + b.height(), 0);
}

// Returns at most the last limit bytes, since the end of a log holds its newest entries, with a
// notice about the omitted size in front. Runs on a pool thread and must not touch the pane. A
// file that cannot be opened gives a null string, an empty one an empty string that is not null.
QString KvLogsPrefPane::readLogText(const QString& path, qint64 limit, const QString& password) {
  QFile file;
  if (!kvp::openReadOnly(file, path)) return QString();
  // An encrypted log opens only whole; its clear text is then cut like a file.
  const QByteArray whole = password.isEmpty()
                               ? QByteArray()
                               : KvCOnlineCommunicatorBase::logFileContents(path, password);
  const qint64 size = password.isEmpty() ? file.size() : whole.size();
  if (size <= limit) {
    const QByteArray bytes = password.isEmpty() ? file.readAll() : whole;
    return bytes.isEmpty() ? QString(QLatin1String("")) : QString::fromUtf8(bytes);
  }
  // With 1000 bytes and a limit of 300, the first 700 are left out and reading starts at offset
  // 700.
  const qint64 leftOut = size - limit;
  if (password.isEmpty() && !file.seek(leftOut)) return QString();
  // The read is bounded by the limit, so a log that grows meanwhile cannot bring in more.
  QByteArray bytes = password.isEmpty() ? file.read(limit) : whole.mid(leftOut);
  // Start at a character: skip the continuation bytes of one cut in two.
  qsizetype start = 0;
  while (start < bytes.size() && start < 4 && (uchar(bytes[start]) & 0xC0) == 0x80) ++start;
  // If the cut falls after the first byte of the euro sign (E2 82 AC), the loop has skipped 82 and
  // AC. Its bound of four keeps data that is not UTF-8 from being eaten up.
  return kvp::tr("_DB_LOGS_TRUNCATED").arg(QLocale().formattedDataSize(leftOut)) +
         QLatin1Char('\n') + QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
}

// Reads and splits the log away from the main thread. An earlier reading is not stopped; it runs
// to its end, and its result is discarded because the generation has moved on.
void KvLogsPrefPane::startReading(const QString& path) {
  logTextView_->clear();
  const quint64 generation = ++nextGeneration_;
  loadingGeneration_ = generation;
  const QPointer<KvLogsPrefPane> self(this);
  // Fetched here on the main thread and passed by value, so the worker needs neither the manager
  // nor the pane.
  const QString password = onlineManager_ ? onlineManager_->logFilesPassword() : QString();
  QThreadPool::globalInstance()->start([self, path, generation, password] {
    // Shared ownership lets the queued call carry the text without copying it.
    auto lines = std::make_shared<KvLogTextView::Lines>(
        KvLogTextView::prepare(readLogText(path, maxShownBytes(), password)));
    // The pane may be gone by now: the hand-over goes through the application, which
    // outlives the pool's work, and the pane is looked at only on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, lines] {
          // A later selection or an unload made this reading stale.
          if (!self || self->loadingGeneration_ != generation || !self->logTextView_) return;
          // Zero again means that no reading is awaited.
          self->loadingGeneration_ = 0;
          // Moving is fine because this call is the last user of the lines.
          self->logTextView_->setLines(std::move(*lines));
        },
        Qt::QueuedConnection);
  });
}

// ---- Revealing and deleting ------------------------------------------------------------------

void KvLogsPrefPane::showFileInFinderWithIndex(int index) {
  if (index < 0 || index >= logFiles_.size()) return;
  // Checked again, because the file may have been removed or replaced since the list was built.
  if (!isListableLogFile(logFiles_[index])) return;
  KvFileRevealer::revealFilesInFileManager({QUrl::fromLocalFile(logFiles_[index])});
}

void KvLogsPrefPane::showSelectedFileInFinder() { showFileInFinderWithIndex(selectedRow()); }

// Returns true only if the manager reports success; otherwise an error is shown. It leaves
// logFiles_ as it is, so the caller has to refresh the list.
bool KvLogsPrefPane::deleteLogFile(const QString& path) {
  if (!onlineManager_) return false;
  KvErrorPtr error;
  if (onlineManager_->deleteLogFileAtPathError(path, &error)) return true;
  // The manager refuses a path outside the log folders without an error: say so.
  if (!error)
    error = KvError::errorWithTitleDescription(kvp::tr("_DB_LOGS_DELETE_FAILED"),
                                               kvp::tr("_DB_LOGS_DELETE_REFUSED"));
  present(error);
  return false;
}

void KvLogsPrefPane::deleteFileAtIndex(int index) {
  if (index < 0 || index >= logFiles_.size()) return;
  deleteLogFile(logFiles_[index]);
  // Refreshed after a failure too, so the list shows what is really on disk.
  updateLogFiles();
  tableViewSelectionDidChange();
}

void KvLogsPrefPane::deleteSelectedFiles() {
  KvOsxTableView* inner = logsTableView_ ? logsTableView_->osxTableView() : nullptr;
  if (!inner) return;
  // Copied before anything changes, because updateLogFiles() clears the selection.
  const std::set<int> rows = inner->selectedRowIndexes();
  // Closes the text first, so no log is on display while its file is being deleted.
  hideLogTextView();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (*it >= 0 && *it < logFiles_.size()) deleteLogFile(logFiles_[*it]);
  // One refresh after the loop keeps the collected rows matched to logFiles_ while files are
  // deleted.
  updateLogFiles();
}

// ---- Table ----------------------------------------------------------------------------------

int KvLogsPrefPane::numberOfRowsInTableView(KvTableView& /*table*/) {
  return int(logFiles_.size());
}

std::optional<double> KvLogsPrefPane::heightOfRow(KvTableView& /*table*/, int /*row*/) {
  return kRowHeight;
}

QWidget* KvLogsPrefPane::viewForRow(KvTableView& table, int row) {
  const QString identifier = QStringLiteral("SettingsCellView");
  KvOsxTableView* inner = table.osxTableView();
  // An existing cell is reused if the table has one; the cast also turns a view of another type
  // into null, and a new cell is then made.
  auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(
      inner ? inner->makeViewWithIdentifier(identifier) : nullptr);
  if (!cell) {
    cell = new KvSimpleTableViewCellView(QRectF(0, 0, 200, kRowHeight));
    cell->setObjectName(identifier);
  }
  // The row is tested because the list may be shorter than the table expects; such a cell is
  // returned without new content.
  if (row >= 0 && row < logFiles_.size()) {
    const RowLook look = lookForLogFile(logFiles_[row]);
    cell->setTitle(look.title);
    if (!look.icon.isEmpty()) {
      cell->setSubTitle(look.subtitle);
      cell->setSvgData(SVGData::svgNamed(QStringLiteral("svg/") + look.icon));
    }
  }
  cell->layoutSubviews();
  return cell;
}

QWidget* KvLogsPrefPane::rowViewForRow(KvTableView& table, int /*row*/) {
  const QString identifier = QStringLiteral("selectionRowView");
  KvOsxTableView* inner = table.osxTableView();
  if (KvTableRowView* reused = inner ? inner->makeRowViewWithIdentifier(identifier) : nullptr)
    return reused;
  auto* view = new KvOsxStdSelectionRowView();
  view->setFrame(QRectF(0, 0, table.width(), kRowHeight));
  // The name is the identifier asked for above, as with the cells.
  view->setObjectName(identifier);
  return view;
}

void KvLogsPrefPane::deleteSelectedRows(KvTableView& table) {
  // Requests from another table are ignored.
  if (&table == logsTableView_) deleteSelectedFiles();
}

std::unique_ptr<QMenu> KvLogsPrefPane::contextMenuForTableView(KvTableView& table,
                                                               QMouseEvent* event) {
  if (&table != logsTableView_ || !event) return nullptr;
  KvOsxTableView* inner = table.osxTableView();
  clickedRow_ = inner ? inner->rowAtPoint(event->position()) : -1;
  auto menu = std::make_unique<KvMenu>();
  auto* reveal = new KvMenuItem(kvp::tr("_SHOW_IN_FINDER"), menu.get());
  // The actions capture the row by value, so they act on the row clicked for this menu whatever
  // the selection is. Outside the rows it is no valid index, and both actions check the range.
  const int row = clickedRow_;
  reveal->setActionForTarget(QStringLiteral("showClickedFileInFinder:"), this,
                             [this, row](KvMenuItem&) { showFileInFinderWithIndex(row); });
  menu->addItem(reveal);
  auto* remove = new KvMenuItem(kvp::tr("_DELETE"), menu.get());
  remove->setActionForTarget(QStringLiteral("deleteClickedFileInFinder:"), this,
                             [this, row](KvMenuItem&) { deleteFileAtIndex(row); });
  menu->addItem(remove);
  return menu;
}

// Delivers presses and keys to the table itself and compares the selected row before and after,
// which reveals a change without a signal from the table. A change in a multiple selection that
// leaves selectedRow() the same goes unnoticed.
bool KvLogsPrefPane::eventFilter(QObject* watched, QEvent* event) {
  KvOsxTableView* inner = logsTableView_ ? logsTableView_->osxTableView() : nullptr;
  if (!inner || watched != inner) return QObject::eventFilter(watched, event);
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  const int before = inner->selectedRow();
  // Handling the event can run arbitrary code, including the deletion of a pending log or of the
  // pane, so both objects are checked before they are used again.
  const QPointer<KvOsxTableView> alive(inner);
  const QPointer<KvLogsPrefPane> self(this);
  watched->event(event);
  if (alive && self && inner->selectedRow() != before) tableViewSelectionDidChange();
  // The event has been handled above; returning false would deliver it a second time.
  return true;
}

// ---- Layout -----------------------------------------------------------------------------------

void KvLogsPrefPane::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == paneContentView())
    layoutSubviews();
  else if (&view == upperPane_)
    layoutUpperSplitView();  // the divider was dragged or the split view re-tiled
  else if (&view == lowerPane_)
    layoutBottomSplitView();
}

// Sizes the split view first, because both panes take their bounds from it. With no log open, the
// divider is pushed to the new bottom edge, as a taller window would otherwise uncover the empty
// lower pane.
void KvLogsPrefPane::layoutSubviews() {
  KvView* content = paneContentView();
  if (!content || !errorCheckbox_ || !splitView_) return;
  splitView_->setFrame(content->bounds());
  if (functionBar_->isHidden()) collapseLowerPane();
  layoutUpperSplitView();
  layoutBottomSplitView();
}

void KvLogsPrefPane::layoutUpperSplitView() {
  if (!upperPane_ || !errorCheckbox_) return;
  constexpr double M = paneViewBorderMargin;
  constexpr double H = paneButtonHeight;
  const QRectF u = upperPane_->bounds();
  const double width = std::max(0.0, u.width() - 2 * M);
  errorCheckbox_->setFrame(QRectF(u.x() + M, u.y() + M, width, H));
  // Indents the second box to the text of the first, showing that it depends on it.
  const double inset = KvCheckbox::textInset();
  communicationCheckbox_->setFrame(
      QRectF(u.x() + M + inset, u.y() + M + H + 6, std::max(0.0, width - inset), H));
  const QRectF popUp(u.x() + M, u.y() + M + 2 * (H + 6), width, H);
  maxLogFilesPopUp_->setFrame(popUp);
  const double top = popUp.bottom() + paneViewMargin;
  // While a log is shown the bar closes the upper pane and the list ends above it.
  const double bar = functionBar_->isHidden() ? 0 : kBarHeight;
  // The list takes the height left over, never below zero, so a very low pane squeezes it to
  // nothing instead of giving it a negative size.
  borderView_->setFrame(QRectF(u.x() + M, top, width, std::max(0.0, u.height() - top - bar - M)));
  // In a pane 250 high the visible bar covers 228 to 250; when hidden it has no height.
  functionBar_->setFrame(QRectF(u.x(), u.y() + u.height() - bar, u.width(), bar));
  if (!functionBar_->isHidden())
    splitView_->setFunctionBarWithDivider(functionBar_, functionBar_->dividerRect());
}

void KvLogsPrefPane::layoutBottomSplitView() {
  if (!lowerPane_ || !logTextView_) return;
  logTextView_->setGeometry(lowerPane_->bounds().toRect());
}
