#!/bin/sh
# scripts/check_folder_layer reports each form of a removal, rename or copy by path planted in a
# source file outside the folder layer, lets an allowed one pass, fails on an allowed entry that
# matches nothing, and passes on the real tree.
# Usage: folder_layer_check.sh <python3> <source root>
set -eu
python=$1
source=$2
check="$source/scripts/check_folder_layer"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
mkdir -p "$work/src/core/x" "$work/src/platform"
: >"$work/none.txt"

# One planted call per line; each must be reported by its line.
cat >"$work/src/core/x/Planted.cpp" <<'CPP'
void planted(const QString& path, const QString& other) {
  QFile::remove(path);
  QFile::rename(path, other);
  QFile::copy(path, other);
  QFile file(path);
  file.remove();
  file.rename(other);
  file.copy(other);
  QDir dir(path);
  dir.remove(QStringLiteral("a"));
  dir.rmdir(QStringLiteral("a"));
  dir.removeRecursively();
  QDir(path).removeRecursively();
  QDir().rename(path, other);
  std::filesystem::remove(path.toStdString());
  std::filesystem::remove_all(path.toStdString());
  std::filesystem::rename(path.toStdString(), other.toStdString());
  ::unlink(QFile::encodeName(path).constData());
  ::rename(QFile::encodeName(path).constData(), QFile::encodeName(other).constData());
  ::rmdir(QFile::encodeName(path).constData());
  std::remove(QFile::encodeName(path).constData());
  QFile* pointer = &file;
  pointer->remove();
}
CPP
# Not calls by path: list and string edits, the folder layer's own calls, comments.
cat >"$work/src/core/x/Clean.cpp" <<'CPP'
void clean(QStringList& list, QString& text, const kvp::OpenedFolder& folder) {
  list.remove(0);
  text.remove(QLatin1Char('-'));
  folder.removeFile(QStringLiteral("a"));
  kvp::OpenedFolder::rename(folder, QStringLiteral("a"), folder, QStringLiteral("b"));
  // QFile::remove(path) is what this code must not do.
}
CPP
printf '%s\n' 'void layer() { ::unlinkat(fd, name, 0); QFile::remove(path); }' \
  >"$work/src/platform/OpenedFolder.cpp"

"$python" "$check" --root "$work" --allowed "$work/none.txt" >"$work/out.txt" 2>&1 && {
  echo "planted calls passed the check"
  status=1
}
# Every line between the first and the last but the three declarations.
expected=$(($(wc -l <"$work/src/core/x/Planted.cpp") - 5))
for line in $(seq 2 $(($(wc -l <"$work/src/core/x/Planted.cpp") - 1))); do
  text=$(sed -n "${line}p" "$work/src/core/x/Planted.cpp")
  case "$text" in *"QFile file("*|*"QDir dir("*|*"QFile* pointer"*) continue ;; esac
  if ! grep -q "^src/core/x/Planted.cpp:$line:" "$work/out.txt"; then
    echo "not reported: line $line: $text"
    status=1
  fi
done
reported=$(grep -c '^src/core/x/Planted.cpp:' "$work/out.txt" || true)
if [ "$reported" -ne "$expected" ]; then
  echo "reported $reported calls of Planted.cpp, want $expected:"
  cat "$work/out.txt"
  status=1
fi
if grep -q -e '^src/core/x/Clean.cpp' -e '^src/platform/OpenedFolder' "$work/out.txt"; then
  echo "reported what is no call by path outside the folder layer:"
  cat "$work/out.txt"
  status=1
fi

# Allowed with a reason: passes. An entry that matches nothing: fails, naming the entry.
rm "$work/src/core/x/Planted.cpp"
printf '%s\n' 'void chosen(const QString& path) { QFile::remove(path); }' >"$work/src/core/x/Chosen.cpp"
printf '%s\n' 'src/core/x/Chosen.cpp: QFile::remove(path);  # the file the user chose' \
  >"$work/allowed.txt"
if ! "$python" "$check" --root "$work" --allowed "$work/allowed.txt" >"$work/out.txt" 2>&1; then
  echo "an allowed call failed the check:"
  cat "$work/out.txt"
  status=1
fi
printf '%s\n' 'src/core/x/Gone.cpp: QFile::remove(path);  # converted since' >>"$work/allowed.txt"
if "$python" "$check" --root "$work" --allowed "$work/allowed.txt" >"$work/out.txt" 2>&1 ||
  ! grep -q 'Gone.cpp' "$work/out.txt"; then
  echo "a stale allowed entry passed the check:"
  cat "$work/out.txt"
  status=1
fi

# The real tree passes with its own list.
if ! "$python" "$check" --root "$source" >"$work/out.txt" 2>&1; then
  echo "the source tree fails the check:"
  cat "$work/out.txt"
  status=1
fi
exit $status
