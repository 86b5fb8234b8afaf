#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <memory>

class KvAccessorizingAdditionalCtrl;
class KvPrintController;
class KvPrintOperation;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The print panel: a window-modal dialog (a sheet on the window the user printed from) with the
// destination (the system's printers and "PDF file" with its path), paper size, orientation and
// page range on the left, the printing object's options view below them and the preview of the
// pages on the right. Print hands the chosen settings to the operation's print information and
// asks for the pages; Cancel and closing the window cancel the job. The options view is lent by
// its printing object and given back (unparented) when the panel goes. Main thread only.
class KvPrintPanel : public QDialog {
  Q_OBJECT

 public:
  KvPrintPanel(KvPrintController* controller, KvPrintOperation* operation, QWidget* window);
  ~KvPrintPanel() override;

  QComboBox* destinationPopUp() const { return destination_; }
  QLineEdit* pdfPathField() const { return pdfPath_; }
  QComboBox* paperPopUp() const { return paper_; }
  QComboBox* orientationPopUp() const { return orientation_; }
  QRadioButton* allPagesButton() const { return allPages_; }
  QRadioButton* pageRangeButton() const { return pageRange_; }
  QSpinBox* fromPageField() const { return fromPage_; }
  QSpinBox* toPageField() const { return toPage_; }
  QPushButton* printButton() const { return printButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPrintPreviewWidget* preview() const { return preview_; }
  KvAccessorizingAdditionalCtrl* accessoryController() const { return accessory_.get(); }
  // The text of the destination that prints into a PDF file.
  static QString pdfFileTitle();

  // Gives the options view back to its printing object (the job has ended).
  void releaseAccessory();
  // Print with the chosen settings (a PDF destination without a path asks for one first).
  void printAction();
  void reject() override;

 signals:
  void printRequested(int fromPage, int toPage);
  void cancelled();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applySettings();
  void updatePreview();
  void paintPreview(QPrinter* printer);
  void layoutControls();
  bool isPDFDestination() const;

  KvPrintController* controller_;  // not owned
  KvPrintOperation* operation_;    // not owned; outlives the panel's answer
  QComboBox* destination_;
  QLabel* pdfLabel_;
  QLineEdit* pdfPath_;
  QPushButton* choosePath_;
  QComboBox* paper_;
  QComboBox* orientation_;
  QRadioButton* allPages_;
  QRadioButton* pageRange_;
  QSpinBox* fromPage_;
  QSpinBox* toPage_;
  QPushButton* printButton_;
  QPushButton* cancelButton_;
  QPrintPreviewWidget* preview_;
  QList<QLabel*> labels_;
  QPointer<QWidget> accessoryWidget_;
  std::unique_ptr<KvAccessorizingAdditionalCtrl> accessory_;
  bool answered_ = false;
};
