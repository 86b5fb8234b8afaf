#!/bin/sh
# Reruns hbci4java's parse of the committed answers in one JVM and compares its dumps with the
# committed ones, so that a changed hbci4java jar or a changed FinTSOracle.java is noticed.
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
# hbci4java's SEPA parser needs the XML binding runtime (Debian: libjaxb-java).
cp="$jar"
for j in jaxb-api jaxb-runtime jaxb-core javax.activation istack-commons-runtime; do
  if [ ! -r "/usr/share/java/$j.jar" ]; then
    echo "SKIP: /usr/share/java/$j.jar is missing (Debian: libjaxb-java)"
    exit 77
  fi
  cp="$cp:/usr/share/java/$j.jar"
done
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
java -cp "$cp" "$here/FinTSOracle.java" parse -o "$tmp" "$here"/answers/*.fints >"$tmp/java.log" 2>&1 || {
  cat "$tmp/java.log"
  exit 1
}
status=0
for committed in "$here"/answers/*.dump; do
  name=$(basename "$committed")
  if ! cmp -s "$committed" "$tmp/$name"; then
    echo "hbci4java now reads $name differently:"
    diff "$committed" "$tmp/$name" | head -40
    status=1
  fi
done
count=$(ls "$here"/answers/*.fints | wc -l)
echo "compared $count answers"
exit $status
