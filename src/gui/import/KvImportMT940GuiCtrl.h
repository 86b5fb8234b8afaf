#pragma once

#include "KvCImportMT940GuiCtrlProtocol.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <QtCore/QSizeF>

#include <memory>

class KvButton;
class KvCheckbox;
class KvCImportMT940Manager;
class KvImportProgressView;
class KvImportSheetWindow;
class KvLabel;
class KvMenu;
class KvMT940ImportSettingsView;
class KvPopUpButton;
class KvView;
class QTableWidget;

// The GUI side of one MT940 statement import into one account: the settings sheet shows the
// statement lines one at a time (browsing wraps around) and lets the user read the :86: details
// as one text or split into sub-fields, each with its target; then the progress sheet. It keeps
// the sub-field keys (ascending, a new key at its default target) and their targets across
// re-reads. Texts from the file are shown as plain, elided text. The importer says goodbye with
// removeMT940ImportManager; the controller deletes itself once no importer and no sheet is left.
// Main thread only.
class KvImportMT940GuiCtrl : public QObject, public KvCImportMT940GuiCtrlProtocol {
 public:
  static constexpr double kSheetWidth = 600;
  static constexpr double kSheetHeight = 480;
  static constexpr double kMaxSheetWidth = 900;
  static constexpr double kProgressWidth = 300;

  explicit KvImportMT940GuiCtrl(KvCImportMT940Manager* manager, QObject* parent = nullptr);
  ~KvImportMT940GuiCtrl() override;

  KvCImportMT940Manager* mt940ImportManager() const;
  QWidget* parentWindow() const { return parentWindow_; }
  void setParentWindow(QWidget* window) { parentWindow_ = window; }
  // Tag 0 Ignore, a separator, 2 title, 3 transfer partner, 4 comment, 5 check number.
  static KvMenu* mappingMenu();

  // KvCImportMT940GuiCtrlProtocol.
  void removeMT940ImportManager() override;
  void showMT940ImportGuiSettings() override;
  void dismissMT940ImportGuiSettings() override;
  void updateGUIWithSettings(const QVariantMap& settings) override;
  void showImportProgress() override;
  void dismissImportProgress() override;
  void updateProgressWithInfo(const QVariantMap& info) override;
  QVariantMap importSettings() override;
  void dataObjectsChanged() override;
  void split86FieldModusChanged() override;
  std::optional<QStringList> mappingKeys() override;
  std::optional<QVariantList> mappingNumbers() override;

  // Actions.
  void acceptImportSettings();
  void cancelImportSettings();
  void showNextEntry();
  void showPrevEntry();
  void changeSplitFieldsValue();
  void changeAllValueType(qint64 tag);
  void changeFieldValueType(qint64 row, qint64 tag);
  void updateValuesForIndex(qint64 index);
  void layoutGUIElementsWithNewSize(const QSizeF& size);

  qint64 actualIndex() const { return actualIndex_; }
  KvView* contentView() const { return contentView_.get(); }
  KvLabel* dateLabel() const;
  KvLabel* amountLabel() const;
  KvLabel* transactionLabel() const;
  KvLabel* oneFieldDescLabel() const;
  KvPopUpButton* oneFieldTypePopUpButton() const;
  KvCheckbox* splitFieldsCheckbox() const;
  QTableWidget* tableView() const;
  KvMT940ImportSettingsView* importSettingsView() const;
  KvButton* okButton() const;
  KvButton* cancelButton() const;
  KvButton* nextButton() const;
  KvButton* prevButton() const;
  KvImportProgressView* progressView() const;
  KvImportSheetWindow* window() const;
  // The text shown in a table row, its key and its pop-up.
  QString fieldTextAt(int row) const;
  QString fieldKeyAt(int row) const;
  KvPopUpButton* fieldPopUpAt(int row) const;

 protected:
  // Return on the settings sheet is OK.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loadGuiElements();
  void layoutSubviews();
  void reloadTable();
  void showSheet(KvView* content, bool resizable);
  void endSheet();
  void deleteWhenUnused();
  bool oneFieldMode() const;

  QPointer<KvCImportMT940Manager> mt940ImportManager_;
  std::unique_ptr<KvView> contentView_;
  std::unique_ptr<KvView> progressContentView_;
  QPointer<KvButton> okButton_, cancelButton_, nextButton_, prevButton_;
  QPointer<KvImportProgressView> progressView_;
  QPointer<KvLabel> descLabel_, dateLabel_, amountLabel_, transactionLabel_, splitFieldsDescLabel_,
      oneFieldDescLabel_;
  QPointer<KvCheckbox> splitFieldsCheckbox_;
  QPointer<QTableWidget> tableView_;
  QPointer<KvMT940ImportSettingsView> importSettingsView_;
  QPointer<KvPopUpButton> oneFieldTypePopUpButton_;
  qint64 actualIndex_ = 0;
  std::optional<QStringList> fieldKeys_;
  QList<qint64> mappingNumbers_;
  QPointer<QWidget> parentWindow_;
  QPointer<KvImportSheetWindow> window_;
  int shownSheets_ = 0;
  bool managerGone_ = false;
};
