#!/usr/bin/env python3
"""Writes the typed accessors of the entity classes from the data model file.

For every entity E of the model it writes "KvCD<E>Base.h": a class between the hand-written
class of E's parent entity (or KvCDEntityObject for a root entity) and the hand-written class
KvCD<E>, holding one getter and one setter per stored attribute and relationship. All their
definitions go into one source file, "KvCDEntityAccessors.cpp", together with the registration
of every entity class with the object graph's class factory.

Setters of entities with a change stamp stamp the object after the change, except for the
attributes and relationships listed in NOT_STAMPING and the sync attributes themselves.

Usage: generate_entity_accessors.py MODEL.json OUTPUT_DIR   (writes the files)
       generate_entity_accessors.py --list MODEL.json       (prints the file names)
"""

import json
import os
import sys

# Stored values written by the program's own bookkeeping rather than by the user: changing them
# must not look like a user change to a peer that compares change stamps.
NOT_STAMPING = {
    "Account": {"balance", "online_relation"},
    "AccountList": {"user"},
    "OnlineProviderRelation": {"online_amount", "last_import_date", "last_import_try_date"},
    "DayBalance": {"start_balance", "end_balance"},
    "AnalysesList": {"user"},
    "BudgetList": {"user"},
    "StockList": {"user"},
}

SYNC_KEYS = {"sync_unique_id", "sync_last_change_date"}

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class",
    "const", "continue", "default", "delete", "do", "double", "else", "enum", "explicit", "export",
    "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
    "namespace", "new", "not", "operator", "or", "private", "protected", "public", "register",
    "return", "short", "signed", "sizeof", "static", "struct", "switch", "template", "this",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
    "virtual", "void", "volatile", "while",
}

# Member functions of kvp::ManagedObject an accessor must not hide.
RESERVED = {
    "entity", "managedObjectContext", "objectID", "isFault", "isInserted", "isDeleted",
    "isUpdated", "hasChanges", "valueForKey", "changedValues",
}

# type in the model -> (C++ type, parameter type, getter expression, value to QVariant)
TYPES = {
    "string": ("QString", "const QString&", "stringValue", "KvCDEntityObject::stringOrNil({v})"),
    "integer16": ("qint64", "qint64", "integerValue", "QVariant(qint64({v}))"),
    "integer32": ("qint64", "qint64", "integerValue", "QVariant(qint64({v}))"),
    "integer64": ("qint64", "qint64", "integerValue", "QVariant(qint64({v}))"),
    "boolean": ("bool", "bool", "boolValue", "QVariant({v})"),
    "double": ("double", "double", "doubleValue", "QVariant({v})"),
    "decimal": ("kvp::Decimal", "const kvp::Decimal&", "decimalValue",
                "KvCDEntityObject::decimalOrNil({v})"),
    "date": ("QDateTime", "const QDateTime&", "dateValue", "KvCDEntityObject::dateOrNil({v})"),
    "binary": ("QByteArray", "const QByteArray&", "dataValue", "KvCDEntityObject::dataOrNil({v})"),
}


def load(path):
    with open(path, encoding="utf-8") as f:
        model = json.load(f)
    entities = model["entities"]
    by_name = {e["name"]: e for e in entities}
    for e in entities:
        e.setdefault("class", "KvCD" + e["name"])
        e.setdefault("attributes", [])
        e.setdefault("relationships", [])
    return entities, by_name


def chain(entity, by_name):
    """The entity and its ancestors, root first."""
    result = [entity]
    while result[0].get("parent"):
        result.insert(0, by_name[result[0]["parent"]])
    return result


def has_key(entity, by_name, key):
    return any(a["name"] == key for e in chain(entity, by_name) for a in e["attributes"])


def method_name(name):
    if name in CPP_KEYWORDS or name in RESERVED:
        raise SystemExit("property name %r cannot be a C++ member function name" % name)
    return name


def setter_name(name):
    return "set" + name[0].upper() + name[1:]


def cap(name):
    return name[0].upper() + name[1:]


def stamps(entity, by_name, name):
    if name in SYNC_KEYS:
        return False
    if not has_key(entity, by_name, "sync_last_change_date"):
        return False
    return name not in NOT_STAMPING.get(entity["name"], set())


def base_name(entity):
    return entity["class"] + "Base"


def parent_class(entity, by_name):
    if entity.get("parent"):
        return by_name[entity["parent"]]["class"]
    return "KvCDEntityObject"


def header(entity, by_name):
    cls = base_name(entity)
    parent = parent_class(entity, by_name)
    destinations = sorted({by_name[r["destination"]]["class"] for r in entity["relationships"]} | {entity["class"]})
    out = []
    out.append("// Generated from the data model by generate_entity_accessors.py; do not edit.")
    out.append("#pragma once")
    out.append("")
    out.append('#include "%s.h"' % parent)
    out.append("")
    out.append("#include <QtCore/QByteArray>")
    out.append("#include <QtCore/QDateTime>")
    out.append("#include <QtCore/QList>")
    out.append("#include <QtCore/QString>")
    out.append("")
    for d in destinations:
        out.append("class %s;" % d)
    out.append("namespace kvp { class ManagedObjectContext; }")
    out.append("")
    out.append("// Stored values of the entity \"%s\". Setters marked \"stamps\" set" % entity["name"])
    out.append("// sync_last_change_date to the current time after the change.")
    out.append("class %s : public %s {" % (cls, parent))
    out.append("public:")
    out.append("    using %s::%s;" % (parent, parent))
    out.append("")
    out.append("    static const QString EntityName;  // \"%s\"" % entity["name"])
    if not entity.get("abstract"):
        out.append("    // A new object of this entity inserted into `context` (null when the context refuses).")
        out.append("    static %s* insertNewObjectInContext(kvp::ManagedObjectContext* context);" % entity["class"])
    out.append("")
    for a in entity["attributes"]:
        ctype, ptype, _, _ = TYPES[a["type"]]
        n = method_name(a["name"])
        note = "  // stamps" if stamps(entity, by_name, n) else ""
        out.append("    %s %s() const;" % (ctype, n))
        out.append("    void %s(%s value);%s" % (setter_name(n), ptype, note))
    for r in entity["relationships"]:
        d = by_name[r["destination"]]["class"]
        n = method_name(r["name"])
        if r.get("toMany"):
            out.append("    QList<%s*> %s() const;" % (d, n))
            out.append("    qsizetype countOf%s() const;" % cap(n))
            out.append("    void add%sObject(%s* object);" % (cap(n), d))
            out.append("    void remove%sObject(%s* object);" % (cap(n), d))
            if r.get("ordered"):
                out.append("    void insertObjectIn%sAtIndex(%s* object, qsizetype index);" % (cap(n), d))
                out.append("    void removeObjectFrom%sAtIndex(qsizetype index);" % cap(n))
        else:
            note = "  // stamps" if stamps(entity, by_name, n) else ""
            out.append("    %s* %s() const;" % (d, n))
            out.append("    void %s(%s* object);%s" % (setter_name(n), d, note))
    out.append("};")
    out.append("")
    return "\n".join(out)


def definitions(entity, by_name):
    cls = base_name(entity)
    out = []
    out.append("// ---- %s" % entity["name"])
    out.append("const QString %s::EntityName = QStringLiteral(\"%s\");" % (cls, entity["name"]))
    if not entity.get("abstract"):
        out.append("%s* %s::insertNewObjectInContext(kvp::ManagedObjectContext* context)" % (entity["class"], cls))
        out.append("{")
        out.append("    return context ? context->insertNewObject<%s>(EntityName) : nullptr;" % entity["class"])
        out.append("}")
    for a in entity["attributes"]:
        ctype, ptype, getter, to_variant = TYPES[a["type"]]
        n = a["name"]
        key = 'QStringLiteral("%s")' % n
        out.append("%s %s::%s() const { return %s(%s); }" % (ctype, cls, n, getter, key))
        store = "setStampedValueForKey" if stamps(entity, by_name, n) else "setValueForKey"
        out.append("void %s::%s(%s value) { %s(%s, %s); }"
                   % (cls, setter_name(n), ptype, store, to_variant.format(v="value"), key))
    for r in entity["relationships"]:
        d = by_name[r["destination"]]["class"]
        n = r["name"]
        key = 'QStringLiteral("%s")' % n
        if r.get("toMany"):
            out.append("QList<%s*> %s::%s() const { return relatedObjectsAs<%s>(%s); }" % (d, cls, n, d, key))
            out.append("qsizetype %s::countOf%s() const { return relatedObjectCount(%s); }" % (cls, cap(n), key))
            out.append("void %s::add%sObject(%s* object) { addRelatedObject(%s, object); }" % (cls, cap(n), d, key))
            out.append("void %s::remove%sObject(%s* object) { removeRelatedObject(%s, object); }" % (cls, cap(n), d, key))
            if r.get("ordered"):
                out.append("void %s::insertObjectIn%sAtIndex(%s* object, qsizetype index) { insertRelatedObject(%s, object, index); }"
                           % (cls, cap(n), d, key))
                out.append("void %s::removeObjectFrom%sAtIndex(qsizetype index) { removeRelatedObjectAtIndex(%s, index); }"
                           % (cls, cap(n), key))
        else:
            out.append("%s* %s::%s() const { return relatedObjectAs<%s>(%s); }" % (d, cls, n, d, key))
            store = "setStampedRelatedObject" if stamps(entity, by_name, n) else "setRelatedObject"
            out.append("void %s::%s(%s* object) { %s(%s, object); }" % (cls, setter_name(n), d, store, key))
    out.append("")
    return "\n".join(out)


def source(entities, by_name):
    out = []
    out.append("// Generated from the data model by generate_entity_accessors.py; do not edit.")
    for e in entities:
        out.append('#include "%s.h"' % e["class"])
    out.append('#include "KvCDEntityClasses.h"')
    out.append("")
    out.append('#include "ManagedObjectContext.h"')
    out.append('#include "ManagedObjectFactory.h"')
    out.append("")
    out.append("#include <mutex>")
    out.append("")
    for e in entities:
        out.append(definitions(e, by_name))
    out.append("void KvCDEntityClasses::registerClasses()")
    out.append("{")
    out.append("    static std::once_flag once;")
    out.append("    std::call_once(once, [] {")
    for e in entities:
        out.append('        kvp::ManagedObjectFactory::registerClass<%s>(QStringLiteral("%s"));' % (e["class"], e["class"]))
    out.append("    });")
    out.append("}")
    out.append("")
    out.append("QStringList KvCDEntityClasses::entityNames()")
    out.append("{")
    out.append("    return {%s};" % ", ".join('QStringLiteral("%s")' % e["name"] for e in entities))
    out.append("}")
    out.append("")
    return "\n".join(out)


def file_names(entities):
    return [base_name(e) + ".h" for e in entities] + ["KvCDEntityAccessors.cpp"]


def write_if_changed(path, text):
    # Unchanged files keep their time so that a model edit rebuilds only what it touches.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) == 3 and argv[1] == "--list":
        entities, _ = load(argv[2])
        print(";".join(file_names(entities)))
        return 0
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    entities, by_name = load(argv[1])
    out_dir = argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for e in entities:
        write_if_changed(os.path.join(out_dir, base_name(e) + ".h"), header(e, by_name))
    write_if_changed(os.path.join(out_dir, "KvCDEntityAccessors.cpp"), source(entities, by_name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
