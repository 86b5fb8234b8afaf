/*
 * Builds the print dialog, writes its choices into the operation's QPrinter and reports one
 * answer, either printRequested() or cancelled(). A change of paper or orientation goes through
 * applySettings() and then updatePreview(), which makes the preview widget call paintPreview() and
 * so the controller's renderer. The preview is built on the operation's own QPrinter, so the pages
 * shown follow the chosen layout. printAction() applies the settings once more before it answers,
 * and answered_ blocks a second answer.
 */
#include "KvPrintPanel.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include "FileDialogStartFolder.h"
#include "KvAccessorizingAdditionalCtrl.h"
#include "KvPrintAccessorizingViewProtocol.h"
#include "KvPrintController.h"
#include "KvPrintOperation.h"
#include "KvRenderingCtrl.h"
#include "Localization.h"
#include "ThemePalette.h"
#include "UserDefaults.h"

namespace {

QString panelText(const char* key) { return kvp::tr(key); }

// Where a PDF file was printed to last: the next file dialog starts there.
const QString kPDFFolderKey = QStringLiteral("lastPrintPDFFolderPath");

// The PDF file to print to, asked of the user; empty when cancelled. The dialog proposes the file
// already named, in its folder while that exists, else in the folder used last.
QString askForPDFFile(QWidget* parent, const QString& named) {
  // A name without an absolute path, or in a folder that is gone, keeps its file name but moves to
  // the folder used last: "a.pdf" is proposed there, while "/docs/a.pdf" stays in /docs as long as
  // that exists.
  const QFileInfo info(named);
  const QString folder = info.isAbsolute() && info.dir().exists()
                             ? info.path()
                             : kvp::fileDialogStartFolder(kPDFFolderKey);
  const QString start = info.fileName().isEmpty() ? folder : QDir(folder).filePath(info.fileName());
  const QString path = QFileDialog::getSaveFileName(parent, KvPrintPanel::pdfFileTitle(), start,
                                                    QStringLiteral("PDF (*.pdf)"));
  // An empty path means the dialog was cancelled, so the remembered folder stays as it was.
  if (!path.isEmpty())
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(QFileInfo(path).absolutePath(),
                                                              kPDFFolderKey);
  return path;
}

constexpr int kControlsWidth = 300;
constexpr int kMargin = 16;
constexpr int kRow = 28;

struct PaperChoice {
  QPageSize::PageSizeId id;
  const char* key;
};
// The order here is the order in the pop-up. The first entry is also the fallback: it stays
// selected when the printer's paper is none of these.
constexpr PaperChoice kPapers[] = {{QPageSize::A4, "_PRINT_PANEL_PAPER_A4"},
                                   {QPageSize::Letter, "_PRINT_PANEL_PAPER_LETTER"},
                                   {QPageSize::Legal, "_PRINT_PANEL_PAPER_LEGAL"},
                                   {QPageSize::A5, "_PRINT_PANEL_PAPER_A5"}};

}  // namespace

QString KvPrintPanel::pdfFileTitle() { return panelText("_PRINT_PANEL_PDF_FILE"); }

KvPrintPanel::KvPrintPanel(KvPrintController* controller, KvPrintOperation* operation,
                           QWidget* window)
    : QDialog(window), controller_(controller), operation_(operation) {
  setWindowTitle(panelText("_PRINT_PANEL_PRINT"));
  setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  // Labels are collected in creation order, and layoutControls() finds them by index: printer 0,
  // file 1, paper 2, orientation 3, pages 4. A new row needs its label() call and its layout step
  // at the same position.
  const auto label = [this](const char* key) {
    auto* text = new QLabel(panelText(key), this);
    labels_ << text;
    return text;
  };
  label("_PRINT_PANEL_PRINTER");
  destination_ = new QComboBox(this);
  const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
  for (const QString& name : QPrinterInfo::availablePrinterNames()) destination_->addItem(name);
  // The PDF entry has to be added last, because isPDFDestination() recognizes it by position.
  destination_->addItem(pdfFileTitle());
  // Without a default printer, or with one that is not in the list, the PDF entry is selected.
  const int defaultIndex = destination_->findText(defaultPrinter);
  destination_->setCurrentIndex(
      defaultPrinter.isEmpty() || defaultIndex < 0 ? destination_->count() - 1 : defaultIndex);
  pdfLabel_ = label("_PRINT_PANEL_FILE");
  pdfPath_ = new QLineEdit(this);
  choosePath_ = new QPushButton(panelText("_PRINT_PANEL_CHOOSE"), this);
  label("_PRINT_PANEL_PAPER");
  paper_ = new QComboBox(this);
  QPrinter* printer = operation_ ? operation_->printInfo() : nullptr;
  for (const PaperChoice& choice : kPapers) {
    paper_->addItem(panelText(choice.key), int(choice.id));
    if (printer && printer->pageLayout().pageSize().id() == choice.id)
      paper_->setCurrentIndex(paper_->count() - 1);
  }
  label("_PRINT_PANEL_ORIENTATION");
  orientation_ = new QComboBox(this);
  orientation_->addItem(panelText("_PRINT_PANEL_PORTRAIT"), int(QPageLayout::Portrait));
  orientation_->addItem(panelText("_PRINT_PANEL_LANDSCAPE"), int(QPageLayout::Landscape));
  if (printer && printer->pageLayout().orientation() == QPageLayout::Landscape)
    orientation_->setCurrentIndex(1);
  label("_PRINT_PANEL_PAGES");
  allPages_ = new QRadioButton(panelText("_PRINT_PANEL_ALL_PAGES"), this);
  pageRange_ = new QRadioButton(panelText("_PRINT_PANEL_PAGE_RANGE"), this);
  allPages_->setChecked(true);
  fromPage_ = new QSpinBox(this);
  toPage_ = new QSpinBox(this);
  // The fields start disabled because "all pages" is checked. The upper value 9999 stands for an
  // open end, as the renderer clamps it to the page count.
  for (QSpinBox* field : {fromPage_, toPage_}) {
    field->setRange(1, 9999);
    field->setEnabled(false);
  }
  toPage_->setValue(9999);
  cancelButton_ = new QPushButton(panelText("_CANCEL"), this);
  printButton_ = new QPushButton(panelText("_PRINT_PANEL_PRINT"), this);
  printButton_->setDefault(true);
  preview_ = new QPrintPreviewWidget(printer, this);
  preview_->setZoomMode(QPrintPreviewWidget::FitToWidth);

  // The options view is shown as a child of the panel while the panel lives. Its observer captures
  // this panel, which is why releaseAccessory() drops the accessory controller first.
  if (controller_ && controller_->renderer() && controller_->renderer()->accessorizingView()) {
    KvPrintAccessorizingViewProtocol* view = controller_->renderer()->accessorizingView();
    accessory_ = std::make_unique<KvAccessorizingAdditionalCtrl>(view);
    accessoryWidget_ = accessory_->view();
    if (accessoryWidget_) {
      accessoryWidget_->setParent(this);
      accessoryWidget_->show();
    }
    accessory_->setPreviewObserver([this] { updatePreview(); });
  }

  // The signals are connected after the pop-ups are filled. addItem() and setCurrentIndex() emit
  // currentIndexChanged, and the slots use widgets that are created later in this constructor.
  connect(preview_, &QPrintPreviewWidget::paintRequested, this, &KvPrintPanel::paintPreview);
  // The file row is visible for the PDF destination alone, so a new destination moves the rows
  // below it.
  connect(destination_, &QComboBox::currentIndexChanged, this, [this] {
    layoutControls();
    applySettings();
  });
  connect(paper_, &QComboBox::currentIndexChanged, this, [this] {
    applySettings();
    updatePreview();
  });
  connect(orientation_, &QComboBox::currentIndexChanged, this, [this] {
    applySettings();
    updatePreview();
  });
  // Radio buttons with the same parent exclude each other, so choosing "all pages" also toggles
  // this button and disables the fields.
  connect(pageRange_, &QRadioButton::toggled, this, [this](bool on) {
    fromPage_->setEnabled(on);
    toPage_->setEnabled(on);
  });
  connect(choosePath_, &QPushButton::clicked, this, [this] {
    const QString path = askForPDFFile(this, pdfPath_->text());
    if (!path.isEmpty()) pdfPath_->setText(path);
  });
  connect(cancelButton_, &QPushButton::clicked, this, &KvPrintPanel::reject);
  connect(printButton_, &QPushButton::clicked, this, &KvPrintPanel::printAction);

  setAutoFillBackground(true);
  kvp::ThemePalette::follow(this);
  applySettings();
  // Qt delays the resize event of a hidden widget until it is shown, hence the explicit layout
  // right after.
  resize(940, 640);
  layoutControls();
}

KvPrintPanel::~KvPrintPanel() { releaseAccessory(); }

// Runs at the end of the job and again from the destructor; the second call finds both pointers
// null and does nothing. accessoryWidget_ is a QPointer, so it also reads as null if the printing
// object has deleted its view meanwhile.
void KvPrintPanel::releaseAccessory() {
  accessory_.reset();
  // The options view belongs to its printing object: give it back before the children go.
  if (accessoryWidget_) {
    accessoryWidget_->hide();
    accessoryWidget_->setParent(nullptr);
  }
  accessoryWidget_ = nullptr;
}

bool KvPrintPanel::isPDFDestination() const {
  return destination_->currentIndex() == destination_->count() - 1;
}

// Copies destination, paper and orientation from the widgets into the print information and keeps
// its margins. The output file name is left to printAction().
void KvPrintPanel::applySettings() {
  QPrinter* printer = operation_ ? operation_->printInfo() : nullptr;
  if (!printer) return;
  if (isPDFDestination()) {
    printer->setOutputFormat(QPrinter::PdfFormat);
  } else {
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setPrinterName(destination_->currentText());
  }
  QPageLayout layout = printer->pageLayout();
  // The margins are read in points and written back last. setMargins() takes numbers in the
  // layout's current unit, so setUnits() must come first: 72 is one inch in points but would be 72
  // mm in a millimetre layout.
  const QMarginsF margins = layout.margins(QPageLayout::Point);
  layout.setUnits(QPageLayout::Point);
  // Zero minimum margins replace those of the earlier paper, so that small margins are not
  // refused.
  layout.setPageSize(QPageSize(QPageSize::PageSizeId(paper_->currentData().toInt())), QMarginsF());
  layout.setOrientation(QPageLayout::Orientation(orientation_->currentData().toInt()));
  layout.setMargins(margins);
  printer->setPageLayout(layout);
}

void KvPrintPanel::updatePreview() { preview_->updatePreview(); }

// Page numbers 0 and 0 ask for the whole document. An error is dropped here, since a failed
// preview is no failed job.
void KvPrintPanel::paintPreview(QPrinter* printer) {
  KvRenderingCtrl* renderer = controller_ ? controller_->renderer() : nullptr;
  if (!renderer || !printer) return;
  KvErrorPtr ignored;
  renderer->renderToPrinter(*printer, 0, 0, &ignored);
}

void KvPrintPanel::printAction() {
  if (answered_) return;
  applySettings();
  QPrinter* printer = operation_ ? operation_->printInfo() : nullptr;
  if (isPDFDestination()) {
    if (pdfPath_->text().isEmpty()) {
      const QString path = askForPDFFile(this, QString());
      // Cancelling the file dialog returns before answered_ is set, so the panel stays open for
      // another try.
      if (path.isEmpty()) return;
      pdfPath_->setText(path);
    }
    if (printer) printer->setOutputFileName(pdfPath_->text());
  } else if (printer) {
    // An empty name turns printing to a file off, so a name left from an earlier PDF choice cannot
    // divert a job meant for a printer.
    printer->setOutputFileName(QString());
  }
  // Set before hide() and the signal, so that a Print or Cancel arriving during either is ignored.
  answered_ = true;
  hide();
  const bool range = pageRange_->isChecked();
  // A range of 2 to 5 is sent as (2, 5), all pages as (0, 0).
  emit printRequested(range ? fromPage_->value() : 0, range ? toPage_->value() : 0);
}

// Escape and closing the window arrive here too, through QDialog. The base reject() is not called,
// so listeners must use cancelled() rather than QDialog's rejected().
void KvPrintPanel::reject() {
  if (answered_) return;
  answered_ = true;
  hide();
  emit cancelled();
}

void KvPrintPanel::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  layoutControls();
}

// Places everything by hand from the current size. With the constants above, fields span x 106 to
// 316 and rows start at y 16, 44, 72 and so on.
void KvPrintPanel::layoutControls() {
  const int labelWidth = 90;
  const int fieldX = kMargin + labelWidth;
  const int fieldWidth = kControlsWidth - labelWidth;
  int y = kMargin;
  int row = 0;
  const auto place = [&](QWidget* field, int height = kRow - 4) {
    labels_[row]->setGeometry(kMargin, y, labelWidth - 6, kRow - 4);
    field->setGeometry(fieldX, y, fieldWidth, height);
    y += kRow;
    ++row;
  };
  place(destination_);
  const bool pdf = isPDFDestination();
  pdfLabel_->setVisible(pdf);
  pdfPath_->setVisible(pdf);
  choosePath_->setVisible(pdf);
  if (pdf) {
    labels_[row]->setGeometry(kMargin, y, labelWidth - 6, kRow - 4);
    pdfPath_->setGeometry(fieldX, y, fieldWidth - 74, kRow - 4);
    choosePath_->setGeometry(fieldX + fieldWidth - 70, y, 70, kRow - 4);
    y += kRow;
  }
  // The file label's index is skipped even when its row is hidden; otherwise the paper row would
  // take the file label.
  ++row;
  place(paper_);
  place(orientation_);
  labels_[row]->setGeometry(kMargin, y, labelWidth - 6, kRow - 4);
  allPages_->setGeometry(fieldX, y, fieldWidth, kRow - 4);
  y += kRow;
  pageRange_->setGeometry(fieldX, y, 80, kRow - 4);
  fromPage_->setGeometry(fieldX + 82, y, 60, kRow - 4);
  toPage_->setGeometry(fieldX + 146, y, 60, kRow - 4);
  y += kRow + 8;
  if (accessoryWidget_) accessoryWidget_->setGeometry(kMargin, y, kControlsWidth, 200);
  const int buttonY = height() - kMargin - 28;
  cancelButton_->setGeometry(width() - kMargin - 210, buttonY, 100, 28);
  printButton_->setGeometry(width() - kMargin - 100, buttonY, 100, 28);
  // At 940 × 640 the buttons start at y 596 and the preview at x 332. The preview is then 592 wide
  // and 564 high, ending 16 above the buttons.
  const int previewX = kMargin * 2 + kControlsWidth;
  preview_->setGeometry(previewX, kMargin, width() - previewX - kMargin, buttonY - kMargin * 2);
}
