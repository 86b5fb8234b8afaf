#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

// Named images of the application's resources, through the current theme: a theme can put
// another image in place of any named image.
class KvImage {
 public:
  // The resource image of the theme's name for `name` (the name itself when the theme does not
  // replace it), looked up in "images/" and then the resources folder; a name without an
  // extension means a PNG file. A null image when there is no such resource.
  static QImage imageNamed(const QString& name);
};
