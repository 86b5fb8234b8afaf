#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "Decimal.h"
#include "KvAlert.h"
#include "KvPrintControllerProtocol.h"
#include "KvTransferPrintingTemplateDescriptionProtocol.h"
#include "KvTransferPrintingTemplateEditingProtocol.h"
#include "KvTransferPrintingTemplateProtocol.h"
#include "KvTransferTemplateStore.h"

class KvButton;
class KvCDBasisEntry;
class KvCNumberFormatter;
class QFont;
class QLocale;
class KvColorableBar;
class KvOsxStandardWindow;
class KvPrintController;
class KvTransferPrintingArrowView;
class KvTransferPrintingControlsView;
class KvTransferPrintingEditControlsView;
class KvTransferPrintingEditView;
class KvTransferPrintingImageView;
class KvTransferPrintingMaskView;
class KvTransferPrintingTemplateDescriptionView;
class KvTransferPrintingTextField;
class KvTransferPrintingView;
class KvUnsentFormGuard;
class KvView;
class QWidget;
namespace kvp {
class ManagedObjectContext;
}

// The transfer-form printing window: the picture of a blank paper form with one text field per
// element of the current template, filled from the transactions it was handed, the template
// controls to pick another form, edit mode to change or create templates, and printing of the
// field texts alone onto the paper form. It owns its template store, its views and its window,
// and keeps itself alive from creation until its window closes; it then deletes itself on the
// next turn of the event loop (never while its description sheet, an alert or its print job
// still runs). Transactions are held weakly: one deleted meanwhile fills nothing more. Main
// thread only.
class KvTransferTemplatePrintingCtrl : public QObject,
                                       public KvTransferPrintingTemplateProtocol,
                                       public KvTransferPrintingTemplateEditingProtocol,
                                       public KvTransferPrintingTemplateDescriptionProtocol,
                                       public KvPrintControllerProtocol,
                                       public KvAlertProtocol {
 public:
  // Builds the contents (loading the last used or the default template); no window yet.
  KvTransferTemplatePrintingCtrl();
  ~KvTransferTemplatePrintingCtrl() override;

  // The largest 32-bit float: the zoom factor that fits the form to the view.
  static constexpr double kFitZoomFactor = 3.4028234663852886e38;

  // ---- Opened and filled by other windows ----
  // A new controller filled from the entry (or none), with its window shown; it owns itself
  // until its window closes. The answer is for looking at it, and goes null when it is gone.
  static QPointer<KvTransferTemplatePrintingCtrl> showWithEntry(KvCDBasisEntry* entry);
  // One transaction (or split, which fills nothing), or none; the fields are filled again.
  void setDataEntry(KvCDBasisEntry* entry);
  void setDataEntries(const QList<KvCDBasisEntry*>& entries);
  // Makes and shows the window once, application-modal.
  void show();
  // Ends the controller's hold on itself: it is deleted on a later turn of the event loop.
  void close();

  // ---- Template (the store's operations with the window's follow-ups) ----
  KvTransferTemplateStore& store() { return store_; }
  const std::shared_ptr<KvTransferTemplateDictionary>& templateDictionary() const {
    return store_.templateDict();
  }
  bool loadTemplateAtPath(const QString& path);
  void createEmptyTemplate();
  // Saves by name into the user folder; asks before replacing. False when nothing was written
  // now (refused name, failed write, the question is open).
  bool saveActualTemplate(const QString& name);
  bool forceSaveActualTemplate(const QString& packagePath);
  // Rebuilds the fields from the template (`setTemplate`).
  void setTemplate();
  // Puts the transactions' values into the fields.
  void updateDataFromEntry();
  void updateButtonNames();
  void resizeOfTemplateView();
  void resizeTemplateAndDraw();

  // ---- Buttons ----
  void templateEditButtonClicked();
  void newTemplateButtonClicked();
  void cancelTemplateEditingButtonClicked();
  void importFromKavaro3Clicked();

  // ---- KvTransferPrintingTemplateProtocol ----
  void transferTemplateDidChangeToTemplateAtPath(const QString& path) override;
  void transferTemplateShouldShowInPrintDialogueWithSender(QObject* sender) override;
  void transferTemplatePaperAlignment(int alignment) override;
  // ---- KvTransferPrintingTemplateEditingProtocol ----
  void guiElementWasSelectedInEditView(const KvTransferTemplateElementRef& element) override;
  void selectedGuiElementChangedPositionTo(const QPointF& point) override;
  void transferTemplateDidChangeSettingsForTypeWithObject(qint32 type,
                                                          const QVariant& value) override;
  void selectNextTextElement() override;
  void selectPrevTextElement() override;
  // ---- KvTransferPrintingTemplateDescriptionProtocol ----
  void templateDidChangeDescription(const std::optional<QVariantMap>& description) override;
  // ---- KvAlertProtocol: the question before replacing a saved template ----
  void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                               const QVariant& contextInfo) override;

  // ---- Printing ----
  // Starts the print job of the shared print controller with this form (nothing while a job
  // runs or without print controller).
  void print(QObject* sender);
  unsigned implementedOperations() const override;
  void printCtrlInitializeLayoutWithSize(KvPrintController& controller,
                                         const QSizeF& size) override;
  int printMehodsToUse() override { return 1; }
  KvPrintMargins getMarginsForBorder() override { return {0, 0, 0, 0}; }
  qint64 numberOfPages() override { return 1; }
  bool printCtrlDrawPageContentInContextWithRect(KvPrintController& controller, qint64 page,
                                                 QPainter* context, const QRectF& rect) override;
  void kavaroPrintDidFinish(KvPrintController& controller) override;
  // Draws the field texts for a paper of the page rectangle's origin and `pageSize`: what
  // printCtrlDrawPageContentInContextWithRect() draws, without telling the print controller.
  void drawPageInContext(QPainter* context, const QRectF& pageRect);
  int paperAlignment() const { return paperAlignment_; }
  const QPointF& middlePoint() const { return middlePoint_; }
  const QSizeF& pageSize() const { return pageSize_; }
  // The offset across the paper of the form for an extent across the paper and the form's
  // length across it: right edge for 1, centred for 0, left edge otherwise.
  static double offsetAcrossPaper(double paperExtent, double formExtent, int alignment);

  // ---- Window closing ----
  // What closing the window would do now: close, or ask first about unsaved template changes.
  bool hasUnsavedTemplateChanges() const { return isEditMode_ && templateChanged_; }
  // The window's close request: true when it closed.
  bool windowShouldClose();

  // ---- State and views (for the window's tests) ----
  bool isEditMode() const { return isEditMode_; }
  bool isZooming() const { return false; }
  double zoomingFactor() const { return zoomingFactor_; }
  const QString& currentTemplatePath() const { return store_.currentTemplatePath(); }
  const QString& oldCurrentTemplatePath() const { return oldCurrentTemplatePath_; }
  const QList<KvTransferPrintingTextField*>& textFieldsArray() const { return textFieldsArray_; }
  // The element each field was made from, by the field's index.
  const QList<KvTransferTemplateElementRef>& fieldElements() const { return fieldElements_; }
  // The window while it exists (a KvOsxStandardWindow).
  QWidget* window() const;
  KvView* contentView() const;
  KvColorableBar* templateControlBar() const { return templateControlBar_; }
  KvButton* templateEditSaveButton() const { return templateEditSaveButton_; }
  KvButton* newDescriptionTemplateButton() const { return newDescriptionTemplateButton_; }
  KvButton* cancelTemplateEditingButton() const { return cancelTemplateEditingButton_; }
  KvButton* importExistingKavaro3TemplatesButton() const {
    return importExistingKavaro3TemplatesButton_;
  }
  KvTransferPrintingImageView* templateTransferFormImageView() const {
    return templateTransferFormImageView_;
  }
  KvTransferPrintingMaskView* viewToPrint() const { return viewToPrint_; }
  KvTransferPrintingControlsView* templateControlsView() const { return templateControlsView_; }
  KvTransferPrintingEditControlsView* editControlsView() const { return editControlsView_; }
  KvTransferPrintingEditView* editInfoView() const { return editInfoView_; }
  KvTransferPrintingArrowView* upperArrowView() const { return upperArrowView_; }
  KvTransferPrintingArrowView* lowerArrowView() const { return lowerArrowView_; }
  KvTransferPrintingTemplateDescriptionView* descriptionView() const;
  KvTransferPrintingView* printAccessoryView() const;
  // The transactions that still exist, in order (a deleted one is null).
  QList<KvCDBasisEntry*> dataEntries() const;

  // Replaces the alerts the window shows (errors, the no-name warning, the questions) in tests:
  // receives the alert before it would be shown and shows nothing.
  using AlertPresenter = std::function<void(const std::shared_ptr<KvAlert>&)>;
  void setAlertPresenterForTesting(AlertPresenter presenter) {
    alertPresenter_ = std::move(presenter);
  }
  // The import's open panel, replaced in tests: answers the chosen packages.
  using ImportChooser = std::function<QStringList(const QString& startFolder)>;
  void setImportChooserForTesting(ImportChooser chooser) { importChooser_ = std::move(chooser); }

  // The fields' typewriter font ("Courier", else a metric-compatible monospace face) at a size
  // in points of the drawing (pixels of the view or points of the page).
  static QFont fieldFont(double size);

  // The usage-counter keys.
  static const QString& openStatsKey();   // "open_transfer_template_gui"
  static const QString& printStatsKey();  // "print_transfer_template"

  // The amount in words in the locale's spell-out rules (ICU): the whole units, then the cents
  // as "nn/100" when there are any; the amount is taken absolute and rounded half-even to cents.
  // Empty when the locale has no speller.
  static QString spelledOutAmount(const kvp::Decimal& amount, const QLocale& locale);
  // Type 2's form of an amount: two fraction digits, no grouping, in the user's locale.
  static const KvCNumberFormatter& amountFormatter();

  // Drops unsaved template changes and closes the window (the close question's "don't save").
  void discardChangesAndClose();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct HeldEntry {
    QPointer<kvp::ManagedObjectContext> context;
    KvCDBasisEntry* entry = nullptr;  // valid while the context lives; checked before use
  };
  class PrintingObject;
  std::shared_ptr<KvPrintControllerProtocol> makePrintingObject();

  void layoutMac();
  void layoutButtonBar();
  void openEntryMode();
  void selectElement(const KvTransferTemplateElementRef& element);
  KvTransferTemplateElementRef selectedElement() const;
  QRectF screenRectForElement(const QVariantMap& element) const;
  double screenScale() const;
  void placeArrows(const QRectF& form);
  void present(const std::shared_ptr<KvAlert>& alert);
  void showError(const KvErrorPtr& error);
  void askToSaveBeforeClosing();
  void finishClosing();
  void fillFromEntry(KvCDBasisEntry* entry, qint64 index);
  bool canDeleteNow() const;
  bool hasFieldOfType(qint64 type, qint64 index) const;

  KvTransferTemplateStore store_;
  QPointer<KvPrintController> printCtrl_;
  std::shared_ptr<KvPrintControllerProtocol> printingObject_;
  QPointer<KvTransferPrintingView> printAccessoryView_;
  QPointer<KvView> contentView_;  // owned until the window takes it
  KvColorableBar* templateControlBar_ = nullptr;
  KvView* inspectorView_ = nullptr;
  KvView* transferFormBackgroundView_ = nullptr;
  KvView* transferFormContentView_ = nullptr;
  KvTransferPrintingEditView* editInfoView_ = nullptr;
  KvButton* templateEditSaveButton_ = nullptr;
  KvButton* newDescriptionTemplateButton_ = nullptr;
  KvButton* cancelTemplateEditingButton_ = nullptr;
  KvButton* importExistingKavaro3TemplatesButton_ = nullptr;
  KvTransferPrintingImageView* templateTransferFormImageView_ = nullptr;
  KvTransferPrintingControlsView* templateControlsView_ = nullptr;
  KvTransferPrintingEditControlsView* editControlsView_ = nullptr;
  KvTransferPrintingArrowView* upperArrowView_ = nullptr;
  KvTransferPrintingArrowView* lowerArrowView_ = nullptr;
  QPointer<KvTransferPrintingTemplateDescriptionView> descriptionView_;
  KvTransferPrintingMaskView* viewToPrint_ = nullptr;
  QList<KvTransferPrintingTextField*> textFieldsArray_;
  QList<KvTransferTemplateElementRef> fieldElements_;
  QList<HeldEntry> dataEntriesArray_;
  QString oldCurrentTemplatePath_;
  bool isEditMode_ = false;
  bool templateChanged_ = false;
  bool closing_ = false;
  bool closed_ = false;
  double zoomingFactor_ = kFitZoomFactor;
  int paperAlignment_ = 0;
  QPointF middlePoint_;
  QSizeF pageSize_;
  QPointer<QWidget> window_;
  std::shared_ptr<KvAlert> openAlert_;
  AlertPresenter alertPresenter_;
  ImportChooser importChooser_;
  // Asks before a filled-in form that was not printed goes with the window.
  std::unique_ptr<KvUnsentFormGuard> unsent_;
};
