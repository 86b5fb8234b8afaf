#include "ImportSheetTestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QTableWidget>

#include "KvButton.h"
#include "KvCImportMT940Manager.h"
#include "KvCheckbox.h"
#include "KvHBCIFormats.h"
#include "KvImportMT940GuiCtrl.h"
#include "KvImportSelectionView.h"
#include "KvLabel.h"
#include "KvMT940ImportSettingsView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"

using namespace importsheettest;

namespace {

QByteArray mt940Statement(const QList<QPair<QByteArray, QByteArray>>& lines) {
  QByteArray data = ":20:STARTUMS\r\n:25:10020030/1234567\r\n:28C:1/1\r\n:60F:C260101EUR0,\r\n";
  for (const auto& [line61, line86] : lines) {
    data += ":61:" + line61 + "\r\n";
    if (!line86.isEmpty()) data += ":86:" + line86 + "\r\n";
  }
  return data + ":62F:C260131EUR0,\r\n-\r\n";
}

// Three lines; the second lacks ?21, the third has ?32 only.
QByteArray threeLines() {
  return mt940Statement({{"2601050105D12,50NMSCNONREF", "166?20Rent?21January?32Landlord"},
                         {"2601060106C100,00NMSCNONREF", "166?20Salary?32Employer"},
                         {"2601070107D3,20NMSCNONREF", "166?20Kiosk?21News?32Kiosk Ltd"}});
}

KvImportMT940GuiCtrl* mt940CtrlOf(KvOpenDatabaseGuiCtrl* window) {
  for (QObject* child : window->children())
    if (auto* ctrl = dynamic_cast<KvImportMT940GuiCtrl*>(child)) return ctrl;
  return nullptr;
}

KvImportMT940GuiCtrl* openMT940Sheet(KvCOpenDatabaseManager& db, KvOpenDatabaseGuiCtrl* window,
                                     const QUrl& file, KvCDAccount* account) {
  if (!db.startImportFromURLForAccount(KvCImportQueue::MT940, file, account)) return nullptr;
  if (!waitFor([&] { return mt940CtrlOf(window) && mt940CtrlOf(window)->window(); }))
    return nullptr;
  return mt940CtrlOf(window);
}

int rowOfKey(KvImportMT940GuiCtrl& ctrl, const QString& key) {
  for (int row = 0; row < (ctrl.tableView() ? ctrl.tableView()->rowCount() : 0); ++row)
    if (ctrl.fieldKeyAt(row) == key) return row;
  return -1;
}

}  // namespace

// Browsing wraps both ways; a target account without stored settings opens split, the keys
// ascending, each where a statement reads it (purpose to the title, partner to the transfer
// text); one-field mode shows the whole text to the title; a line without a key shows an empty
// text, and a target chosen for a key stays when the file is read again.
TEST_F(ImportSheetFixture, MT940SheetBrowsesAndMapsSubFields) {
  KvHBCIFormats::install();  // the application's reader of statement files
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportMT940GuiCtrl* ctrl =
      openMT940Sheet(*db, window, writeFile(QStringLiteral("three.sta"), threeLines()), giro);
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->window()->size(), QSize(600, 480));
  EXPECT_EQ(ctrl->window()->minimumSize(), QSize(600, 480));
  EXPECT_EQ(ctrl->window()->maximumWidth(), 900);
  ASSERT_EQ(ctrl->mt940ImportManager()->dataObjects().size(), 3)
      << (ctrl->mt940ImportManager()->lastReadError()
              ? ctrl->mt940ImportManager()->lastReadError()->description().toStdString()
              : std::string());
  EXPECT_EQ(ctrl->transactionLabel()->text(), QStringLiteral("Entry 1/3"));
  // Split mode at the start: keys ascending, each at its statement target.
  EXPECT_TRUE(ctrl->splitFieldsCheckbox()->isON());
  ASSERT_NE(ctrl->tableView(), nullptr);
  EXPECT_EQ(ctrl->oneFieldTypePopUpButton(), nullptr);
  EXPECT_EQ(ctrl->mappingKeys(), (QStringList{"?20", "?21", "?32"}))
      << ctrl->mappingKeys().value_or(QStringList()).join(',').toStdString();
  EXPECT_EQ(ctrl->mappingNumbers(), (QVariantList{2, 2, 3}));

  // One-field mode: the whole text, the sub-fields' texts without their keys, to the title.
  ctrl->splitFieldsCheckbox()->onButtonClicked();
  ASSERT_TRUE(waitFor([&] { return ctrl->oneFieldTypePopUpButton() != nullptr; }));
  EXPECT_FALSE(ctrl->splitFieldsCheckbox()->isON());
  EXPECT_EQ(ctrl->oneFieldTypePopUpButton()->selectedItem()->tag(), 2);
  EXPECT_EQ(ctrl->tableView(), nullptr);
  EXPECT_EQ(ctrl->oneFieldDescLabel()->text(), QStringLiteral("Rent January Landlord"));
  QTest::mouseClick(ctrl->prevButton(), Qt::LeftButton);
  EXPECT_EQ(ctrl->transactionLabel()->text(), QStringLiteral("Entry 3/3"));
  QTest::mouseClick(ctrl->nextButton(), Qt::LeftButton);
  EXPECT_EQ(ctrl->transactionLabel()->text(), QStringLiteral("Entry 1/3"));
  QTest::mouseClick(ctrl->nextButton(), Qt::LeftButton);
  EXPECT_EQ(ctrl->transactionLabel()->text(), QStringLiteral("Entry 2/3"));
  EXPECT_TRUE(ctrl->amountLabel()->text().contains(QStringLiteral("100")));

  // Back to split mode: the keys start again at their statement targets.
  ctrl->splitFieldsCheckbox()->onButtonClicked();
  ASSERT_TRUE(waitFor([&] { return ctrl->tableView() != nullptr; }));
  EXPECT_TRUE(ctrl->splitFieldsCheckbox()->isON());
  const int title = rowOfKey(*ctrl, QStringLiteral("?20"));
  const int partner = rowOfKey(*ctrl, QStringLiteral("?32"));
  const int details = rowOfKey(*ctrl, QStringLiteral("?21"));
  ASSERT_GE(title, 0);
  ASSERT_GE(partner, 0);
  ASSERT_GE(details, 0);
  EXPECT_EQ(ctrl->fieldPopUpAt(title)->selectedItem()->tag(), 2);
  EXPECT_EQ(ctrl->fieldPopUpAt(details)->selectedItem()->tag(), 2);
  EXPECT_EQ(ctrl->fieldPopUpAt(partner)->selectedItem()->tag(), 3);
  EXPECT_EQ(ctrl->transactionLabel()->text(), QStringLiteral("Entry 2/3"));
  EXPECT_EQ(ctrl->fieldTextAt(title), QStringLiteral("Salary"));
  EXPECT_EQ(ctrl->fieldTextAt(details), QString());  // the second line has no ?21
  ctrl->fieldPopUpAt(details)->menu()->itemWithTag(4)->trigger();
  EXPECT_EQ(ctrl->mappingNumbers(), (QVariantList{2, 4, 3}));
  // Browsing changes the texts, not the targets.
  QTest::mouseClick(ctrl->nextButton(), Qt::LeftButton);
  EXPECT_EQ(ctrl->fieldTextAt(title), QStringLiteral("Kiosk"));
  EXPECT_EQ(ctrl->fieldTextAt(details), QStringLiteral("News"));
  EXPECT_EQ(ctrl->fieldPopUpAt(details)->selectedItem()->tag(), 4);
  // A re-read keeps the targets.
  ctrl->dataObjectsChanged();
  EXPECT_EQ(ctrl->mappingNumbers(), (QVariantList{2, 4, 3}));

  // Return accepts: the stored entries carry the sheet's targets.
  QTest::keyClick(ctrl->window(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !db->isAnyImportRunning(); }));
  EXPECT_TRUE(waitFor([&] { return mt940CtrlOf(window) == nullptr; }));
  QMap<QString, QString> stored;
  for (KvCDEntry* e : entriesOf(giro))
    stored.insert(e->title(),
                  e->transfer_text() + "|" + e->comment() + "|" + e->amount().toString());
  EXPECT_EQ(stored, (QMap<QString, QString>{{"Rent", "Landlord|January|-12.5"},
                                            {"Salary", "Employer||100"},
                                            {"Kiosk", "Kiosk Ltd|News|-3.2"}}));
}

// A file without statement lines still shows the sheet: 0/0, "-" for date and amount, and
// browsing does nothing; Escape cancels and frees the queue.
TEST_F(ImportSheetFixture, MT940SheetWithoutLines) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportMT940GuiCtrl* ctrl =
      openMT940Sheet(*db, window, writeFile(QStringLiteral("empty.sta"), mt940Statement({})), giro);
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->transactionLabel()->text(), QStringLiteral("Entry 0/0"));
  EXPECT_EQ(ctrl->dateLabel()->text(), QStringLiteral("Date: -"));
  QTest::mouseClick(ctrl->nextButton(), Qt::LeftButton);
  EXPECT_EQ(ctrl->transactionLabel()->text(), QStringLiteral("Entry 0/0"));
  EXPECT_TRUE(ctrl->okButton()->isEnabled());
  ctrl->window()->resize(1000, 700);
  QApplication::processEvents();
  EXPECT_EQ(ctrl->window()->width(), 900);
  QTest::keyClick(ctrl->window(), Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && mt940CtrlOf(window) == nullptr; }));
  EXPECT_TRUE(entriesOf(giro).isEmpty());
}

// Damaged statement files (seeded flips, cuts, doubled and dropped pieces of a generated file):
// no crash and no sanitizer report; a sheet that opens counts the lines the importer read,
// browses all of them both ways in both modes and draws.
TEST_F(ImportSheetFixture, MT940SheetShowsWhatTheImporterReadsOfDamagedFiles) {
  KvHBCIFormats::install();
  const QString base = QDir(dir.path()).filePath(QStringLiteral("base.sta"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("tests/hbci/formats/make_mt940_statements.py"), base,
                               QStringLiteral("--transactions"), QStringLiteral("12"),
                               QStringLiteral("--seed"), QStringLiteral("9107")}),
            0);
  QFile source(base);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray original = source.readAll();
  KvOpenDatabaseGuiCtrl* window = showWindow();
  QRandomGenerator random(9107);
  int sheets = 0;
  for (int round = 0; round < 16; ++round) {
    QByteArray bytes = original;
    // Besides, sub-fields without end and an amount without digits.
    damageBytes(bytes, random, 5, [](QByteArray& b, int at) {
      b.insert(at, "\r\n:61:2613329999D,NMSC\r\n:86:166?2" + QByteArray(200, '?'));
    });
    SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
    KvImportMT940GuiCtrl* ctrl = openMT940Sheet(
        *db, window, writeFile(QStringLiteral("damaged%1.sta").arg(round), bytes), giro);
    if (!ctrl) {
      ASSERT_TRUE(waitFor([&] { return !db->isAnyImportRunning(); }));
      continue;
    }
    ++sheets;
    const qsizetype lines = ctrl->mt940ImportManager()->dataObjects().size();
    EXPECT_EQ(ctrl->transactionLabel()->text(),
              lines ? QStringLiteral("Entry 1/%1").arg(lines) : QStringLiteral("Entry 0/0"));
    for (bool split : {false, true}) {
      if (split != ctrl->splitFieldsCheckbox()->isON())
        ctrl->splitFieldsCheckbox()->onButtonClicked();
      for (qsizetype step = 0; step < lines + 1; ++step)
        QTest::mouseClick(ctrl->nextButton(), Qt::LeftButton);
      QTest::mouseClick(ctrl->prevButton(), Qt::LeftButton);
      (void)ctrl->window()->grab();
    }
    QTest::mouseClick(ctrl->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([&] { return !db->isAnyImportRunning() && mt940CtrlOf(window) == nullptr; }));
  }
  EXPECT_GT(sheets, 5);
}
