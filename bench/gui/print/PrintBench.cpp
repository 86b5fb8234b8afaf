// Printing a transaction list of 10,000 entries: the pagination plus the PDF output beside
// drawing the very same strings at the same positions with QPainter::drawText into a QPdfWriter
// (recorded once from our own pages), and a preview page change (the printing object draws the
// page again) beside one replay of that page's recorded QPicture.

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QPicture>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"
#include "KvPrintController.h"
#include "KvRenderingCtrl.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListPrintCtrl.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

namespace {

// Times printing a long transaction list to PDF and redrawing single preview pages, each against a
// plainer way to get similar output. PrintWorld fills a temporary database, builds the list over
// it and draws every page once into a TextRecorder, which yields the strings, positions and fonts
// for the drawText baseline. The benchmarks share that world through thePrintWorld, and those that
// print through its controller set a printing object and clear it again when done. The picture
// baseline gets its pages from the renderer before its loop starts, so recording them is not
// timed.
constexpr int kEntries = 10000;
// In points: A4 is about 595 by 842, and 3 mm is about 8.5, so 595 - 17 = 578 and 842 - 17 = 825.
const QRectF kPage(0, 0, 578, 825);  // A4 inside 3 mm margins

// One string drawn on a page: where, in which font.
struct DrawnText {
  // In page coordinates, with the painter's transform already applied.
  QPointF at;
  QString text;
  QFont font;
};

// A paint device that keeps the texts drawn on it (and ignores everything else).
class TextRecorder : public QPaintDevice {
 public:
  QList<DrawnText> texts;

  // QPainter asks for the engine here and does not take it over; the recorder keeps ownership.
  QPaintEngine* paintEngine() const override { return engine_.get(); }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return int(kPage.width());
      case PdmHeight:
        return int(kPage.height());
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        // At 72 dots per inch one device unit is one point, the unit of kPage, so recorded
        // positions need no conversion.
        return 72;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        // Qt expects this ratio as an integer multiplied by its fixed scale, so this value stands
        // for a ratio of 1.
        return int(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    // By claiming all features the engine has QPainter pass drawing on untransformed instead of
    // emulating it, which is why drawTextItem maps the point itself.
    explicit Engine(TextRecorder* owner) : QPaintEngine(AllFeatures), owner_(owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Qt's fallbacks of the two polygon forms call each other: one must end the chain.
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      // With a translation of (10, 20), text drawn at (5, 5) is stored at (15, 25). Only the point
      // is mapped; the font is stored as it was set, without any scale from the transform.
      owner_->texts << DrawnText{painter()->transform().map(p), item.text(), item.font()};
    }
    Type type() const override { return User; }

   private:
    TextRecorder* owner_;
  };
  // The engine merely stores the pointer it is given, so passing this while the recorder is still
  // being built does no harm.
  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>(this);
};

struct PrintWorld {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* account = nullptr;
  std::unique_ptr<KvTransactionListCtrl> list;
  std::unique_ptr<KvPrintController> controller;
  QList<QList<DrawnText>> pageTexts;  // the strings our pages draw, page by page

  PrintWorld() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath("B4 - Print.kvdb")),
        std::make_shared<KvCLedgerEntityManagerFactory>());
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(QStringLiteral("Giro"));
    account->setIban(QStringLiteral("DE89370400440532013000"));
    // Turned off before the import, so that 10,000 new entries do not pile up as undo steps.
    db->managedObjectContext()->undoManager()->disableUndoRegistration();
    const QStringList titles = {"Rent", "Groceries Müller", "Bäckerei", "Salary", "Insurance",
                                "Fuel", "Pharmacy",         "Books",    "Coffee", "Transfer"};
    const QStringList comments = {"", "monthly", "paid cash", "refund", ""};
    const QStringList partners = {"", "Shop", "Landlord", "Employer", "Café Central"};
    // The fixed seed makes each run print the same entries, which keeps timings comparable.
    std::mt19937 rng(66);
    const QDateTime first(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
    tm->beginBatchImport();
    for (int i = 0; i < kEntries; ++i) {
      const qint64 cents = std::uniform_int_distribution<qint64>(-50000, 50000)(rng);
      // Dates repeat after 365 entries, so entries 0 and 365 both fall on 1 January 2025. 10,000 =
      // 27 * 365 + 145, so the first 145 days get 28 entries and the rest 27.
      KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
          KvHelper::helper()->addOneDayRecurrences(first, quint64(i % 365)),
          kvp::Decimal(cents).multiplyingByPowerOf10(-2), account);
      // The suffix runs from 0 to 96: entry 100 gets a 3.
      entry->setTitle(titles[int(rng() % titles.size())] + QString::number(i % 97));
      const QString comment = comments[int(rng() % comments.size())];
      // Two of the five comments are empty and leave the field unset, so rows differ in what they
      // have to draw. The random number is drawn either way.
      if (!comment.isEmpty()) entry->setComment(comment);
      const QString partner = partners[int(rng() % partners.size())];
      if (!partner.isEmpty()) entry->setTransfer_text(partner);
    }
    // The batch is closed before the list is built over the account.
    tm->endBatchImport();
    list = std::make_unique<KvTransactionListCtrl>(tm);
    list->setAccounts(QList<KvCDAccount*>{account});
    controller = std::make_unique<KvPrintController>();
    // The strings of every page as our layout draws them.
    KvTransactionListPrintCtrl layout(list.get());
    // Sets the page size for the layout before the page count is read below.
    layout.initializeLayoutWithSize(kPage.size());
    for (qint64 page = 0; page < layout.numberOfPages(); ++page) {
      // A fresh recorder for each page keeps the pages' strings apart.
      TextRecorder recorder;
      QPainter painter(&recorder);
      layout.printCtrlDrawPageContentInContextWithRect(*controller, page, &painter, kPage);
      // Ends painting before the texts are taken and before the recorder goes out of scope; a
      // paint device must outlive its active painter.
      painter.end();
      pageTexts << recorder.texts;
    }
  }
  // Takes things down from the user to the used: first the controller, then the list, which is cut
  // off from the transactions manager before it is deleted, and the database last.
  ~PrintWorld() {
    controller.reset();
    list->setTransaction_manager(nullptr);
    list.reset();
    db->closeDatabase();
  }
};

PrintWorld* thePrintWorld = nullptr;

// Our pagination and PDF output of the whole list.
void BM_PrintOurs(benchmark::State& state) {
  PrintWorld& w = *thePrintWorld;
  qint64 pages = 0;
  for (auto _ : state) {
    // A new layout in every iteration, so that pagination is timed each time and no earlier result
    // is reused.
    auto layout = std::make_shared<KvTransactionListPrintCtrl>(w.list.get());
    layout->setPrintMode(0);
    w.controller->setPrintingObj(layout);
    const QByteArray pdf = w.controller->renderer()->pdfDataWithRect(kPage);
    pages = layout->numberOfPages();
    benchmark::DoNotOptimize(pdf.size());
    // Makes the controller let go of this layout before the next iteration sets its own.
    w.controller->setPrintingObj(nullptr);
  }
  state.counters["pages"] = double(pages);
}

// The same strings at the same positions, drawn straight into a PDF.
void BM_PrintDrawText(benchmark::State& state) {
  PrintWorld& w = *thePrintWorld;
  for (auto _ : state) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(96);
    // The size is given in points with no margins, so the origin is the corner of the page, as it
    // is in kPage.
    writer.setPageLayout(QPageLayout(QPageSize(kPage.size(), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    QPainter painter(&writer);
    // Converts points to writer units: 96 / 72 = 1.33, so a text at 72 points lands at 96 units,
    // one inch from the edge.
    const double scale = writer.resolution() / 72.0;
    for (qsizetype page = 0; page < w.pageTexts.size(); ++page) {
      // The writer already has its first page open when painting begins; calling newPage for page
      // 0 too would put a blank page in front.
      if (page > 0) writer.newPage();
      // Without save and restore the scale would multiply from page to page: 1.33 on the first,
      // 1.78 on the second.
      painter.save();
      painter.scale(scale, scale);
      for (const DrawnText& text : w.pageTexts[page]) {
        painter.setFont(text.font);
        painter.drawText(text.at, text.text);
      }
      painter.restore();
    }
    // Completes the PDF, so the buffer holds the whole document when its size is read.
    painter.end();
    benchmark::DoNotOptimize(data.size());
  }
}

// A preview page change: the printing object draws the page again into the preview.
void BM_PreviewPageOurs(benchmark::State& state) {
  PrintWorld& w = *thePrintWorld;
  auto layout = std::make_shared<KvTransactionListPrintCtrl>(w.list.get());
  w.controller->setPrintingObj(layout);
  KvRenderingCtrl* renderer = w.controller->renderer();
  renderer->setMaxPrintableRect(kPage);
  QImage image(int(kPage.width()), int(kPage.height()), QImage::Format_ARGB32_Premultiplied);
  qint64 page = 0;
  for (auto _ : state) {
    // Clears the previous page. The picture benchmark does the same inside its loop, so the cost
    // is on both sides.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer->drawPageAtIndexInRect(page, kPage, painter);
    painter.end();
    // Steps through all pages and starts over, so the time is a mean over the list instead of that
    // of one page. The page count must not be zero.
    page = (page + 1) % renderer->numberOfPages();
  }
  w.controller->setPrintingObj(nullptr);
}

// One replay of the page's recorded picture.
void BM_PreviewPagePicture(benchmark::State& state) {
  PrintWorld& w = *thePrintWorld;
  auto layout = std::make_shared<KvTransactionListPrintCtrl>(w.list.get());
  w.controller->setPrintingObj(layout);
  KvRenderingCtrl* renderer = w.controller->renderer();
  renderer->setMaxPrintableRect(kPage);
  // Fetched once, before timing, so the loop measures replay alone.
  const QList<QPicture> pages = renderer->pdfDocument();
  QImage image(int(kPage.width()), int(kPage.height()), QImage::Format_ARGB32_Premultiplied);
  qsizetype page = 0;
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(QPointF(0, 0), pages[page]);
    painter.end();
    page = (page + 1) % pages.size();
  }
  w.controller->setPrintingObj(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  PrintWorld w;  // the store and the recorded strings before any timing
  thePrintWorld = &w;
  benchmark::RegisterBenchmark("ListToPDF_vs_drawText/Ours", BM_PrintOurs)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ListToPDF_vs_drawText/Baseline", BM_PrintDrawText)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PreviewPage_vs_picture/Ours", BM_PreviewPageOurs)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PreviewPage_vs_picture/Baseline", BM_PreviewPagePicture)
      ->Unit(benchmark::kMillisecond);
  // The names pair up by the part before the slash, and the "Baseline" passed here matches the
  // ending of the plain variants.
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  // Cleared while w still exists, so the global never points to a destroyed world.
  thePrintWorld = nullptr;
  return result;
}
