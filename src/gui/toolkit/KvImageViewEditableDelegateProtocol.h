#pragma once

#include <QtGui/QImage>

class KvImageViewEditable;

// Told every change of an editable image view.
class KvImageViewEditableDelegateProtocol {
 public:
  virtual ~KvImageViewEditableDelegateProtocol() = default;
  // A new bitmap, a standard image, or none (removed).
  virtual void imageViewDidChangeImage(KvImageViewEditable& view, const QImage& image) = 0;
  // An SVG symbol chosen in the selector or the standard symbol.
  virtual void imageViewDidChangeImageToSVGNamed(KvImageViewEditable& /*view*/,
                                                 const QString& /*name*/) {}
};
