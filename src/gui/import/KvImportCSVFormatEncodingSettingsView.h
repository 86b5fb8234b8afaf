#pragma once

#include "KvTextFieldDelegate.h"
#include "KvView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <memory>
#include <vector>

class KvButton;
class KvCImportEncodingObject;
class KvImportCSVGuiCtrl;
class KvImportSeparatorCharAutoCompletionCtrl;
class KvLabel;
class KvPopUpButton;
class KvPopover;
class KvTextField;
class QTimer;

// The format row of the CSV import sheet: date format (with a free pattern), number format, text
// encoding and column separator. Every choice goes at once to the importer through the sheet
// controller; typed text goes after a pause (the pattern 0.5 s, the separator 0.1 s after the
// last change), so the file is not read again on every key. A pending report goes out at once
// when the sheet is accepted and is dropped when the controller goes. The tab shows as "TAB";
// the double quote cannot be the separator. Main thread only; the controller is not owned.
class KvImportCSVFormatEncodingSettingsView : public KvView, public KvTextFieldDelegate {
 public:
  explicit KvImportCSVFormatEncodingSettingsView(const QRectF& frame = QRectF(),
                                                 QWidget* parent = nullptr);
  ~KvImportCSVFormatEncodingSettingsView() override;

  KvImportCSVGuiCtrl* guiCtrl() const;
  // Null drops any pending report.
  void setGuiCtrl(KvImportCSVGuiCtrl* ctrl);

  // Shows the importer's settings ("CharacterEncodingsArray", "CharacterEncoding", "DateFormat",
  // "CustomDateString", "NumberFormat", "SeparatorChar").
  void updateGUIElementsWithSettings(const QVariantMap& settings);
  // "DateFormat", "CustomDateString" (only with 12), "NumberFormat", "CharacterEncoding" (the
  // encoding's number).
  QVariantMap settingsForImport() const;
  // Ends editing in the fields and sends pending reports at once; later separator changes are
  // reported without pause.
  void removeCurrentFirstResponder();
  // The pattern shown in the custom field for a date-format tag.
  QString dateStringForDateType(qint64 tag) const;
  static double widthForString(const QString& text, const QFont& font);

  // The report pauses in milliseconds (tests shorten them).
  void setReportDelays(int customDateMs, int separatorMs);
  bool hasPendingCustomDateReport() const;
  bool hasPendingSeparatorReport() const;
  char16_t customSeparator() const { return customSeparator_; }

  KvPopUpButton* dateFormatPopUpButton() const;
  KvPopUpButton* numberFormatPopUpButton() const;
  KvPopUpButton* characterEncodingPopUpButton() const;
  KvTextField* customDateFormatTextField() const;
  KvTextField* separatorCharTextField() const;
  KvLabel* characterEncodingLabel() const;
  QWidget* dateFormatDescriptionView() const;
  KvImportSeparatorCharAutoCompletionCtrl* autoCompletionCtrl() const;
  // The open help popover of the custom pattern, or null.
  KvPopover* dateFormattingPopover() const { return dateFormattingPopover_.get(); }
  void showDateFormattingInformation();

  // Actions.
  void dateFormatDidChange(qint64 tag);
  void numberFormatDidChange(qint64 tag);
  void characterEncodingDidChange(const std::shared_ptr<KvCImportEncodingObject>& encoding);
  void customDateFormatDidChange();
  void separatorCharTextFieldChanged();
  void userDidSelectAutocompletionObject(const QVariant& object);

  // KvTextFieldDelegate.
  void controlTextDidBeginEditing(KvTextField& field) override;
  void controlTextDidChange(KvTextField& field) override;
  void controlTextDidEndEditing(KvTextField& field) override;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override { return 132; }
  std::optional<double> neededHeightForWidth(double) const override { return 132; }

 private:
  void rebuildDateMenu();
  void rebuildNumberMenu();
  void rebuildEncodingMenu();
  void setCustomFieldShown(bool shown);
  void restartParseFileTimer();
  void separatorTimerFinished();
  void updateCustomDateString();
  void openCompletionList();
  qint64 selectedDateTag() const;

  QPointer<KvLabel> dateFormatLabel_;
  QPointer<KvLabel> numberFormatLabel_;
  QPointer<KvLabel> characterEncodingLabel_;
  QPointer<KvLabel> separatorCharLabel_;
  QPointer<KvPopUpButton> dateFormatPopUpButton_;
  QPointer<KvPopUpButton> numberFormatPopUpButton_;
  QPointer<KvPopUpButton> characterEncodingPopUpButton_;
  QPointer<KvTextField> customDateFormatTextField_;
  QString customDateFormatString_;
  bool customTextFieldIsEditing_ = false;
  QPointer<KvView> dateFormatDescriptionView_;
  QPointer<KvLabel> dateFormatDescriptionLabel_;
  QPointer<KvButton> dateFormatHelpButton_;
  std::unique_ptr<KvPopover> dateFormattingPopover_;
  QPointer<KvTextField> separatorCharTextField_;
  std::unique_ptr<KvImportSeparatorCharAutoCompletionCtrl> autoCompletionCtrl_;
  char16_t customSeparator_ = 0;
  std::vector<std::shared_ptr<KvCImportEncodingObject>> encodingsArray_;
  std::shared_ptr<KvCImportEncodingObject> encodingObject_;
  std::unique_ptr<QTimer> timer_;
  std::unique_ptr<QTimer> reparseFileTimer_;
  QString pendingCustomText_;
  bool useTimer_ = true;
  qint64 shownDateTag_ = 0;
  KvImportCSVGuiCtrl* guiCtrl_ = nullptr;
};
