#pragma once

#include "KvCImportCSVGuiCtrlProtocol.h"
#include "KvCImportCSVManager.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class KvImportCSVDataView;
class KvImportCSVExtendedSettingsView;
class KvImportCSVFormatEncodingSettingsView;
class KvImportCSVInfoCancelAcceptView;
class KvImportCSVWarningInfoView;
class KvImportProgressView;
class KvImportSheetWindow;
class KvView;

// The GUI side of one CSV file import: the settings sheet (preview, format row, warning and
// options row, accept bar) and the progress sheet, both window-modal on the database window. It
// holds no import logic: every change goes to the importer, whose answers come back through the
// protocol. The importer holds it weakly; it is a QObject child of its creator and deletes itself
// once its importer is gone and no sheet of it shows, so a sheet's completion always finds it.
// Sheets are shown without a nested event loop: the importer's thread waits on this thread.
// Main thread only.
class KvImportCSVGuiCtrl : public QObject, public KvCImportCSVGuiCtrlProtocol {
 public:
  static constexpr double kSheetWidth = 700;
  static constexpr double kProgressWidth = 300;

  explicit KvImportCSVGuiCtrl(KvCImportCSVManager* manager, QObject* parent = nullptr);
  ~KvImportCSVGuiCtrl() override;

  KvCImportCSVManager* importCSVManager() const { return importCSVManager_; }
  QWidget* windowToShowIn() const { return windowToShowIn_; }
  void setWindowToShowIn(QWidget* window) { windowToShowIn_ = window; }

  // KvCImportCSVGuiCtrlProtocol.
  void removeCSVImportManager() override;
  void showCSVImportGuiSettings() override;
  void dismissCSVImportGuiSettings() override;
  void updateGUIWithImportData(const QVariantMap& data) override;
  void updateGUIWithSettings(const QVariantMap& settings) override;
  void updateGUIWithErrorAndWarnings(const QVariantMap& info) override;
  void showImportProgress() override;
  void dismissImportProgress() override;
  void updateProgressWithInfo(const QVariantMap& info) override;
  std::optional<QList<qint64>> selectedItemsInColumns() override;
  QVariantMap importSettings() override;

  // Button actions.
  void acceptImportSettings();
  void cancelImportSettings();
  // Lays the settings sheet out for a new content size: only the preview takes the extra height.
  void layoutGUIElementsWithNewSize(const QSizeF& size);

  KvView* mainSettingsContentView() const { return mainSettingsContentView_.get(); }
  KvView* mainProgressContentView() const { return mainProgressContentView_.get(); }
  KvImportCSVDataView* dataView() const;
  KvImportCSVFormatEncodingSettingsView* formatEncodingSettingsView() const;
  KvImportCSVExtendedSettingsView* extendedSettingsView() const;
  KvImportCSVWarningInfoView* warningsView() const;
  KvImportCSVInfoCancelAcceptView* infoCancelAcceptView() const;
  KvImportProgressView* progressView() const;
  // The sheet window shown now, or null.
  KvImportSheetWindow* window() const;
  int shownSheetCount() const { return shownSheets_; }

 private:
  void buildViews();
  void showSheet(KvView* content, bool resizable);
  void endSheet();
  void deleteWhenUnused();

  QPointer<KvCImportCSVManager> importCSVManager_;
  std::unique_ptr<KvView> mainSettingsContentView_;
  std::unique_ptr<KvView> mainProgressContentView_;
  QPointer<KvImportCSVDataView> dataView_;
  QPointer<KvImportCSVFormatEncodingSettingsView> formatEncodingSettingsView_;
  QPointer<KvImportCSVExtendedSettingsView> extendedSettingsView_;
  QPointer<KvImportCSVWarningInfoView> warningsView_;
  QPointer<KvImportCSVInfoCancelAcceptView> infoCancelAcceptView_;
  QPointer<KvImportProgressView> progressView_;
  QPointer<KvImportSheetWindow> window_;
  QPointer<QWidget> windowToShowIn_;
  int shownSheets_ = 0;
  bool managerGone_ = false;
};
