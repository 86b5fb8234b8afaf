/*
 * Resolves a name through the current theme, looks up the resource's path and loads the picture
 * from it; an empty themed name or path gives a null image.
 */
#include "KvImage.h"

#include <QtCore/QFileInfo>

#include "Bundle.h"
#include "KvXMLThemeParser.h"

QImage KvImage::imageNamed(const QString& name) {
  const QString themed =
      KvXMLThemeParser::sharedXMLManager().imageStringInCurrentThemeWithName(name);
  if (themed.isEmpty()) return {};
  const QString type = QFileInfo(themed).suffix().isEmpty() ? QStringLiteral("png") : QString();
  QString path = kvp::Bundle::pathForResource(themed, type, QStringLiteral("images"));
  if (path.isEmpty()) path = kvp::Bundle::pathForResource(themed, type);
  return path.isEmpty() ? QImage() : QImage(path);
}
