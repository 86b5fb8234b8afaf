#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <memory>
#include <optional>

#include "KvDatabaseMergeGuiCtrlProtocol.h"

class KvCDatabaseMergeEngineInterface;
class KvDatabaseMergeMainView;
class KvOsxDBWindow;
class QVariant;

// The window that accompanies a database merge: the databases taking part with their device
// icons, the progress, and one question at a time, whose answer (or Cancel) goes back to
// whoever stands as merge manager (the engine, or the bridge to a peer device), reached only
// through KvCDatabaseMergeEngineInterface. The window has no close control and ignores close
// requests; it goes with closeMergeGuiAndFinish or with the controller.
//
// Main thread only. The merge manager is held without ownership from
// showMergeGuiWithMergeManager until setMergeManagerReferenceToNil; afterwards answers and
// Cancel go nowhere.
class KvDatabaseMergeGuiCtrl : public KvDatabaseMergeGuiCtrlProtocol {
 public:
  // The main screen's frames (y down), or none without a screen.
  struct ScreenFrames {
    QRectF visible;
    QRectF full;
  };

  KvDatabaseMergeGuiCtrl();
  ~KvDatabaseMergeGuiCtrl() override;
  KvDatabaseMergeGuiCtrl(const KvDatabaseMergeGuiCtrl&) = delete;
  KvDatabaseMergeGuiCtrl& operator=(const KvDatabaseMergeGuiCtrl&) = delete;

  static QString frameAutosaveName() { return QStringLiteral("KavaroMergeWindow"); }
  static QSizeF minimumContentSize() { return QSizeF(900, 433); }
  // The window's content size for a screen: 1280 × 900 on an exactly 16:9 screen whose visible
  // frame is larger than that, else 1024 × 768, and the visible frame's size when it is
  // narrower; zero without a screen.
  static QSizeF contentSizeForScreen(const std::optional<ScreenFrames>& screen);
  static std::optional<ScreenFrames> mainScreenFrames();
  // Tests replace the screen (an empty inner optional: no screen); nullopt restores the real one.
  static void setScreenFramesForTesting(std::optional<std::optional<ScreenFrames>> frames);

  // ---- Merge-GUI protocol.
  void showMergeGuiWithMergeManager(KvCDatabaseMergeEngineInterface* manager) override;
  void setMergeManagerReferenceToNil() override;
  void closeMergeGuiAndFinish() override;
  void updateProgress(float progress) override;
  void updateProgressInfo(const QString& text) override;
  void showQuestionToUser(const std::shared_ptr<const KvCMergeConflictQuest>& question) override;

  // Initial-sync mode (one database); a number's truth, ignored for null and once the main
  // view exists.
  void setShowsInitialSync(const QVariant& value) override;
  bool showsInitialSync() const { return showsInitialSync_; }
  bool showsProgress() const;
  // Cancel of the info view: cancels the merge while progress shows, answers 0 while a question
  // shows.
  void cancelGui();
  // An answer code 1–7 from a button or a cell.
  void guiFinishedWithQuestion(quint64 code);
  // The program ends: a question still waiting is answered with 0 (the engine then cancels).
  // True when a question was answered.
  bool answerWaitingQuestionWithCancel();

  KvCDatabaseMergeEngineInterface* mergeManager() const { return mergeManager_; }
  KvOsxDBWindow* mainWindow() const { return window_.get(); }
  KvDatabaseMergeMainView* mainView() const { return mainView_.get(); }

 private:
  void loadMainView();
  void initializeWindow();
  void unloadMainGuiWindow();
  void showDatabaseNames();

  KvCDatabaseMergeEngineInterface* mergeManager_ = nullptr;
  std::unique_ptr<KvDatabaseMergeMainView> mainView_;
  std::unique_ptr<KvOsxDBWindow> window_;
  bool showsInitialSync_ = false;
};
