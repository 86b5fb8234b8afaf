#pragma once

#include "../database/DatabaseWindowTestSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QMenu>

#include <functional>

#include "KvAppImportSheetServices.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDUser.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvImportCSVDataView.h"
#include "KvImportCSVFormatEncodingSettingsView.h"
#include "KvImportCSVGuiCtrl.h"
#include "KvImportCSVTableHeaderView.h"
#include "KvImportSheetServices.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvImportSheetWindow.h"
#include "KvOsxDBWindow.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"

namespace importsheettest {

// Runs the event loop until `done` holds, at most `ms` milliseconds.
inline bool waitFor(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The import sheets shown on `window`, newest last.
inline QList<KvImportSheetWindow*> shownSheets(QWidget* window) {
  QList<KvImportSheetWindow*> sheets;
  if (!window) return sheets;
  for (QObject* child : window->children())
    if (auto* sheet = dynamic_cast<KvImportSheetWindow*>(child))
      if (sheet->isVisible() && !sheet->hasEnded()) sheets << sheet;
  return sheets;
}

// Seeded damage to a file's bytes: one to `maxEdits` edits, each a flipped bit, a cut, a piece
// doubled, a piece dropped or (one time in five) what `special` does at the place.
inline void damageBytes(QByteArray& bytes, QRandomGenerator& random, int maxEdits,
                        const std::function<void(QByteArray&, int at)>& special) {
  const int edits = 1 + random.bounded(maxEdits);
  for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
    const int at = random.bounded(int(bytes.size()));
    switch (random.bounded(5)) {
      case 0:
        bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
        break;
      case 1:
        bytes.truncate(at);
        break;
      case 2:
        bytes.insert(at, bytes.mid(random.bounded(int(bytes.size())), random.bounded(400)));
        break;
      case 3:
        bytes.remove(at, random.bounded(200));
        break;
      default:
        special(bytes, at);
        break;
    }
  }
}

// The content of the sheet shown now when it is of class T.
template <class T>
T* shownContent(QWidget* window) {
  const QList<KvImportSheetWindow*> sheets = shownSheets(window);
  return sheets.isEmpty() ? nullptr : dynamic_cast<T*>(sheets.last()->contentView());
}

// Chooses `type` for file column `column` by a click on its header and the menu item.
inline void chooseTypeByHeaderClick(KvImportCSVDataView& view, int column, qint64 type) {
  KvImportCSVTableHeaderView* header = view.headerView();
  const int section = column + 1;
  const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                  header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QAction* wanted = nullptr;
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && action->data().toLongLong() == type) wanted = action;
  ASSERT_NE(wanted, nullptr);
  wanted->trigger();
  menu->close();
}

// Date, amount and title by header clicks, German numbers in the number-format menu.
inline void assignColumns(KvImportCSVGuiCtrl& ctrl) {
  chooseTypeByHeaderClick(*ctrl.dataView(), 0, 0);
  chooseTypeByHeaderClick(*ctrl.dataView(), 1, 1);
  chooseTypeByHeaderClick(*ctrl.dataView(), 2, 5);
  KvPopUpButton* numbers = ctrl.formatEncodingSettingsView()->numberFormatPopUpButton();
  ASSERT_NE(numbers->menu()->itemWithTag(1), nullptr);
  numbers->menu()->itemWithTag(1)->trigger();
}

inline KvImportCSVGuiCtrl* csvSheetOf(QObject* window) {
  for (QObject* child : window->children())
    if (auto* ctrl = dynamic_cast<KvImportCSVGuiCtrl*>(child); ctrl && ctrl->window()) return ctrl;
  return nullptr;
}

// The open database window of the fixture with the import GUI installed and two accounts.
class ImportSheetFixture : public dbwintest::DatabaseWindowFixture {
 protected:
  void SetUp() override {
    DatabaseWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    KvImportSheetServices::install(std::make_shared<KvAppImportSheetServices>());
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    giro = accounts->addNewAccountToAccountList(nullptr);
    giro->setCurrency(QStringLiteral("EUR"));
    giro->setTitle(QStringLiteral("Giro"));
    savings = accounts->addNewAccountToAccountList(nullptr);
    savings->setCurrency(QStringLiteral("EUR"));
    savings->setTitle(QStringLiteral("Savings"));
    db->managedObjectContext()->processPendingChanges();
  }
  void TearDown() override {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    KvImportSheetServices::install(nullptr);
    DatabaseWindowFixture::TearDown();
  }
  QUrl writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
  }
  // The accounts as the account selection lists them.
  QList<KvCDAccount*> accountRows() const {
    const auto* user = dynamic_cast<const KvCDUser*>(db->currentUser());
    return user && user->mainAccountList() ? user->mainAccountList()->allIncludesAccounts()
                                           : QList<KvCDAccount*>();
  }
  QList<KvCDEntry*> entriesOf(KvCDAccount* target) const {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    QList<KvCDEntry*> result;
    for (kvp::ManagedObject* object :
         db->managedObjectContext()->executeFetchRequest(request).value_or(
             QList<kvp::ManagedObject*>()))
      if (auto* e = dynamic_cast<KvCDEntry*>(object))
        if (KvCTransactionsManager::accountOf(e) == target && !e->isDeleted()) result << e;
    return result;
  }

  KvCAccountsManager* accounts = nullptr;
  KvCDAccount* giro = nullptr;
  KvCDAccount* savings = nullptr;
};

}  // namespace importsheettest
