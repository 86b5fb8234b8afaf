// The inspector's attachments row hosting the attachments panel: the row names the count of the
// inspected item's attachments, its button opens and closes the panel for that item, adding and
// deleting through the panel update the count and the open popover's size, and the controller
// follows the selection and the transactions manager.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include "EntryPaneTestSupport.h"
#include "KvButton.h"
#include "KvCDMediaObject.h"
#include "KvCMediaObjectsManager.h"
#include "KvEntryPaneTexts.h"
#include "KvLabel.h"
#include "KvMediaObjectsContentView.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvPopover.h"
#include "KvTableView.h"
#include "UserDefaults.h"

namespace {

using namespace inspectortest;

// Exercises the inspector's attachments button, the popover it toggles and the panel controller
// behind both. Files reach an entry either straight through the controller or by clicking the
// panel's "+" and answering the file dialog; the tests then compare the entry's attachments, the
// button text, the table rows and the popover height. The button, the open panel and the selection
// share the controller's current entry, so most checks read it from more than one side. Popovers
// and dialogs may go away through the event loop, which is why some tests wait instead of checking
// at once.
class EntryPaneMedia : public InspectorFixture {
 protected:
  // Dereferences without a check; the first test asserts that the inspector has this controller.
  KvMediaObjectsGuiCtrl& media() { return *inspector->mediaGuiCtrl(); }
  // Attaches `count` small files to the item through the panel's controller.
  void attach(KvCDBasisEntry* item, int count) {
    QVariantList urls;
    for (int i = 0; i < count; ++i) {
      // The name holds the item's present count and the loop index, so a later call for the same
      // item writes new files: with three attached, adding four makes file-3-0.txt to
      // file-3-3.txt.
      const QString path =
          dir.filePath(QStringLiteral("file-%1-%2.txt").arg(item->media_objects().size()).arg(i));
      QFile file(path);
      // A failure here leaves attach() only, so the test that called it goes on without the
      // attachments.
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("attachment");
      file.close();
      urls << QVariant(QUrl::fromLocalFile(path));
    }
    // The item is passed along explicitly and need not be the inspected one: some tests attach
    // before they inspect.
    media().addMediaItemsToEntry(urls, item);
  }
  QString buttonText() const { return inspector->showMediaButton()->text(); }
  // Builds the expected button text from the same text table as the inspector's strings, with
  // separate wordings for none, one and several: 7 goes into the format as "7".
  static QString countText(int count) {
    if (count == 0) return KvEntryPaneTexts::core("_MEDIA_ADD_MEDIA_OBJECTS_TITLE");
    if (count == 1) return KvEntryPaneTexts::core("_MEDIA_ONE_OBJECT_ASSIGNED_TITLE");
    return KvEntryPaneTexts::coreFormat("_MEDIA_MULTIPLE_NUMBER_OF_OBJECTS_ASSIGNED",
                                        {QString::number(count)});
  }
};

TEST_F(EntryPaneMedia, ControllerTakesTheDatabaseAttachmentsManager) {
  ASSERT_NE(inspector->mediaGuiCtrl(), nullptr);
  EXPECT_EQ(media().mediaObjectsManager(),
            dynamic_cast<KvCMediaObjectsManager*>(tm->mediaObjectsManager()));
  // Needed beside the comparison above, which would also hold if both sides were null.
  EXPECT_NE(media().mediaObjectsManager(), nullptr);
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  inspect({entry});
  EXPECT_EQ(media().currentEntry(), entry);
  // Without a manager the controller keeps neither the manager nor the other database's entry.
  inspector->setTransactionsManager(nullptr);
  EXPECT_EQ(media().mediaObjectsManager(), nullptr);
  EXPECT_EQ(media().currentEntry(), nullptr);
  // Handing the manager back must reconnect the controller as well, so a change of database does
  // not leave the row without attachments.
  inspector->setTransactionsManager(tm);
  EXPECT_EQ(media().mediaObjectsManager(),
            dynamic_cast<KvCMediaObjectsManager*>(tm->mediaObjectsManager()));
}

TEST_F(EntryPaneMedia, RowFollowsTheSelection) {
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  KvCDEntry* other = add(giro, 4, "-6.00", QStringLiteral("Dinner"));
  KvCDSplitEntry* part = split(other, "-2.00");
  struct Case {
    const char* name;
    QList<KvCDBasisEntry*> items;
    bool shown;
    KvCDBasisEntry* current;
  };
  const Case cases[] = {
      {"one entry", {entry}, true, entry},
      {"one split", {part}, true, part},
      {"two entries", {entry, other}, false, part},  // the controller keeps its last item
      {"nothing", {}, false, part},
  };
  // The cases run in order on one inspector and build on each other: "two entries" and "nothing"
  // expect the split because "one split" was the last single item inspected.
  for (const Case& c : cases) {
    inspect(c.items);
    // isHidden() reads the widget's own state, so the check does not depend on the inspector being
    // on the screen.
    EXPECT_EQ(!inspector->mediaLabel()->isHidden(), c.shown) << c.name;
    EXPECT_EQ(!inspector->showMediaButton()->isHidden(), c.shown) << c.name;
    EXPECT_EQ(media().currentEntry(), c.current) << c.name;
  }
}

TEST_F(EntryPaneMedia, ButtonOpensThePanelOfTheItemAndClosesItAgain) {
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  attach(entry, 2);
  inspect({entry});
  EXPECT_EQ(buttonText(), countText(2));
  // The popover is made on demand; selecting an entry does not create it.
  ASSERT_EQ(inspector->mediaPopover(), nullptr);

  inspector->showMedia();
  ASSERT_NE(inspector->mediaPopover(), nullptr);
  KvPopover& popover = *inspector->mediaPopover();
  EXPECT_TRUE(popover.isOpen());
  EXPECT_EQ(popover.delegate(), inspector.get());
  EXPECT_EQ(popover.positionView(), inspector->showMediaButton());
  EXPECT_EQ(popover.lastArrowDirection(), 4);
  EXPECT_EQ(media().popoverOfContentView(), &popover);
  KvMediaObjectsContentView* panel = media().contentView();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(popover.contentView(), panel);
  EXPECT_EQ(panel->mediaObjectsTableView()->numberOfRows(), 2);
  // Two rows of 40 and a fixed 80 give a height of 160, at a width of 350.
  EXPECT_EQ(popover.contentSize(), QSizeF(350, 2 * 40 + 80));

  // A second click closes it; a third opens a fresh panel of the same item.
  inspector->showMedia();
  EXPECT_EQ(inspector->mediaPopover(), nullptr);
  EXPECT_EQ(media().popoverOfContentView(), nullptr);
  inspector->showMedia();
  ASSERT_NE(inspector->mediaPopover(), nullptr);
  EXPECT_TRUE(inspector->mediaPopover()->isOpen());
  EXPECT_EQ(media().contentView()->mediaObjectsTableView()->numberOfRows(), 2);

  // Closing from outside (a click beside it) lets the inspector forget it.
  inspector->mediaPopover()->close();
  // Unlike closing through the button, closing the popover itself is followed by a wait until the
  // inspector has dropped it.
  EXPECT_TRUE(spinUntil([&] { return inspector->mediaPopover() == nullptr; }));
  EXPECT_EQ(media().popoverOfContentView(), nullptr);
}

TEST_F(EntryPaneMedia, PlusInThePanelOpensTheFileDialogOnTheWindowWorkedIn) {
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  inspect({entry});
  inspector->show();
  // The click below is sent to a window, so the inspector and then the popover must be exposed
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
  // The camera question is answered with no, so the result does not depend on the machine's
  // hardware and "+" leads to the file dialog.
  media().setCameraCheck([] { return false; });
  inspector->showMedia();
  ASSERT_NE(inspector->mediaPopover(), nullptr);
  KvButton* plus = media().contentView()->addMediaButton();
  ASSERT_NE(plus, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(plus->window()));
  // A quick click on "+", through the popover's window as the window system delivers it.
  QWindow* popup = plus->window()->windowHandle();
  const QPoint at = plus->mapTo(plus->window(), plus->rect().center());
  QTest::mousePress(popup, Qt::LeftButton, {}, at);
  // The last argument is a delay of one millisecond before the release.
  QTest::mouseRelease(popup, Qt::LeftButton, {}, at, 1);
  // Looks through all top-level widgets, since a dialog is a window of its own even when it has a
  // parent.
  const auto shownDialog = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible())
        return dialog;
    // The cast gives both returns the same type, which the deduced return type of the lambda
    // requires.
    return static_cast<QFileDialog*>(nullptr);
  };
  ASSERT_TRUE(spinUntil([&] { return shownDialog() != nullptr; }));
  // QPointer turns null if the dialog is deleted, so the check after the popover has closed can
  // tell a deleted dialog from a hidden one.
  QPointer<QFileDialog> dialog = shownDialog();
  // Qt deletes children along with their parent, so a dialog parented to the inspector's window
  // outlives the popover.
  EXPECT_EQ(dialog->parentWidget(), inspector->window());
  // The popover closing (as it does when the dialog takes the focus) leaves the dialog up.
  if (inspector->mediaPopover()) inspector->mediaPopover()->close();
  EXPECT_TRUE(spinUntil([&] { return inspector->mediaPopover() == nullptr; }));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  dialog->reject();
  inspector->hide();
}

// A new user's first file dialog opens in the documents folder the desktop names, not in the
// folder the program was started from; once files were added from a folder it opens there.
TEST_F(EntryPaneMedia, FileDialogOpensInTheDocumentsThenWhereFilesWereAddedFrom) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
  const QString userDirs = QDir(config).filePath(QStringLiteral("user-dirs.dirs"));
  // The test writes this file and removes it at the end, so it stops here if one exists. The guard
  // that removes it has not been set up yet, so an existing file stays as it is.
  ASSERT_FALSE(QFile::exists(userDirs));
  const QString documents = dir.filePath(QStringLiteral("Papers"));
  ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(config));
  {
    // The inner scope closes the file, which puts its content on disk before the documents folder
    // is looked up.
    QFile file(userDirs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // QStandardPaths reads the documents folder from this entry on Linux desktops.
    file.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
  }
  const QString key = QStringLiteral("lastMediaObjectsAddFolderPath");
  // A folder remembered from an earlier run would take the place of the documents folder in the
  // first check.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
  // Runs on every way out of the test, a failed ASSERT included, so neither the setting nor the
  // file reaches later tests.
  const auto restore = qScopeGuard([&] {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    QFile::remove(userDirs);
  });
  const QString receipts = dir.filePath(QStringLiteral("Receipts"));
  ASSERT_TRUE(QDir().mkpath(receipts));
  const QString receipt = QDir(receipts).filePath(QStringLiteral("receipt.txt"));
  {
    QFile file(receipt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("receipt");
  }

  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  inspect({entry});
  inspector->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
  media().setCameraCheck([] { return false; });
  const auto openDialog = [&]() -> QFileDialog* {
    // Opens the popover only if none is open, because showMedia() would close one that is.
    if (!inspector->mediaPopover()) inspector->showMedia();
    KvButton* plus = inspector->mediaPopover() ? media().contentView()->addMediaButton() : nullptr;
    if (!plus || !QTest::qWaitForWindowExposed(plus->window())) return nullptr;
    QWindow* popup = plus->window()->windowHandle();
    const QPoint at = plus->mapTo(plus->window(), plus->rect().center());
    QTest::mousePress(popup, Qt::LeftButton, {}, at);
    QTest::mouseRelease(popup, Qt::LeftButton, {}, at, 1);
    // The outcome of the wait is not looked at here; if no dialog came up, the caller's ASSERT on
    // the returned pointer reports it.
    spinUntil([&] { return media().currentPanel() && media().currentPanel()->isVisible(); });
    return media().currentPanel();
  };

  QPointer<QFileDialog> dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->parentWidget(), inspector->window());
  // Canonical paths resolve symbolic links, so a temporary folder reached through a link still
  // compares equal.
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
  EXPECT_NE(QDir(dialog->directory()).canonicalPath(), QDir::current().canonicalPath());
  // The user types where the receipt is and presses Return.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  // Types the full path, so the file is found although the dialog stands in the documents folder.
  QTest::keyClicks(name, receipt);
  QTest::keyClick(name, Qt::Key_Return);
  // Accepting may hide the dialog or delete it, and either counts as closed. The attachment is
  // waited for separately, as it may come later.
  ASSERT_TRUE(spinUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
  ASSERT_TRUE(spinUntil([&] { return entry->media_objects().size() == 1; }));

  dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(receipts).canonicalPath());
  dialog->reject();
  // The folder used last has gone: the documents again.
  ASSERT_TRUE(QDir(receipts).removeRecursively());
  dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
  dialog->reject();
  inspector->hide();
}

TEST_F(EntryPaneMedia, AddingAndDeletingUpdateTheCountAndTheOpenPanel) {
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  inspect({entry});
  EXPECT_EQ(buttonText(), countText(0));
  inspector->showMedia();
  ASSERT_NE(inspector->mediaPopover(), nullptr);
  // An empty panel is one row high.
  EXPECT_EQ(inspector->mediaPopover()->contentSize().height(), 120);

  // add is what each step attaches and rows the running total: 0 + 1 = 1, 1 + 2 = 3, 3 + 4 = 7.
  const struct {
    int add;
    int rows;
  } steps[] = {{1, 1}, {2, 3}, {4, 7}};
  for (const auto& step : steps) {
    attach(entry, step.add);
    EXPECT_EQ(entry->media_objects().size(), step.rows);
    EXPECT_EQ(buttonText(), countText(step.rows)) << step.rows;
    EXPECT_EQ(media().mediaObjectsCountForCurrentEntry(), step.rows);
    EXPECT_EQ(media().contentView()->mediaObjectsTableView()->numberOfRows(), step.rows);
    // The height grows with the rows up to five: one row gives 120, three give 200, and seven give
    // 5 * 40 + 80 = 280.
    EXPECT_EQ(inspector->mediaPopover()->contentSize().height(), 40 * std::min(step.rows, 5) + 80)
        << step.rows;
  }

  // Deleting two of them (the panel's question answered) and then all.
  media().proceedWithMediaObjectDeletion(media().items().mid(0, 2));
  EXPECT_EQ(entry->media_objects().size(), 5);
  EXPECT_EQ(buttonText(), countText(5));
  // items() is read again, so it holds the five that are left.
  media().proceedWithMediaObjectDeletion(media().items());
  EXPECT_TRUE(entry->media_objects().isEmpty());
  EXPECT_EQ(buttonText(), countText(0));
  // With the last attachment gone, the open popover shrinks back to the height of the empty panel.
  EXPECT_EQ(inspector->mediaPopover()->contentSize().height(), 120);
}

TEST_F(EntryPaneMedia, OtherSelectionOrDeletionClosesThePanel) {
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  KvCDEntry* other = add(giro, 4, "-6.00", QStringLiteral("Dinner"));
  attach(entry, 1);
  inspect({entry});
  inspector->showMedia();
  ASSERT_NE(inspector->mediaPopover(), nullptr);
  // Selecting another entry must close the popover at once, with no wait, as the open panel would
  // otherwise show the attachments of an entry no longer inspected.
  inspect({other});
  EXPECT_EQ(inspector->mediaPopover(), nullptr);
  EXPECT_EQ(media().currentEntry(), other);
  EXPECT_EQ(buttonText(), countText(0));

  inspect({entry});
  inspector->showMedia();
  ASSERT_NE(inspector->mediaPopover(), nullptr);
  // Deletes the entry while its panel is open. The inspector then has no item to show attachments
  // for, so the popover goes and the button is hidden; entry is not used after this.
  ASSERT_TRUE(tm->deleteTransactionDeleteTransferPartner(entry, 2));
  EXPECT_EQ(inspector->mediaPopover(), nullptr);
  EXPECT_TRUE(inspector->showMediaButton()->isHidden());
}

}  // namespace
