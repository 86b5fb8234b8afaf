#pragma once

#include "KvCImportQIFGuiCtrlProtocol.h"
#include "KvPopoverDelegate.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <QtCore/QSizeF>

#include <memory>

class KvButton;
class KvCImportQIFManager;
class KvImportProgressView;
class KvImportQIFAccountSelectionView;
class KvImportQIFAdvancedAssignmentsView;
class KvImportQIFFormatEncodingSettingsView;
class KvImportQIFOptionsView;
class KvImportQIFStandardAccountView;
class KvImportSheetWindow;
class KvPopover;
class KvView;

// The GUI side of one QIF file import: the settings sheet (formats and encoding, the Options
// popover, the account for entries without one, the file's accounts and their targets, where the
// text fields go, Cancel and OK) and the progress sheet, both window-modal on the database
// window. Every change goes to the importer at once; only the options and the final choices are
// read at accept. The importer holds it weakly and sends no farewell: it is a QObject child of
// its creator and deletes itself once its importer is gone and no sheet of it shows. Sheets are
// shown without a nested event loop (the import thread waits on this thread). Main thread only.
class KvImportQIFGuiCtrl : public QObject,
                           public KvCImportQIFGuiCtrlProtocol,
                           public KvPopoverDelegate {
 public:
  static constexpr double kSheetWidth = 600;
  static constexpr double kSheetHeight = 600;
  static constexpr double kMaxSheetWidth = 900;
  static constexpr double kProgressWidth = 300;
  static constexpr double kOptionsWidth = 300;

  explicit KvImportQIFGuiCtrl(KvCImportQIFManager* manager, QObject* parent = nullptr);
  ~KvImportQIFGuiCtrl() override;

  KvCImportQIFManager* importQIFManager() const;
  QWidget* windowToShowIn() const { return windowToShowIn_; }
  void setWindowToShowIn(QWidget* window) { windowToShowIn_ = window; }

  // KvCImportQIFGuiCtrlProtocol.
  void showQIFImportGuiSettings() override;
  void dismissQIFImportGuiSettings() override;
  void updateGUIWithSettings(const QVariantMap& settings) override;
  void showImportProgress() override;
  void dismissImportProgress() override;
  void updateProgressWithInfo(const QVariantMap& info) override;
  QVariantMap importSettings() override;

  // From the views: one change, sent to the importer at once.
  void updateImportManagerWithInformation(const QVariantMap& information);

  // Actions.
  void showImportOptionsPopover();
  void acceptImportSettings();
  void cancelImportSettings();
  void closePopover();
  void layoutGUIElementsWithNewSize(const QSizeF& size);

  // KvPopoverDelegate.
  void popoverDidClose(KvPopover& popover) override;

  KvView* contentView() const { return contentView_.get(); }
  KvImportQIFFormatEncodingSettingsView* formatEncodingSettingsView() const;
  KvImportQIFStandardAccountView* standardAccountView() const;
  KvImportQIFAccountSelectionView* accountSelectionView() const;
  KvImportQIFAdvancedAssignmentsView* advancedAssignmentsView() const;
  KvImportQIFOptionsView* importSettingsView() const { return importSettingsView_.get(); }
  KvImportProgressView* progressView() const;
  KvButton* importSettingsButton() const;
  KvButton* okButton() const;
  KvButton* cancelButton() const;
  KvPopover* importSettingsPopover() const { return importSettingsPopover_.get(); }
  KvImportSheetWindow* window() const;

 private:
  void loadGuiElements();
  void showSheet(KvView* content, bool resizable);
  void endSheet();
  void takeBackOptionsView();
  void deleteWhenUnused();

  QPointer<KvCImportQIFManager> importQIFManager_;
  std::unique_ptr<KvView> contentView_;
  std::unique_ptr<KvImportQIFOptionsView> importSettingsView_;
  std::unique_ptr<KvView> progressContentView_;
  QPointer<KvImportQIFFormatEncodingSettingsView> formatEncodingSettingsView_;
  QPointer<KvImportQIFStandardAccountView> standardAccountView_;
  QPointer<KvImportQIFAccountSelectionView> accountSelectionView_;
  QPointer<KvImportQIFAdvancedAssignmentsView> advancedAssignmentsView_;
  QPointer<KvImportProgressView> progressView_;
  QPointer<KvButton> importSettingsButton_;
  QPointer<KvButton> okButton_;
  QPointer<KvButton> cancelButton_;
  std::shared_ptr<KvPopover> importSettingsPopover_;
  QPointer<KvImportSheetWindow> window_;
  QPointer<QWidget> windowToShowIn_;
  int shownSheets_ = 0;
  bool managerGone_ = false;
};
