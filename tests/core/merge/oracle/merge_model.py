#!/usr/bin/python3
"""Independent check of a merge result against its inputs, from the stores alone.

identity STORE_A STORE_RESULT [PASSWORD]
    A merged with a byte copy of itself: the result's rows equal A's, except for the values
    listed in ALLOWED below, each with the reason it may differ.

Stores are read with the sqlcipher command-line shell (the password on standard input) and
loaded into python's sqlite3; nothing of the program under test is used. On a difference the
script prints the table, the row's primary key and the first differing column, and exits 1.
"""
import plistlib
import sqlite3
import subprocess
import sys

# (table, column) -> reason. Values of these cells may differ between A and the result.
ALLOWED = {
    ("TE_USER", "ZUNIQUECONTEXTKEY"): "every merge names the merged database's banking caches anew",
    ("TE_USER", "Z_VERSION"): "the store counts the rewrites of the row (context key, check date)",
}
# Keys of the user record's preferences that may differ, with the reason.
ALLOWED_PREFS = {
    "lastSyncLogsCleanDate": "the merge's pruning check records its date",
    "changeRecDaysInFuture": "a pending change of the days ahead is recorded for the next opening",
}
# Tables not compared, with the reason.
SKIPPED_TABLES = {
    "T_METADATA": "the store's metadata is rewritten by every save",
}


def dump(store, password):
    script = ""
    if password:
        script += "PRAGMA key='%s';\nPRAGMA kdf_iter=4000;\n" % password.replace("'", "''")
    script += ".dump\n"
    result = subprocess.run(["sqlcipher", "-batch", store], input=script.encode(),
                            capture_output=True, check=True)
    database = sqlite3.connect(":memory:")
    database.executescript(result.stdout.decode())
    return database


def keyed_archive_dict(data):
    """The root dictionary of a keyed archive, values resolved one level deep."""
    if data is None:
        return None
    archive = plistlib.loads(data)
    objects = archive["$objects"]

    def resolve(value):
        return objects[value.data] if isinstance(value, plistlib.UID) else value

    def value_of(value, depth=0):
        value = resolve(value)
        if isinstance(value, dict) and "$class" in value and depth < 10:
            cls = resolve(value["$class"])["$classname"]
            if cls.endswith("Dictionary"):
                return {value_of(k, depth + 1): value_of(v, depth + 1)
                        for k, v in zip(value["NS.keys"], value["NS.objects"])}
            if cls.endswith("Array"):
                return [value_of(v, depth + 1) for v in value["NS.objects"]]
            if cls == "NSDate":
                return ("date", value["NS.time"])
            return ("object", cls)
        return value

    return value_of(archive["$top"]["root"])


def rows(database, table):
    cursor = database.execute('SELECT * FROM "%s" ORDER BY 1' % table)
    columns = [c[0] for c in cursor.description]
    return columns, {row[0]: row for row in cursor.fetchall()}


def identity(store_a, store_result, password):
    a = dump(store_a, password)
    result = dump(store_result, password)
    tables = sorted(r[0] for r in a.execute("SELECT name FROM sqlite_master WHERE type='table'"))
    tables_result = sorted(r[0] for r in result.execute(
        "SELECT name FROM sqlite_master WHERE type='table'"))
    if tables != tables_result:
        return "tables differ: %s / %s" % (tables, tables_result)
    compared = 0
    for table in tables:
        if table in SKIPPED_TABLES:
            continue
        columns, rows_a = rows(a, table)
        _, rows_result = rows(result, table)
        if set(rows_a) != set(rows_result):
            return "%s: keys differ: only in A %s, only in the result %s" % (
                table, sorted(set(rows_a) - set(rows_result))[:5],
                sorted(set(rows_result) - set(rows_a))[:5])
        for key, row_a in rows_a.items():
            row_result = rows_result[key]
            for index, column in enumerate(columns):
                if (table, column) in ALLOWED:
                    continue
                value_a, value_result = row_a[index], row_result[index]
                if table == "TE_USER" and column == "ZPREFS_DATA":
                    value_a = keyed_archive_dict(value_a) or {}
                    value_result = keyed_archive_dict(value_result) or {}
                    for allowed in ALLOWED_PREFS:
                        value_a.pop(allowed, None)
                        value_result.pop(allowed, None)
                if value_a != value_result:
                    return "%s row %s column %s: %r != %r" % (
                        table, key, column, value_a, value_result)
            compared += 1
    print("identical rows: %d" % compared)
    return None


def main():
    if len(sys.argv) < 4 or sys.argv[1] != "identity":
        print(__doc__)
        return 2
    password = sys.argv[4] if len(sys.argv) > 4 else ""
    difference = identity(sys.argv[2], sys.argv[3], password)
    if difference:
        print("first difference: " + difference)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
