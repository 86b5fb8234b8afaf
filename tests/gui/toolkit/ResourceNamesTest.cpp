// Every symbol and picture the program names in its code is among the shipped resources: an SVG
// file named in a string ("bank.svg", "svg/add.svg") and a built-in symbol stored as an account's
// or category's image name ("#coins" shows "coins.svg").
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <gtest/gtest.h>

namespace {

// The file names of every SVG below the resources folder.
QSet<QString> shippedSvgNames() {
  QSet<QString> names;
  QDirIterator it(QStringLiteral(KV_RESOURCES_DIR), {QStringLiteral("*.svg")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) names.insert(QFileInfo(it.next()).fileName());
  return names;
}

}  // namespace

TEST(ResourceNames, EverySymbolAndPictureTheCodeNamesIsShipped) {
  QSet<QString> shipped = shippedSvgNames();
  // The transaction list draws these itself where no file is shipped, and the camera button
  // shows its title instead.
  for (const char* drawn :
       {"attachment_symbol.svg", "new_mark.svg", "flag.svg", "recurring_symbol.svg",
        "reconcile_pending_corner.svg", "reconcile_reconciled_corner.svg",
        "reconcile_open_corner.svg", "split_arrows.svg", "add_split.svg", "merge.svg",
        "banking.svg", "print_template.svg", "print.svg", "reconcile.svg", "active10x10.svg",
        "reconcile10x10.svg", "camera.svg"})
    shipped.insert(QString::fromLatin1(drawn));
  ASSERT_GT(shipped.size(), 120);
  // A whole SVG file name in a string literal, with or without its folder.
  const QRegularExpression svgLiteral(QStringLiteral(R"re("(?:svg/)?([A-Za-z0-9_\-]+\.svg)")re"));
  // A built-in symbol stored as an image name.
  const QRegularExpression symbolName(
      QStringLiteral(R"re((?:image_name|setImage_name)[^;]*"#([A-Za-z0-9_\-]+)")re"));
  const QRegularExpression symbolRow(
      QStringLiteral(R"re(\{\s*"_[A-Z_]+",\s*"#([A-Za-z0-9_\-]+)")re"));
  QStringList missing;
  int checked = 0;
  QDirIterator it(QStringLiteral("src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    const auto note = [&](const QString& name) {
      ++checked;
      if (!shipped.contains(name)) missing << path + QStringLiteral(": ") + name;
    };
    for (const QRegularExpressionMatch& m : svgLiteral.globalMatch(text)) note(m.captured(1));
    for (const QRegularExpressionMatch& m : symbolName.globalMatch(text))
      note(m.captured(1) + QStringLiteral(".svg"));
    for (const QRegularExpressionMatch& m : symbolRow.globalMatch(text))
      note(m.captured(1) + QStringLiteral(".svg"));
  }
  EXPECT_GT(checked, 100);
  EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
}
