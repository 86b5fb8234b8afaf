#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvAnalysesContentPaneProtocol.h"
#include "KvCChartsGuiProtocol.h"
#include "KvCReportsGuiProtocol.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"

class KvAnalysesFolderSettingsGuiCtrl;
class KvCChartsManager;
class KvCReportsManager;
class KvFunctionBar;
class KvFunctionBarButton;
class KvImageView;
class KvLabel;

// The analyses section's pane of a folder: a large folder picture with the folder's name and the
// numbers of charts and reports inside (sub-folders included) over it, and a bar along the bottom
// edge whose button opens and closes the folder settings popover. Follows the charts manager
// while it has one, and the reports manager of the same database, whose changes of the tree
// change the report count. Folder and manager are not owned; the popover controller is. Main thread
// only.
class KvAnalysesFolderContentGuiCtrl : public QObject,
                                       public KvAnalysesContentPaneProtocol,
                                       public KvCChartsGuiProtocol,
                                       public KvCReportsGuiProtocol,
                                       public KvViewDelegateProtocol,
                                       public KvAnalyserObjectGuiDelegateProtocol {
 public:
  KvAnalysesFolderContentGuiCtrl();
  ~KvAnalysesFolderContentGuiCtrl() override;

  // The pane's text for a folder: name (or "_FOLDER_WITHOUT_TITLE"), a blank line, the chart
  // count and the report count, each a line of its own; empty for none.
  static QString descriptionForList(KvCDAnalysesList* list);

  // ---- KvAnalysesContentPaneProtocol
  void loadGui() override;
  void addToContainerView(QWidget* container) override;
  void removeFromSuperView() override;
  void unloadGui() override;
  QString titleOfPane() const override;

  KvCDAnalysesList* list() const { return list_; }
  // Updates the text for another folder.
  void setList(KvCDAnalysesList* list);
  KvCChartsManager* chartMgr() const { return chartMgr_; }
  // Leaves the old manager and registers with the new one.
  void setChartMgr(KvCChartsManager* manager);
  void updateFromList();

  // Opens the popover for the pane's folder at the sender when it is a view, else at the bar's
  // button; closes it when it shows this folder already.
  void showFolderSettings(QObject* sender);
  void showFolderSettingsWithArrowDirection(QObject* sender, int arrowDirection);
  KvAnalysesFolderSettingsGuiCtrl* folderSettingsCtrl() const { return folderSettingsCtrl_.get(); }

  KvView* contentView() const { return contentView_.data(); }
  KvImageView* imageView() const { return imageView_; }
  KvLabel* descriptionLabel() const { return descriptionLabel_; }
  KvFunctionBar* functionBar() const { return functionBar_; }
  KvFunctionBarButton* folderSettingsBtn() const { return folderSettingsBtn_; }

  // ---- KvAnalyserObjectGuiDelegateProtocol
  void analyserObjectGuiDidClose(QObject& controller) override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  // ---- KvCChartsGuiProtocol and KvCReportsGuiProtocol
  void analysesListsUpdated() override;
  void updateAnalysesListKeyPath(KvCDAnalysesList* list, const QString& keyPath) override;
  void chartManagerWillDeallocate(KvCChartsManager* manager) override;
  // ---- KvCReportsGuiProtocol (the tree callbacks above serve both managers)
  void reportManagerWillDeallocate(KvCReportsManager* manager) override;

 private:
  void openSettings(QObject* sender, std::optional<int> arrowDirection);
  void layoutContentView();
  void applyThemeColors();
  void fitDescriptionFont();

  KvCDAnalysesList* list_ = nullptr;
  KvCChartsManager* chartMgr_ = nullptr;
  KvCReportsManager* reportsMgr_ = nullptr;  // the charts manager's database's
  QPointer<KvView> contentView_;
  KvImageView* imageView_ = nullptr;
  KvLabel* descriptionLabel_ = nullptr;
  KvFunctionBar* functionBar_ = nullptr;
  KvFunctionBarButton* folderSettingsBtn_ = nullptr;
  std::unique_ptr<KvAnalysesFolderSettingsGuiCtrl> folderSettingsCtrl_;
};
