// The print controller with fake printing objects: qualifying objects and renderers, the job's
// states and its one finish call, refusal while printing, cancel and failure, margins and page
// geometry, and PDF files read back with pdfinfo, pdftotext and qpdf.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtCore/QJsonArray>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <memory>

#include "KvAccessorizingAdditionalCtrl.h"
#include "KvPrintAccessorizingViewProtocol.h"
#include "KvPrintController.h"
#include "KvPrintControllerProtocol.h"
#include "KvPrintHelper.h"
#include "KvPrintOperation.h"
#include "KvPrintPanel.h"
#include "KvRenderingCtrl.h"
#include "KvRenderingPreviewCtrl.h"
#include "FontTable.h"
#include "PrintTestSupport.h"

namespace {

// A printing object that writes "Page n" on each of its pages and records what it was asked.
class FakePrintingObject : public KvPrintControllerProtocol {
 public:
  // The operations the object claims to have. The controller goes by these bits, so a test can
  // withdraw one although the method still exists in this class.
  unsigned operations = InitializeLayout | DrawPage | NumberOfPages | PrintDidFinish;
  // Method 1 draws pages by index and gets the preview renderer; method 2 draws the next page in
  // turn and gets the plain one.
  int method = 1;
  qint64 pages = 3;
  KvPrintMargins margins;
  int finishes = 0;
  // Stays -1 until the finish call, so a call that never came differs from each state a job can
  // end with.
  int stateAtFinish = -1;
  QList<QSizeF> layoutSizes;
  QList<qint64> drawnPages;
  int nextPage = 0;

  unsigned implementedOperations() const override { return operations; }
  // A new layout starts the sequence of pages over, otherwise a second layout would continue
  // numbering where the first one stopped.
  void printCtrlInitializeLayoutWithSize(KvPrintController&, const QSizeF& size) override {
    layoutSizes << size;
    nextPage = 0;
  }
  int printMehodsToUse() override { return method; }
  KvPrintMargins getMarginsForBorder() override { return margins; }
  // Pages count from zero and the result tells whether this was the last: with 3 pages, index 2
  // gives 3 >= 3, which is true.
  bool printCtrlDrawPageContentInContextWithRect(KvPrintController&, qint64 page, QPainter* context,
                                                 const QRectF& rect) override {
    drawnPages << page;
    writePage(page, context, rect);
    return page + 1 >= pages;
  }
  qint64 numberOfPages() override { return pages; }
  bool printCtrlDrawNextPageContentInContextWithRect(KvPrintController&, QPainter* context,
                                                     const QRectF& rect) override {
    drawnPages << nextPage;
    writePage(nextPage++, context, rect);
    return true;
  }
  // Must be asked before a page is drawn, when nextPage is the page about to be drawn. With 4
  // pages the answer is true at 0, 1 and 2 and false at 3, the last one.
  bool hasMorePages() override { return nextPage + 1 < pages; }
  // Notes the state at the moment of the call, so tests can check that it was already final when
  // the object was told.
  void kavaroPrintDidFinish(KvPrintController& controller) override {
    ++finishes;
    stateAtFinish = controller.printState();
  }

 private:
  // The number written is the index plus one. Tests search the finished PDF for this text to learn
  // which pages were drawn and in which order.
  static void writePage(qint64 page, QPainter* context, const QRectF& rect) {
    KvPrintHelper::drawStringRectContextFontAlignment(
        QStringLiteral("Page %1").arg(page + 1), QRectF(rect.x() + 10, rect.y() + 10, 200, 40),
        context, kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), 12), 0);
    KvPrintHelper::drawLineFromToSegmentedInContextThickness(
        QPointF(rect.x(), rect.y() + 60), QPointF(rect.right(), rect.y() + 60), false, context, 1);
  }
};

class PrintControllerTest : public testing::Test {
 protected:
  // Errors are collected in a list instead of being shown, so a failing job needs nobody to
  // dismiss an alert.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    controller = std::make_unique<KvPrintController>();
    controller->setErrorPresenter([this](const KvErrorPtr& error) { shownErrors << error; });
  }
  // The error presenter writes to shownErrors, which is declared after the controller and would
  // therefore be destroyed before it. Releasing the controller here keeps the list alive for as
  // long as the presenter can be called.
  void TearDown() override { controller.reset(); }
  QString pdfPath(const char* name) const {
    return QDir(dir.path()).filePath(QString::fromLatin1(name));
  }
  // Starts a job of the object into a PDF file and waits for its end.
  bool printToPDF(const std::shared_ptr<FakePrintingObject>& object, const QString& path,
                  const QPageSize& paper = QPageSize(QPageSize::A4)) {
    // The target is set before the start, so the job runs without a panel. The object is set on
    // each call because a finished job lets go of it.
    controller->setPrintsToPDFFileForTesting(path, paper);
    controller->setPrintingObj(object);
    controller->startPrinting();
    // startPrinting() returns while the job is still running, so the job is driven to its end
    // here. A true result says that printing ended, not that it succeeded.
    return printtest::driveUntil([&] { return !controller->isPrinting(); });
  }

  QTemporaryDir dir;
  std::unique_ptr<KvPrintController> controller;
  QList<KvErrorPtr> shownErrors;
};

TEST_F(PrintControllerTest, SharedInstanceIsTheLastCreatedUntilItGoes) {
  EXPECT_EQ(KvPrintController::getSharedPrintCtrl(), controller.get());
  EXPECT_FALSE(controller->canHaveZeroMargin());
  // Destroying the controller must also clear the shared pointer, or the next caller would get a
  // dangling one. The reset in TearDown() then finds nothing left to delete.
  controller.reset();
  EXPECT_EQ(KvPrintController::getSharedPrintCtrl(), nullptr);
}

TEST_F(PrintControllerTest, OnlyQualifyingObjectsGetARendererOfTheirMethod) {
  using P = KvPrintControllerProtocol;
  // qualifies tells whether the controller accepts the object at all, preview whether its renderer
  // is the preview kind. The two differ when an accepted object uses another method.
  struct Case {
    unsigned operations;
    int method;
    bool qualifies;
    bool preview;
  };
  // An object needs the layout operation and one that draws. The fourth row has both drawing
  // operations but no layout and is refused; the fifth is accepted, but its method 3 has no
  // renderer.
  for (const Case& c : {Case{P::InitializeLayout | P::DrawPage, 1, true, true},
                        Case{P::InitializeLayout | P::DrawNextPage, 2, true, false},
                        Case{P::InitializeLayout, 1, false, false},
                        Case{P::DrawPage | P::DrawNextPage, 1, false, false},
                        Case{P::InitializeLayout | P::DrawPage, 3, true, false}}) {
    auto object = std::make_shared<FakePrintingObject>();
    object->operations = c.operations;
    object->method = c.method;
    // The same controller serves all rows, so a refused object must also push out the one accepted
    // before it: after the third row the object is null, not that of the second.
    controller->setPrintingObj(object);
    EXPECT_EQ(controller->printingObj() != nullptr, c.qualifies) << c.operations;
    EXPECT_EQ(dynamic_cast<KvRenderingPreviewCtrl*>(controller->renderer()) != nullptr, c.preview);
    if (c.qualifies && c.method == 2) {
      EXPECT_NE(controller->renderer(), nullptr);
    }
    if (c.method == 3) {
      EXPECT_EQ(controller->renderer(), nullptr) << "no renderer, no printing";
    }
    if (!c.qualifies) {
      // With no object accepted, a start must leave the controller idle.
      controller->startPrinting();
      EXPECT_FALSE(controller->isPrinting());
    }
  }
}

TEST_F(PrintControllerTest, PreviewRendererLaysOutTheObjectsPagesAndTheirRange) {
  auto object = std::make_shared<FakePrintingObject>();
  controller->setPrintingObj(object);
  auto* renderer = dynamic_cast<KvRenderingPreviewCtrl*>(controller->renderer());
  ASSERT_NE(renderer, nullptr);
  const QRectF imageable = controller->imageablePageBounds();
  // Setting the rectangle lays the pages out at once, which is why the size and the page count can
  // be checked without starting a job.
  renderer->setMaxPrintableRect(imageable);
  EXPECT_EQ(object->layoutSizes.value(0), imageable.size());
  EXPECT_EQ(renderer->pdfDocument().size(), 3);
  int first = 0, count = 0;
  // The range counts from one, unlike the page indexes handed to the object.
  ASSERT_TRUE(renderer->knowsPageRange(&first, &count));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(renderer->maxNumberOfPages(), 4);
  // Printing page 1 draws index 0 at one page height; y = 0 draws nothing.
  const double h = renderer->calculatePrintHeight();
  QImage image(10, 10, QImage::Format_ARGB32);
  QPainter painter(&image);
  // Forgets what was recorded so far, so the list shows just what the two calls below draw.
  object->drawnPages.clear();
  renderer->drawRectInContext(QRectF(0, 0, renderer->calculatePrintWidth(), h), painter);
  EXPECT_TRUE(object->drawnPages.isEmpty());
  // The page follows from the top edge divided by the page height: h / h is page 1, which is index
  // 0. A top edge of 0 gives page 0, which does not exist.
  renderer->drawRectInContext(QRectF(0, h, renderer->calculatePrintWidth(), h), painter);
  EXPECT_EQ(object->drawnPages, QList<qint64>{0});
  // Zero-sized page rectangles lay out Letter pages.
  object->layoutSizes.clear();
  // This renderer was given a printable rectangle above, so an empty page rectangle falls back to
  // that size.
  renderer->createPDFDataWithRect(QRectF());
  EXPECT_EQ(object->layoutSizes.value(0), imageable.size());
  controller->setPrintingObj(nullptr);
  EXPECT_EQ(controller->renderer(), nullptr);
  // A new renderer has no printable rectangle yet, so here the empty rectangle ends at 612 by 792
  // points, the Letter size.
  auto fresh = std::make_shared<FakePrintingObject>();
  controller->setPrintingObj(fresh);
  controller->renderer()->createPDFDataWithRect(QRectF());
  EXPECT_EQ(fresh->layoutSizes.value(0), QSizeF(612, 792));
}

TEST_F(PrintControllerTest, WithoutPageCountOnePageIsLaidOut) {
  auto object = std::make_shared<FakePrintingObject>();
  // The fake's numberOfPages() would still answer 3. The controller's -1 shows that it checks the
  // bit before asking, and the renderer turns that unknown count into one page.
  object->operations &= ~KvPrintControllerProtocol::NumberOfPages;
  controller->setPrintingObj(object);
  EXPECT_EQ(controller->numberOfPages(), -1);
  controller->renderer()->setMaxPrintableRect(QRectF(0, 0, 300, 400));
  EXPECT_EQ(controller->renderer()->numberOfPages(), 1);
  int first = 0, count = 0;
  ASSERT_TRUE(dynamic_cast<KvRenderingPreviewCtrl*>(controller->renderer())
                  ->knowsPageRange(&first, &count));
  EXPECT_EQ(count, 1);
}

TEST_F(PrintControllerTest, PlainRendererStacksPagesUntilNoMoreFollow) {
  auto object = std::make_shared<FakePrintingObject>();
  object->operations = KvPrintControllerProtocol::InitializeLayout |
                       KvPrintControllerProtocol::DrawNextPage |
                       KvPrintControllerProtocol::HasMorePages;
  object->method = 2;
  object->pages = 4;
  controller->setPrintingObj(object);
  KvRenderingCtrl* renderer = controller->renderer();
  // Each page is as high as the rectangle and they are stacked, so 4 pages of 300 make a frame
  // 1200 high.
  renderer->setMaxPrintableRect(QRectF(0, 0, 200, 300));
  EXPECT_EQ(renderer->pdfDocument().size(), 4);
  EXPECT_DOUBLE_EQ(renderer->frame().height(), 4 * 300.0);
  EXPECT_EQ(object->drawnPages, (QList<qint64>{0, 1, 2, 3}));
  // Without hasMorePages the controller answers "last" and draws nothing.
  object->operations &= ~KvPrintControllerProtocol::HasMorePages;
  object->drawnPages.clear();
  // The null painter is acceptable here because the call must return before it draws anything.
  EXPECT_FALSE(controller->isLastPageDrawContentInContextForPageAndRect(nullptr, 1, QRectF()));
  EXPECT_TRUE(object->drawnPages.isEmpty());
}

TEST_F(PrintControllerTest, JobPrintsToPDFAndFinishesOnce) {
  auto object = std::make_shared<FakePrintingObject>();
  const QString path = pdfPath("job.pdf");
  ASSERT_TRUE(printToPDF(object, path));
  EXPECT_EQ(controller->printState(), 1);
  EXPECT_EQ(object->finishes, 1);
  // The state was already 1, printed, when the object received its finish call; it did not change
  // to that afterwards.
  EXPECT_EQ(object->stateAtFinish, 1);
  // The end of the job releases the object, the renderer and the window, so the next job has to
  // set them again.
  EXPECT_EQ(controller->printingObj(), nullptr);
  EXPECT_EQ(controller->renderer(), nullptr);
  EXPECT_EQ(controller->modalWindow(), nullptr);
  EXPECT_EQ(KvPrintOperation::currentOperation(), nullptr);
  EXPECT_TRUE(shownErrors.isEmpty());
  const QJsonObject pdf = printtest::readPdf(path);
  EXPECT_EQ(pdf["pages"].toInt(), 3);
  EXPECT_TRUE(pdf["qpdf_ok"].toBool());
  const QJsonArray size = pdf["sizes"].toArray()[0].toArray();
  // A4 is 210 by 297 mm. At 72 points to the inch of 25.4 mm that makes about 595.3 by 841.9
  // points.
  EXPECT_NEAR(size[0].toDouble(), 595.3, 0.5);
  EXPECT_NEAR(size[1].toDouble(), 841.9, 0.5);
  const QJsonArray texts = pdf["texts"].toArray();
  for (int page = 0; page < 3; ++page)
    EXPECT_TRUE(texts[page].toString().contains(QStringLiteral("Page %1").arg(page + 1)))
        << texts[page].toString().toStdString();
  // The object laid out the printable rectangle of A4 with 3 mm margins.
  ASSERT_FALSE(object->layoutSizes.isEmpty());
  // The last layout is the one that was printed; earlier ones may have used another size. 3 mm are
  // 8.5039 points, so the width is 595.28 - 17.01 = 578.27 and the height 824.88.
  EXPECT_NEAR(object->layoutSizes.last().width(), 595.28 - 2 * 8.5039, 0.5);
  EXPECT_NEAR(object->layoutSizes.last().height(), 841.89 - 2 * 8.5039, 0.5);
}

TEST_F(PrintControllerTest, LetterPaperGivesLetterPages) {
  auto object = std::make_shared<FakePrintingObject>();
  const QString path = pdfPath("letter.pdf");
  ASSERT_TRUE(printToPDF(object, path, QPageSize(QPageSize::Letter)));
  const QJsonArray size = printtest::readPdf(path)["sizes"].toArray()[0].toArray();
  // Letter is 8.5 by 11 inches, which at 72 points each gives 612 by 792.
  EXPECT_NEAR(size[0].toDouble(), 612, 0.5);
  EXPECT_NEAR(size[1].toDouble(), 792, 0.5);
}

TEST_F(PrintControllerTest, SecondStartWhilePrintingIsRefusedAndChangesNothing) {
  auto object = std::make_shared<FakePrintingObject>();
  auto other = std::make_shared<FakePrintingObject>();
  controller->setPrintsToPDFFileForTesting(pdfPath("first.pdf"), QPageSize(QPageSize::A4));
  controller->setPrintingObj(object);
  controller->startPrinting();
  // No events are driven between the start and the calls below, and this assertion makes sure that
  // they meet a job still running.
  ASSERT_TRUE(controller->isPrinting());
  KvRenderingCtrl* renderer = controller->renderer();
  controller->startPrinting();
  // Taking the new object now would exchange the renderer under the running job. The pointers
  // compared below show that both stayed.
  controller->setPrintingObj(other);
  controller->startTransferPrinting();
  EXPECT_TRUE(controller->isPrinting());
  EXPECT_EQ(controller->renderer(), renderer);
  EXPECT_EQ(controller->printingObj(), object);
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller->isPrinting(); }));
  EXPECT_EQ(object->finishes, 1);
  EXPECT_EQ(other->finishes, 0);
  EXPECT_EQ(controller->printState(), 1);
  // The next request prints again.
  ASSERT_TRUE(printToPDF(other, pdfPath("second.pdf")));
  EXPECT_EQ(other->finishes, 1);
}

TEST_F(PrintControllerTest, CancelledPanelEndsWithStateTwo) {
  auto object = std::make_shared<FakePrintingObject>();
  QWidget window;
  window.resize(400, 300);
  // No PDF target is set in this test, so the start opens the print panel, attached to the modal
  // window.
  controller->setPrintingObj(object);
  controller->setModalWindow(&window);
  controller->startPrinting();
  ASSERT_TRUE(controller->isPrinting());
  ASSERT_NE(controller->runningOperation(), nullptr);
  KvPrintPanel* panel = controller->runningOperation()->printPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parentWidget(), &window);
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  EXPECT_EQ(panel->destinationPopUp()->itemText(panel->destinationPopUp()->count() - 1),
            QStringLiteral("PDF file"));
  // Rejecting the panel ends the job before reject() returns, so the checks follow without driving
  // events.
  panel->reject();
  EXPECT_FALSE(controller->isPrinting());
  EXPECT_EQ(controller->printState(), 2);
  EXPECT_EQ(object->finishes, 1);
  // State 2 stands for a job that did not print, and the object still gets its one finish call.
  EXPECT_EQ(object->stateAtFinish, 2);
  EXPECT_EQ(controller->modalWindow(), nullptr);
}

TEST_F(PrintControllerTest, PanelPrintsTheChosenPageRangeToAPDFFile) {
  auto object = std::make_shared<FakePrintingObject>();
  object->pages = 4;
  controller->setPrintingObj(object);
  controller->startPrinting();
  KvPrintPanel* panel = controller->runningOperation()->printPanel();
  ASSERT_NE(panel, nullptr);
  // The PDF file entry is the last in the list, whatever number of printers comes before it.
  panel->destinationPopUp()->setCurrentIndex(panel->destinationPopUp()->count() - 1);
  // Finds the paper by its size id instead of its position or its displayed name.
  panel->paperPopUp()->setCurrentIndex(panel->paperPopUp()->findData(int(QPageSize::Letter)));
  const QString path = pdfPath("range.pdf");
  panel->pdfPathField()->setText(path);
  panel->pageRangeButton()->setChecked(true);
  // The fields count from one and include both ends: 2 to 3 of 4 pages gives a PDF of two.
  panel->fromPageField()->setValue(2);
  panel->toPageField()->setValue(3);
  // The job has run to its end when this returns, so the file can be read straight away.
  panel->printAction();
  EXPECT_FALSE(controller->isPrinting());
  EXPECT_EQ(controller->printState(), 1);
  const QJsonObject pdf = printtest::readPdf(path);
  EXPECT_EQ(pdf["pages"].toInt(), 2);
  const QJsonArray texts = pdf["texts"].toArray();
  EXPECT_TRUE(texts[0].toString().contains(QStringLiteral("Page 2")));
  EXPECT_TRUE(texts[1].toString().contains(QStringLiteral("Page 3")));
  EXPECT_NEAR(pdf["sizes"].toArray()[0].toArray()[0].toDouble(), 612, 0.5);
  // The paper chosen in the panel laid the pages out again at its size before they were drawn.
  ASSERT_FALSE(object->layoutSizes.isEmpty());
  EXPECT_NEAR(object->layoutSizes.last().width(), 612 - 2 * 8.5039, 0.5);
  EXPECT_NEAR(object->layoutSizes.last().height(), 792 - 2 * 8.5039, 0.5);
}

TEST_F(PrintControllerTest, ScalingShrinksThePreviewPages) {
  auto object = std::make_shared<FakePrintingObject>();
  controller->setPrintingObj(object);
  controller->startPrinting();
  ASSERT_NE(controller->runningOperation(), nullptr);
  auto* renderer = dynamic_cast<KvRenderingPreviewCtrl*>(controller->renderer());
  ASSERT_NE(renderer, nullptr);
  const QRectF imageable = controller->imageablePageBounds();
  // The renderer calculates in float, so the double from the page bounds is narrowed before it is
  // compared.
  EXPECT_FLOAT_EQ(renderer->calculatePrintHeight(), float(imageable.height()));
  // The renderer keeps fractions while the scaled bounds are rounded down: a height of 775 would
  // give 387.5 from the one and 387 from the other.
  controller->runningOperation()->setScalingFactor(0.5);
  EXPECT_FLOAT_EQ(renderer->calculatePrintHeight(), float(imageable.height()) * 0.5f);
  EXPECT_EQ(controller->scaledImageablePageBounds().height(), std::floor(imageable.height() * 0.5));
  // Closes the panel so that no job is left running when the fixture releases the controller.
  controller->runningOperation()->printPanel()->reject();
  EXPECT_FALSE(controller->isPrinting());
}

TEST_F(PrintControllerTest, UnwritableFileEndsWithStateTwoAndAnAlert) {
  auto object = std::make_shared<FakePrintingObject>();
  // The file cannot be created because its folder does not exist. The true result means just that
  // the job came to an end; the failure shows in the state and the collected error.
  ASSERT_TRUE(printToPDF(object, pdfPath("missing-folder/job.pdf")));
  EXPECT_EQ(controller->printState(), 2);
  EXPECT_EQ(object->finishes, 1);
  EXPECT_EQ(object->stateAtFinish, 2);
  // Exactly one error must have arrived before the first is read from the list.
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(shownErrors[0]->description().contains(QStringLiteral("missing-folder")));
  EXPECT_FALSE(QFile::exists(pdfPath("missing-folder/job.pdf")));
}

TEST_F(PrintControllerTest, MarginsAndTheZeroMarginRuleOfPaperForms) {
  const KvPrintMargins standard{8.5039, 8.5039, 8.5039, 8.5039};
  EXPECT_EQ(controller->getSTDPrintMargins(), standard);
  auto object = std::make_shared<FakePrintingObject>();
  object->operations |= KvPrintControllerProtocol::GetMarginsForBorder;
  object->margins = {-5, 10, 0, 3};
  controller->setPrintingObj(object);
  // A negative margin is raised to 0, while 10, 0 and 3 pass unchanged.
  EXPECT_EQ(controller->getPrintMargins(), (KvPrintMargins{0, 10, 0, 3}));

  struct Case {
    KvPrintMargins margins;
    bool canHaveZero;
    bool fullPage;
  };
  // The full page needs both the controller's permission and four zero margins. The second row
  // lacks the permission, and in the third a single margin of 1 is enough to bring the standard
  // margins back.
  for (const Case& c : {Case{{0, 0, 0, 0}, true, true}, Case{{0, 0, 0, 0}, false, false},
                        Case{{0, 0, 0, 1}, true, false}}) {
    object->margins = c.margins;
    object->finishes = 0;
    controller->setCanHaveZeroMargin(c.canHaveZero);
    controller->setPrintsToPDFFileForTesting(pdfPath("form.pdf"), QPageSize(QPageSize::A4));
    // Set in each round because the job before has released the object.
    controller->setPrintingObj(object);
    controller->startTransferPrinting();
    ASSERT_TRUE(controller->isPrinting());
    // Has to be read while the job runs, since the renderer goes when it ends.
    const QRectF printable = controller->renderer()->maxPrintableRect();
    if (c.fullPage) {
      EXPECT_EQ(printable.topLeft(), QPointF(0, 0));
      EXPECT_NEAR(printable.width(), 595.28, 0.5);
    } else {
      EXPECT_NEAR(printable.x(), 8.5039, 1e-3);
      // With standard margins on both sides, 595.28 - 17.01 leaves 578.27 points; the full page
      // above keeps the whole 595.28.
      EXPECT_NEAR(printable.width(), 595.28 - 2 * 8.5039, 0.5);
    }
    EXPECT_EQ(controller->canHaveZeroMargin(), c.canHaveZero) << "never reset by the controller";
    ASSERT_TRUE(printtest::driveUntil([&] { return !controller->isPrinting(); }));
    EXPECT_EQ(object->finishes, 1);
    // The shared print information starts the next case with the standard margins.
    QPageLayout layout = controller->sharedPrintInfo().pageLayout();
    layout.setMargins(QMarginsF(8.5039, 8.5039, 8.5039, 8.5039));
    controller->sharedPrintInfo().setPageLayout(layout);
  }
}

TEST_F(PrintControllerTest, GeneratedPDFDataHasTheFixedPageSize) {
  // Without a printing object there is nothing to draw and the data is empty, yet the fixed page
  // rectangle is known already.
  EXPECT_TRUE(controller->generatePDFData().isEmpty());
  EXPECT_EQ(controller->printableRect(), QRectF(0, 0, 451, 662));
  auto object = std::make_shared<FakePrintingObject>();
  object->pages = 2;
  controller->setPrintingObj(object);
  // Works without a job or a panel: the finished PDF comes back as bytes, which are written to a
  // file because the reader takes a path.
  const QByteArray data = controller->generatePDFData();
  ASSERT_FALSE(data.isEmpty());
  QFile file(pdfPath("data.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
  // Closing flushes the bytes to disk before the file is read back.
  file.close();
  const QJsonObject pdf = printtest::readPdf(file.fileName());
  EXPECT_EQ(pdf["pages"].toInt(), 2);
  EXPECT_TRUE(pdf["qpdf_ok"].toBool()) << pdf["qpdf_output"].toString().toStdString();
  const QJsonArray size = pdf["sizes"].toArray()[0].toArray();
  EXPECT_NEAR(size[0].toDouble(), 451, 0.5);
  EXPECT_NEAR(size[1].toDouble(), 662, 0.5);
  // Checks the second page, so a file that repeats the first one would not pass.
  EXPECT_TRUE(pdf["texts"].toArray()[1].toString().contains(QStringLiteral("Page 2")))
      << pdf["texts"].toArray()[0].toString().toStdString() << "|"
      << pdf["texts"].toArray()[1].toString().toStdString();
}

// An options view that records the accessory controller it was given.
class FakeAccessory : public KvPrintAccessorizingViewProtocol {
 public:
  KvAccessorizingAdditionalCtrl* ctrl = nullptr;
  // A member and not a heap object, so a Qt parent must never delete it: whoever takes the widget
  // in has to release it before being destroyed itself.
  QWidget widget;
  KvAccessorizingAdditionalCtrl* accessorizingCtrl() const override { return ctrl; }
  void setAccessorizingCtrl(KvAccessorizingAdditionalCtrl* c) override { ctrl = c; }
  QWidget* accessoryWidget() override { return &widget; }
};

TEST(PrintAccessory, FlagFlipsOnEveryUpdateAndTheViewIsGivenBack) {
  FakeAccessory view;
  int observed = 0;
  QList<bool> flags;
  {
    // Lives in an inner block so that its destructor runs before the last check, which expects it
    // to have cleared the view's pointer.
    KvAccessorizingAdditionalCtrl accessory(&view);
    EXPECT_EQ(view.ctrl, &accessory);
    EXPECT_EQ(accessory.view(), &view.widget);
    EXPECT_TRUE(KvAccessorizingAdditionalCtrl::keyPathsForValuesAffectingPreview().contains(
        QStringLiteral("needsPreviewUpdateFlag")));
    EXPECT_TRUE(accessory.localizedSummaryItems().isEmpty());
    accessory.setPreviewObserver([&] {
      ++observed;
      flags << accessory.needsPreviewUpdateFlag();
    });
    // The flag starts as false and flips on each call, so observers see true, false, true. The
    // change is the signal; the value itself carries no meaning.
    for (int i = 0; i < 3; ++i) accessory.needsPreviewUpdate();
  }
  EXPECT_EQ(flags, (QList<bool>{true, false, true}));
  EXPECT_EQ(observed, 3);
  EXPECT_EQ(view.ctrl, nullptr);
}

TEST_F(PrintControllerTest, PanelHostsTheAccessoryAndGivesItBack) {
  auto object = std::make_shared<FakePrintingObject>();
  auto accessory = std::make_unique<FakeAccessory>();
  controller->setPrintingObj(object);
  // Passes a plain pointer: the test keeps ownership, so the panel may only borrow the view.
  controller->setPrintAccessorizing(accessory.get());
  controller->startPrinting();
  KvPrintPanel* panel = controller->runningOperation()->printPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(accessory->widget.parentWidget(), panel);
  ASSERT_NE(accessory->ctrl, nullptr);
  panel->reject();
  // The widget may be released some time after the panel closes, so events are driven until it has
  // no parent. The result is not needed, as the next line reports a timeout.
  printtest::driveUntil([&] { return accessory->widget.parentWidget() == nullptr; }, 2000);
  EXPECT_EQ(accessory->widget.parentWidget(), nullptr);
  EXPECT_EQ(accessory->ctrl, nullptr);
}

// The printing object owns its options view and goes with the job: cancelling the panel must
// give the view back before the object (and the view with it) is released.
TEST_F(PrintControllerTest, CancellingWhenThePrintingObjectOwnsTheAccessoryReleasesInOrder) {
  struct OwningObject : FakePrintingObject {
    // Destroyed together with the printing object, so a panel still holding the widget at that
    // moment would be left with a dead child.
    FakeAccessory accessory;
  };
  auto object = std::make_shared<OwningObject>();
  controller->setPrintingObj(object);
  controller->setPrintAccessorizing(&object->accessory);
  controller->startPrinting();
  // Watches the object without keeping it alive. After the reset below, the references held on the
  // controller's side are the last ones.
  std::weak_ptr<OwningObject> watched = object;
  object.reset();
  KvPrintPanel* panel = controller->runningOperation()->printPanel();
  ASSERT_NE(panel, nullptr);
  panel->reject();
  // No events are driven after reject(), so the object must already be released when that call
  // returns.
  EXPECT_TRUE(watched.expired());
  EXPECT_FALSE(controller->isPrinting());
}

}  // namespace
