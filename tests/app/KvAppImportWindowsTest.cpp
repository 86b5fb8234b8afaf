// Imports started from the application's own windows, as a user starts them: files dropped on a
// database's tile in the database manager, a file opened while several databases are open, a
// previous-version package chosen with the manager's import button. One application start and
// one password-protected database made by the database manager serve every case.
#include "../gui/import/ImportSheetTestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QTableView>

#include <random>

#include "../core/cryptstore/SqlcipherCli.h"
#include "AppWindowTestSupport.h"
#include "KvLabel.h"
#include "Decimal.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCImportAccountSettings.h"
#include "KvCImportCSVManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvDatabaseMgrGuiMainView.h"
#include "KvDatabaseView.h"
#include "KvDatabasesView.h"
#include "KvImportCSVDataView.h"
#include "KvImportCSVFormatEncodingSettingsView.h"
#include "KvImportCSVGuiCtrl.h"
#include "KvImportCSVInfoCancelAcceptView.h"
#include "KvImportDatabaseSelectionGuiCtrl.h"
#include "KvImportProgressView.h"
#include "KvImportCSVTableHeaderView.h"
#include "KvImportSelectionGuiCtrl.h"
#include "KvImportSelectionView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxSecureTextField.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvPopUpButton.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

using namespace importsheettest;

namespace {

const QString kPassword = QStringLiteral("Haushalt 2026 & Co");
const QString kOldPassword = QStringLiteral("Alt3Pass");

// Answers every password question of the program (the password window and the password alert)
// with `password`, from a timer: both run while the caller waits. Counts the answers.
class PasswordAnswerer {
 public:
  explicit PasswordAnswerer(QString password) : password_(std::move(password)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start();
  }
  int answers() const { return answers_; }

 private:
  void answer() {
    // The question's own window: the alert or password window the field lies in (a sheet is a
    // window of its own inside the window it is shown on).
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* field = dynamic_cast<KvOsxSecureTextField*>(widget);
      if (!field || field->objectName() != QLatin1String("secureField") || !field->isVisible())
        continue;
      QWidget* window = field->window();
      if (answered_.contains(window)) continue;
      // Keys reach the field only once it edits: typed earlier on a busy machine they were lost,
      // the empty password refused, and the question waited for an answer that never came.
      const QWidget* focus = QApplication::focusWidget();
      if (!focus || (focus != field && !field->isAncestorOf(focus))) continue;
      KvButton* ok = window->findChild<KvButton*>(QStringLiteral("okButton"));
      for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* button = dynamic_cast<KvButton*>(child); !ok && button && button->text() == "OK")
          ok = button;
      if (!ok) continue;
      answered_ << window;
      ++answers_;
      QTest::keyClicks(field, password_);
      ok->click();
      return;
    }
  }

  QString password_;
  QTimer timer_;
  QList<QPointer<QWidget>> answered_;
  int answers_ = 0;
};

// Remembers whether an import's progress sheet was shown, and the last line it showed.
class ProgressSheetWatch : public QObject {
 public:
  ProgressSheetWatch() { qApp->installEventFilter(this); }
  ~ProgressSheetWatch() override { qApp->removeEventFilter(this); }
  bool shown = false;
  QString lastLine;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
    if (auto* sheet = dynamic_cast<KvImportSheetWindow*>(object); sheet && sheet->contentView())
      for (QWidget* part : sheet->contentView()->findChildren<QWidget*>())
        if (auto* progress = dynamic_cast<KvImportProgressView*>(part)) {
          shown = true;
          lastLine = progress->progressInfoText();
        }
    return false;
  }
};

// A bank's export of `count` rows in German number format with a header line; every 13th row
// has a day that cannot be read. Seeded, so every run reads the same file.
struct GeneratedFile {
  QByteArray bytes;
  QStringList titles;   // per file row (row 0 the header)
  QStringList amounts;  // as written
  QList<bool> readable;
};

GeneratedFile generatedFile(int count) {
  GeneratedFile file;
  std::mt19937 random(2026);
  file.bytes = "Buchungstag;Betrag;Verwendungszweck;Notiz\n";
  file.titles << QString();
  file.amounts << QString();
  file.readable << false;
  for (int row = 1; row <= count; ++row) {
    const qint64 cents = qint64(random() % 400000) - 200000;
    const qint64 euros = qAbs(cents) / 100;
    QString amount = QLocale(QLocale::German).toString(euros) + QLatin1Char(',') +
                     QString::number(qAbs(cents) % 100).rightJustified(2, QLatin1Char('0'));
    if (cents < 0) amount.prepend(QLatin1Char('-'));
    const bool readable = row % 13 != 0;
    const QString day =
        readable
            ? QDate(2026, 1, 1).addDays(int(random() % 300)).toString(QStringLiteral("dd.MM.yyyy"))
            : QStringLiteral("??.05.2026");
    const QString title = QStringLiteral("Posten %1").arg(row);
    file.bytes +=
        (day + ';' + amount + ';' + title + ";note " + QString::number(row) + '\n').toUtf8();
    file.titles << title;
    file.amounts << amount;
    file.readable << readable;
  }
  return file;
}

// python3's decimal module compares what the file says with what was stored: every expected
// title has its amount, nothing else is stored. Returns the script's complaint, empty when equal.
QString compareAmountsWithPython(const QMap<QString, QString>& expectedGerman,
                                 const QMap<QString, QString>& stored) {
  QJsonObject expected, got;
  for (auto it = expectedGerman.cbegin(); it != expectedGerman.cend(); ++it)
    expected.insert(it.key(), it.value());
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) got.insert(it.key(), it.value());
  const QByteArray input =
      QJsonDocument(QJsonObject{{"expected", expected}, {"stored", got}}).toJson();
  const QString script = QStringLiteral(
      "import json, sys\n"
      "from decimal import Decimal\n"
      "d = json.load(sys.stdin)\n"
      "want = {k: Decimal(v.replace('.', '').replace(',', '.')) for k, v in "
      "d['expected'].items()}\n"
      "got = {k: Decimal(v) for k, v in d['stored'].items()}\n"
      "bad = [k for k in set(want) | set(got) if want.get(k) != got.get(k)]\n"
      "print('; '.join('%s: %s != %s' % (k, want.get(k), got.get(k)) for k in sorted(bad)))\n");
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
  if (!python.waitForStarted(10000)) return QStringLiteral("python3 did not start");
  python.write(input);
  python.closeWriteChannel();
  python.waitForFinished(30000);
  if (python.exitCode() != 0) return QString::fromUtf8(python.readAllStandardError());
  return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

void clickTableRow(QTableView& table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  table.scrollTo(table.model()->index(row, 2));
  const QRect cell = table.visualRect(table.model()->index(row, 2));
  QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers, cell.center());
}

// The alert shown now, if any.
QWidget* visibleAlert() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String("KvAlertWindow")) return w;
  return nullptr;
}

// The alerts of earlier imports answered, as the user does with Return.
void answerAlerts() {
  for (int i = 0; i < 10 && visibleAlert(); ++i) {
    QTest::keyClick(visibleAlert(), Qt::Key_Return);
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
  }
}

// The colour drawn in the middle of a row's title cell.
QColor rowColour(QTableView& table, int row) {
  table.scrollTo(table.model()->index(row, 2));
  const QRect cell = table.visualRect(table.model()->index(row, 2));
  const QImage picture = table.viewport()->grab().toImage();
  const qreal ratio = picture.devicePixelRatio();
  return picture.pixelColor(int((cell.right() - 3) * ratio), int(cell.center().y() * ratio));
}

class AppImportWindowsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManager::kOpenLastDatabaseKey);
    // The program's services, as its start installs them.
    KvAppServices::installServices();
    delegate = new KvOsxAppDelegate();
    delegate->applicationDidFinishLaunching();
    ctrl = dynamic_cast<KvDatabaseGuiCtrl*>(delegate->databaseGuiCtrl().get());
    if (!ctrl || !kvtest::waitUntil([] { return ctrl->isVisible(); })) return;
    databases = delegate->mainAppManager()->theDatabaseManager();
    household = makeClosedDatabase(QStringLiteral("Household"));
    openWithPassword(household);
  }
  static void TearDownTestSuite() {
    if (delegate) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("KvAlertWindow")) w->close();
      for (const QUrl& url : databases ? databases->openDatabaseURLs() : QList<QUrl>())
        if (KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url))
          db->waitForCryptAndSyncThread();
      delegate->terminate();
    }
    delete delegate;
    delegate = nullptr;
    ctrl = nullptr;
    databases = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void SetUp() override {
    ASSERT_TRUE(ctrl && databases && databases->isDatabaseOpenAtURL(household));
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // A closed database `name` made by the database manager, with a Giro account, protected by
  // the password.
  static QUrl makeClosedDatabase(const QString& name) {
    const QUrl url = databases->createNewDatabaseWithName(name);
    EXPECT_FALSE(url.isEmpty());
    EXPECT_TRUE(databases->openDatabaseAtURL(url));
    KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
    if (!db) return url;
    db->setLastRunningSetupVersion(2);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
    giro->setTitle(QStringLiteral("Giro"));
    giro->setCurrency(QStringLiteral("EUR"));
    db->managedObjectContext()->processPendingChanges();
    db->saveChanges(nullptr);
    KvErrorPtr error;
    EXPECT_TRUE(db->setNewPasswordWithOldPasswordError(kPassword, QString(), &error));
    db->waitForCryptAndSyncThread();
    databases->closeDatabaseAtURL(url);
    EXPECT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    return url;
  }
  // Opens `url` from its tile, the password typed into the question.
  static void openWithPassword(const QUrl& url) {
    PasswordAnswerer answerer(kPassword);
    ctrl->databasesView()->openDatabaseAtURL(url);
    EXPECT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(url); },
                                  std::chrono::seconds(30)));
    EXPECT_EQ(answerer.answers(), 1);
    EXPECT_TRUE(kvtest::waitUntil([&] {
      KvOpenDatabaseGuiCtrl* window = windowOf(url);
      return window && window->mainWindow() && window->mainWindow()->isVisible();
    }));
  }
  static KvCOpenDatabaseManager* database(const QUrl& url) {
    return databases->openDatabaseManagerForURL(url);
  }
  static KvOpenDatabaseGuiCtrl* windowOf(const QUrl& url) {
    KvCOpenDatabaseManager* db = database(url);
    return db ? dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl()) : nullptr;
  }
  static KvCDAccount* giroOf(const QUrl& url) {
    const auto* user = dynamic_cast<const KvCDUser*>(database(url)->currentUser());
    if (!user || !user->mainAccountList()) return nullptr;
    for (KvCDAccount* account : user->mainAccountList()->allIncludesAccounts())
      if (account->title() == QStringLiteral("Giro")) return account;
    return nullptr;
  }
  static QList<KvCDEntry*> entriesOf(const QUrl& url, KvCDAccount* account) {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    QList<KvCDEntry*> result;
    for (kvp::ManagedObject* object :
         database(url)->managedObjectContext()->executeFetchRequest(request).value_or(
             QList<kvp::ManagedObject*>()))
      if (auto* e = dynamic_cast<KvCDEntry*>(object))
        if (KvCTransactionsManager::accountOf(e) == account && !e->isDeleted()) result << e;
    return result;
  }
  static KvDatabaseView* tileFor(const QUrl& url) {
    for (KvDatabaseView* tile : ctrl->databasesView()->localDatabaseViewsArray())
      if (tile->dataDict().value("url").toUrl() == url) return tile;
    return nullptr;
  }
  // Drops `files` on the tile of `target` as a file manager does: enter, move, drop.
  static void dropOnTile(const QUrl& target, const QList<QUrl>& files) {
    ctrl->showDatabaseManagerGui(databases);
    KvDatabasesView* grid = ctrl->databasesView();
    KvDatabaseView* tile = tileFor(target);
    ASSERT_NE(tile, nullptr);
    QMimeData data;
    data.setUrls(files);
    const QPoint at = QRectF(tile->geometry()).center().toPoint();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
  }
  // Chooses Giro in the account selection shown on `url`'s window.
  static void chooseGiro(const QUrl& url) {
    QWidget* main = windowOf(url)->mainWindow();
    ASSERT_TRUE(
        waitFor([&] { return shownContent<KvImportSelectionView>(main) != nullptr; }, 20000));
    KvImportSelectionView* selection = shownContent<KvImportSelectionView>(main);
    const auto* user = dynamic_cast<const KvCDUser*>(database(url)->currentUser());
    const int row = int(user->mainAccountList()->allIncludesAccounts().indexOf(giroOf(url)));
    ASSERT_GE(row, 0);
    KvOsxTableView* list = selection->tableView()->osxTableView();
    const QRectF rect = list->rectOfRow(row);
    QTest::mouseClick(
        list, Qt::LeftButton, Qt::NoModifier,
        QPoint(int(rect.center().x()), int(rect.center().y() - list->scrollOffset())));
    ASSERT_EQ(selection->selectedRow(), row);
    QTest::mouseClick(selection->okButton(), Qt::LeftButton);
  }
  QUrl writeFile(const QString& name, const QByteArray& bytes) const {
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
  }
  static QStringList waitingCopies() {
    return QDir(databases->tempFilesForImportFolderURL().toLocalFile())
        .entryList(QDir::Files | QDir::NoDotAndDotDot);
  }

  QTemporaryDir dir;
  static KvOsxAppDelegate* delegate;
  static KvDatabaseGuiCtrl* ctrl;
  static KvCDatabaseManager* databases;
  static QUrl household;
};

KvOsxAppDelegate* AppImportWindowsTest::delegate = nullptr;
KvDatabaseGuiCtrl* AppImportWindowsTest::ctrl = nullptr;
KvCDatabaseManager* AppImportWindowsTest::databases = nullptr;
QUrl AppImportWindowsTest::household;

}  // namespace

// A generated file dropped on the open database's tile: the account selection, then the CSV
// sheet; date, amount and title chosen by header clicks, two rows unchecked, Accept. The progress
// sheet shows, and the stored entries are exactly the checked rows with a readable day, their
// amounts as python3's decimal module reads the file. The same file again: every imported row
// is marked as already in the account (drawn yellow), the others are not.
TEST_F(AppImportWindowsTest, ADroppedCSVFileImportsTheCheckedReadableRows) {
  const GeneratedFile generated = generatedFile(120);
  const QUrl file = writeFile(QStringLiteral("umsaetze.csv"), generated.bytes);
  KvOpenDatabaseGuiCtrl* window = windowOf(household);
  KvCDAccount* giro = giroOf(household);
  ASSERT_TRUE(window && giro);
  const qsizetype before = entriesOf(household, giro).size();

  dropOnTile(household, {file});
  chooseGiro(household);
  ASSERT_TRUE(waitFor([&] { return csvSheetOf(window) != nullptr; }));
  KvImportCSVGuiCtrl* sheet = csvSheetOf(window);
  EXPECT_EQ(sheet->window()->parentWidget(), window->mainWindow());
  KvImportCSVDataView* data = sheet->dataView();
  ASSERT_EQ(data->numberOfRows(), generated.titles.size());
  assignColumns(*sheet);
  ASSERT_TRUE(sheet->infoCancelAcceptView()->acceptButton()->isEnabled());
  QTableView* table = data->importDataTableView();
  clickTableRow(*table, 3);
  clickTableRow(*table, 5, Qt::ControlModifier);
  QTest::mouseClick(data->uncheckSelectedRowsButton(), Qt::LeftButton);
  ASSERT_FALSE(data->isRowMarkedForImport(3));
  ASSERT_FALSE(data->isRowMarkedForImport(5));
  QMap<QString, QString> expected;
  for (int row = 1; row < generated.titles.size(); ++row) {
    EXPECT_EQ(data->isRowValid(row), generated.readable[row]) << row;
    if (row != 3 && row != 5 && generated.readable[row])
      expected.insert(generated.titles[row], generated.amounts[row]);
  }

  ProgressSheetWatch progress;
  QTest::mouseClick(sheet->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor(
      [&] {
        return !database(household)->isAnyImportRunning() && csvSheetOf(window) == nullptr &&
               entriesOf(household, giro).size() > before;
      },
      60000));
  EXPECT_TRUE(progress.shown);
  EXPECT_EQ(progress.lastLine,
            QStringLiteral("%1 of %1 transactions imported").arg(expected.size()));
  QMap<QString, QString> stored;
  for (KvCDEntry* e : entriesOf(household, giro)) stored.insert(e->title(), e->amount().toString());
  EXPECT_EQ(stored.size(), expected.size());
  EXPECT_EQ(compareAmountsWithPython(expected, stored), QString());

  // The same file again.
  dropOnTile(household, {file});
  chooseGiro(household);
  ASSERT_TRUE(waitFor([&] { return csvSheetOf(window) != nullptr; }));
  sheet = csvSheetOf(window);
  data = sheet->dataView();
  table = data->importDataTableView();
  EXPECT_EQ(data->columnSelections(), (QList<qint64>{0, 1, 5, -1}));
  for (int row = 1; row < generated.titles.size(); ++row)
    EXPECT_EQ(data->isRowAtIndexAlreadyImported(row), expected.contains(generated.titles[row]))
        << row;
  // Yellow over the imported rows: much less blue than red and green; not over the others.
  const QColor imported = rowColour(*table, 1), skipped = rowColour(*table, 3);
  EXPECT_LT(imported.blue() + 60, imported.red()) << imported.name().toStdString();
  EXPECT_LT(imported.blue() + 60, imported.green()) << imported.name().toStdString();
  EXPECT_GT(skipped.blue() + 30, skipped.red()) << skipped.name().toStdString();
  // Red over a checked row whose day cannot be read.
  ASSERT_TRUE(data->isRowMarkedForImport(13));
  const QColor unreadable = rowColour(*table, 13);
  EXPECT_LT(unreadable.green() + 40, unreadable.red()) << unreadable.name().toStdString();
  QTest::keyClick(sheet->window(), Qt::Key_Escape);
  EXPECT_TRUE(waitFor(
      [&] { return csvSheetOf(window) == nullptr && !database(household)->isAnyImportRunning(); }));
  EXPECT_EQ(entriesOf(household, giro).size(), stored.size());
}

// In a rupiah account a file's rupiah are rupiah: "Rp 50.000" imports as 50000 through the
// window, never 500. The heading the user unchecks is passed over; every other row is imported or
// named in the warning at the end, a row without digits before the first date and an amount in
// kronor among them.
TEST_F(AppImportWindowsTest, ARupiahFileImportsRupiahAndNamesEveryRowButTheHeading) {
  KvOpenDatabaseGuiCtrl* window = windowOf(household);
  KvCDAccount* giro = giroOf(household);
  ASSERT_TRUE(window && giro);
  giro->setCurrency(QStringLiteral("IDR"));
  // The warnings of earlier imports are answered, as the user does with Return: only this
  // import's is read.
  answerAlerts();
  ASSERT_EQ(visibleAlert(), nullptr);
  QSet<KvCDEntry*> before;
  for (KvCDEntry* e : entriesOf(household, giro)) before.insert(e);
  const QUrl file = writeFile(QStringLiteral("rupiah.csv"),
                              "Buchungstag;Betrag;Verwendungszweck\n"
                              ";n/a;Shop\n"
                              "03.03.2026;Rp 50.000;Rupiah rent\n"
                              "04.03.2026;-Rp 1.250.000;Rupiah car\n"
                              "05.03.2026;kr 50,00;Kronor\n");
  dropOnTile(household, {file});
  chooseGiro(household);
  ASSERT_TRUE(waitFor([&] { return csvSheetOf(window) != nullptr; }));
  KvImportCSVGuiCtrl* sheet = csvSheetOf(window);
  KvImportCSVDataView* data = sheet->dataView();
  ASSERT_EQ(data->numberOfRows(), 5);
  assignColumns(*sheet);
  QTableView* table = data->importDataTableView();
  clickTableRow(*table, 0);
  QTest::mouseClick(data->uncheckSelectedRowsButton(), Qt::LeftButton);
  ASSERT_FALSE(data->isRowMarkedForImport(0));
  const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
  if (!folder.isEmpty())
    sheet->window()->grab().save(folder + QStringLiteral("/rupiah-csv-sheet.png"));
  QTest::mouseClick(sheet->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor(
      [&] { return !database(household)->isAnyImportRunning() && csvSheetOf(window) == nullptr; },
      60000));
  QMap<QString, kvp::Decimal> stored;
  for (KvCDEntry* e : entriesOf(household, giro))
    if (!before.contains(e)) stored.insert(e->title(), e->amount());
  EXPECT_EQ(stored.keys(), (QStringList{"Rupiah car", "Rupiah rent"}));
  EXPECT_EQ(stored.value("Rupiah rent"), kvp::Decimal(50000));
  EXPECT_EQ(stored.value("Rupiah car"), kvp::Decimal(-1250000));
  // The warning names the other two rows: 2 imported + 2 named + the heading == 5 rows.
  QStringList shown;
  ASSERT_TRUE(waitFor([&] {
    shown.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible())
        for (QWidget* part : w->findChildren<QWidget*>())
          if (const auto* label = dynamic_cast<const KvLabel*>(part)) shown << label->text();
    return shown.join(u'\n').contains(QStringLiteral("IDR"));
  }));
  const QString text = shown.join(u'\n');
  EXPECT_TRUE(text.contains(QStringLiteral("Row 2: it has no date"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(
      "Row 5: the amount “kr 50,00” names another currency than the account’s (IDR)")))
      << text.toStdString();
  if (QWidget* alert = visibleAlert(); alert && !folder.isEmpty())
    alert->grab().save(folder + QStringLiteral("/rupiah-csv-warning.png"));
  if (QWidget* alert = visibleAlert()) QTest::keyClick(alert, Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return visibleAlert() == nullptr; }));
  giro->setCurrency(QStringLiteral("EUR"));
}

// A bank's rupiah file into a rupiah account whose earlier CSV import kept "1,234.56": once the
// columns are set by hand, the number format left alone, the sheet shows "1.234,56", worked out
// from the amounts as the import reads them ("Rp" taken off, no rupiah amount with three
// decimals), and every amount is imported at its value, never a thousandth of it.
TEST_F(AppImportWindowsTest, ARupiahFileIsReadInRupiahWhateverFormatAnEarlierFileKept) {
  KvOpenDatabaseGuiCtrl* window = windowOf(household);
  KvCDAccount* giro = giroOf(household);
  ASSERT_TRUE(window && giro);
  giro->setCurrency(QStringLiteral("IDR"));
  answerAlerts();
  ASSERT_EQ(visibleAlert(), nullptr);
  KvCImportAccountSettings::setImportSettingsForFileSource(
      giro, {{QStringLiteral("NumberFormat"), 0}, {QStringLiteral("DateFormat"), 1}},
      QStringLiteral("csv"));
  QSet<KvCDEntry*> before;
  for (KvCDEntry* e : entriesOf(household, giro)) before.insert(e);
  const QUrl file = writeFile(QStringLiteral("rupiah-bank.csv"),
                              "01.03.2026;Rp 50.000;Sewa\n"
                              "02.03.2026;-Rp 12.500;Biaya\n"
                              "03.03.2026;Rp 1.000.000;Gaji\n"
                              "04.03.2026;25.000 Rp;Hadiah\n");
  dropOnTile(household, {file});
  chooseGiro(household);
  ASSERT_TRUE(waitFor([&] { return csvSheetOf(window) != nullptr; }));
  KvImportCSVGuiCtrl* sheet = csvSheetOf(window);
  KvImportCSVDataView* data = sheet->dataView();
  ASSERT_EQ(data->numberOfRows(), 4);
  chooseTypeByHeaderClick(*data, 0, 0);
  chooseTypeByHeaderClick(*data, 1, 1);
  chooseTypeByHeaderClick(*data, 2, 5);
  KvPopUpButton* numbers = sheet->formatEncodingSettingsView()->numberFormatPopUpButton();
  ASSERT_TRUE(waitFor([&] {
    return numbers->selectedItem() && numbers->selectedItem()->tag() == 1;
  })) << (numbers->selectedItem() ? numbers->selectedItem()->tag() : -1);
  QTest::mouseClick(sheet->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor(
      [&] { return !database(household)->isAnyImportRunning() && csvSheetOf(window) == nullptr; },
      60000));
  QMap<QString, kvp::Decimal> stored;
  for (KvCDEntry* e : entriesOf(household, giro))
    if (!before.contains(e)) stored.insert(e->title(), e->amount());
  EXPECT_EQ(stored.value("Sewa"), kvp::Decimal(50000));
  EXPECT_EQ(stored.value("Biaya"), kvp::Decimal(-12500));
  EXPECT_EQ(stored.value("Gaji"), kvp::Decimal(1000000));
  EXPECT_EQ(stored.value("Hadiah"), kvp::Decimal(25000));
  EXPECT_EQ(stored.size(), 4);
  answerAlerts();
  giro->setCurrency(QStringLiteral("EUR"));
}

// Only the row the user leaves unticked is a heading. The sheet proposes a first row that reads as
// one (no digit in its date and amount columns) unticked, where the user sees it; every other row
// is imported or named, and a heading the user ticks again is named. Each import's rows add up:
// imported + named + unticked == rows.
TEST_F(AppImportWindowsTest, AHeadingFirstRowStartsUntickedAndEveryOtherRowIsImportedOrNamed) {
  KvOpenDatabaseGuiCtrl* window = windowOf(household);
  KvCDAccount* giro = giroOf(household);
  ASSERT_TRUE(window && giro);
  struct Case {
    const char* name;
    QByteArray bytes;
    QList<qint64> columns;  // the type of each column
    bool tickHeadingAgain;
    QStringList imported;
    QStringList named;  // the rows the warning names
  };
  const Case cases[] = {
      {"heading.csv",
       "Datum;Betrag;Text\n03.03.2026;-2,50;Heading rent\n;n/a;Heading shop\n",
       {0, 1, 5},
       false,
       {"Heading rent"},
       {"Row 3: it has no date"}},
      {"issue.csv",
       "Titel;Betrag;Datum\nShop;n/a;\nRent;-2,50;03.03.2014\n",
       {5, 1, 0},
       false,
       {"Rent"},
       {"Row 2: it has no date"}},
      {"ticked.csv",
       "Datum;Betrag;Text\n04.03.2026;-3,50;Ticked rent\n",
       {0, 1, 5},
       true,
       {"Ticked rent"},
       {"Row 1: the date \u201cDatum\u201d cannot be read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 10 && visibleAlert(); ++i) {
      QTest::keyClick(visibleAlert(), Qt::Key_Return);
      for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
    }
    ASSERT_EQ(visibleAlert(), nullptr);
    QSet<KvCDEntry*> before;
    for (KvCDEntry* e : entriesOf(household, giro)) before.insert(e);
    dropOnTile(household, {writeFile(QString::fromLatin1(c.name), c.bytes)});
    chooseGiro(household);
    ASSERT_TRUE(waitFor([&] { return csvSheetOf(window) != nullptr; }));
    KvImportCSVGuiCtrl* sheet = csvSheetOf(window);
    KvImportCSVDataView* data = sheet->dataView();
    const int rows = int(data->numberOfRows());
    ASSERT_EQ(rows, 3 - int(c.tickHeadingAgain));
    for (int column = 0; column < c.columns.size(); ++column)
      chooseTypeByHeaderClick(*data, column, c.columns[column]);
    KvPopUpButton* numbers = sheet->formatEncodingSettingsView()->numberFormatPopUpButton();
    ASSERT_NE(numbers->menu()->itemWithTag(1), nullptr);
    numbers->menu()->itemWithTag(1)->trigger();
    // The heading is proposed unticked, the other rows ticked.
    EXPECT_FALSE(data->isRowMarkedForImport(0));
    for (int row = 1; row < rows; ++row) EXPECT_TRUE(data->isRowMarkedForImport(row)) << row;
    if (c.tickHeadingAgain) {
      clickTableRow(*data->importDataTableView(), 0);
      QTest::mouseClick(data->checkSelectedRowsButton(), Qt::LeftButton);
      ASSERT_TRUE(data->isRowMarkedForImport(0));
      // A change of the column types leaves the user's tick alone.
      chooseTypeByHeaderClick(*data, 0, 0);
      ASSERT_TRUE(data->isRowMarkedForImport(0));
    }
    int unticked = 0;
    for (int row = 0; row < rows; ++row) unticked += data->isRowMarkedForImport(row) ? 0 : 1;
    QTest::mouseClick(sheet->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return !database(household)->isAnyImportRunning() && csvSheetOf(window) == nullptr; },
        60000));
    QStringList stored;
    for (KvCDEntry* e : entriesOf(household, giro))
      if (!before.contains(e)) stored << e->title();
    stored.sort();
    EXPECT_EQ(stored, c.imported);
    QString text;
    ASSERT_TRUE(waitFor([&] {
      QStringList shown;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
          for (QWidget* part : w->findChildren<QWidget*>())
            if (const auto* label = dynamic_cast<const KvLabel*>(part)) shown << label->text();
      text = shown.join(u'\n');
      return text.contains(QStringLiteral("Row "));
    }));
    QStringList named;
    for (const QString& line : text.split(u'\n'))
      if (line.startsWith(QStringLiteral("Row "))) named << line;
    // The alert shows its text in more than one label; each row is named once.
    named.removeDuplicates();
    EXPECT_EQ(named, c.named) << text.toStdString();
    EXPECT_EQ(stored.size() + named.size() + unticked, rows);
    if (QWidget* alert = visibleAlert()) QTest::keyClick(alert, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return visibleAlert() == nullptr; }));
  }
}

// A category file dropped on the tile of the open database adds its categories.
TEST_F(AppImportWindowsTest, ADroppedCategoryFileAddsItsCategories) {
  const QUrl file = writeFile(
      QStringLiteral("Reisen.kvo3cat"),
      QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<categories>"
                        "<category name=\"Reisen\"><keywords>hotel flug</keywords>"
                        "<subcategories><category name=\"Fl\xc3\xbcge\"/>"
                        "<category name=\"Unterk\xc3\xbcnfte\"/></subcategories></category>"
                        "</categories>\n"));
  const auto categoryNames = [] {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Category"));
    QStringList names;
    for (kvp::ManagedObject* object :
         database(household)->managedObjectContext()->executeFetchRequest(request).value_or(
             QList<kvp::ManagedObject*>()))
      if (!object->isDeleted()) names << object->stringValue(QStringLiteral("name"));
    return names;
  };
  ASSERT_FALSE(categoryNames().contains(QStringLiteral("Reisen")));
  dropOnTile(household, {file});
  ASSERT_TRUE(waitFor([&] {
    const QStringList names = categoryNames();
    return names.contains(QStringLiteral("Reisen")) &&
           names.contains(QString::fromUtf8("Fl\xc3\xbcge")) &&
           names.contains(QString::fromUtf8("Unterk\xc3\xbcnfte"));
  }));
  EXPECT_TRUE(waitFor([&] { return !database(household)->isAnyImportRunning(); }));
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String("KvAlertWindow")) w->close();
}

// A file opened while two databases are open asks which database takes it; the chosen one,
// closed, opens with its password and imports the file. Cancel of the question keeps no copy.
TEST_F(AppImportWindowsTest, AFileOpenedWithTwoDatabasesOpenGoesToTheChosenOne) {
  const QUrl second = databases->createNewDatabaseWithName(QStringLiteral("Second"));
  ASSERT_TRUE(databases->openDatabaseAtURL(second));
  const QUrl archive = makeClosedDatabase(QStringLiteral("Archive"));
  ASSERT_TRUE(databases->isDatabaseOpenAtURL(second));
  ASSERT_FALSE(databases->isDatabaseOpenAtURL(archive));
  const QUrl file =
      writeFile(QStringLiteral("konto.csv"), QByteArrayLiteral("01.03.2026;-12,50;Bakery\n"
                                                               "02.03.2026;1.250,00;Salary\n"
                                                               "03.03.2026;-3,20;Kiosk\n"));
  const auto chooser = [] {
    KvImportDatabaseSelectionGuiCtrl* found = nullptr;
    for (QObject* child : ctrl->window()->children())
      if (auto* selection = dynamic_cast<KvImportDatabaseSelectionGuiCtrl*>(child))
        if (selection->sheetWindow() && selection->sheetWindow()->isVisible()) found = selection;
    return found;
  };

  // Cancel: no database opens, the waiting copy goes.
  ASSERT_TRUE(delegate->applicationOpenFile(file.toLocalFile()));
  ASSERT_TRUE(waitFor([&] { return chooser() != nullptr; }));
  EXPECT_EQ(waitingCopies().size(), 1);
  EXPECT_EQ(chooser()->databasesToShow().size(), 3);
  QTest::mouseClick(chooser()->selectionView()->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return chooser() == nullptr && waitingCopies().isEmpty(); }));
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(archive));

  // The closed database chosen.
  PasswordAnswerer answerer(kPassword);
  ASSERT_TRUE(delegate->applicationOpenFile(file.toLocalFile()));
  ASSERT_TRUE(waitFor([&] { return chooser() != nullptr; }));
  KvImportDatabaseSelectionGuiCtrl* selection = chooser();
  const int row = int(selection->databasesToShow().indexOf(archive));
  ASSERT_GE(row, 0);
  selection->selectRow(row);
  QTest::mouseClick(selection->selectionView()->okButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return databases->isDatabaseOpenAtURL(archive); }, 30000));
  EXPECT_EQ(answerer.answers(), 1);
  ASSERT_TRUE(waitFor([&] { return windowOf(archive) && windowOf(archive)->mainWindow(); }));
  chooseGiro(archive);
  ASSERT_TRUE(waitFor([&] { return csvSheetOf(windowOf(archive)) != nullptr; }));
  KvImportCSVGuiCtrl* sheet = csvSheetOf(windowOf(archive));
  // Asked for while the database's window was still being made, the sheet stands over it.
  ASSERT_TRUE(waitFor([&] { return sheet->window()->isVisible(); }));
  EXPECT_TRUE(kvtest::standsOver(sheet->window(), windowOf(archive)->mainWindow()));
  assignColumns(*sheet);
  QTest::mouseClick(sheet->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
  KvCDAccount* giro = giroOf(archive);
  ASSERT_TRUE(waitFor([&] {
    return entriesOf(archive, giro).size() == 3 && !database(archive)->isAnyImportRunning();
  }));
  QMap<QString, QString> stored;
  for (KvCDEntry* e : entriesOf(archive, giro)) stored.insert(e->title(), e->amount().toString());
  EXPECT_EQ(stored,
            (QMap<QString, QString>{{"Bakery", "-12.5"}, {"Salary", "1250"}, {"Kiosk", "-3.2"}}));
  for (KvCDEntry* e : entriesOf(household, giroOf(household)))
    EXPECT_NE(e->title(), QStringLiteral("Bakery"));
  EXPECT_TRUE(waitFor([&] { return waitingCopies().isEmpty(); }));
  for (const QUrl& url : {second, archive}) {
    database(url)->waitForCryptAndSyncThread();
    databases->closeDatabaseAtURL(url);
    EXPECT_TRUE(waitFor([&] { return !databases->isDatabaseOpenAtURL(url); }));
  }
}

// A previous-version package chosen with the database manager's import button: the grid shows
// the running conversion with its progress, then the new database. The sqlcipher shell opens the
// new store with the old password, and its entries are the package's.
TEST_F(AppImportWindowsTest, APreviousVersionPackageConvertsFromTheImportButton) {
  // The package: a user protected by the password, an account with three entries.
  const auto object = [](const char* entity, const char* id, const QJsonObject& values) {
    return QJsonObject{{"entity", entity}, {"id", id}, {"values", values}};
  };
  const auto day = [](int d) {
    return QJsonObject{
        {"date",
         double(QDateTime(QDate(2019, 6, d), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch() -
                978307200)}};
  };
  const QMap<QString, QString> entries{{"Miete", "-850.00"},
                                       {"Gehalt", "2310.55"},
                                       {"B\xc3\xa4"
                                        "ckerei",
                                        "-4.35"}};
  QJsonArray objects;
  objects << object(
      "User", "u",
      {{"name", "Old User"},
       {"currency", "eur"},
       {"use_password", true},
       {"password_test_string",
        QString::fromLatin1(
            QCryptographicHash::hash(kOldPassword.toUtf8(), QCryptographicHash::Md5).toHex())},
       {"account_list", "@root"}});
  objects << object("AccountList", "root", {{"name", "All"}});
  objects << object("Account", "a", {{"name", "Giro"}, {"currency", "eur"}});
  objects << object("IndexObject", "i", {{"index", 0}, {"object", "@a"}, {"list", "@root"}});
  int n = 1;
  for (auto it = entries.cbegin(); it != entries.cend(); ++it, ++n)
    objects << object("Entry", QByteArray("e" + QByteArray::number(n)).constData(),
                      {{"account", "@a"},
                       {"name", it.key()},
                       {"amount", QJsonObject{{"decimal", it.value()}}},
                       {"date", day(n)}});
  const QString scenario = QDir(dir.path()).filePath(QStringLiteral("scenario.json"));
  {
    QFile out(scenario);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(QJsonObject{{"version", 3},
                                        {"form", "encrypted"},
                                        {"archive_password", kOldPassword},
                                        {"objects", objects}})
                  .toJson());
  }
  const QString package = QDir(dir.path()).filePath(QStringLiteral("Alte Bücher.Kavaro3"));
  QProcess maker;
  maker.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("tests/core/import/kavaro3/make_kavaro3_package.py"),
               QDir(QStringLiteral(KV_RESOURCES_DIR))
                   .absoluteFilePath(QStringLiteral("model/kavaro3/Kavaro3_DataModel.json")),
               package, scenario});
  ASSERT_TRUE(maker.waitForFinished(60000));
  ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
  const QUrl old = QUrl::fromLocalFile(package);
  const QList<QUrl> before = databases->availableDatabases();

  // The import button, the package chosen in its panel.
  ctrl->showDatabaseManagerGui(databases);
  QTest::mouseClick(ctrl->mainView()->importDatabaseBtn(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return ctrl->importPanel() && ctrl->importPanel()->isVisible(); }));
  QFileDialog* panel = ctrl->importPanel();
  panel->setDirectory(dir.path());
  panel->selectFile(package);
  // What the grid shows while the conversion runs: its tile and the progress on it.
  QList<double> shownProgress;
  bool tileShown = false;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (KvDatabaseView* tile : ctrl->databasesView()->localDatabaseViewsArray())
      if (tile->dataDict().value("isImportingDatabase").toBool() &&
          tile->dataDict().value("url").toUrl() == old) {
        tileShown = true;
        const double progress = tile->dataDict().value("importProgress").toDouble();
        if (shownProgress.isEmpty() || shownProgress.last() != progress) shownProgress << progress;
      }
  });
  watch.start();
  PasswordAnswerer answerer(kOldPassword);
  QMetaObject::invokeMethod(panel, &QDialog::accept, Qt::QueuedConnection);
  ASSERT_TRUE(
      waitFor([&] { return databases->availableDatabases().size() == before.size() + 1; }, 120000))
      << "the panel is in "
      << (ctrl->importPanel() ? ctrl->importPanel()->directory().absolutePath().toStdString()
                              : std::string("no panel"));
  watch.stop();
  EXPECT_EQ(answerer.answers(), 1);
  EXPECT_TRUE(tileShown);
  EXPECT_TRUE(std::any_of(shownProgress.cbegin(), shownProgress.cend(), [](double p) {
    return p > 0 && p < 1;
  })) << shownProgress.size();
  // In order, and never past the end.
  EXPECT_TRUE(std::is_sorted(shownProgress.cbegin(), shownProgress.cend()));
  EXPECT_LE(shownProgress.value(shownProgress.size() - 1, 0), 1.0);
  QUrl converted;
  for (const QUrl& url : databases->availableDatabases())
    if (!before.contains(url)) converted = url;
  ASSERT_FALSE(converted.isEmpty());
  EXPECT_TRUE(waitFor([&] {
    return tileFor(converted) != nullptr &&
           !tileFor(converted)->dataDict().value("isImportingDatabase").toBool();
  }));
  for (KvDatabaseView* tile : ctrl->databasesView()->localDatabaseViewsArray())
    EXPECT_FALSE(tile->dataDict().value("isImportingDatabase").toBool());

  // The independent shell reads the new store with the old password.
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(converted).toLocalFile();
  const auto shell = SqlcipherCli::run(
      store, QStringLiteral(".mode list\n.separator |\nSELECT ZTITLE, ZAMOUNT FROM TE_BASISENTRY;"),
      kOldPassword);
  ASSERT_EQ(shell.exitCode, 0) << shell.errors.toStdString();
  QMap<QString, QString> read;
  for (const QString& line : shell.output.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(u'|');
    ASSERT_EQ(fields.size(), 2) << line.toStdString();
    read.insert(fields[0], fields[1]);
  }
  ASSERT_EQ(read.keys(), entries.keys()) << shell.output.toStdString();
  for (auto it = entries.cbegin(); it != entries.cend(); ++it)
    EXPECT_EQ(kvp::Decimal::fromString(read.value(it.key())), kvp::Decimal::fromString(it.value()))
        << it.key().toStdString() << " " << read.value(it.key()).toStdString();
  EXPECT_NE(
      SqlcipherCli::run(store, QStringLiteral("SELECT count(*) FROM TE_BASISENTRY;")).exitCode, 0);
}

// A sheet asked for while its database's window is still being made (not yet shown or placed)
// stands over that window where it then shows, kept with it by the window manager.
TEST_F(AppImportWindowsTest, ASheetMadeBeforeItsWindowShowsStandsOverIt) {
  QWidget* main = windowOf(household)->mainWindow();
  ASSERT_TRUE(main);
  main->hide();
  QWidget content;
  content.resize(420, 260);
  auto* sheet = new KvImportSheetWindow(main, &content, false);
  main->move(360, 180);
  main->show();
  ASSERT_TRUE(waitFor([&] { return main->isVisible(); }));
  sheet->show();
  ASSERT_TRUE(waitFor([&] { return sheet->isVisible(); }));
  EXPECT_TRUE(kvtest::standsOver(sheet, main));
  // At the window's top, as a sheet comes out of it.
  EXPECT_EQ(sheet->frameGeometry().top(), main->geometry().top());
  sheet->endSheet(0);
  EXPECT_TRUE(waitFor([&] { return content.parentWidget() == nullptr; }));
}
