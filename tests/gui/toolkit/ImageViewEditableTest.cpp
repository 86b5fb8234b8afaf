// The editable image view: standard object, buttons, alert, drops, the file dialog and limits.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include "KvAlert.h"
#include "KvButton.h"
#include "KvImagePicker.h"
#include "KvImageViewEditable.h"
#include "KvImageViewEditableDelegateProtocol.h"
#include "KvSymbolSelectorPopOver.h"
#include "SVGData.h"

namespace {

// Drives the editable image view and its picker from outside and checks what is shown and what the
// delegate is told. A picture comes in by a direct update, a drop or the file dialog, and removing
// it brings back the standard symbol. The recorder writes down each message in order, so the tests
// can also show that refused or cancelled actions tell nothing. Alerts and dialogs are answered
// from code while they are open, which makes the order of the steps matter.
const QString kSymbol = QStringLiteral("svg/device_phone.svg");

struct ImageDelegateRecorder : KvImageViewEditableDelegateProtocol {
  QStringList told;
  // A missing picture is recorded under its own word, so a message about an empty image cannot
  // pass for a real one.
  void imageViewDidChangeImage(KvImageViewEditable&, const QImage& image) override {
    told << (image.isNull() ? QStringLiteral("image:none") : QStringLiteral("image"));
  }
  void imageViewDidChangeImageToSVGNamed(KvImageViewEditable&, const QString& name) override {
    told << QStringLiteral("svg:") + name;
  }
};

QImage picture(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::darkCyan);
  return image;
}

// Follows the order of a real drag: the view is asked first, and only if it accepts the enter
// event is the drop sent. True means that both were accepted.
bool drop(QWidget& target, QMimeData& data) {
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &event);
  return event.isAccepted();
}

TEST(KvImageViewEditables, RemovingTheOwnImageShowsTheStandardSymbolAndTellsItsName) {
  KvImageViewEditable view(QRectF(0, 0, 80, 80));
  ImageDelegateRecorder recorder;
  view.setImageChangingDelegate(&recorder);
  view.setStandardImageObject(kSymbol);
  EXPECT_TRUE(view.standardImageObjectShown());
  ASSERT_NE(view.svgData(), nullptr);
  view.updateImageWithImage(picture(20, 20));
  EXPECT_FALSE(view.standardImageObjectShown());
  view.show();
  // The alert asks (a sheet of a window, application-modal without one); OK confirms.
  bool asked = false;
  // The answer is set up before the alert is opened, because a modal alert may not return until it
  // is closed. The timer then runs inside the alert's own event loop and presses its first button.
  QTimer::singleShot(0, &view, [&] {
    asked = view.deleteAlert() && view.deleteAlert()->isShown();
    if (view.deleteAlert()) view.deleteAlert()->buttons().constFirst()->click();
  });
  view.deleteImage();
  // Covers an alert that does not block: the events are run for up to 200 × 10 ms = 2 seconds,
  // until the timer has answered.
  for (int i = 0; i < 200 && !asked; ++i) QTest::qWait(10);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(view.deleteAlert()->isShown());
  EXPECT_TRUE(view.standardImageObjectShown());
  // Just two messages: setting the standard object at the start tells the delegate nothing, while
  // returning to it after the deletion reports the symbol's name.
  EXPECT_EQ(recorder.told,
            (QStringList{QStringLiteral("image"), QStringLiteral("svg:") + kSymbol}));
}

TEST(KvImageViewEditables, ButtonsFollowEditingAndTheMouse) {
  KvImageViewEditable view(QRectF(0, 0, 80, 80));
  view.setStandardImageObject(kSymbol);
  view.show();
  EXPECT_TRUE(view.editButton()->isHidden());
  view.setIsEditable(true);
  EXPECT_FALSE(view.editButton()->isHidden());  // no bitmap: the add button shows
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&view, &enter);
  EXPECT_FALSE(view.editButton()->isHidden());
  EXPECT_TRUE(view.deleteButton()->isHidden());  // over the standard symbol: add only
  // The pointer is still inside from the enter event above, so the new bitmap alone brings up the
  // delete button.
  view.updateImageWithImage(picture(10, 10));
  EXPECT_FALSE(view.deleteButton()->isHidden());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&view, &leave);
  EXPECT_TRUE(view.editButton()->isHidden());  // a bitmap and the mouse outside
  EXPECT_TRUE(view.deleteButton()->isHidden());
  // The add button sits at the visual top right, the delete button at the top left.
  EXPECT_EQ(view.editButton()->geometry(), QRect(63, 2, 15, 15));
  // Both buttons are 15 wide and 2 away from the edges. In the 80-wide view the add button
  // therefore starts at 80 - 2 - 15 = 63 and the delete button at 2.
  EXPECT_EQ(view.deleteButton()->geometry(), QRect(2, 2, 15, 15));
}

TEST(KvImageViewEditables, AQuickClickOnTheEditablePictureOpensTheSymbolSelector) {
  for (const bool editable : {true, false}) {
    SCOPED_TRACE(editable ? "editable" : "not editable");
    KvImageViewEditable view(QRectF(0, 0, 120, 120));
    view.setActivateSymbolSelector(true);
    view.setStandardImageObject(kSymbol);
    view.setIsEditable(editable);
    view.show();
    // The clicks below go to the native window, which has to be on screen before it can pass them
    // on to the view.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // In the middle of the picture, away from its add button; press and release in 1 ms.
    QTest::mousePress(view.windowHandle(), Qt::LeftButton, {}, QPoint(60, 70));
    QTest::mouseRelease(view.windowHandle(), Qt::LeftButton, {}, QPoint(60, 70), 1);
    EXPECT_EQ(view.symbolSelector() != nullptr, editable);
    if (view.symbolSelector()) {
      EXPECT_TRUE(view.symbolSelector()->isOpen());
      // Closed here so that an open selector does not take the clicks of the next round.
      view.symbolSelector()->close();
    }
  }
}

TEST(KvImageViewEditables, DropsTakeLocalImagesOnlyWhileEditable) {
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("p.png"));
  ASSERT_TRUE(picture(30, 20).save(png));
  const QString text = dir.filePath(QStringLiteral("t.txt"));
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not an image");
  file.close();
  KvImageViewEditable view(QRectF(0, 0, 80, 80));
  ImageDelegateRecorder recorder;
  view.setImageChangingDelegate(&recorder);
  QMimeData image;
  image.setUrls({QUrl::fromLocalFile(png)});
  // The same data is accepted further down, so the refusal here comes from the view not being
  // editable and not from the file.
  EXPECT_FALSE(drop(view, image));  // not editable
  view.setIsEditable(true);
  QMimeData notImage;
  notImage.setUrls({QUrl::fromLocalFile(text)});
  EXPECT_FALSE(drop(view, notImage));
  QMimeData remote;
  // The name ends like a picture's, but the address is not a local file, and that is enough to
  // refuse it. The reserved domain never leads to a real server.
  remote.setUrls({QUrl(QStringLiteral("https://example.invalid/a.png"))});
  EXPECT_FALSE(drop(view, remote));  // nothing is fetched
  EXPECT_TRUE(drop(view, image));
  EXPECT_EQ(view.imageSize(), QSizeF(30, 20));
  // One message in all: the three refused drops told the delegate nothing. The sides of 30 and 20
  // differ, so swapped width and height would show.
  EXPECT_EQ(recorder.told, QStringList{QStringLiteral("image")});
}

TEST(KvImagePickers, ImageFilesUnderTheLimitsOnly) {
  QTemporaryDir dir;
  const QString big = dir.filePath(QStringLiteral("big.png"));
  QFile file(big);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // One byte over the limit. The size is set without writing the content, so the test stays quick
  // however large the limit is.
  ASSERT_TRUE(file.resize(KvImagePicker::kMaxImageFileSize + 1));
  file.close();
  EXPECT_TRUE(KvImagePicker::imageFromLocalFile(big).isNull());
  EXPECT_TRUE(KvImagePicker::imageFromLocalFile(dir.path()).isNull());  // a folder
  EXPECT_TRUE(KvImagePicker::imageFromLocalFile(QString()).isNull());
  QMimeData empty;
  // The data says that it holds an image, but the image is null; the picker has to hand back a
  // null image for it too.
  empty.setImageData(QImage());
  EXPECT_TRUE(KvImagePicker::imageFromMimeData(empty).isNull());
  (void)KvImagePicker::cameraDevicesAvailable();  // answers without a camera, too
}

TEST(KvImagePickers, TheFileDialogIsFoundAcceptedAndCancelled) {
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("pick.png"));
  ASSERT_TRUE(picture(12, 20).save(png));
  QWidget window;
  auto* view = new KvImageViewEditable(QRectF(0, 0, 80, 80), &window);
  ImageDelegateRecorder recorder;
  view->setImageChangingDelegate(&recorder);
  window.show();
  view->chooseImageForImageView();
  // The call returns while the dialog is still open, so the test can go on and work with it. The
  // dialog is found among the window's children, which ties it to that window.
  QFileDialog* dialog = window.findChild<QFileDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  dialog->selectFile(png);
  // The file dialog's own accept() is protected, but the base class has it public. The call is
  // virtual, so the file dialog's version still runs.
  static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept, as its Open button
  EXPECT_EQ(view->imageSize(), QSizeF(12, 20));
  EXPECT_EQ(recorder.told, QStringList{QStringLiteral("image")});
  view->chooseImageForImageView();
  // A dialog set to be deleted later goes only when such events are handled. They are sent by hand
  // here, so that the finished dialog is gone before the new one is looked up.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  dialog = view->imagePicker()->dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  EXPECT_EQ(view->imageSize(), QSizeF(12, 20));
  // Cancelling leaves the picture as it was and tells nothing: the only message is still the one
  // from the first dialog.
  EXPECT_EQ(recorder.told.size(), 1);
}

// A new user's home may have no Pictures folder yet: the dialog then opens in the home folder
// instead of proposing "Pictures" as the file to open; with the folder it opens there. Either
// way the file name field starts empty.
TEST(KvImagePickers, TheFileDialogOpensInAFolderWithoutProposingAFileName) {
  QTemporaryDir home;
  // The old values are kept because the environment belongs to the whole process, and later tests
  // would otherwise work in the temporary home.
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  // On Linux Qt reads the place of the Pictures folder from a file in the configuration folder.
  // Without this line the user's own settings could point outside the temporary home.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
  const QString pictures = home.filePath(QStringLiteral("Pictures"));
  // The round without the folder has to come first: once made, the folder stays for the rest of
  // the test.
  for (const bool withFolder : {false, true}) {
    SCOPED_TRACE(withFolder ? "with a Pictures folder" : "without one");
    if (withFolder) ASSERT_TRUE(QDir().mkpath(pictures));
    // Qt names the Pictures folder even when it does not exist, so its path alone does not tell
    // the dialog whether it can open there.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);
    QWidget window;
    auto* view = new KvImageViewEditable(QRectF(0, 0, 80, 80), &window);
    window.show();
    view->chooseImageForImageView();
    QFileDialog* dialog = view->imagePicker()->dialog();
    ASSERT_NE(dialog, nullptr);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make equal folders look different.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
              QDir(withFolder ? pictures : home.path()).canonicalPath());
    // This is the object name that Qt's own dialog gives its file name field; a native dialog
    // would have no such child.
    const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QString());
    EXPECT_FALSE(dialog->nameFilters().join(u' ').startsWith(u'_'));  // a text, not its key
    dialog->reject();
  }
  qputenv("HOME", oldHome);
  qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
