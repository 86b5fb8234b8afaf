#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

// The widget program's pictures: the rows' "delete" and "handle" images, drawn once, and account
// pictures decoded from the bytes of an account file.
namespace KvWidgetPictures {

// A round red button with a white bar, 32 × 32 pixels (16 points at ratio 2).
const QImage& deleteImage();
// Three light lines, 30 × 14 pixels.
const QImage& handleImage();
// The picture in `data` (PNG or another format Qt reads), at most 512 × 512 pixels and 4 MB of
// decoded memory; a null image for anything else, so a hostile file cannot exhaust memory.
QImage accountImageFromData(const QByteArray& data);

}  // namespace KvWidgetPictures
