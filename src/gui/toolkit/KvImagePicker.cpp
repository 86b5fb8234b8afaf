#include "KvImagePicker.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QImageReader>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>
#include <QtWidgets/QFileDialog>

#include "FileDialogStartFolder.h"
#include "KvImagePickerProtocol.h"
#include "Localization.h"
#include "ThemePalette.h"
#include "KvWorkWindow.h"

namespace {

// At most this many megabytes of decoded pixels (a 16 MiB file could otherwise expand a lot).
constexpr int kAllocationLimitMiB = 256;

QImage usable(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return QImage();
  return image;
}

}  // namespace

KvImagePicker::~KvImagePicker() {
  if (dialog_) dialog_->deleteLater();
}

void KvImagePicker::showFromCallingViewWithDelegate(QWidget* view, KvImagePickerProtocol* delegate,
                                                    bool useOpenDialoge) {
  delegate_ = delegate;
  useOpenDialoge_ = useOpenDialoge;
  if (!view) return;
  if (dialog_) dialog_->deleteLater();
  // Started from a popover or menu, the dialog stays with the window the user works in.
  QWidget* owner = KvWorkWindow::of(view);
  dialog_ = new QFileDialog(owner ? owner : view->window());
  // Given a folder that does not exist, the dialog would open in its parent and propose the
  // folder's name as the file to open: another folder stands in for a missing Pictures folder.
  dialog_->setDirectory(kvp::fileDialogStartFolder(
      QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
  dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
  kvp::ThemePalette::follow(dialog_);
  dialog_->setFileMode(QFileDialog::ExistingFile);
  dialog_->setOption(QFileDialog::ShowDirsOnly, false);
  dialog_->setOption(QFileDialog::ReadOnly, true);  // no folder creation
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  }
  dialog_->setNameFilter(kvp::tr("_IMAGE_FILES_FILTER").arg(patterns.join(u' ')));
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog_, &QFileDialog::finished, dialog_, [this](int result) {
    const QStringList files = dialog_ ? dialog_->selectedFiles() : QStringList();
    if (!delegate_) return;
    if (result != QDialog::Accepted) {
      delegate_->imagePickerDidCancelPicking(*this);
      return;
    }
    if (files.size() != 1) return;
    const QImage image = imageFromLocalFile(files.front());
    if (!image.isNull()) delegate_->imagePickerDidEndPickingWithMedia(*this, image);
  });
  dialog_->open();
}

bool KvImagePicker::cameraDevicesAvailable() { return !QMediaDevices::videoInputs().isEmpty(); }

QImage KvImagePicker::imageFromLocalFile(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isFile() || info.size() > kMaxImageFileSize) return QImage();
  QImageReader::setAllocationLimit(kAllocationLimitMiB);
  QImageReader reader(info.absoluteFilePath());
  reader.setAutoTransform(true);
  return usable(reader.read());
}

QImage KvImagePicker::imageFromMimeData(const QMimeData& data) {
  if (data.hasImage()) return usable(qvariant_cast<QImage>(data.imageData()));
  const QList<QUrl> urls = data.urls();
  if (urls.size() == 1 && urls.front().isLocalFile()) {
    return imageFromLocalFile(urls.front().toLocalFile());
  }
  return QImage();  // no URL is fetched
}

QFileDialog* KvImagePicker::dialog() const { return dialog_; }
