/*
 * Checks how backups are named, cleaned up and restored, using Python as a second opinion. The
 * stamp test has Python read back a stamp the manager wrote. The cleaning test fills the backup
 * folder with random names, lets a Python script work out the survivors, and compares them with
 * what cleanBackups leaves. The last test moves files into a backup and brings them back while one
 * target is blocked.
 */
#include "CloudTestSupport.h"
#include "KvCDatabaseUpdateAndReplaceManager.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <random>

using cloudtest::Device;

namespace {

// Runs a script with `input` on its standard input and returns its trimmed output. A non-zero exit
// is recorded as a test failure but does not stop the caller, which then goes on to compare
// whatever was printed.
QString runPython(const QString& script, const QByteArray& input) {
  QProcess python;
  python.start("/usr/bin/python3", {"-c", script});
  python.write(input);
  // The scripts read their input to the end, so without closing the channel they would wait until
  // the timeout.
  python.closeWriteChannel();
  python.waitForFinished(30000);
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// The survivors by the rules, computed from scratch: per database the latest dated partial
// backup (a tie keeps the one listed later), every dated complete backup not older than 14
// days, an older one only when no newer complete one exists (a tie keeps the one listed
// first), and every name without a readable stamp.
const char* kSurvivorsOracle = R"PY(
import json, re, sys, datetime
data = json.load(sys.stdin)
now = data["now"]
names = sorted(data["names"])
def stamp(name):
    base = name.rsplit(".", 1)[0]
    parts = base.split("#")
    if len(parts) != 2 or len(parts[1]) <= 21: return None
    m = re.fullmatch(r"(\d{4})(\d{2})(\d{2})_(\d{2})_(\d{2})_(\d{2})_(\d{4})", parts[1][:22])
    if not m: return None
    y, mo, d, h, mi, s, f = (int(g) for g in m.groups())
    try: return datetime.datetime(y, mo, d, h, mi, s, (f // 10) * 1000).timestamp()
    except ValueError: return None
def ident(name):
    i = name.find(" - ")
    return name[:i] if i > 0 else None
survivors = []
for name in names:
    db = ident(name)
    if db is None: survivors.append(name); continue
    t = stamp(name)
    if t is None: survivors.append(name); continue
    full = name.rsplit(".", 1)[0].endswith("_full")
    same = [(n, stamp(n), names.index(n)) for n in names
            if n != name and ident(n) == db and stamp(n) is not None
            and n.rsplit(".", 1)[0].endswith("_full") == full]
    me = names.index(name)
    if full:
        if now - t <= 1209600: survivors.append(name); continue
        beaten = any(o > t or (o == t and i < me) for _, o, i in same)
    else:
        beaten = any(o > t or (o == t and i > me) for _, o, i in same)
    if not beaten: survivors.append(name)
print("\n".join(sorted(survivors)))
)PY";

}  // namespace

TEST(CloudBackupsTest, StampsAreLocalTimeAsPythonReadsThem) {
  Device device;
  KvCDatabaseUpdateAndReplaceManager run(QUrl::fromLocalFile(device.databases() + "/A - B.kvdb"),
                                         QUrl(), 1, &device.cloud());
  const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000123456);
  const QString stamp = run.backupStampForDate(date);
  // Eight date digits, three groups of an underscore with two digits, and an underscore with four
  // digits: 8 + 9 + 5 = 22.
  EXPECT_EQ(stamp.size(), 22);
  // Python reads a time without zone as local time. The last four digits count tenths of a
  // millisecond, so 4560 // 10 gives back the 456 ms of the date above.
  const QString parsed = runPython(
      "import datetime,sys; s=sys.stdin.read().strip();"
      "print(int(datetime.datetime.strptime(s[:17],'%Y%m%d_%H_%M_%S').timestamp()*1000+int(s[18:])/"
      "/10))",
      stamp.toUtf8());
  EXPECT_EQ(parsed.toLongLong(), 1700000123456);
  EXPECT_EQ(run.dateForBackupFileName("A - B#" + stamp + "_full.kvdb"), date);
  EXPECT_TRUE(run.isCompleteBackupFileName("A - B#" + stamp + "_full.kvdb"));
  EXPECT_FALSE(run.isCompleteBackupFileName("A - B#" + stamp + "_parts.kvdb"));
  // Three names that must give no date: a second "#", a month 13, and a stamp without its last
  // four digits. In the last one "_full" fills the stamp up to 22 characters, so a check of the
  // length alone would accept it.
  EXPECT_FALSE(run.dateForBackupFileName("A - B#2023#" + stamp + "_full.kvdb").isValid());
  EXPECT_FALSE(run.dateForBackupFileName("A - B#20231301_10_00_00_0000_full.kvdb").isValid());
  EXPECT_FALSE(run.dateForBackupFileName("A - B#20230101_10_00_00_full.kvdb").isValid());
}

TEST(CloudBackupsTest, CleaningKeepsWhatTheRulesKeep) {
  Device device;
  KvCDatabaseUpdateAndReplaceManager run(QUrl::fromLocalFile(device.databases() + "/A - B.kvdb"),
                                         QUrl(), 1, &device.cloud());
  const QString folder = KvCDatabaseUpdateAndReplaceManager::backupFolderPath();
  for (unsigned seed = 1; seed <= 12; ++seed) {
    // Survivors of the previous seed would otherwise mix with the new names.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::mt19937 random(seed);
    // Fixed for the whole seed, so equal ages give equal stamps and the tie rules get exercised.
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList ids{"A1", "B2", "C3"};
    const QStringList readable{"Home", "Old_name"};
    QStringList names;
    for (int i = 0; i < 40; ++i) {
      const QString id = ids[random() % ids.size()];
      // The readable part varies under one ID, because backups made under an old name still belong
      // to the same database.
      const QString base = id + " - " + readable[random() % readable.size()];
      const bool full = random() % 2;
      // Ages run from 0 to 60 days plus half an hour. The half hour keeps them off the 14-day
      // limit of 1209600 s: 13 days give 1125000 and 14 days give 1211400, so the moments that
      // pass before cleaning cannot move a backup across it.
      const qint64 age = qint64(random() % 61) * 86400 + 1800;
      QString stamp = run.backupStampForDate(now.addSecs(-age));
      switch (random() % 10) {
        case 0:
          // Leaves 15 characters; even with "_parts" that makes 21, one short of what a readable
          // stamp needs.
          stamp = stamp.left(15);
          break;  // too short
        case 1:
          stamp = "2023#" + stamp;
          break;  // two "#"
        case 2:
          stamp.replace(4, 2, "13");
          break;  // no such month
        case 3:
          stamp = names.isEmpty() ? stamp : stamp;
          break;
        default:
          break;
      }
      const QString name = base + "#" + stamp + (full ? "_full" : "_parts") + ".kvdb";
      // Equal names would be the same folder, so a seed may end up with fewer than 40 backups.
      if (names.contains(name)) continue;
      names.append(name);
      QDir().mkpath(folder + "/" + name);
    }
    // Without " - " there is no database ID to group by, so this entry has to survive every
    // cleaning.
    names.append("no id here.kvdb");
    QDir().mkpath(folder + "/no id here.kvdb");

    QJsonObject input{{"now", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
                      {"names", QJsonArray::fromStringList(names)}};
    const QString expected =
        runPython(kSurvivorsOracle, QJsonDocument(input).toJson(QJsonDocument::Compact));
    run.cleanBackups();
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Puts the names into plain code order, as Python's sorted() does; entryList's own order
    // ignores case.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left.join("\n"), expected) << "seed " << seed;
  }
}

TEST(CloudBackupsTest, RestoringFilesGoesOnAfterAFailure) {
  Device device;
  const QString local = device.databases() + "/A1 - Home.kvdb";
  cloudtest::makePackage(local, {});
  KvCDatabaseUpdateAndReplaceManager run(QUrl::fromLocalFile(local), QUrl(), 2, &device.cloud());
  const QStringList files{local + "/Encrypted/temp.kvk", local + "/store.kvcryptdata"};
  // Taken before the backup, because backupFiles moves the files out of the package.
  const QString before = cloudtest::treeDigest(local);
  ASSERT_FALSE(run.backupFiles(files));
  EXPECT_FALSE(QFileInfo::exists(local + "/store.kvcryptdata"));
  // The first file's folder is taken by a plain file: it cannot come back, the second can.
  QDir(local + "/Encrypted").removeRecursively();
  cloudtest::writeFile(local + "/Encrypted", "in the way");
  // A true result stands for an error here, and it must not keep the second file from being
  // restored.
  EXPECT_TRUE(run.restoreFiles(files));
  EXPECT_TRUE(QFileInfo(local + "/store.kvcryptdata").isFile())
      << "the second file still came back";
  // With the obstacle gone, a second call brings back the first file and its folder. The file
  // already restored must not count as a failure, and the package must match its first digest.
  QFile::remove(local + "/Encrypted");
  EXPECT_FALSE(run.restoreFiles(files));
  EXPECT_EQ(cloudtest::treeDigest(local), before);
}
