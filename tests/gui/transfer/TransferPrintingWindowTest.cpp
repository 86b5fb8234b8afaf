// The transfer-form printing window offscreen: opening, the two modes and their buttons, the
// setting codes, element removal, saving and cancelling, closing with and without changes, the
// fields' value rule and key-view loop; printing to PDF checked with pdftotext, pdftoppm and
// qpdf; the print panel's accessory.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "BreloraStats.h"
#include "Bundle.h"
#include "CollectingStats.h"
#include "KvAccessorizingAdditionalCtrl.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvLabel.h"
#include "KvOsxFieldEditor.h"
#include "KvPrintController.h"
#include "KvTransferPrintingArrowView.h"
#include "KvTransferPrintingEditControlsView.h"
#include "KvTransferPrintingEditView.h"
#include "KvTransferPrintingImageView.h"
#include "KvTransferPrintingMaskView.h"
#include "KvTransferPrintingTemplateProtocol.h"
#include "KvTransferPrintingTextField.h"
#include "KvTransferPrintingView.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplatePrintingCtrl.h"
#include "Localization.h"
#include "PropertyList.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace K = KvTransferTemplateKeys;
using Code = KvTransferPrintingEditControlsView::SettingCode;

namespace {

// Expected titles are looked up by key in the string table, so the checks hold no wording of one
// language.
QString tr(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(key),
                                                   QStringLiteral("KvCoreLocalizable"));
}

QString builtInSepa() {
  return QDir(KvTransferTemplateStore::builtInTemplatesFolder())
      .filePath(QStringLiteral("DE/Standards/SEPA-Überweisung.kvotmpl"));
}

// Position and size are in the unit of the surrounding form. Width and height are the same for
// each element built here, so tests tell elements apart by x and y. Keys such as the character
// limit or the alignment are left out on purpose, and tests that need them build their own map.
QVariantMap element(double x, double y, qint64 type = 0) {
  return {{K::kX, x}, {K::kY, y}, {K::kWidth, 4.0}, {K::kHeight, 0.5}, {K::kType, type}};
}

// A template package is a folder holding one data file: the form's values with the element list
// added under its own key, written as a binary property list. An existing data file is
// overwritten. The path is returned so that a call can be passed on or stored directly.
QString writePackage(const QString& path, const QVariantMap& values, const QVariantList& elements) {
  QDir().mkpath(path);
  QVariantMap root = values;
  root.insert(K::kTextElements, elements);
  QFile file(QDir(path).filePath(K::kDataFileName));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kvp::PropertyList::dataFromPropertyList(root, kvp::PropertyList::Format::Binary));
  return path;
}

// The printer_right key is missing here, which the tests treat the same as true: the form is fed
// right side first. A test that wants an upright form has to insert the key with false.
QVariantMap form(const QString& name, double width = 14.8, double height = 10.5) {
  return {{K::kName, name},
          {K::kUnit, K::kUnitCm},
          {K::kDocumentWidth, width},
          {K::kDocumentHeight, height}};
}

// Printing and the end of a controller go through the event loop, so tests wait here instead of
// checking at once. The condition is tested before each pass of events, and false comes back only
// when the time runs out, so callers should check the result.
bool runUntil(const std::function<bool()>& done, int milliseconds = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // No exec() loop is running in these tests, and processEvents() alone leaves deferred deletes
    // queued. Without this call an object handed to deleteLater() would stay alive and a QPointer
    // to it would not turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// Standard output comes first and standard error after it in the returned text, so a failing check
// can show the tool's own message. The exit code is handed out only when the caller asks for it.
QString runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
                const QByteArray& input = QByteArray()) {
  QProcess process;
  process.start(program, arguments);
  if (!input.isEmpty()) process.write(input);
  // Closing standard input sends the end of file. A tool that reads its input to the end would
  // otherwise wait until the time limit.
  process.closeWriteChannel();
  process.waitForFinished(60000);
  if (exitCode) *exitCode = process.exitCode();
  return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

}  // namespace

class TransferPrintingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stored path of the last template and the user folder both outlive a single test. They
    // are cleared before the controller is created, so that no test starts from a template another
    // one left behind.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvTransferTemplateStore::lastUsedTemplatePathKey());
    userFolder = KvTransferTemplateStore::pathOfCustomTemplatesFolder();
    QDir(userFolder).removeRecursively();
    KvTransferTemplateStore::pathOfCustomTemplatesFolder();
    // The print controller is shared by the whole process. One is created only if none exists yet,
    // and the fixture then owns it. The code after this relies on the constructor registering the
    // new object as the shared one, since the pointer is used straight away.
    if (!KvPrintController::getSharedPrintCtrl())
      ownPrintCtrl = std::make_unique<KvPrintController>();
    printCtrl = KvPrintController::getSharedPrintCtrl();
    // Errors are collected in a list instead of being shown, so a test can count them and no
    // dialog blocks the run.
    printCtrl->setErrorPresenter([this](const KvErrorPtr& error) { printErrors << error; });
    ctrl = new KvTransferTemplatePrintingCtrl();  // owns itself once shown; deleted below
    // Alerts are kept rather than shown. A test answers one by calling its button action itself,
    // which makes the order of question and answer explicit.
    ctrl->setAlertPresenterForTesting([this](const std::shared_ptr<KvAlert>& a) { alerts << a; });
  }
  void TearDown() override {
    // The controller may already have deleted itself after its window closed. The QPointer is null
    // in that case, so only a controller that is still there gets deleted.
    if (ctrl) delete ctrl.data();
    runUntil([] { return true; });
    printCtrl->setPrintsToPDFFileForTesting(QString());
    // The presenter captures this fixture, while a print controller that existed before SetUp
    // lives on after it. Leaving the hook in place would let a later error write into a destroyed
    // list.
    printCtrl->setErrorPresenter({});
    QDir(userFolder).removeRecursively();
  }
  QStringList fieldTexts() const {
    QStringList texts;
    for (const auto* field : ctrl->textFieldsArray()) texts << field->stringValue();
    return texts;
  }
  // Prints through the print controller into a PDF of A4 paper; the file's path.
  QString printToPDF(const QString& name) {
    const QString pdf = dir.filePath(name);
    printCtrl->setPrintsToPDFFileForTesting(pdf, QPageSize(QPageSize::A4));
    ctrl->transferTemplateShouldShowInPrintDialogueWithSender(nullptr);
    // The job runs on after the call returns, so the file can be read only once the controller no
    // longer reports printing. State 1 is what a job that went through leaves behind; the failing
    // job further down ends with 2.
    EXPECT_TRUE(runUntil([this] { return !printCtrl->isPrinting(); }));
    EXPECT_EQ(printCtrl->printState(), 1);
    return pdf;
  }

  // Holds the PDFs, pictures and packages that must lie outside the user folder. It is removed
  // together with the fixture.
  QTemporaryDir dir;
  QString userFolder;
  // Stays null when a shared print controller was already there, so the fixture never deletes one
  // it did not create.
  std::unique_ptr<KvPrintController> ownPrintCtrl;
  KvPrintController* printCtrl = nullptr;
  QList<KvErrorPtr> printErrors;
  // A weak pointer, because a shown controller deletes itself. Tests wait for it to become null to
  // see that closing has finished.
  QPointer<KvTransferTemplatePrintingCtrl> ctrl;
  // Filled in the order of presentation and not cleared within a test, so the expected sizes count
  // all alerts so far. The shared pointers keep an alert usable after the controller has handed it
  // over.
  QList<std::shared_ptr<KvAlert>> alerts;
};

TEST_F(TransferPrintingWindowTest, OpensWithTheDefaultFormAndEmptyTypableFields) {
  // No transaction (none or several selected): the built-in form with empty fields.
  ctrl->setDataEntry(nullptr);
  ctrl->show();
  ASSERT_TRUE(ctrl->window());
  EXPECT_TRUE(ctrl->window()->isVisible());
  EXPECT_EQ(ctrl->window()->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(ctrl->window()->minimumSize(), QSize(800, 600));
  EXPECT_EQ(ctrl->window()->windowTitle(), tr("_TRANSFER_PRINTING_WINDOW_TITLE"));
  EXPECT_FALSE(ctrl->currentTemplatePath().isEmpty());
  ASSERT_FALSE(ctrl->textFieldsArray().isEmpty());
  // The expected list has one empty string per field, so the check holds for whatever number of
  // fields the default form has.
  EXPECT_EQ(fieldTexts(), QStringList(ctrl->textFieldsArray().size(), QString()));
  KvTransferPrintingTextField* name = ctrl->textFieldsArray().first();
  // Focusing the field is what brings up its editor. The keys have to go to that editor, and the
  // field's text() must then already show what was typed.
  name->focusWithCaret(0);
  ASSERT_TRUE(name->currentEditor());
  QTest::keyClicks(name->currentEditor(), QStringLiteral("Erika"));
  EXPECT_EQ(name->text(), QStringLiteral("Erika"));
  // The form keeps its proportions inside the form area; a form fed right side first has its
  // arrows right of it, one fed top first above it.
  for (const bool sepa : {false, true}) {
    // The first pass looks at the form opened by default, the second at the built-in SEPA form, so
    // the same rules are checked for both without assuming which way either is fed.
    if (sepa) ASSERT_TRUE(ctrl->loadTemplateAtPath(builtInSepa()));
    const QRectF form = ctrl->store().getTemplateRect();
    const QRectF picture = ctrl->templateTransferFormImageView()->frame();
    EXPECT_NEAR(picture.width() / picture.height(), form.width() / form.height(), 0.01);
    const QVariant right = ctrl->templateDictionary()->value(K::kPrinterRight);
    // A missing key counts as true. Only an explicit false makes the form go in top first.
    const bool turned = !right.isValid() || right.toBool();
    EXPECT_EQ(ctrl->upperArrowView()->arrowRight(), turned);
    if (turned)
      EXPECT_NEAR(ctrl->upperArrowView()->frame().left(), picture.right() + 3, 0.01);
    else
      EXPECT_NEAR(ctrl->upperArrowView()->frame().bottom(), picture.top() - 3, 0.01);
  }
  ctrl->show();  // a second call makes no second window
  EXPECT_EQ(QApplication::topLevelWidgets().count(ctrl->window()), 1);
}

// One button starts editing and saves, depending on the mode, and its neighbour changes from
// creating a template to describing it. The test goes into edit mode and back by clicks alone,
// then loads a template from the user folder to see the third button text.
TEST_F(TransferPrintingWindowTest, ModesSwitchTheButtonsAndTheInspector) {
  ASSERT_TRUE(ctrl->loadTemplateAtPath(builtInSepa()));
  ctrl->show();
  EXPECT_EQ(ctrl->templateEditSaveButton()->text(), tr("_TEMPLATE_EDIT_TEMPLATE_COPY"));
  EXPECT_EQ(ctrl->newDescriptionTemplateButton()->text(), tr("_TEMPLATE_EDIT_TEMPLATE_NEW"));
  EXPECT_FALSE(ctrl->cancelTemplateEditingButton()->isVisible());
  ctrl->templateEditSaveButton()->click();
  ASSERT_TRUE(ctrl->isEditMode());
  // The path from before editing is remembered, because cancelling has to return to it even after
  // the edited copy was saved elsewhere.
  EXPECT_EQ(ctrl->oldCurrentTemplatePath(), builtInSepa());
  EXPECT_EQ(ctrl->templateEditSaveButton()->text(), tr("_SAVE"));
  EXPECT_EQ(ctrl->newDescriptionTemplateButton()->text(), tr("_TEMPLATE_EDIT_TEMPLATE_DESC"));
  EXPECT_TRUE(ctrl->cancelTemplateEditingButton()->isVisible());
  EXPECT_TRUE(ctrl->editControlsView()->isVisible());
  EXPECT_FALSE(ctrl->viewToPrint()->isVisible());
  ASSERT_TRUE(ctrl->editInfoView());
  // The first element is selected in both the canvas and the controls.
  EXPECT_EQ(ctrl->editInfoView()->selectedTextFieldElement(),
            ctrl->templateDictionary()->textElements.first());
  EXPECT_EQ(ctrl->editControlsView()->selectedTextFieldElement(),
            ctrl->templateDictionary()->textElements.first());
  ctrl->cancelTemplateEditingButton()->click();
  EXPECT_FALSE(ctrl->isEditMode());
  EXPECT_TRUE(ctrl->viewToPrint()->isVisible());
  // The built-in SEPA form has nine fields, and they must all be there again once edit mode is
  // left.
  EXPECT_EQ(ctrl->textFieldsArray().size(), 9);

  // A template of the user folder: "edit" instead of "edit a copy".
  const QString own = writePackage(QDir(userFolder).filePath(QStringLiteral("Mine.kvotmpl")),
                                   form("Mine"), {element(1, 1)});
  ASSERT_TRUE(ctrl->loadTemplateAtPath(own));
  EXPECT_EQ(ctrl->templateEditSaveButton()->text(), tr("_TEMPLATE_EDIT_TEMPLATE"));
}

// Each setting arrives as a code with a value and lands either in the form's own values or in the
// selected element. The same call made outside edit mode must leave the template as it was.
TEST_F(TransferPrintingWindowTest, SettingCodesChangeTheTemplateOnlyInEditMode) {
  const QString own = writePackage(QDir(userFolder).filePath(QStringLiteral("Set.kvotmpl")),
                                   form("Set"), {element(1, 2), element(1, 1)});
  ASSERT_TRUE(ctrl->loadTemplateAtPath(own));
  ctrl->show();
  // Held by reference, so the later checks read the live template and not a copy taken before the
  // changes.
  const auto& dict = *ctrl->templateDictionary();
  ctrl->transferTemplateDidChangeSettingsForTypeWithObject(Code::DocumentWidth, 20.0);
  EXPECT_EQ(dict.value(K::kDocumentWidth).toDouble(), 14.8) << "ignored outside edit mode";
  ctrl->templateEditButtonClicked();
  // Entering edit mode selects the first element, so the element codes below are expected to
  // change this one. The reference shares the element with the template and therefore shows the
  // new values.
  const KvTransferTemplateElementRef selected = dict.textElements.first();
  struct Case {
    qint32 code;
    QVariant value;
    bool onElement;
    QString key;
  };
  // The rows run one after another on the same template and their effects add up. The unit set to
  // inch and the printer direction set to false are what the canvas and arrow checks after the
  // loop rely on.
  const QList<Case> cases = {
      {Code::DocumentHeight, 9.0, false, K::kDocumentHeight},
      {Code::DocumentWidth, 20.0, false, K::kDocumentWidth},
      {Code::Measurement, K::kUnitInch, false, K::kUnit},
      {Code::PrinterRight, false, false, K::kPrinterRight},
      {Code::ElementX, 2.5, true, K::kX},
      {Code::ElementY, 3.5, true, K::kY},
      {Code::ElementWidth, 6.0, true, K::kWidth},
      {Code::ElementHeight, 0.7, true, K::kHeight},
      {Code::ElementMaxChars, 12, true, K::kMaxChars},
      {Code::ElementUseBoxes, true, true, K::kUseBoxes},
      {Code::ElementNumBoxes, 12, true, K::kNumBoxes},
      {Code::ElementPrefix, QStringLiteral("DE"), true, K::kPrefix},
      {Code::ElementSuffix, QStringLiteral("X"), true, K::kSuffix},
      {Code::ElementAlignment, K::kAlignmentRight, true, K::kAlignment},
      {Code::ElementTransaction, 1, true, K::kRelevantTransactionIndex},
      {Code::ElementType, 13, true, K::kType},
  };
  for (const Case& c : cases) {
    ctrl->transferTemplateDidChangeSettingsForTypeWithObject(c.code, c.value);
    EXPECT_EQ(c.onElement ? selected->value(c.key) : dict.value(c.key), c.value) << c.code;
  }
  EXPECT_TRUE(ctrl->editInfoView()->isCmValues() == false) << "the canvas follows the unit";
  EXPECT_FALSE(ctrl->upperArrowView()->arrowRight()) << "printer_right NO points up";
  QImage picture(10, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ctrl->transferTemplateDidChangeSettingsForTypeWithObject(Code::TemplateImage, picture);
  EXPECT_EQ(ctrl->store().picture(), picture);
  ctrl->transferTemplateDidChangeSettingsForTypeWithObject(Code::AddElement, element(5, 5));
  // The template started with two elements and the added one makes three. It goes to the end of
  // the list and becomes the selected one, so its settings can be changed next.
  EXPECT_EQ(dict.textElements.size(), 3);
  EXPECT_EQ(ctrl->editControlsView()->selectedTextFieldElement(), dict.textElements.last());
  EXPECT_TRUE(ctrl->hasUnsavedTemplateChanges());
}

// Removing an element moves the selection to the one that followed it, to the first if it was the
// last, and to none if the list is now empty. With three elements, removing index 1 selects index
// 2, and removing index 2 selects index 0.
TEST_F(TransferPrintingWindowTest, RemovingSelectsTheNextOrTheFirstOrNothing) {
  struct Case {
    int count;
    int removed;
    int selectedAfter;  // index in the original list; −1 none
  };
  for (const Case c : {Case{3, 2, 0}, Case{3, 1, 2}, Case{1, 0, -1}, Case{3, 0, 1}}) {
    QVariantList elements;
    // The elements step right and down: (1, 9), (2, 8), (3, 7). A larger y stands higher on the
    // form, so they are already in reading order and an index here matches the index in the loaded
    // list.
    for (int i = 0; i < c.count; ++i) elements << element(1 + i, 9 - i);
    const QString path = writePackage(
        QDir(userFolder).filePath(QStringLiteral("R%1%2.kvotmpl").arg(c.count).arg(c.removed)),
        form("R"), elements);
    ASSERT_TRUE(ctrl->loadTemplateAtPath(path));
    ctrl->templateEditButtonClicked();
    // A copy of the list taken before the removal. Its references keep the removed element alive
    // and let the expected selection be named by its original index.
    const QList<KvTransferTemplateElementRef> before = ctrl->templateDictionary()->textElements;
    // The controls and the canvas each keep a selection, so both are set to the element that is
    // about to be removed.
    ctrl->guiElementWasSelectedInEditView(before[c.removed]);
    ctrl->editInfoView()->setSelectedTextFieldElement(before[c.removed]);
    ctrl->transferTemplateDidChangeSettingsForTypeWithObject(Code::RemoveElement, QVariant());
    EXPECT_EQ(ctrl->templateDictionary()->textElements.size(), c.count - 1);
    EXPECT_EQ(ctrl->editControlsView()->selectedTextFieldElement(),
              c.selectedAfter < 0 ? nullptr : before[c.selectedAfter])
        << c.count << " " << c.removed;
    // Leaves edit mode, so that the next case loads its template from the normal mode.
    ctrl->cancelTemplateEditingButtonClicked();
  }
}

TEST_F(TransferPrintingWindowTest, SavingKeepsEditModeAndCancelReturnsToTheEarlierTemplate) {
  ASSERT_TRUE(ctrl->loadTemplateAtPath(builtInSepa()));
  ctrl->show();
  ctrl->templateEditButtonClicked();
  // The name decides where the package is saved: "Copy" leads to the path that
  // packagePathForName() gives for it. Without a new name the save would not go to that path.
  ctrl->templateDidChangeDescription(
      QVariantMap{{K::kName, QStringLiteral("Copy")}, {K::kBankName, QStringLiteral("Bank")}});
  ctrl->transferTemplateDidChangeSettingsForTypeWithObject(Code::ElementX, 3.0);
  ctrl->templateEditButtonClicked();  // save
  EXPECT_TRUE(ctrl->isEditMode());
  const QString saved = KvTransferTemplateStore::packagePathForName(QStringLiteral("Copy"));
  EXPECT_EQ(ctrl->currentTemplatePath(), saved);
  EXPECT_TRUE(QFile::exists(QDir(saved).filePath(K::kDataFileName)));
  EXPECT_FALSE(ctrl->hasUnsavedTemplateChanges());
  // Once saved, the current path is that of the copy. Cancelling still goes back to the template
  // that was open before editing, and its name shows that the edit did not touch the built-in
  // form.
  ctrl->cancelTemplateEditingButtonClicked();
  EXPECT_FALSE(ctrl->isEditMode());
  EXPECT_EQ(ctrl->currentTemplatePath(), builtInSepa());
  EXPECT_EQ(ctrl->templateDictionary()->stringValue(K::kName), QStringLiteral("SEPA-Überweisung"));

  // Without a name: the warning, nothing saved, still editing.
  ctrl->templateEditButtonClicked();
  // The name is taken out of the live values directly, which gives the save a template without a
  // name and no other change to the form.
  ctrl->templateDictionary()->values.remove(K::kName);
  ctrl->templateEditButtonClicked();
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_EQ(alerts.last()->titleString(), tr("_TEMPLATE_NO_NAME_WARNING"));
  EXPECT_TRUE(ctrl->isEditMode());

  // A write that fails (a file in the way after the replace question): the error, still editing.
  ctrl->templateDidChangeDescription(QVariantMap{{K::kName, QStringLiteral("Blocked")}});
  const QString blocked = KvTransferTemplateStore::packagePathForName(QStringLiteral("Blocked"));
  QFile in(blocked);
  // An empty plain file now occupies the path where the package folder would have to be created.
  ASSERT_TRUE(in.open(QIODevice::WriteOnly));
  in.close();
  ctrl->templateEditButtonClicked();
  // The first alert was the missing name, so the second is the question whether to replace what
  // lies at the path. Nothing is written until it is answered.
  ASSERT_EQ(alerts.size(), 2);
  EXPECT_EQ(
      alerts.last()->titleString(),
      tr("_TEMPLATE_OVERWRITE_FILE").replace(QStringLiteral("%@"), QStringLiteral("Blocked")));
  // Agreeing to replace starts the write, which fails and brings up the third alert. The edit must
  // survive that: still in edit mode, with the changes still marked as unsaved.
  alerts.last()->okButtonAction();
  ASSERT_EQ(alerts.size(), 3);
  EXPECT_TRUE(ctrl->isEditMode());
  EXPECT_TRUE(ctrl->hasUnsavedTemplateChanges());
  ctrl->cancelTemplateEditingButtonClicked();
  EXPECT_EQ(ctrl->currentTemplatePath(), builtInSepa());
}

// Closing is tried in four situations: without changes, with changes and the question cancelled,
// with the question answered by saving, and with the changes discarded. The controller must go in
// each of them except the cancelled one.
TEST_F(TransferPrintingWindowTest, ClosingInEditModeAsksOnlyAfterChanges) {
  ctrl->show();
  ctrl->templateEditButtonClicked();
  // No change since editing began: the window closes at once and the controller goes.
  ctrl->window()->close();
  EXPECT_TRUE(runUntil([this] { return ctrl.isNull(); }));
  EXPECT_TRUE(alerts.isEmpty());

  // The fixture's pointer is used again, so TearDown still cleans up if an assertion ends the test
  // early. The alert presenter belongs to the controller and has to be set anew.
  ctrl = new KvTransferTemplatePrintingCtrl();
  ctrl->setAlertPresenterForTesting([this](const std::shared_ptr<KvAlert>& a) { alerts << a; });
  ctrl->show();
  ctrl->templateEditButtonClicked();
  ctrl->transferTemplateDidChangeSettingsForTypeWithObject(Code::DocumentWidth, 12.0);
  ctrl->window()->close();
  ASSERT_EQ(alerts.size(), 1);
  // The message has a placeholder for a name. Only the part before the first "%@" is compared, so
  // the check does not depend on what is filled in.
  EXPECT_TRUE(alerts.first()->titleString().startsWith(
      tr("_TEMPLATE_UNSAVED_CHANGES").section(QStringLiteral("%@"), 0, 0)));
  alerts.first()->cancelButtonAction();
  runUntil([] { return true; }, 50);
  // After the cancel the window stays open and the controller stays alive, so the same edit can go
  // on below.
  ASSERT_FALSE(ctrl.isNull());
  EXPECT_TRUE(ctrl->window()->isVisible());
  // Save from the question: a name is needed first, then it saves and closes.
  ctrl->templateDictionary()->values.insert(K::kName, QStringLiteral("Closed"));
  ctrl->window()->close();
  ASSERT_EQ(alerts.size(), 2);
  // This button saves under the name just inserted and then closes, which the null pointer and the
  // data file confirm together.
  alerts.last()->okButtonAction();
  EXPECT_TRUE(runUntil([this] { return ctrl.isNull(); }));
  EXPECT_TRUE(
      QFile::exists(QDir(KvTransferTemplateStore::packagePathForName(QStringLiteral("Closed")))
                        .filePath(K::kDataFileName)));

  // Don't save: closes without writing.
  ctrl = new KvTransferTemplatePrintingCtrl();
  ctrl->setAlertPresenterForTesting([this](const std::shared_ptr<KvAlert>& a) { alerts << a; });
  ctrl->show();
  ctrl->templateEditButtonClicked();
  ctrl->templateDictionary()->values.insert(K::kName, QStringLiteral("Dropped"));
  ctrl->transferTemplateDidChangeSettingsForTypeWithObject(Code::DocumentWidth, 12.0);
  ctrl->window()->close();
  ASSERT_EQ(alerts.size(), 3);
  // Called directly instead of through the alert, after the question has been raised. The
  // controller goes and no package appears under the new name.
  ctrl->discardChangesAndClose();
  EXPECT_TRUE(runUntil([this] { return ctrl.isNull(); }));
  EXPECT_FALSE(
      QFile::exists(KvTransferTemplateStore::packagePathForName(QStringLiteral("Dropped"))));
}

// The source package lies outside the user folder, so opening the copy and opening the original
// can be told apart by path.
TEST_F(TransferPrintingWindowTest, ImportCopiesThePickedPackagesAndOpensTheFirst) {
  const QString old = writePackage(QDir(dir.path()).filePath(QStringLiteral("Giro.kvotmpl")),
                                   form("Giro"), {element(1, 1)});
  QString start;
  // Stands in for the file panel. It notes the folder the panel would start in and returns one
  // package that exists and one that does not, to show that the missing one does not stop the
  // import.
  ctrl->setImportChooserForTesting([&](const QString& folder) {
    start = folder;
    return QStringList{old, dir.filePath(QStringLiteral("missing.kvotmpl"))};
  });
  ctrl->show();
  ctrl->importExistingKavaro3TemplatesButton()->click();
  EXPECT_EQ(start, KvTransferTemplateStore::importPanelStartFolder());
  const QString copy = QDir(userFolder).filePath(QStringLiteral("Giro - Kavaro3.kvotmpl"));
  EXPECT_TRUE(QFile::exists(QDir(copy).filePath(K::kDataFileName)));
  EXPECT_EQ(ctrl->currentTemplatePath(), copy);
  // The copy lies in the user folder, so it can be edited in place and the button does not offer
  // to edit a copy.
  EXPECT_EQ(ctrl->templateEditSaveButton()->text(), tr("_TEMPLATE_EDIT_TEMPLATE"));
  ASSERT_EQ(alerts.size(), 1) << "the package that is not there is reported";
}

// The prefix and suffix are cut without regard to case, and the limit applies to what is left:
// "DE1234567" with prefix "de" and limit 4 gives "1234", not "12". A limit of 0 means no limit,
// and a prefix that does not match leaves the text whole.
TEST(TransferPrintingTextFieldTest, ValueRuleCutsPrefixSuffixAndGraphemes) {
  struct Case {
    const char* prefix;
    const char* suffix;
    quint64 maxChars;
    QString value;
    QString expected;
  };
  // The limit counts letters as a reader sees them. Four of these with a limit of 3 leave three
  // whole letters, that is six code units, and no accent is separated from its letter.
  const QString accented = QStringLiteral("e\u0301");           // one letter in two code units
  const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");  // one flag in four units
  const QList<Case> cases = {
      {"de", "", 0, QStringLiteral("DE89370400440532013000"),
       QStringLiteral("89370400440532013000")},
      {"DE", "", 0, QStringLiteral("de89"), QStringLiteral("89")},
      {"", "xxx", 0, QStringLiteral("COBADEFFXXX"), QStringLiteral("COBADEFF")},
      {"de", "", 4, QStringLiteral("DE1234567"), QStringLiteral("1234")},
      {"", "", 3, accented + accented + accented + accented, accented + accented + accented},
      {"", "", 2, QStringLiteral("a") + flag + QStringLiteral("b"), QStringLiteral("a") + flag},
      {"AT", "", 0, QStringLiteral("DE89"), QStringLiteral("DE89")},
  };
  KvTransferPrintingTextField field;
  for (const Case& c : cases) {
    // One field serves all rows, so each row sets prefix, suffix and limit again before the value.
    // Otherwise a setting from the row before would take part in the cut.
    field.setPrefixString(QString::fromLatin1(c.prefix));
    field.setSuffixString(QString::fromLatin1(c.suffix));
    field.setMaxChars(c.maxChars);
    field.setStringValue(c.value);
    EXPECT_EQ(field.stringValue(), c.expected) << c.value.toStdString();
  }
  field.setStringValue(QString());  // null changes nothing
  EXPECT_EQ(field.stringValue(), cases.last().expected);
  // Boxes only while the text fits them.
  field.setMaxChars(0);
  field.setUseBoxes(true);
  // Five characters fill five boxes exactly and are still drawn in them; the sixth turns the boxes
  // off.
  field.setMaxBoxes(5);
  field.setStringValue(QStringLiteral("12345"));
  EXPECT_TRUE(field.drawsBoxes());
  field.setStringValue(QStringLiteral("123456"));
  EXPECT_FALSE(field.drawsBoxes());
  // With a box count of 0 even a single character does not fit, so no boxes are drawn although
  // they are switched on.
  field.setMaxBoxes(0);
  field.setStringValue(QStringLiteral("1"));
  EXPECT_FALSE(field.drawsBoxes());
}

// Typing goes through the editor and not through setStringValue(), so the limit has to hold there
// as well. With a limit of 4, "abcdef" stops at "abcd" and the last two keys have no effect.
TEST_F(TransferPrintingWindowTest, TypingPastTheLimitKeepsTheFirstCharacters) {
  const QString path = writePackage(
      QDir(userFolder).filePath(QStringLiteral("Type.kvotmpl")), form("Type"),
      {QVariantMap{
          {K::kX, 1.0}, {K::kY, 5.0}, {K::kWidth, 6.0}, {K::kHeight, 0.5}, {K::kMaxChars, 4}}});
  ASSERT_TRUE(ctrl->loadTemplateAtPath(path));
  ctrl->show();
  KvTransferPrintingTextField* field = ctrl->textFieldsArray().first();
  field->focusWithCaret(0);
  ASSERT_TRUE(field->currentEditor());
  QTest::keyClicks(field->currentEditor(), QStringLiteral("abcdef"));
  EXPECT_EQ(field->text(), QStringLiteral("abcd"));
}

TEST_F(TransferPrintingWindowTest, KeyViewLoopSkipsElementsWithoutHeight) {
  QVariantMap noHeight = element(1, 4);
  // The key is removed, not set to zero: the element has no height at all and gets no field.
  noHeight.remove(K::kHeight);
  const QString path = writePackage(QDir(userFolder).filePath(QStringLiteral("Loop.kvotmpl")),
                                    form("Loop"), {element(1, 5), noHeight, element(1, 3)});
  ASSERT_TRUE(ctrl->loadTemplateAtPath(path));
  const auto& fields = ctrl->textFieldsArray();
  ASSERT_EQ(fields.size(), 2);
  // The two remaining fields point at each other, so the loop closes over the gap left by the
  // skipped element.
  EXPECT_EQ(fields[0]->nextKeyView(), fields[1]);
  EXPECT_EQ(fields[1]->nextKeyView(), fields[0]);
  // The list of elements runs in step with the list of fields. Index 1 is therefore the element at
  // y 3, not the skipped one at y 4.
  EXPECT_EQ(ctrl->fieldElements()[1]->value(K::kY).toDouble(), 3.0);
}

TEST(TransferPrintingGeometryTest, OffsetAcrossThePaper) {
  const double form = KvTransferTemplateStore::cmInPixel(14.8);
  // A centimetre becomes 72 / 2.54 units, so 14.8 cm gives 419.53. On paper 595 wide 175.47
  // remain: alignment 0 takes half of it, 87.74, alignment 1 takes all, and −1 takes none. Any
  // other value, such as 7, is treated like −1.
  EXPECT_NEAR(form, 419.53, 0.01);
  EXPECT_NEAR(KvTransferTemplatePrintingCtrl::offsetAcrossPaper(595, form, 0), 87.74, 0.01);
  EXPECT_NEAR(KvTransferTemplatePrintingCtrl::offsetAcrossPaper(595, form, 1), 175.47, 0.01);
  EXPECT_EQ(KvTransferTemplatePrintingCtrl::offsetAcrossPaper(595, form, -1), 0);
  EXPECT_EQ(KvTransferTemplatePrintingCtrl::offsetAcrossPaper(595, form, 7), 0);
}

// The printed texts where the template says, for upright and turned forms at every alignment.
TEST_F(TransferPrintingWindowTest, PrintedTextsStandWhereTheTemplateSays) {
  // In reading order, as the window sorts them.
  const QVariantList elements = {
      QVariantMap{{K::kX, 1.0}, {K::kY, 8.0}, {K::kWidth, 6.0}, {K::kHeight, 0.5}},
      // Empty: nothing printed.
      QVariantMap{{K::kX, 8.0}, {K::kY, 8.0}, {K::kWidth, 6.0}, {K::kHeight, 0.5}},
      QVariantMap{{K::kX, 1.0},
                  {K::kY, 6.0},
                  {K::kWidth, 6.0},
                  {K::kHeight, 0.5},
                  {K::kAlignment, K::kAlignmentRight}},
      QVariantMap{{K::kX, 1.0},
                  {K::kY, 4.0},
                  {K::kWidth, 6.0},
                  {K::kHeight, 0.5},
                  {K::kAlignment, K::kAlignmentCenter}},
      QVariantMap{{K::kX, 1.0},
                  {K::kY, 2.0},
                  {K::kWidth, 6.0},
                  {K::kHeight, 0.5},
                  {K::kUseBoxes, true},
                  {K::kNumBoxes, 8},
                  {K::kAlignment, K::kAlignmentRight}},
      // Longer than its boxes: printed as one string.
      QVariantMap{{K::kX, 8.0},
                  {K::kY, 2.0},
                  {K::kWidth, 6.0},
                  {K::kHeight, 0.5},
                  {K::kUseBoxes, true},
                  {K::kNumBoxes, 3}},
  };
  // One text per element, in the same order. "1234" goes right-aligned into eight boxes, while
  // "Plain" has five letters for three boxes and falls back to an ordinary string.
  const QStringList texts = {"Left", "", "Right", "Centre", "1234", "Plain"};
  for (const bool turned : {false, true}) {
    QVariantMap values = form(turned ? "Turned" : "Upright");
    if (!turned) values.insert(K::kPrinterRight, false);  // a turned form leaves it out
    const QString package = writePackage(
        QDir(dir.path())
            .filePath(turned ? QStringLiteral("T.kvotmpl") : QStringLiteral("U.kvotmpl")),
        values, elements);
    ASSERT_TRUE(ctrl->loadTemplateAtPath(package));
    for (qsizetype i = 0; i < texts.size(); ++i)
      ctrl->textFieldsArray()[i]->setStringValue(texts[i]);
    // Left, centre and right on the paper. Together with the two feed directions this makes six
    // PDFs, each with its own file name.
    for (const int alignment : {-1, 0, 1}) {
      ctrl->transferTemplatePaperAlignment(alignment);
      const QString pdf = printToPDF(QStringLiteral("form-%1-%2.pdf").arg(turned).arg(alignment));
      int code = -1;
      // The script gets the PDF, the template's data file and the alignment as arguments and the
      // texts as JSON on standard input. It judges the positions itself, and a non-zero exit code
      // fails the test with its output as the message.
      const QString out =
          runTool(QStringLiteral("/usr/bin/python3"),
                  {kvtest::fixturePath(QStringLiteral("transfer_print_oracle.py")), pdf,
                   QDir(package).filePath(K::kDataFileName), QString::number(alignment)},
                  &code, QJsonDocument(QJsonArray::fromStringList(texts)).toJson());
      EXPECT_EQ(code, 0) << (turned ? "turned " : "upright ") << alignment << "\n"
                         << out.toStdString();
      const QString words = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
      EXPECT_TRUE(words.contains(QStringLiteral("Plain"))) << "one string, not in boxes";
    }
  }
  EXPECT_TRUE(printErrors.isEmpty());
}

TEST_F(TransferPrintingWindowTest, PrintedPageHasNoPictureAndPassesQpdf) {
  const QString package =
      writePackage(QDir(dir.path()).filePath(QStringLiteral("P.kvotmpl")), form("P"),
                   {QVariantMap{{K::kX, 1.0}, {K::kY, 8.0}, {K::kWidth, 6.0}, {K::kHeight, 0.5}}});
  // The form's picture is plain red, a colour the printed text does not have, so any trace of it
  // on the page can be counted.
  QImage red(200, 140, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QDir(package).filePath(K::kPngFileName)));
  ASSERT_TRUE(ctrl->loadTemplateAtPath(package));
  // Makes sure that the picture was really loaded. Without it a page free of red would prove
  // nothing.
  ASSERT_FALSE(ctrl->store().picture().isNull());
  ctrl->textFieldsArray().first()->setStringValue(QStringLiteral("Text"));
  const QString pdf = printToPDF(QStringLiteral("picture.pdf"));
  int code = -1;
  const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &code);
  EXPECT_EQ(code, 0) << check.toStdString();
  const QString png = dir.filePath(QStringLiteral("picture"));
  // At 36 dots per inch an A4 page is only about 298 by 421 pixels, which is enough for counting
  // colours. With -singlefile the output name gets no page number, so the file is picture.png.
  runTool(QStringLiteral("pdftoppm"),
          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("36"),
           QStringLiteral("-singlefile"), pdf, png},
          &code);
  QImage page(png + QStringLiteral(".png"));
  // A picture that failed to load has no pixels, and the check for red would then pass by itself.
  ASSERT_FALSE(page.isNull());
  qint64 reddish = 0, dark = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      // The bounds are wide so that edges blended with white still count, while grey and black
      // from the text do not, as their red and green are equal.
      if (c.red() > 150 && c.green() < 100) ++reddish;
      if (c.lightness() < 128) ++dark;
    }
  EXPECT_EQ(reddish, 0);
  EXPECT_GT(dark, 0) << "the text is printed";
}

TEST_F(TransferPrintingWindowTest, AFailedJobIsReported) {
  ctrl->show();
  ctrl->textFieldsArray().first()->setStringValue(QStringLiteral("Text"));
  // The folder in this path does not exist, so the PDF cannot be created and the job has to end
  // with an error.
  printCtrl->setPrintsToPDFFileForTesting(dir.filePath(QStringLiteral("missing/folder/x.pdf")));
  ctrl->print(nullptr);
  ASSERT_TRUE(runUntil([this] { return !printCtrl->isPrinting(); }));
  EXPECT_EQ(printCtrl->printState(), 2);
  ASSERT_EQ(printErrors.size(), 1);
}

TEST_F(TransferPrintingWindowTest, PrintWhileAJobRunsDoesNothing) {
  kvtest::CollectingStats stats;
  // The counters are shared by the process, and the fixture's controller was created before this
  // point. After the reset only the second controller below counts, which is why the expected
  // number is 1.
  BreloraStats::sharedStats().resetCounters();
  auto counter = [](const QString& key) {
    return BreloraStats::sharedStats().counterForStatsKey(key);
  };
  QPointer<KvTransferTemplatePrintingCtrl> second = new KvTransferTemplatePrintingCtrl();
  EXPECT_EQ(counter(KvTransferTemplatePrintingCtrl::openStatsKey()), 1);
  // This controller was never shown and so does not delete itself.
  delete second.data();
  ctrl->show();
  printCtrl->setPrintsToPDFFileForTesting(dir.filePath(QStringLiteral("one.pdf")));
  ctrl->print(nullptr);
  // The second call below means something only while the first job is still running.
  ASSERT_TRUE(printCtrl->isPrinting());
  QPointer<KvTransferPrintingView> first = ctrl->printAccessoryView();
  ctrl->print(nullptr);
  // The accessory is still the one of the first job, so the second call did not set up another.
  // The counter confirms that it did not start a job either.
  EXPECT_EQ(ctrl->printAccessoryView(), first.data());
  EXPECT_EQ(counter(KvTransferTemplatePrintingCtrl::printStatsKey()), 1) << "started jobs only";
  // Closing the window while the job runs: the controller stays until the job has ended.
  ctrl->window()->close();
  runUntil([] { return true; }, 20);
  EXPECT_TRUE(runUntil([this] { return !printCtrl->isPrinting(); }));
  EXPECT_TRUE(runUntil([this] { return ctrl.isNull(); }));
}

namespace {

// Takes the place of the window's controller and notes each alignment it is sent, in order. The
// other two calls of the protocol play no part in these tests.
class RecordingAlignment : public KvTransferPrintingTemplateProtocol {
 public:
  void transferTemplateDidChangeToTemplateAtPath(const QString&) override {}
  void transferTemplateShouldShowInPrintDialogueWithSender(QObject*) override {}
  void transferTemplatePaperAlignment(int alignment) override { alignments << alignment; }
  QList<int> alignments;
};

}  // namespace

TEST(TransferPrintingViewTest, ButtonsSendTheirTagsAndRefreshThePreview) {
  KvTransferPrintingView view;
  EXPECT_EQ(view.frame(), QRectF(0, 0, 300, 80));
  view.leftAlignmentButton()->click();  // neither delegate nor accessory: ignored
  RecordingAlignment delegate;
  view.setDelegate(&delegate);
  int refreshes = 0;
  {
    // The inner scope ends the accessory before the view. The view must then have dropped its
    // pointer to it, which the check after the block confirms.
    KvAccessorizingAdditionalCtrl accessory(&view);
    EXPECT_EQ(view.accessorizingCtrl(), &accessory);
    accessory.setPreviewObserver([&refreshes] { ++refreshes; });
    view.rightAlignmentButton()->click();
    view.leftAlignmentButton()->click();
    view.centerAlignmentButton()->click();
  }
  EXPECT_EQ(view.accessorizingCtrl(), nullptr);
  // Right sends 1, left −1 and centre 0, in the order of the clicks. The click before the delegate
  // was set left no entry, and each later click refreshed the preview once.
  EXPECT_EQ(delegate.alignments, QList<int>({1, -1, 0}));
  EXPECT_EQ(refreshes, 3);
  EXPECT_EQ(view.pageOrientationLabel()->frame(), QRectF(0, 0, 150, 20));
  for (const double width : {300.0, 420.0}) {
    view.setFrameSize(QSizeF(width, 80));
    // A system-look button 20 high grows its bezel by 6 on each side: the frames laid out are
    // those without the growth.
    const auto laidOut = [](const KvButton* b) { return b->frame().adjusted(6, 0, -6, 0); };
    const QRectF l = laidOut(view.leftAlignmentButton());
    const QRectF c = laidOut(view.centerAlignmentButton());
    const QRectF r = laidOut(view.rightAlignmentButton());
    EXPECT_EQ(l.width(), c.width());
    EXPECT_EQ(c.width(), r.width());
    const double gap = l.left();
    // Three equal buttons leave four gaps, and the gap is rounded down to a whole number.
    EXPECT_EQ(gap, std::floor((width - 3 * l.width()) / 4)) << width;
    EXPECT_DOUBLE_EQ(c.left() - l.right(), gap);
    EXPECT_DOUBLE_EQ(r.left() - c.right(), gap);
    EXPECT_GE(width - r.right(), gap) << "the fourth gap takes what the rounding leaves";
    // Rounding down drops less than 1 from each of the four gaps, so the last one is wider by less
    // than 4.
    EXPECT_LT(width - r.right(), gap + 4);
    EXPECT_EQ(l.top(), 40);
  }
}

// Here the real controller is the delegate. It starts centred with 0 and keeps the last alignment
// clicked, without a window or a print job being needed.
TEST_F(TransferPrintingWindowTest, AccessoryClickStoresTheAlignmentInTheController) {
  KvTransferPrintingView view;
  view.setDelegate(ctrl);
  EXPECT_EQ(ctrl->paperAlignment(), 0);
  view.rightAlignmentButton()->click();
  EXPECT_EQ(ctrl->paperAlignment(), 1);
  view.leftAlignmentButton()->click();
  EXPECT_EQ(ctrl->paperAlignment(), -1);
}
