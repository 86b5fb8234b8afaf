#!/bin/sh
# Reruns hbci4java's reading of the committed challenges in one JVM and compares it with the
# committed answers, so that a changed jar or a changed FlickerOracle.java is noticed.
# Exits 77 (skipped) without java or the jar. HBCI4J_JAR names another jar.
jar=${HBCI4J_JAR:-/usr/share/java/hbci4j-core.jar}
if ! command -v java >/dev/null 2>&1; then
  echo "SKIP: java is not installed (Debian: openjdk-17-jre-headless)"
  exit 77
fi
if [ ! -r "$jar" ]; then
  echo "SKIP: $jar is missing (Debian: libhbci4j-core-java)"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
java -cp "$jar" "$here/FlickerOracle.java" "$here/challenges.txt" >"$tmp/answers.txt" 2>"$tmp/java.log" || {
  cat "$tmp/java.log"
  exit 1
}
if ! cmp -s "$here/flicker_answers.txt" "$tmp/answers.txt"; then
  echo "hbci4java now reads the challenges differently:"
  diff "$here/flicker_answers.txt" "$tmp/answers.txt" | head -40
  exit 1
fi
echo "compared $(wc -l <"$here/challenges.txt") challenges"
