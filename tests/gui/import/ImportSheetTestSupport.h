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
#include "KvImportSheetServices.h"
#include "KvImportSheetWindow.h"
#include "KvOsxDBWindow.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"

namespace importsheettest {

// Runs the event loop until `done` holds, at most `ms` milliseconds.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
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
