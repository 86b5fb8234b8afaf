#!/usr/bin/env python3
"""scripts/check_folder_layer finds every planted form of a file-system change in src/.

Each form below is planted as a source of its own, all of them compiled in one batch the way the
build compiles ours (a generated file including each source, with a library's own compiler
command from the build's compile_commands.json), so the check must name each planted source
from the batch's object. It must pass the folder layer's own calls (its source compiled alone),
an allowed call in the same batch, and code that only reads; an allowed entry that matches
nothing fails.

Usage: folder_layer_check.py <source root> <build folder>
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile

HEADER = r"""
#pragma once
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QPdfWriter>
#include <QtGui/QPixmap>
#include <QtNetwork/QLocalServer>
#include <QtPrintSupport/QPrinter>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>
"""

# name -> body of `void f(const QString& path, const QString& other)`, where c and d are the
# two paths as C strings and p, q as std::filesystem paths.
FORMS = {
    # Qt, by path and by a held object
    "QSaveFile": 'QSaveFile f(path); f.open(QIODevice::WriteOnly); f.write("x"); f.commit();',
    "QFileOpenWrite": "QFile f(path); f.open(QIODevice::WriteOnly);",
    "QFileOpenAppend": "QFile f(path); f.open(QIODevice::Append | QIODevice::Text);",
    "QFileThroughAuto": "auto f = std::make_unique<QFile>(path); f->open(QIODevice::WriteOnly);",
    "QFileThroughPointer": "QFile file(path); QFile* f = &file; f->open(QIODevice::ReadWrite);",
    "QFileThroughBase": "QFile file(path); QIODevice& io = file; io.open(QIODevice::WriteOnly);",
    "QFileSetFileName": "QFile f; f.setFileName(path); f.open(QIODevice::WriteOnly);",
    "QFileRemoveStatic": "QFile::remove(path);",
    "QFileRenameStatic": "QFile::rename(path, other);",
    "QFileCopyStatic": "QFile::copy(path, other);",
    "QFileLinkStatic": "QFile::link(path, other);",
    "QFileMoveToTrash": "QFile::moveToTrash(path);",
    "QFileResizeStatic": "QFile::resize(path, 0);",
    "QFileSetPermissions": "QFile::setPermissions(path, QFile::ReadOwner);",
    "QFileMemberRemove": "QFile f(path); f.remove();",
    "QFileMemberRename": "QFile f(path); f.rename(other);",
    "QFileMemberCopy": "QFile f(path); f.copy(other);",
    "QFileMemberLink": "QFile f(path); f.link(other);",
    "QFilePointerRemove": "QFile file(path); QFile* f = &file; f->remove();",
    "QFileSplitLine": "QFile::\n      remove(\n          path);",
    "QFileInLambda": "[&] { QFile::remove(path); }();",
    "QTemporaryFileRename": "QTemporaryFile t; if (t.open()) t.rename(path);",
    "QTemporaryDir": "QTemporaryDir t(path); t.setAutoRemove(false);",
    "QLockFile": "QLockFile l(path); l.tryLock(0);",
    "QSettings": 'QSettings s(path, QSettings::IniFormat); s.setValue("a", 1);',
    "QDirMkpath": "QDir().mkpath(path);",
    "QDirMkdir": "QDir(path).mkdir(other);",
    "QDirRmpath": "QDir().rmpath(path);",
    "QDirRemove": 'QDir dir(path); dir.remove("a");',
    "QDirRmdir": 'QDir dir(path); dir.rmdir("a");',
    "QDirRemoveRecursively": "QDir(path).removeRecursively();",
    "QDirRename": "QDir().rename(path, other);",
    "QImageSave": "QImage(1, 1, QImage::Format_ARGB32).save(path);",
    "QPixmapSave": "QPixmap().save(path);",
    "QImageWriter": "QImageWriter w(path); w.write(QImage());",
    "QPdfWriter": "QPdfWriter w(path);",
    "QPrinterOutputFile": "QPrinter printer; printer.setOutputFileName(path);",
    "QLocalServerRemove": "QLocalServer::removeServer(path);",
    "QProcessOutputFile": "QProcess process; process.setStandardOutputFile(path);",
    # the C library, by every spelling
    "FopenWrite": 'if (FILE* f = std::fopen(c, "w")) std::fclose(f);',
    "FopenGlobal": 'if (FILE* f = ::fopen(c, "a")) ::fclose(f);',
    "Fopen64": 'if (FILE* f = fopen64(c, "w")) fclose(f);',
    "Freopen": 'std::freopen(c, "w", stdout);',
    "OpenCreate": "int fd = ::open(c, O_WRONLY | O_CREAT, 0600); ::close(fd);",
    "Open64": "::close(open64(c, O_WRONLY | O_CREAT | O_TRUNC, 0600));",
    "OpenAt": "::close(::openat(AT_FDCWD, c, O_WRONLY | O_CREAT, 0600));",
    "Creat": "::close(::creat(c, 0600));",
    "Unlink": "::unlink(c);",
    "UnlinkAt": "::unlinkat(AT_FDCWD, c, 0);",
    "RenameGlobal": "::rename(c, d);",
    "RenamePlain": "rename(c, d);",
    "RenameAt": "::renameat(AT_FDCWD, c, AT_FDCWD, d);",
    "RenameAt2": "renameat2(AT_FDCWD, c, AT_FDCWD, d, 0);",
    "RemovePlain": "remove(c);",
    "RemoveStd": "std::remove(c);",
    "Rmdir": "::rmdir(c);",
    "Mkdir": "::mkdir(c, 0700);",
    "MkdirAt": "::mkdirat(AT_FDCWD, c, 0700);",
    "Link": "::link(c, d);",
    "LinkAt": "::linkat(AT_FDCWD, c, AT_FDCWD, d, 0);",
    "Symlink": "::symlink(c, d);",
    "SymlinkAt": "::symlinkat(c, AT_FDCWD, d);",
    "Truncate": "::truncate(c, 0);",
    "Chmod": "::chmod(c, 0600);",
    "Chown": "::chown(c, 0, 0);",
    "UtimensAt": "::utimensat(AT_FDCWD, c, nullptr, 0);",
    "Mkfifo": "::mkfifo(c, 0600);",
    "Mkstemp": 'char name[] = "/tmp/kvXXXXXX"; ::close(::mkstemp(name));',
    "Mkdtemp": 'char name[] = "/tmp/kvXXXXXX"; ::mkdtemp(name);',
    "Tmpfile": "if (FILE* f = std::tmpfile()) std::fclose(f);",
    "Syscall": "::syscall(SYS_unlink, c);",
    "Dlsym": 'using Unlink = int (*)(const char*);\n'
             '  if (auto f = reinterpret_cast<Unlink>(::dlsym(RTLD_DEFAULT, "unlink"))) f(c);',
    "FunctionPointer": "int (*f)(const char*) = &::unlink; f(c);",
    "UsingDeclaration": "using std::rename; rename(c, d);",
    "UsingNamespace": "using namespace std; remove(c);",
    "Macro": "#define KV_DROP(x) ::unlink(x)\n  KV_DROP(c);\n#undef KV_DROP",
    # the C++ library
    "Ofstream": 'std::ofstream out(path.toStdString()); out << "x";',
    "Fstream": "std::fstream io(path.toStdString(), std::ios::out);",
    "Filebuf": "std::filebuf b; b.open(path.toStdString(), std::ios::out);",
    "FsCopy": "std::filesystem::copy(p, q);",
    "FsCopyFile": "std::filesystem::copy_file(p, q);",
    "FsCreateSymlink": "std::filesystem::create_symlink(p, q);",
    "FsCreateDirectories": "std::filesystem::create_directories(p);",
    "FsPermissions": "std::filesystem::permissions(p, std::filesystem::perms::owner_all);",
    "FsResizeFile": "std::filesystem::resize_file(p, 0);",
    "FsRemove": "std::filesystem::remove(p);",
    "FsRemoveAll": "std::filesystem::remove_all(p);",
    "FsRename": "std::filesystem::rename(p, q);",
    "FsNamespaceAlias": "namespace fs = std::filesystem;\n  fs::remove(p);",
    "FsUsingDeclaration": "using std::filesystem::remove_all;\n  remove_all(p);",
    "FsErrorCode": "std::error_code e; std::filesystem::remove(p, e);",
    # the other C libraries
    "SqliteOpen": "sqlite3* db = nullptr; sqlite3_open(c, &db); sqlite3_close(db);",
    "SqliteOpenV2": "sqlite3* db = nullptr;\n"
                    "  sqlite3_open_v2(c, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);",
    "ZipOpen": "zipClose(zipOpen64(c, APPEND_STATUS_CREATE), nullptr);",
}

# Reads only, and the layer's own reading form: nothing to report.
CLEAN = r"""
#include "src/core/x/planted.h"
#include "ReadOnlyFile.h"
#include <QtCore/QBuffer>
qint64 clean(const QString& path) {
  QFile f;
  qint64 n = kvp::openReadOnly(f, path) ? f.readAll().size() : 0;
  QFile other;
  if (other.open(0, QIODevice::ReadOnly)) n += other.size();
  n += QFileInfo(path).size() + QDir(path).entryList().size() + QFile::exists(path);
  const std::filesystem::path p(path.toStdString());
  n += std::filesystem::exists(p) + std::filesystem::is_directory(p);
  struct stat st;
  n += ::stat(QFile::encodeName(path).constData(), &st);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImage(1, 1, QImage::Format_ARGB32).save(&buffer, "PNG");
  return n + buffer.size();
}
"""

CHOSEN = r"""
#include "src/core/x/planted.h"
void chosen(const QString& path) { QFile::remove(path); }
"""

LAYER = r"""
#include "src/core/x/planted.h"
void layer(int fd, const QString& path) {
  ::unlinkat(fd, "a", 0);
  ::close(::openat(fd, "b", O_WRONLY | O_CREAT | O_EXCL, 0600));
  QFile f;
  f.setFileName(path);
  QSaveFile s(path);
}
"""


def function(name, body):
    return (f'#include "src/core/x/planted.h"\n'
            f"void planted{name}(const QString& path, const QString& other) {{\n"
            f"  const QByteArray cpath = QFile::encodeName(path), dpath = QFile::encodeName(other);\n"
            f"  const char* c = cpath.constData();\n  const char* d = dpath.constData();\n"
            f"  const std::filesystem::path p(path.toStdString()), q(other.toStdString());\n"
            f"  (void)c; (void)d; (void)p; (void)q; (void)other;\n"
            f"  {body}\n}}\n")


def compile_command(build):
    """A library source's compiler command that sees Qt Gui, Network and PrintSupport."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            words = shlex.split(entry["command"])
            if ("_unity" in entry["file"] and any("QtPrintSupport" in w for w in words) and
                    any("QtNetwork" in w for w in words) and
                    any("sqlcipher" in w for w in words) and any("minizip" in w for w in words)):
                return entry["directory"], words
    sys.exit("no library compiler command with Qt PrintSupport, Network, SQLite and minizip")


def main():
    root, build = map(os.path.abspath, sys.argv[1:3])
    directory, words = compile_command(build)
    status = 0
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "src/core/x"))
        os.makedirs(os.path.join(work, "src/platform"))
        os.makedirs(os.path.join(work, "build/src/core/x/x_unity"))

        def write(relative, text):
            with open(os.path.join(work, relative), "w", encoding="utf-8") as f:
                f.write(text)

        write("src/core/x/planted.h", HEADER)
        for name, body in FORMS.items():
            write(f"src/core/x/Planted{name}.cpp", function(name, body))
        write("src/core/x/Clean.cpp", CLEAN)
        write("src/core/x/Chosen.cpp", CHOSEN)
        write("src/platform/OpenedFolder.cpp", LAYER)
        planted_batch = "".join(f'#include "src/core/x/Planted{name}.cpp"\n' for name in FORMS)
        write("build/src/core/x/x_unity/x_0.cpp", planted_batch)
        write("build/src/core/x/x_unity/x_1.cpp",
              '#include "src/core/x/Clean.cpp"\n#include "src/core/x/Chosen.cpp"\n')

        def entry(source, output):
            command = list(words)
            command[command.index("-o") + 1] = output
            command[command.index("-c") + 1] = source
            # Includes named from the scratch root first, as ours are from the source root.
            command.insert(1, "-I" + work)
            return {"directory": directory, "command": shlex.join(command), "file": source}

        entries = {
            "planted": entry(os.path.join(work, "build/src/core/x/x_unity/x_0.cpp"),
                             os.path.join(work, "build/planted.o")),
            "batch": entry(os.path.join(work, "build/src/core/x/x_unity/x_1.cpp"),
                           os.path.join(work, "build/batch.o")),
            "layer": entry(os.path.join(work, "src/platform/OpenedFolder.cpp"),
                           os.path.join(work, "build/layer.o")),
        }
        for item in entries.values():
            run = subprocess.run(shlex.split(item["command"]), cwd=item["directory"],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                print(run.stdout + run.stderr)
                sys.exit(f"compiling {item['file']} failed")

        def check(names, allowed_lines):
            with open(os.path.join(work, "build/compile_commands.json"), "w") as f:
                json.dump([entries[name] for name in names], f)
            write("allowed.txt", "".join(line + "\n" for line in allowed_lines))
            run = subprocess.run([sys.executable, os.path.join(root, "scripts/check_folder_layer"),
                                  "--root", work, "--build", os.path.join(work, "build"),
                                  "--allowed", os.path.join(work, "allowed.txt")],
                                 capture_output=True, text=True)
            return run.returncode, run.stdout

        chosen = "src/core/x/Chosen.cpp: QFile::remove(  # the file the user chose"
        code, out = check(["planted", "batch", "layer"], [chosen])
        if code == 0:
            print("planted calls passed the check")
            status = 1
        lines = out.splitlines()
        for name in FORMS:
            if not any(line.startswith(f"src/core/x/Planted{name}.cpp: ") for line in lines):
                print(f"not reported: Planted{name}.cpp: {FORMS[name]}")
                status = 1
        stray = [line for line in lines
                 if line.startswith(("src/core/x/Clean", "src/core/x/Chosen", "src/platform",
                                     "one of"))]
        if stray:
            print("reported what is no change outside the layer, or could not name a source:")
            print("\n".join(stray))
            status = 1

        # Without the planted batch: passes. An entry that matches nothing: fails, named.
        code, out = check(["batch", "layer"], [chosen])
        if code != 0:
            print("the clean batch, an allowed call and the layer failed the check:\n" + out)
            status = 1
        code, out = check(["batch", "layer"],
                          [chosen, "src/core/x/Gone.cpp: QFile::remove(  # converted since"])
        if code == 0 or "Gone.cpp" not in out:
            print("a stale allowed entry passed the check:\n" + out)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
