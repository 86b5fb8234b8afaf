/*
 * Builds a throwaway resource folder with three images and a theme, points the bundle and the
 * theme key at it, then looks images up by name. Each image has its own edge length, so the size
 * of a result tells which file was loaded.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "Bundle.h"
#include "KvColor.h"
#include "KvImage.h"
#include "UserDefaults.h"

namespace {

TEST(KvImage, ThemeCanReplaceNamedImages) {
  QTemporaryDir resources;
  ASSERT_TRUE(resources.isValid());
  QDir folder(resources.path());
  ASSERT_TRUE(folder.mkpath(QStringLiteral("themes")) && folder.mkpath(QStringLiteral("images")));
  QImage(3, 3, QImage::Format_ARGB32).save(folder.filePath(QStringLiteral("images/logo.png")));
  QImage(5, 5, QImage::Format_ARGB32).save(folder.filePath(QStringLiteral("images/logo_alt.png")));
  QImage(7, 7, QImage::Format_ARGB32).save(folder.filePath(QStringLiteral("plain.png")));
  QFile theme(folder.filePath(QStringLiteral("themes/Pictures.theme")));
  ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
  // Maps logo.png to logo_alt.png, so the lookup of the full name yields the 5 by 5 image instead
  // of the 3 by 3 one.
  theme.write("<Pictures><Images><logo.png RightImage=\"logo_alt.png\"/></Images></Pictures>");
  theme.close();

  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("Pictures"),
                                                            QStringLiteral("ThemeKey"));
  // Follows both settings, so that the reload sees the new folder and key.
  KvColor::reloadKavaroColors();

  // These checks are non-fatal, so a mismatch still reaches the clean-up below.
  EXPECT_EQ(KvImage::imageNamed(QStringLiteral("logo.png")).size(), QSize(5, 5));
  EXPECT_EQ(KvImage::imageNamed(QStringLiteral("logo")).size(), QSize(3, 3));  // not replaced
  EXPECT_EQ(KvImage::imageNamed(QStringLiteral("plain")).size(), QSize(7, 7));
  EXPECT_TRUE(KvImage::imageNamed(QStringLiteral("missing.png")).isNull());
  EXPECT_TRUE(KvImage::imageNamed(QString()).isNull());

  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}

}  // namespace
