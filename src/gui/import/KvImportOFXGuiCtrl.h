#pragma once

#include "KvCImportOFXGuiCtrlProtocol.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>

#include <memory>

class KvCImportOFXManager;
class KvImportOFXAccountDataView;
class KvImportOFXAccountsView;
class KvImportOFXCancelAcceptView;
class KvImportOFXFileInformationView;
class KvImportOFXSettingsView;
class KvImportProgressView;
class KvImportSheetWindow;
class KvView;

// The GUI side of one OFX file import: a settings sheet, window-modal on the database window,
// showing the file's accounts (import or not, target account, currency of a new one), the
// entries of the selected account, the number format and the import options, and a progress
// sheet the importer may ask for. Every change goes to the importer at once as a one-key
// dictionary; a change of target, currency or number format is answered with the complete data,
// which refreshes every view. The importer holds it weakly and sends no farewell: it is a
// QObject child of its creator and deletes itself once its importer is gone and no sheet of it
// shows; it never calls a gone importer. Sheets are shown without a nested event loop. Main
// thread only.
class KvImportOFXGuiCtrl : public QObject, public KvCImportOFXGuiCtrlProtocol {
 public:
  static constexpr double kSheetWidth = 700;
  static constexpr double kSheetHeight = 500;
  static constexpr double kProgressWidth = 300;

  explicit KvImportOFXGuiCtrl(KvCImportOFXManager* manager, QObject* parent = nullptr);
  ~KvImportOFXGuiCtrl() override;

  KvCImportOFXManager* ofxManager() const;
  QWidget* windowToShowIn() const;
  void setWindowToShowIn(QWidget* window);

  // KvCImportOFXGuiCtrlProtocol.
  void showOFXImportGuiSettings() override;
  void dismissOFXImportGuiSettings() override;
  // Hands the data to the accounts, account data, file information and settings views, in
  // this order; an empty dictionary changes nothing.
  void updateGUIWithData(const QVariantMap& data) override;
  void showImportProgress() override;
  void dismissImportProgress() override;
  void updateProgressWithInfo(const QVariantMap& info) override;
  // The five import options; empty without a settings view.
  QVariantMap importSettings() override;

  // From the views: one change, sent to the importer at once (nothing for an empty one).
  void updateImportManagerWithInformation(const QVariantMap& information);
  // The accounts view's selected row (-1 none): the account data view shows its entries.
  void accountSelectionDidChange(qint64 row);

  // Actions of the accept bar. A second answer after the first does nothing.
  void acceptImportSettings();
  void cancelImportSettings();
  void layoutGUIElementsWithNewSize(const QSizeF& size);

  KvView* mainSettingsView() const { return mainSettingsView_.get(); }
  KvImportOFXSettingsView* settingsView() const;
  KvImportOFXAccountsView* accountsView() const;
  KvImportOFXAccountDataView* accountDataView() const;
  KvImportOFXFileInformationView* fileInformationView() const;
  KvImportOFXCancelAcceptView* cancelAcceptView() const;
  KvImportProgressView* progressView() const;
  KvImportSheetWindow* window() const;

 private:
  void loadGuiElements();
  void showSheet(KvView* content, bool resizable);
  void endSheet();
  void deleteWhenUnused();

  QPointer<KvCImportOFXManager> ofxManager_;
  std::unique_ptr<KvView> mainSettingsView_;
  std::unique_ptr<KvView> mainProgressView_;
  QPointer<KvImportOFXSettingsView> settingsView_;
  QPointer<KvImportOFXAccountsView> accountsView_;
  QPointer<KvImportOFXAccountDataView> accountDataView_;
  QPointer<KvImportOFXFileInformationView> fileInformationView_;
  QPointer<KvImportOFXCancelAcceptView> cancelAcceptView_;
  QPointer<KvImportProgressView> progressView_;
  QPointer<KvImportSheetWindow> window_;
  QPointer<QWidget> windowToShowIn_;
  int shownSheets_ = 0;
  bool managerGone_ = false;
  bool answered_ = false;
};
