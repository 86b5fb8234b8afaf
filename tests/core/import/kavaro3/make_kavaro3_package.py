#!/usr/bin/env python3
"""Writes database packages of the previous major version for the import tests.

The store is an SQLite file in the object store's plain table layout: one table "Z" + upper
case name per root entity (sub-entities share it, told apart by Z_ENT, numbered in
Z_PRIMARYKEY), key Z_PK, one column "Z" + upper case name per attribute and to-one
relationship, metadata a binary property list in Z_METADATA.Z_PLIST, dates in seconds since
2001-01-01. The layout is derived from the shipped model description, so a model change
reaches the fixtures too. The encrypted form is a zip archive padded with 0x01 and zeros and
encrypted with AES-128-ECB (openssl command line) under MD5(password + salt) and 20 more MD5
rounds.

usage: make_kavaro3_package.py MODEL_JSON OUT_PACKAGE SCENARIO_JSON
SCENARIO_JSON: {"version": 3 | null, "users": 1, "password": "..." | null,
                "form": "clear" | "encrypted" | "both", "objects": [...], "files": {...},
                "columns_missing": ["ZENTRY.ZNAME", ...], "extra_tables": [...]}
Each object: {"entity": "Account", "id": "a1", "values": {"name": "x", "account": "@u1"}};
values starting with "@" name other objects, lists of them fill to-many relationships through
their inverse; {"date": seconds} gives a date, {"decimal": "1.5"} a decimal, {"blob_hex": ".."}
data, {"archive": {...}} a keyed archive of a dictionary.
"""
import hashlib, json, os, plistlib, sqlite3, subprocess, sys, tempfile, zipfile
from datetime import datetime, timezone

REFERENCE = datetime(2001, 1, 1, tzinfo=timezone.utc)


def keyed_archive(root):
    objects = ["$null"]

    def add(value):
        if isinstance(value, dict):
            index = len(objects)
            objects.append(None)
            keys = [add(k) for k in value.keys()]
            vals = [add(v) for v in value.values()]
            cls = add_class("NSDictionary", ["NSDictionary", "NSObject"])
            objects[index] = {"NS.keys": keys, "NS.objects": vals, "$class": cls}
            return plistlib.UID(index)
        if isinstance(value, list):
            index = len(objects)
            objects.append(None)
            items = [add(v) for v in value]
            cls = add_class("NSArray", ["NSArray", "NSObject"])
            objects[index] = {"NS.objects": items, "$class": cls}
            return plistlib.UID(index)
        objects.append(value)
        return plistlib.UID(len(objects) - 1)

    classes = {}

    def add_class(name, chain):
        if name not in classes:
            objects.append({"$classname": name, "$classes": chain})
            classes[name] = plistlib.UID(len(objects) - 1)
        return classes[name]

    top = add(root)
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000,
                           "$top": {"root": top}, "$objects": objects},
                          fmt=plistlib.FMT_BINARY)


def derive_key(password, salt):
    k = hashlib.md5((password + salt).encode("utf-8")).digest()
    for _ in range(20):
        k = hashlib.md5(k).digest()
    return k.hex()


def encrypt(data, password):
    data = data + b"\x01"
    data += b"\x00" * ((16 - len(data) % 16) % 16)
    return subprocess.run(["openssl", "enc", "-aes-128-ecb", "-nopad", "-K",
                           derive_key(password, "Kelvor Tqzx")],
                          input=data, stdout=subprocess.PIPE, check=True).stdout


def main():
    model = json.load(open(sys.argv[1]))
    out = sys.argv[2]
    scenario = json.load(open(sys.argv[3]))
    entities = {e["name"]: e for e in model["entities"]}

    def root_of(name):
        while entities[name].get("parent"):
            name = entities[name]["parent"]
        return name

    def props(name):
        chain = []
        while name:
            chain.append(entities[name])
            name = entities[name].get("parent")
        attrs, rels = [], []
        for e in reversed(chain):
            attrs += e["attributes"]
            rels += e["relationships"]
        return attrs, rels

    numbers = {e["name"]: i + 1 for i, e in enumerate(model["entities"])}
    missing = set(scenario.get("columns_missing", []))
    os.makedirs(out, exist_ok=True)
    store_dir = tempfile.mkdtemp()
    store = os.path.join(store_dir, "data.Kv3data")
    db = sqlite3.connect(store)
    columns = {}
    for name in entities:
        root = root_of(name)
        attrs, rels = props(name)
        cols = columns.setdefault(root, {})
        for a in attrs:
            cols["Z" + a["name"].upper()] = a["type"]
        for r in rels:
            if not r.get("toMany"):
                cols["Z" + r["name"].upper()] = "integer64"
    for root, cols in columns.items():
        if root in scenario.get("tables_missing", []):
            continue
        table = "Z" + root.upper()
        defs = ["Z_PK INTEGER PRIMARY KEY", "Z_ENT INTEGER", "Z_OPT INTEGER"]
        defs += [c for c in cols if table + "." + c not in missing]
        db.execute("CREATE TABLE %s (%s)" % (table, ", ".join(defs)))
    db.execute("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER)")
    for name, n in numbers.items():
        db.execute("INSERT INTO Z_PRIMARYKEY VALUES (?,?,0,0)", (n, name))

    objects = scenario.get("objects", [])
    if "users" in scenario and scenario["users"] != 1:
        users = [o for o in objects if o["entity"] == "User"]
        objects = [o for o in objects if o["entity"] != "User"]
        for i in range(scenario["users"]):
            base = dict(users[0]) if users else {"entity": "User", "values": {}}
            objects.append({"entity": "User", "id": "extra_user_%d" % i, "values": base["values"]})
    pks, counters = {}, {}
    for o in objects:
        root = root_of(o["entity"])
        counters[root] = counters.get(root, 0) + 1
        pks[o.get("id", "#%d" % id(o))] = (root, counters[root])
        o["_pk"] = counters[root]

    def convert(v):
        if isinstance(v, str) and v.startswith("@"):
            return pks[v[1:]][1]
        if isinstance(v, dict):
            if "date" in v:
                return float(v["date"])
            if "decimal" in v:
                return v["decimal"]
            if "blob_hex" in v:
                return bytes.fromhex(v["blob_hex"])
            if "blob_size" in v:
                return b"\x89" * int(v["blob_size"])
            if "archive" in v:
                return keyed_archive(v["archive"])
        return v

    for o in objects:
        root = root_of(o["entity"])
        table = "Z" + root.upper()
        row = {"Z_PK": o["_pk"], "Z_ENT": numbers[o["entity"]], "Z_OPT": 1}
        attrs, rels = props(o["entity"])
        by_name = {r["name"]: r for r in rels}
        for key, value in o.get("values", {}).items():
            col = "Z" + key.upper()
            if key in by_name and by_name[key].get("toMany"):
                # The members point back through the inverse.
                inverse = by_name[key]["inverse"]
                for member in value:
                    mroot, mpk = pks[member[1:]]
                    db.execute("UPDATE Z%s SET Z%s=? WHERE Z_PK=?" % (mroot.upper(), inverse.upper()),
                               (o["_pk"], mpk))
                continue
            if table + "." + col in missing:
                continue
            row[col] = convert(value)
        existing = db.execute("SELECT Z_PK FROM %s WHERE Z_PK=?" % table, (o["_pk"],)).fetchone()
        if existing:
            sets = ", ".join("%s=?" % k for k in row)
            db.execute("UPDATE %s SET %s WHERE Z_PK=?" % (table, sets), list(row.values()) + [o["_pk"]])
        else:
            db.execute("INSERT INTO %s (%s) VALUES (%s)" % (table, ", ".join(row), ", ".join("?" * len(row))),
                       list(row.values()))
    metadata = {"NSStoreType": "SQLite", "NSStoreUUID": "6F1D2B9E-0000-4000-8000-00000000AB01"}
    if scenario.get("version") is not None:
        metadata["database_version"] = scenario["version"]
    db.execute("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB)")
    db.execute("INSERT INTO Z_METADATA VALUES (1, ?, ?)",
               (metadata["NSStoreUUID"], plistlib.dumps(metadata, fmt=plistlib.FMT_BINARY)))
    # Damage asked for by a test, applied last.
    for statement in scenario.get("sql", []):
        db.execute(statement)
    db.commit()
    db.close()
    form = scenario.get("form", "clear")
    files = scenario.get("files", {})
    if form in ("clear", "both"):
        with open(store, "rb") as src, open(os.path.join(out, "data.Kv3data"), "wb") as dst:
            dst.write(src.read())
        for name, text in files.items():
            path = os.path.join(out, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").write(text)
    if form in ("encrypted", "both"):
        zpath = os.path.join(store_dir, "a.zip")
        with zipfile.ZipFile(zpath, "w") as zf:
            zf.write(store, "data.Kv3data")
            for name, text in files.items():
                zf.writestr(name, text)
        open(os.path.join(out, "KvEncryptedData.KvCrypt"), "wb").write(
            encrypt(open(zpath, "rb").read(), scenario["archive_password"]))


if __name__ == "__main__":
    main()
