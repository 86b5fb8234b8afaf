#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

#include "KvError.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvPreferencePane.h"
#include "KvViewDelegateProtocol.h"

class KvCOnlineManager;
class KvCheckbox;
class KvFunctionBar;
class KvLogTextView;
class KvOsxStandardSplitView;
class KvPopUpButton;
class KvTableView;
class KvViewBorderedContainerView;

// The pane of the online-banking logs of the database: the two logging switches, the number of
// logs kept per side, the list of the FinTS and OFX log files (newest first by the time stamp in
// their names) and, for the selected file, its text below a bar that reveals it in the file
// manager. Only regular files directly in the log folders are listed, read or deleted. A log is
// read and split into lines on a worker thread, and only the lines in sight are drawn; a file over
// maxShownBytes() shows its end after a line saying how much was left out. The online manager is
// not owned. Main thread only (the worker only reads the file and hands its text back queued).
class KvLogsPrefPane : public KvPreferencePane,
                       public KvTableViewDataSource,
                       public KvOsxTableViewDelegateProtocol,
                       public KvViewDelegateProtocol {
 public:
  // The kinds of log file, recognised by the start of the file name.
  struct LogKind {
    const char* prefix;
    const char* kindKey;
    const char* icon;  // in "svg/"
  };
  static const QList<LogKind>& logKinds();
  static constexpr qint64 maxShownBytes() { return qint64(16) * 1024 * 1024; }
  // The counts the pop-up offers.
  static const QList<quint64>& maxCounts();

  KvLogsPrefPane();
  ~KvLogsPrefPane() override;

  Kind kind() const override { return Kind::Logs; }
  std::shared_ptr<SVGData> svgIcon() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  void setOnlineManager(KvCOnlineManager* manager);
  // Refusals and errors go here instead of the database window (tests record them).
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter);

  // ---- Switches and count.
  void updateCheckboxes();
  void updatePopUpButton();
  void changeHBCIErrorLogs();
  void changeHBCICommunicationLogs();
  void changeMaxCountOfLogFiles(quint64 count);

  // ---- The list.
  void updateLogFiles();
  const QStringList& logFiles() const { return logFiles_; }
  // The time stamp of a log file's name; invalid for another name or an unreadable stamp.
  static QDateTime dateForLogFilePath(const QString& path);
  // What the row of a file shows: title, kind text and icon name (empty for none).
  struct RowLook {
    QString title;
    QString subtitle;
    QString icon;
  };
  static RowLook lookForLogFile(const QString& path);
  // True for a regular file (not a link) directly in one of the log folders.
  bool isListableLogFile(const QString& path) const;

  // ---- Reading, revealing and deleting.
  void tableViewSelectionDidChange();
  void hideLogTextView();
  // True while the selected log is being read.
  bool isLoadingLog() const { return loadingGeneration_ != 0; }
  // The text shown for a file: its whole UTF-8 text (invalid bytes become replacement
  // characters), or for a longer file the line about the left-out start and its last `limit`
  // bytes; null when the file cannot be read. With a password a log encrypted with it is shown
  // decrypted.
  static QString readLogText(const QString& path, qint64 limit = maxShownBytes(),
                             const QString& password = QString());
  void showFileInFinderWithIndex(int index);
  void showSelectedFileInFinder();
  void deleteFileAtIndex(int index);
  void deleteSelectedFiles();

  // ---- KvTableViewDataSource.
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;
  // ---- KvOsxTableViewDelegateProtocol.
  void deleteSelectedRows(KvTableView& table) override;
  std::unique_ptr<QMenu> contextMenuForTableView(KvTableView& table, QMouseEvent* event) override;
  // ---- KvViewDelegateProtocol.
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

  // ---- Parts (tests and the gallery).
  KvCheckbox* errorLogsCheckbox() const { return errorCheckbox_; }
  KvCheckbox* communicationLogsCheckbox() const { return communicationCheckbox_; }
  KvPopUpButton* maxLogFilesPopUp() const { return maxLogFilesPopUp_; }
  KvTableView* logsTableView() const { return logsTableView_; }
  KvFunctionBar* functionBar() const { return functionBar_; }
  KvLogTextView* logTextView() const { return logTextView_; }
  KvOsxStandardSplitView* splitView() const { return splitView_; }
  KvView* upperPane() const { return upperPane_; }
  KvView* lowerPane() const { return lowerPane_; }
  int clickedRow() const { return clickedRow_; }
  // Where the divider goes when a log is shown next (-1 until a log was first shown).
  double dividerHeight() const { return dividerHeight_; }

  void layoutSubviews();
  // The controls, the list and the bar inside the upper pane; the text inside the lower one.
  void layoutUpperSplitView();
  void layoutBottomSplitView();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void present(const KvErrorPtr& error);
  bool deleteLogFile(const QString& path);
  void startReading(const QString& path);
  int selectedRow() const;
  // Moves the divider so that the lower pane opens at dividerHeight_, or collapses it.
  void openLowerPane();
  void collapseLowerPane();

  KvCOnlineManager* onlineManager_ = nullptr;  // not owned
  QStringList logFiles_;
  // The controls are children of the content view; null while it is not loaded.
  KvCheckbox* errorCheckbox_ = nullptr;
  KvCheckbox* communicationCheckbox_ = nullptr;
  KvPopUpButton* maxLogFilesPopUp_ = nullptr;
  KvTableView* logsTableView_ = nullptr;
  KvViewBorderedContainerView* borderView_ = nullptr;
  KvOsxStandardSplitView* splitView_ = nullptr;
  KvView* upperPane_ = nullptr;
  KvView* lowerPane_ = nullptr;
  KvFunctionBar* functionBar_ = nullptr;
  KvLogTextView* logTextView_ = nullptr;
  double dividerHeight_ = -1;
  int clickedRow_ = -1;
  quint64 loadingGeneration_ = 0;  // 0: nothing is being read
  quint64 nextGeneration_ = 0;
  std::function<void(const KvErrorPtr&)> errorPresenter_;
};
