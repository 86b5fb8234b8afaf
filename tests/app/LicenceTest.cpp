// The licences resource names every Debian package whose libraries the program links.
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <gtest/gtest.h>

#include "Bundle.h"

namespace {

// Returns standard output only, and an empty string if the program does not start or takes over 60
// seconds. The exit code is ignored, because dpkg also reports failure when it finds just some of
// the paths.
QString runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return QString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(Licences, EveryLinkedDebianPackageIsListed) {
  const QString program = QStringLiteral(KV_KAVARO_PROGRAM);
  ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
  const QString ldd = runTool(QStringLiteral("ldd"), {program});
  ASSERT_FALSE(ldd.isEmpty());
  // The sanitizer runtimes belong to test builds only; the program as shipped has none.
  static const QRegularExpression sanitizer(QStringLiteral("^lib(asan|ubsan|lsan|tsan)\\.so"));
  // Takes the path from a line such as "libz.so.1 => /lib/libz.so.1 (0x...)". Lines without a path
  // after the arrow, such as the kernel's virtual library, do not match and are skipped.
  static const QRegularExpression library(QStringLiteral("=>\\s*(/\\S+)"));
  QStringList paths;
  for (const QString& line : ldd.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch match = library.match(line);
    if (!match.hasMatch()) continue;
    const QString path = match.captured(1);
    if (sanitizer.match(QFileInfo(path).fileName()).hasMatch()) continue;
    // Merged /usr: the package may list the file under either spelling.
    paths << path << QFileInfo(path).canonicalFilePath();
    // "/usr/lib/libz.so.1" adds "/lib/libz.so.1", and the other way round.
    paths << (path.startsWith(QLatin1String("/usr/")) ? path.mid(4)
                                                      : QStringLiteral("/usr") + path);
  }
  // Each library adds three spellings, so more than 10 entries means at least four libraries.
  ASSERT_GT(paths.size(), 10);
  QSet<QString> packages;
  for (const QString& line :
       runTool(QStringLiteral("dpkg"), QStringList{"-S"} + paths).split(QLatin1Char('\n'))) {
    if (line.isEmpty() || line.startsWith(QLatin1String("diversion "))) continue;
    // "libqt6core6:amd64: /usr/lib/..." gives "libqt6core6".
    packages << line.section(QLatin1Char(':'), 0, 0).trimmed();
  }
  // With an empty answer the final loop would have nothing to check and the test would pass.
  ASSERT_TRUE(packages.contains(QStringLiteral("libqt6core6"))) << "dpkg answered";

  QFile licence(kvp::Bundle::pathForResource(QStringLiteral("Licence"), QStringLiteral("html")));
  ASSERT_TRUE(licence.open(QIODevice::ReadOnly)) << "resources/Licence.html";
  QSet<QString> listed;
  static const QRegularExpression heading(QStringLiteral("<h2>([^<]*)</h2>"));
  // One heading may name several packages, separated by a comma and a space.
  for (auto it = heading.globalMatch(QString::fromUtf8(licence.readAll())); it.hasNext();)
    for (const QString& name : it.next().captured(1).split(QStringLiteral(", ")))
      listed << name.trimmed();
  // Only missing packages count; listed ones that are not linked are accepted.
  for (const QString& package : packages)
    EXPECT_TRUE(listed.contains(package))
        << package.toStdString() << " is linked but not in the licences; run scripts/make_licence";
}

}  // namespace
