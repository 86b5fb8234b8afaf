#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>

class KvImagePickerProtocol;
class QFileDialog;
class QMimeData;
class QWidget;

// Lets the user pick a picture with a (non-native, window-modal) file dialog over the calling
// view's window, starting in the Pictures folder, and hands the image to the delegate (not
// owned). Images are read only from local regular files of at most 16 MiB, within the image
// reader's allocation limit; an empty or zero-sized image counts as none. Main thread only.
class KvImagePicker {
 public:
  static constexpr qint64 kMaxImageFileSize = 16 * 1024 * 1024;

  KvImagePicker() = default;
  ~KvImagePicker();
  KvImagePicker(const KvImagePicker&) = delete;
  KvImagePicker& operator=(const KvImagePicker&) = delete;

  KvImagePickerProtocol* delegate() const { return delegate_; }
  void setDelegate(KvImagePickerProtocol* delegate) { delegate_ = delegate; }
  bool useOpenDialoge() const { return useOpenDialoge_; }
  void setUseOpenDialoge(bool on) { useOpenDialoge_ = on; }

  // Stores the delegate and opens the dialog (the picture taker has no counterpart here: both
  // ways open the file dialog). Nothing without a calling view.
  void showFromCallingViewWithDelegate(QWidget* view, KvImagePickerProtocol* delegate,
                                       bool useOpenDialoge);
  QFileDialog* dialog() const;

  // Whether a video camera is connected.
  static bool cameraDevicesAvailable();
  // The image of a local file under the limits above; a null image otherwise.
  static QImage imageFromLocalFile(const QString& path);
  // The image a drag or the clipboard carries: image data, or one local file under the limits.
  static QImage imageFromMimeData(const QMimeData& data);

 private:
  KvImagePickerProtocol* delegate_ = nullptr;
  QPointer<QFileDialog> dialog_;
  bool useOpenDialoge_ = true;
};
