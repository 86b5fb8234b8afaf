#!/usr/bin/python3
"""Independent check of a merge result against its inputs, from the stores alone.

identity STORE_A STORE_RESULT [PASSWORD] [--again] [--tables=T1,T2,…] [--revoked-in=STORE_B]
    A merged with a byte copy of itself: the result's rows equal A's, except for the values
    listed in ALLOWED below, each with the reason it may differ, the lists the merge stores
    sorted (SORTED_LISTS) and the root folders' currency, which follows the main currency.
    With --again (the result merged again with B after a synchronisation at the first merge's
    time), row versions are not compared (a row may be written again with the values it had),
    nor the tables of AGAIN_EXCEPTIONS. With --revoked-in, the transactions whose deletion in
    B the first merge revoked (their rule's structure was kept in A) may be deleted again, with
    what follows from it (see `revoked_rows`).

model STORE_A STORE_B STORE_RESULT PASSWORD LAST_SYNC MERGE_CLOCK POLICY [TODAY]
    The result recomputed from the two inputs alone: the family test and the winner rule on the
    user records, the user-record rules with the conflict answers of POLICY ("A": keep A, "B":
    take B), and the union of the delete logs. LAST_SYNC and MERGE_CLOCK are Unix seconds
    (LAST_SYNC "-" for none); with a LAST_SYNC the winner rule decides every pair of every kind
    and POLICY answers only what it leaves open. Categories of one family: deleted on either
    side gone, B-only ones created with B's identity, each field by the winner rule or the
    policy (a taken value carries a stamp at or
    after MERGE_CLOCK; otherwise the date is raised to B's later one, never past the merge's
    clock), parents under the cycle guard in B's sync-ID order, a deleted parent's children at
    the top level. Contacts likewise
    (same-contact questions answered "not the same"), and their e-mails, phone numbers, other
    names, addresses and bank accounts: by identity, else by content on the mapped contact,
    B-only ones created on it; fields by the policy without a stamp, the later change date
    kept. The kinds of KINDS (account folders, accounts, online providers and relations,
    reconcile periods, recurring rules and splits, attachments, stock folders, stocks, budget and
    analyses folders, budgets, charts and reports) by their transfer tables: copied always or
    only when B has a value, not transferred, compared for a question; a kept object no older
    than a later B; the later-change rule for parents and open states, the cycle guard, and the
    rules' structure changes with what they do to the rules' transactions and splits (revoked
    deletions, removed transactions with their new delete logs, transactions found by their
    generated prefix: `structure_effects`). Providers pair also by their access data, relations
    by account and provider, and relations follow the later import (`merge_relation`); budgets,
    charts and reports compare by the same-settings test with their filter sets as objects of A
    and carry B's filter members over (`analyser_differ`, `analyser_carry_over`). Price entries
    pair by sync ID on the same day or by day, buys by sync ID only
    (`expected_stock_details`). Every other row of the result must
    equal A's, except references to deleted
    categories, contacts and bank accounts, and the root account folder's currency, which
    follows the merged main currency. PASSWORD "-" for none. With TODAY the balances are checked
    as by `balances` instead of compared with A's, and day balances left without entries may
    be gone.

symmetry STORE_1 STORE_2 [PASSWORD] [--tables=T1,T2,…]
    A merged with B under "always A" against B merged with A under "always B": the same objects
    by sync ID with the same values and to-one relationships, and the same filter sets of
    budgets, charts and reports, except the one-sided cells listed in ONE_SIDED,
    ONE_SIDED_TIME_OF_DAY, ONE_SIDED_WHEN_ABSENT, ONE_SIDED_EMPTY_TEXT and ONE_SIDED_FUTURE, the
    prices of a stock that downloads them, an empty filter set, and the rows of
    ONE_SIDED_RULE_TRANSACTIONS, with their reasons; a pair of transactions found by their
    generated prefix, of providers found by their access data, of relations found by account and
    provider and of price entries found by their day counts as one. --tables (also for identity)
    compares only those tables.

balances STORE PASSWORD TODAY
    Every day balance of the store holds an entry, and its start and end balances and each
    account's balance follow from the account's start amount and its active entries (sums to
    the cent with python's decimal), the balance being the total at the end of TODAY.

Stores are read with the sqlcipher command-line shell (the password on standard input) and
loaded into python's sqlite3; nothing of the program under test is used. On a difference the
script prints the table, the row's primary key and the first differing column, and exits 1.
"""
import datetime
import decimal
import json
import os
import plistlib
import sqlite3
import subprocess
import sys
import time

# (table, column) -> reason. Values of these cells may differ between A and the result.
ALLOWED = {
    ("TE_USER", "ZUNIQUECONTEXTKEY"): "every merge names the merged database's banking caches anew",
    ("TE_USER", "Z_VERSION"): "the store counts the rewrites of the row (context key, check date)",
}
# (table, column) -> reason: cells of A's rows the model does not predict.
MODEL_ALLOWED = {
    ("TE_DAYBALANCE", "Z_VERSION"): "a day balance whose transactions changed is written again",
    ("TE_ACCOUNTLISTOBJECT", "RONLINE_RELATION"): "the other end of a relation's account "
                                                  "(checked with the relations)",
}
# Keys of the user record's preferences that may differ, with the reason.
ALLOWED_PREFS = {
    "lastSyncLogsCleanDate": "the merge's pruning check records its date",
    "changeRecDaysInFuture": "a pending change of the days ahead is recorded for the next opening",
}
# (table, order column) -> (owner column, sort column, newest first, reason). The merge stores
# these lists sorted when it changed them; the order of a list that differs from A's is checked
# instead of compared with A's, and the owner's row version may count up when its list was
# sorted anew.
SORTED_LISTS = {
    ("TE_DAYBALANCE", "R_ORDER_ACCOUNT"): ("RACCOUNT", "ZDATE", False,
                                          "an account's day balances are stored by date"),
    ("TE_BASISENTRY", "R_ORDER_RECURRING_RULE"): ("RRECURRING_RULE", "ZORIGINAL_DATE", True,
                                                  "a rule's entries are stored newest first"),
}
# Balances the merge computes anew (checked by `balances`), with the reason.
RECOMPUTED = {
    ("TE_ACCOUNTLISTOBJECT", "ZBALANCE"): "follows from the start amount and the active entries",
    ("TE_DAYBALANCE", "ZSTART_BALANCE"): "the running total before the day",
    ("TE_DAYBALANCE", "ZEND_BALANCE"): "the running total after the day",
}
OWNER_TABLES = {"RACCOUNT": "TE_ACCOUNTLISTOBJECT", "RRECURRING_RULE": "TE_RECURRINGRULE"}
# Tables not compared, with the reason.
SKIPPED_TABLES = {
    "T_METADATA": "the store's metadata is rewritten by every save",
}


def dump(store, password):
    # Files made now derive their key in 256,000 rounds, older ones in 4,000; the cheap test
    # runs make theirs with 4,000 too, so that count goes first there.
    cheap = os.environ.get("KAVARO_TEST_KEY_DERIVATION") == "cheap"
    for rounds in ((4000, 256000) if cheap else (256000, 4000)):
        script = ""
        if password:
            script += "PRAGMA key='%s';\nPRAGMA kdf_iter=%d;\n" % (password.replace("'", "''"), rounds)
        script += ".dump\n"
        result = subprocess.run(["sqlcipher", "-batch", store], input=script.encode(),
                                capture_output=True)
        if not password or b"file is encrypted or is not a database" not in result.stdout + result.stderr:
            break
    result.check_returncode()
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


def sorted_lists(a, result):
    """(problem or None, {table: owner keys whose list order changed})."""
    resorted = {}
    for (table, order), (owner, key, newest_first, _) in SORTED_LISTS.items():
        lists = {}
        for database, name in ((a, "a"), (result, "r")):
            for row in database.execute('SELECT "%s", "%s", "%s", Z_PK FROM "%s" WHERE "%s" IS '
                                        'NOT NULL ORDER BY 1, 2' % (owner, order, key, table,
                                                                     owner)):
                lists.setdefault((name, row[0]), []).append((row[2], row[3]))
        for (name, owner_key), members in lists.items():
            if name != "r":
                continue
            # A list the merge left as A stored it, but for members deleted at its end (the
            # trash phase), keeps A's order (the merge sorts only lists it changed); any other
            # must be in order.
            order_a = [pk for _, pk in lists.get(("a", owner_key), [])]
            order_r = [pk for _, pk in members]
            if order_r == order_a:
                continue
            kept = set(order_r)
            if kept <= set(order_a) and order_r == [pk for pk in order_a if pk in kept]:
                resorted.setdefault(OWNER_TABLES[owner], set()).add(owner_key)
                continue
            dates = [date for date, _ in members if date is not None]
            if dates != sorted(dates, reverse=newest_first):
                return "%s of %s %s not in order" % (table, owner, owner_key), {}
            resorted.setdefault(OWNER_TABLES[owner], set()).add(owner_key)
    return None, resorted


def revoked_rows(a, result, store_b, password):
    """With --revoked-in: the deletions B logged that the first merge revoked (a rule's structure
    kept in A keeps its transactions) come back when B's unchanged logs are merged again. What
    may differ then, by table: {table: (primary keys of A that may be gone, primary keys whose
    cells in `columns` may differ, columns)}, and the sync IDs whose delete logs come back."""
    b = dump(store_b, password)
    logged = {log["ZID_OF_DELETED_OBJECT"] for log in log_rows(a)}
    revoked = {log["ZID_OF_DELETED_OBJECT"] for log in log_rows(b)
               if log["ZOBJECT_KIND"] in ("Entry", "SplitEntry")} - logged
    rows_of = a.execute("SELECT Z_PK, ZSYNC_UNIQUE_ID, RENTRY, RDAY_BALANCE, RTRANSFER_ENTRY "
                        "FROM TE_BASISENTRY").fetchall()
    gone = {pk for pk, sync_id, _, _, _ in rows_of if sync_id in revoked}
    if not gone:
        return {}, set()
    gone |= {pk for pk, _, main, _, _ in rows_of if main in gone}
    days = {day for pk, _, _, day, _ in rows_of if pk in gone and day is not None}
    accounts = {r[0] for r in a.execute("SELECT DISTINCT RACCOUNT FROM TE_DAYBALANCE WHERE Z_PK IN "
                                        "(%s)" % ",".join(map(str, days)))} if days else set()
    account_days = {r[0] for r in a.execute("SELECT Z_PK FROM TE_DAYBALANCE WHERE RACCOUNT IN (%s)"
                                            % ",".join(map(str, accounts)))} if accounts else set()
    siblings = {pk for pk, _, _, day, _ in rows_of if day in days}
    partners = {pk for pk, _, _, _, partner in rows_of if partner in gone}
    media = {r[0] for r in a.execute("SELECT Z_PK, RENTRY FROM TE_MEDIAOBJECT") if r[1] in gone}
    allowed = {
        "TE_BASISENTRY": (gone, siblings | partners,
                          {"R_ORDER_DAY_BALANCE", "RTRANSFER_ENTRY", "R29_TRANSFER_ENTRY"}),
        "TE_DAYBALANCE": (days, account_days, {"ZSTART_BALANCE", "ZEND_BALANCE"}),
        "TE_ACCOUNTLISTOBJECT": (set(), accounts, {"ZBALANCE"}),
        "TE_MEDIAOBJECT": (media, set(), set()),
    }
    return allowed, revoked


def identity(store_a, store_result, password, values_only=False, only=None, revoked_in=None):
    a = dump(store_a, password)
    result = dump(store_result, password)
    revoked_allowed, revoked = revoked_rows(a, result, revoked_in, password) if revoked_in \
        else ({}, set())
    tables = sorted(r[0] for r in a.execute("SELECT name FROM sqlite_master WHERE type='table'"))
    tables_result = sorted(r[0] for r in result.execute(
        "SELECT name FROM sqlite_master WHERE type='table'"))
    if tables != tables_result:
        return "tables differ: %s / %s" % (tables, tables_result)
    problem, resorted = sorted_lists(a, result)
    if problem:
        return problem
    # The root folders of the account and stock trees take the user's main currency.
    user = dict(zip(*[[c[0] for c in result.execute('SELECT * FROM "%s"' % USER_TABLE).description],
                      result.execute('SELECT * FROM "%s"' % USER_TABLE).fetchone()]))
    roots = {(table, user[column]) for table, column in ROOT_CURRENCY_TABLES.items()}
    compared = 0
    for table in tables:
        if table in SKIPPED_TABLES or (values_only and table in AGAIN_EXCEPTIONS) or \
                (only and table not in only):
            continue
        columns, rows_a = rows(a, table)
        _, rows_result = rows(result, table)
        may_go, may_differ, differing = revoked_allowed.get(table, (set(), set(), set()))
        for key in may_go:
            if key not in rows_result:
                rows_a.pop(key, None)
        if table == LOG_TABLE:
            deleted = columns.index("ZID_OF_DELETED_OBJECT")
            rows_result = {k: r for k, r in rows_result.items()
                           if k in rows_a or r[deleted] not in revoked}
        if set(rows_a) != set(rows_result):
            return "%s: keys differ: only in A %s, only in the result %s" % (
                table, sorted(set(rows_a) - set(rows_result))[:5],
                sorted(set(rows_result) - set(rows_a))[:5])
        for key, row_a in rows_a.items():
            row_result = rows_result[key]
            for index, column in enumerate(columns):
                if (table, column) in ALLOWED or (table, column) in SORTED_LISTS:
                    continue
                if key in may_differ and column in differing:
                    continue
                if column == "Z_VERSION" and (values_only or key in resorted.get(table, ())):
                    continue
                if (table, key) in roots and (column == "Z_VERSION" or (
                        column == "ZCURRENCY" and row_result[index] == user["ZMAIN_CURRENCY"])):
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


# Tables a second merge of the same B may change, with the reason.
AGAIN_EXCEPTIONS = {}
# (table, column) -> reason: values in which A merged with B under "always A" and B merged with A
# under "always B" may differ, although both keep A's side of every conflict.
ONE_SIDED = {
    ("TE_USER", "ZUNIQUECONTEXTKEY"): "every merge names the merged database's banking caches anew",
    ("TE_USER", "ZPREFS_DATA"): "the preference dictionaries are merged key by key, the target's "
                                "check dates kept (compared by the model instead)",
    ("TE_USER", "ZFUTURE_DAYS"): "the merged days ahead are only recorded as a pending change in "
                                 "the preferences; the target's own value stays until it opens",
    ("TE_DAYBALANCE", "ZSTART_BALANCE"): "recomputed from the target's today (checked by "
                                         "`balances`)",
    ("TE_DAYBALANCE", "ZEND_BALANCE"): "recomputed likewise",
    ("TE_ACCOUNTLISTOBJECT", "ZBALANCE"): "recomputed likewise",
}
# (table, column) -> (entities, reason): cells one-sided when one of the two stores has no value,
# for rows of these entities only.
ONE_SIDED_WHEN_ABSENT = {
    ("TE_BASISENTRY", "RCATEGORY"): (
        ("Entry", "SplitEntry"),
        "a transaction or split taking the other side's values keeps its own category when the "
        "other's was deleted; the other direction clears it with the deleted category"),
    ("TE_RECONCILE", "ZSTART_DATE"): (None, "a period takes B's values only when B has one"),
    ("TE_RECONCILE", "ZEND_DATE"): (None, "likewise"),
    ("TE_RECONCILE", "ZSTART_BALANCE"): (None, "likewise"),
    ("TE_RECONCILE", "ZEND_BALANCE"): (None, "likewise"),
    ("TE_RECONCILE", "ZPERIOD_MODUS"): (None, "likewise"),
    ("TE_ANALYSERLISTOBJECT", "ZCOLOR"): (
        ("BudgetList", "AnalysesList"),
        "a folder takes B's colour only when B has one: the target's colour stays against none"),
}
# (table, column) -> reason: texts in which a missing value and an empty one are the same, so
# that each target keeps its own.
ONE_SIDED_EMPTY_TEXT = {("TE_ONLINEPROVIDER", c): "a missing provider text equals an empty one"
                        for c in ("ZTITLE", "ZBANK_ID", "ZSERVER_URL", "ZUSER_ID", "ZCUSTOMER_ID",
                                  "ZFID", "ZORG", "ZAPP_ID")}
# (table, column) -> reason: dates that may differ when one of them lies ahead of the clock.
ONE_SIDED_FUTURE = {
    ("TE_ONLINEPROVIDERRELATION", "ZLAST_IMPORT_DATE"):
        "a later import taken from the other side is capped at the merge's time; the target's "
        "own date stays as it is",
    ("TE_ONLINEPROVIDERRELATION", "ZLAST_IMPORT_TRY_DATE"): "likewise",
}
# The filter sets of budgets, charts and reports compare as sets of sync IDs; one-sided when
# one of them is empty: an empty set of the side whose values are taken leaves the target's.
# Transactions and splits of a recurring rule may be in one result only, with the delete logs
# that go with them: the rule's structure decides about them, and it is one-sided where
# - the two rules differ only in the time of day of a date: equal, so each target keeps its own
#   structure (and with it its transactions, also those the other side deleted, and a day that
#   holds nothing else);
# - B's structure won: A's transactions and splits absent from B are deleted only when some
#   deletion of that kind is logged at all, while the other direction never creates them.
ONE_SIDED_RULE_TRANSACTIONS = "transactions and splits of recurring rules (see above)"
# (table, column) -> reason: dates the two merges may keep at different times of the same day.
ONE_SIDED_TIME_OF_DAY = {
    ("TE_RECURRINGRULE", "ZSTART_DATE"): "rules compare their dates by day: a start moved to "
                                         "another time of the same day is no conflict, and each "
                                         "target keeps its own (a structure change all the same)",
    ("TE_RECURRINGRULE", "ZEND_DATE"): "likewise for the end",
    ("TE_RECONCILE", "ZSTART_DATE"): "reconcile periods compare their dates by day: each target "
                                     "keeps its own time of day",
    ("TE_RECONCILE", "ZEND_DATE"): "likewise for the end",
}


def to_one_columns(model_file):
    """(table, column) -> destination table of every to-one relationship."""
    with open(model_file) as handle:
        entities = {e["name"]: e for e in json.load(handle)["entities"]}

    def root(name):
        while entities[name].get("parent"):
            name = entities[name]["parent"]
        return "TE_" + name.upper()

    columns = {}
    for name, entity in entities.items():
        for relation in entity.get("relationships", []):
            if not relation.get("toMany"):
                columns[(root(name), "R" + relation["name"].upper())] = root(
                    relation["destination"])
    return columns


def analyser_cells_alike(column, value, theirs, row, other):
    """One-sided: settings of budgets, charts and reports (and the marks of their folders) that
    the comparison takes as equal though stored differently, so that each target keeps its own:
    an absent flag and an unset one, an absent number and 0, an absent text or data and an empty
    one, tags in another order, dates on the same day or unused with automatic periods."""
    if column not in ANALYSER_SETTINGS:
        return False
    if column in ("ZSTART_DATE", "ZEND_DATE"):
        if row["ZAUTO_TIME_PERIOD"] and other["ZAUTO_TIME_PERIOD"]:
            return True
        return value is not None and theirs is not None and same_day(value, theirs)
    if column in ("ZTAGS", "ZTAGS_NEGATIVE"):
        return tag_list_equal(value, theirs)
    if isinstance(value, (str, bytes)) or isinstance(theirs, (str, bytes)):
        return loose_equal(value, theirs)
    if column.startswith(("ZIS_", "ZUSE_", "ZAUTO_", "ZCOLOR_MARKED")):
        return bool(value) == bool(theirs)
    return int(value or 0) == int(theirs or 0)


def provider_login_key(record):
    """What makes two providers the same without a question: their access data."""
    return (record["Z_ENT"],) + tuple(
        (record[c] or "") if isinstance(record[c], str) or record[c] is None else int(record[c])
        for c in ("ZUSER_ID", "ZBANK_ID", "ZFID", "ZORG", "ZCOUNTRY_ID", "ZSERVER_URL",
                  "ZCUSTOMER_ID", "ZVERSION", "ZHBCI_MEDIUM", "ZAPP_ID"))


def symmetry(store_1, store_2, password, only=None):
    """Both stores hold the same objects by sync ID with the same values and the same to-one
    relationships (compared by the targets' sync IDs), except change dates, row versions, list
    positions and the cells of ONE_SIDED; delete logs compare by what they delete."""
    first, second = dump(store_1, password), dump(store_2, password)
    references = to_one_columns(MODEL_FILE)
    tables = sorted(r[0] for r in first.execute(
        "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'TE_%'"))
    sync_of = {}
    for name, database in (("1", first), ("2", second)):
        for table in tables:
            columns = [c[0] for c in database.execute('SELECT * FROM "%s" LIMIT 0' % table)
                       .description]
            if "ZSYNC_UNIQUE_ID" in columns:
                sync_of[(name, table)] = dict(database.execute(
                    'SELECT Z_PK, ZSYNC_UNIQUE_ID FROM "%s"' % table).fetchall())
    # One-sided: two generated transactions made on both sides for the same rule and day are
    # recognised by their generated prefix and keep the target's sync ID. Such a pair counts as
    # one object under the first store's ID.
    alias = {}
    if ("1", ENTRY_TABLE) in sync_of:
        ids = [set(sync_of[(name, ENTRY_TABLE)].values()) for name in ("1", "2")]
        by_prefix = [{}, {}]
        for side, (own, other) in enumerate(((ids[0], ids[1]), (ids[1], ids[0]))):
            for sync_id in own - other:
                prefix = generated_prefix(sync_id)
                if prefix:
                    by_prefix[side].setdefault(prefix, []).append(sync_id)
        for prefix, firsts in by_prefix[0].items():
            seconds = by_prefix[1].get(prefix, [])
            if len(firsts) == 1 and len(seconds) == 1:
                alias[seconds[0]] = firsts[0]
        sync_of[("2", ENTRY_TABLE)] = {pk: alias.get(sync_id, sync_id) for pk, sync_id in
                                       sync_of[("2", ENTRY_TABLE)].items()}
    # One-sided: price entries of one stock and day made on both sides are paired by their day,
    # each target keeping its own sync ID.
    if ("1", "TE_STOCKENTRY") in sync_of:
        keyed = []
        for name, database in (("1", first), ("2", second)):
            other = set(sync_of[("2" if name == "1" else "1", "TE_STOCKENTRY")].values())
            stocks = sync_of.get((name, "TE_STOCKLISTOBJECT"), {})
            found = {}
            for sync_id, stock, date in database.execute(
                    "SELECT ZSYNC_UNIQUE_ID, RSTOCK, ZDATE FROM TE_STOCKENTRY"):
                if sync_id not in other and date is not None:
                    found.setdefault((stocks.get(stock), int(date // 86400)), []).append(sync_id)
            keyed.append(found)
        for day, firsts in keyed[0].items():
            seconds = keyed[1].get(day, [])
            if len(firsts) == 1 and len(seconds) == 1:
                alias[seconds[0]] = firsts[0]
    # One-sided: providers set up on both devices for one login are paired by their access data,
    # and their relations by account and provider; each target keeps its own sync IDs.
    for table, key in ((PROVIDER_TABLE, provider_login_key), (RELATION_TABLE, None)):
        if ("1", table) not in sync_of:
            continue
        keyed = []
        for name, database in (("1", first), ("2", second)):
            own, other = set(sync_of[(name, table)].values()), set(
                sync_of[("2" if name == "1" else "1", table)].values())
            cursor = database.execute('SELECT * FROM "%s"' % table)
            columns = [c[0] for c in cursor.description]
            found = {}
            for row in cursor.fetchall():
                record = dict(zip(columns, row))
                if record["ZSYNC_UNIQUE_ID"] in other:
                    continue
                if key:
                    found.setdefault(key(record), []).append(record["ZSYNC_UNIQUE_ID"])
                else:
                    found.setdefault((sync_of.get((name, ACCOUNT_TREE_TABLE), {}).get(
                        record["RACCOUNT"]), sync_of[(name, PROVIDER_TABLE)].get(
                        record["RONLINE_PROVIDER"])), []).append(record["ZSYNC_UNIQUE_ID"])
            keyed.append(found)
        for content, firsts in keyed[0].items():
            seconds = keyed[1].get(content, [])
            if len(firsts) == 1 and len(seconds) == 1:
                alias[seconds[0]] = firsts[0]
        sync_of[("2", table)] = {pk: alias.get(sync_id, sync_id) for pk, sync_id in
                                 sync_of[("2", table)].items()}
    compared = 0
    rule_rows = set()
    entity_names = [{ent: name for name, ent in entity_numbers(database).items()}
                    for database in (first, second)]
    # One-sided: prices of a stock that downloads them are never asked about; each target keeps
    # its own.
    downloading = {pk for pk, source in first.execute(
        "SELECT Z_PK, ZDATASOURCE FROM TE_STOCKLISTOBJECT") if source}
    # The transactions go first: the delete logs leave out those of one-sided rule rows.
    tables = sorted(tables, key=lambda t: (t != ENTRY_TABLE, t))
    for table in tables:
        if (("1", table)) not in sync_of or table in SKIPPED_TABLES or (only and table not in only):
            continue
        by_id = []
        for name, database in (("1", first), ("2", second)):
            cursor = database.execute('SELECT * FROM "%s"' % table)
            columns = [c[0] for c in cursor.description]
            sync = columns.index("ZSYNC_UNIQUE_ID")
            by_id.append({(alias.get(row[sync], row[sync]) if name == "2" else row[sync]):
                          dict(zip(columns, row)) for row in cursor.fetchall()})
        if table == ENTRY_TABLE:
            # ONE_SIDED_RULE_TRANSACTIONS: a row of one side only that belongs to a rule.
            for side, other in ((by_id[0], by_id[1]), (by_id[1], by_id[0])):
                pks = {r["Z_PK"]: r for r in side.values()}
                for sync_id in set(side) - set(other):
                    row = side[sync_id]
                    main = pks.get(row.get("RENTRY")) or {}
                    if row.get("RRECURRING_RULE") or main.get("RRECURRING_RULE") or \
                            sync_id.startswith("#r#"):
                        rule_rows.add(sync_id)
                        del side[sync_id]
        if table == "TE_DAYBALANCE":
            # A day that holds nothing but one-sided rule transactions is one-sided too.
            for name, side, database in (("1", by_id[0], first), ("2", by_id[1], second)):
                entries = sync_of.get((name, ENTRY_TABLE), {})
                held = {}
                for pk, day in database.execute("SELECT Z_PK, RDAY_BALANCE FROM TE_BASISENTRY "
                                                "WHERE RDAY_BALANCE IS NOT NULL"):
                    held.setdefault(day, set()).add(entries.get(pk))
                other = by_id[1] if name == "1" else by_id[0]
                for sync_id in [k for k, r in side.items() if k not in other and
                                held.get(r["Z_PK"]) and held[r["Z_PK"]] <= rule_rows]:
                    del side[sync_id]
        if table == "TE_MEDIAOBJECT":
            # The attachments of one-sided rule transactions go with them.
            for name, side in (("1", by_id[0]), ("2", by_id[1])):
                entries = sync_of.get((name, ENTRY_TABLE), {})
                for sync_id in [k for k, r in side.items()
                                if entries.get(r["RENTRY"]) in rule_rows]:
                    del side[sync_id]
        if table == LOG_TABLE:
            logs = [sorted((r["ZID_OF_DELETED_OBJECT"], r["ZOBJECT_KIND"]) for r in side.values()
                           if r["ZID_OF_DELETED_OBJECT"] not in rule_rows)
                    for side in by_id]
            if logs[0] != logs[1]:
                return "delete logs differ: %s" % sorted(set(logs[0]) ^ set(logs[1]))[:5]
            continue
        if set(by_id[0]) != set(by_id[1]):
            return "%s: only in the first %s, only in the second %s" % (
                table, sorted(set(by_id[0]) - set(by_id[1]))[:3],
                sorted(set(by_id[1]) - set(by_id[0]))[:3])
        for sync_id, row in by_id[0].items():
            other = by_id[1][sync_id]
            for column, value in row.items():
                if column in ("Z_PK", "Z_VERSION", "ZSYNC_LAST_CHANGE_DATE", "ZSYNC_UNIQUE_ID") or \
                        column.startswith("R_ORDER") or (table, column) in ONE_SIDED:
                    continue
                if column.startswith("R") and column[1:2].isdigit():
                    continue  # the entity of a reference: follows the reference
                theirs = other[column]
                if (table, column) in references:
                    # A reference to a row that is gone counts as none: stores saved before
                    # the object graph cleared references of objects it had not read can still
                    # hold such rows (see the model's comparison).
                    target = references[(table, column)]
                    value = sync_of.get(("1", target), {}).get(value)
                    theirs = sync_of.get(("2", target), {}).get(theirs)
                    # A one-sided rule transaction counts as none.
                    value = None if value in rule_rows else value
                    theirs = None if theirs in rule_rows else theirs
                if (table, column) in ONE_SIDED_WHEN_ABSENT and (value is None or theirs is None) \
                        and (ONE_SIDED_WHEN_ABSENT[(table, column)][0] is None or
                             entity_names[0].get(row.get("Z_ENT")) in
                             ONE_SIDED_WHEN_ABSENT[(table, column)][0]):
                    continue
                if (table, column) in ONE_SIDED_EMPTY_TEXT and (value or "") == (theirs or ""):
                    continue
                if table == ANALYSER_TABLE and analyser_cells_alike(column, value, theirs, row,
                                                                    other):
                    continue
                if table == "TE_STOCKENTRY" and column in PRICE_FIELDS and \
                        row["RSTOCK"] in downloading:
                    continue
                if (table, column) in ONE_SIDED_FUTURE and value is not None and \
                        theirs is not None and max(value, theirs) > time.time():
                    continue
                if (table, column) in ONE_SIDED_TIME_OF_DAY and value is not None and \
                        theirs is not None:
                    value, theirs = int(value // 86400), int(theirs // 86400)
                if value != theirs:
                    return "%s %s column %s: %r != %r" % (table, sync_id, column, value, theirs)
            compared += 1
        if table == ANALYSER_TABLE:
            # The filter sets of budgets, charts and reports, as sets of sync IDs. One-sided: an
            # empty set of the side whose values are taken leaves the target's set as it was.
            filters = [analyser_filter_rows(database) for database in (first, second)]
            for sync_id, row in by_id[0].items():
                for column in ANALYSER_FILTERS:
                    mine = filters[0][column].get(row["Z_PK"], set())
                    theirs = filters[1][column].get(by_id[1][sync_id]["Z_PK"], set())
                    if mine != theirs and mine and theirs:
                        return "%s %s %s: %s != %s" % (table, sync_id, column, sorted(mine),
                                                       sorted(theirs))
    print("symmetric objects: %d" % compared)
    return None


# Dates in the store: Unix seconds, as the arguments.
WINNER_MAX_DISTANCE = 27648000
USER_TABLE = "TE_USER"
LOG_TABLE = "TE_SYNCDELETELOG"


def winner(date_a, date_b, last_sync, clock, different_families):
    """"A", "B" or None, from the two change dates (store seconds)."""
    if different_families or last_sync is None or date_a is None or date_b is None:
        return None
    if date_a > clock or date_b > clock:
        return None
    if abs(date_a - date_b) >= WINNER_MAX_DISTANCE:
        return None
    if date_a > last_sync and date_b > last_sync:
        return None
    return "B" if date_a < date_b else "A"


def takes_b(date_a, date_b, last_sync, clock, policy):
    """Whether a pair takes B's differing values: B wins by the change dates, or there is no
    winner and the conflict policy answers B."""
    side = winner(date_a, date_b, last_sync, clock, False)
    return side == "B" or (side is None and policy == "B")


def one_row(database, table):
    columns, table_rows = rows(database, table)
    if len(table_rows) != 1:
        raise ValueError("%s holds %d rows" % (table, len(table_rows)))
    return dict(zip(columns, next(iter(table_rows.values()))))


def expected_user(user_a, user_b, last_sync, clock, policy):
    """The result's user record by the merge's rules: (values by column, preferences)."""
    different = not (user_a["ZSYNC_UNIQUE_ID"] and
                     user_a["ZSYNC_UNIQUE_ID"] == user_b["ZSYNC_UNIQUE_ID"])
    win = winner(user_a["ZSYNC_LAST_CHANGE_DATE"], user_b["ZSYNC_LAST_CHANGE_DATE"], last_sync,
                 clock, different)
    take_b = win == "B" or (win is None and policy == "B")
    result = dict(user_a)
    prefs_a = keyed_archive_dict(user_a["ZPREFS_DATA"])
    prefs_b = keyed_archive_dict(user_b["ZPREFS_DATA"])
    pending = None

    cur_a, cur_b = user_a["ZMAIN_CURRENCY"], user_b["ZMAIN_CURRENCY"]
    if not cur_a and cur_b:
        result["ZMAIN_CURRENCY"] = cur_b
    elif cur_a and cur_b and cur_a != cur_b and take_b:
        result["ZMAIN_CURRENCY"] = cur_b

    days_a, days_b = user_a["ZFUTURE_DAYS"], user_b["ZFUTURE_DAYS"]
    if days_a is not None and days_b is None:
        pending = days_a
    elif days_a is None and days_b is not None:
        pending = days_b
    elif days_a is not None and days_b is not None and int(days_a) != int(days_b):
        if take_b:
            pending = days_b
        elif win is None:
            pending = days_a  # the user kept A's value: recorded as pending all the same

    in_a, in_b = user_a["ZLOCAL_REC_ENTRIES_INACTIVE"], user_b["ZLOCAL_REC_ENTRIES_INACTIVE"]
    if in_a is None and in_b is not None:
        result["ZLOCAL_REC_ENTRIES_INACTIVE"] = in_b
    elif in_a is not None and in_b is not None and bool(in_a) != bool(in_b) and take_b:
        result["ZLOCAL_REC_ENTRIES_INACTIVE"] = in_b

    ver_a, ver_b = user_a["ZLAST_RUNNING_SETUP_VERSION"], user_b["ZLAST_RUNNING_SETUP_VERSION"]
    if ver_b is not None and (ver_a is None or int(ver_a) < int(ver_b)):
        result["ZLAST_RUNNING_SETUP_VERSION"] = ver_b

    prefs = dict(prefs_a or {})
    if pending is not None:
        prefs["changeRecDaysInFuture"] = pending
    if prefs_a is None or (not prefs_a and prefs_b is not None):
        prefs = dict(prefs_b or {})
        if pending is not None:
            prefs["changeRecDaysInFuture"] = pending
    elif prefs_b:
        for key, value in prefs_b.items():
            if key not in prefs:
                prefs[key] = value
            # Asked whatever the dates say.
            elif (key == "userPrefDictIosProtectScreenTimeout" and int(prefs[key]) != int(value)
                  and policy == "B"):
                prefs[key] = value
    return result, prefs


def expected_logs(logs_a, logs_b):
    """A's delete logs and the B logs whose deletion A does not know, as comparable tuples."""
    def key(log):
        return (log["ZSYNC_UNIQUE_ID"], log["ZID_OF_DELETED_OBJECT"], log["ZOBJECT_KIND"],
                log["ZDATE_OF_DELETION"])
    result = [key(log) for log in logs_a]
    if not logs_b:
        return sorted(result, key=repr)
    if not logs_a:
        return sorted(result + [key(log) for log in logs_b], key=repr)
    index = {}
    for log in logs_a:
        if log["ZID_OF_DELETED_OBJECT"]:
            index[log["ZID_OF_DELETED_OBJECT"]] = index.get(log["ZID_OF_DELETED_OBJECT"], 0) + 1
    for log in logs_b:
        deleted = log["ZID_OF_DELETED_OBJECT"]
        if not deleted:
            continue
        if index.get(deleted):
            index[deleted] -= 1
        else:
            result.append(key(log))
    return sorted(result, key=repr)


def log_rows(database):
    columns, table_rows = rows(database, LOG_TABLE)
    return [dict(zip(columns, row)) for row in table_rows.values()]


def model(store_a, store_b, store_result, password, last_sync, clock, policy, today=None):
    if today:
        difference = balances(store_result, password, today)
        if difference:
            return difference
    a = dump(store_a, password)
    b = dump(store_b, password)
    result = dump(store_result, password)
    to_store = lambda unix: unix

    user_a, user_b = one_row(a, USER_TABLE), one_row(b, USER_TABLE)
    user_result = one_row(result, USER_TABLE)
    want, want_prefs = expected_user(user_a, user_b, to_store(last_sync), to_store(clock), policy)
    for column, value in want.items():
        if (USER_TABLE, column) in ALLOWED or column == "ZPREFS_DATA":
            continue
        if column == "ZSYNC_LAST_CHANGE_DATE":
            problem = merged_date_problem("user", user_a["ZSYNC_UNIQUE_ID"], user_result[column],
                                          value, user_b[column], False, to_store(clock))
            if problem:
                return problem
            continue
        if user_result[column] != value:
            return "user %s column %s: expected %r, found %r" % (
                user_a["ZSYNC_UNIQUE_ID"], column, value, user_result[column])
    got_prefs = keyed_archive_dict(user_result["ZPREFS_DATA"]) or {}
    got_prefs.pop("lastSyncLogsCleanDate", None)
    want_prefs.pop("lastSyncLogsCleanDate", None)
    if got_prefs != want_prefs:
        return "user %s preferences: expected %r, found %r" % (
            user_a["ZSYNC_UNIQUE_ID"], want_prefs, got_prefs)
    if user_result["ZUNIQUECONTEXTKEY"] in (user_a["ZUNIQUECONTEXTKEY"],
                                            user_b["ZUNIQUECONTEXTKEY"]):
        return "user %s: the context key was not renewed" % user_a["ZSYNC_UNIQUE_ID"]

    # The kinds of the entity pattern; the rules' decisions give the structure-change sets.
    entries_result, _ = transaction_view(result)
    rule_sets = {"A": set(), "B": set()}
    difference, modelled, created_by_table, gone_by_table, kinds_compared = compare_kinds(
        a, b, result, to_store(last_sync) if last_sync else None, to_store(clock), policy, user_a,
        user_b, entries_result, rule_sets)
    if difference:
        return difference

    want_logs = expected_logs(log_rows(a), log_rows(b))
    base_deleted = {log[1] for log in want_logs if log[2] == "Entry"}
    effects = structure_effects(a, b, rule_sets, base_deleted)
    revived, _, logged, dropped, entry_pairs = effects
    split_revived, split_written = split_structure_effects(
        a, b, rule_sets, {log[1] for log in want_logs if log[2] == "SplitEntry"}, entry_pairs)
    # A structure change revokes the deletions of its rule's transactions, and writes new logs
    # (own sync ID and date) for those it removes.
    want_logs = [log for log in want_logs if not (log[2] == "Entry" and log[1] in revived) and
                 not (log[2] == "SplitEntry" and log[1] in split_revived)]
    got_logs = sorted(((log["ZSYNC_UNIQUE_ID"], log["ZID_OF_DELETED_OBJECT"],
                        log["ZOBJECT_KIND"], log["ZDATE_OF_DELETION"]) for log in log_rows(result)),
                      key=repr)
    written = sorted([("Entry", sync_id) for sync_id in logged | dropped] +
                     [("SplitEntry", sync_id) for sync_id in split_written])
    missing = [log for log in want_logs if log not in got_logs]
    extra = sorted((log[2], log[1]) for log in got_logs if log not in want_logs)
    if missing or extra != written:
        return "delete logs: missing sync IDs %s, unexpected %s, expected new logs for %s" % (
            [log[0] for log in missing[:5]], extra[:5], written[:5])

    difference, _ = compare_stock_details(a, b, result, to_store(last_sync) if last_sync else
                                          None, to_store(clock), policy)
    if difference:
        return difference

    difference = compare_categories(a, b, result, policy, to_store(clock), last_sync)
    if difference:
        return difference

    difference = compare_contacts(a, b, result, policy, to_store(clock), last_sync)
    if difference:
        return difference

    difference, transactions_compared = compare_transactions(a, b, result, policy,
                                                             to_store(last_sync) if last_sync
                                                             else None, to_store(clock), effects)
    if difference:
        return difference

    # Every other kind is still A's, except that references to categories, contacts and bank
    # accounts deleted on either side are cleared (their rows in join tables gone).
    gone_by_entity = {}
    for entity, table in (("Category", CATEGORY_TABLE), ("Contact", CONTACT_TABLE),
                          ("AccountRelationship", "TE_ACCOUNTRELATIONSHIP")):
        deleted = deleted_ids(result, entity)
        _, table_rows = rows(a, table)
        columns_of = [c[0] for c in a.execute('SELECT * FROM "%s" LIMIT 0' % table).description]
        sync = columns_of.index("ZSYNC_UNIQUE_ID")
        gone_by_entity[entity] = {pk for pk, row in table_rows.items() if row[sync] in deleted}
    gone = set().union(*gone_by_entity.values())
    entity_numbers = {name: a.execute("SELECT Z_ENT FROM T_PRIMARYKEY WHERE Z_NAME = ?",
                                      (name,)).fetchone()[0] for name in gone_by_entity}
    references = {}
    for entity in gone_by_entity:
        for table, columns_set in entity_references(MODEL_FILE, entity).items():
            for column in columns_set:
                references.setdefault(table, {})[column] = gone_by_entity[entity]
    # Entries and splits deleted on either side are gone, with the splits and attachments of a
    # gone entry; partners of a gone transfer lose it, and a day balance that lost entries may
    # number the rest anew.
    gone_entries = gone_transactions(a, result)
    for column in ("RTRANSFER_ENTRY", "R29_TRANSFER_ENTRY"):
        references.setdefault("TE_BASISENTRY", {})[column] = gone_entries
    problem, resorted = sorted_lists(a, result)
    if problem:
        return problem
    member_owners = {}  # table -> rows that lost a member of a to-many relationship
    merged_tables = {USER_TABLE, LOG_TABLE, CATEGORY_TABLE, CONTACT_TABLE, ENTRY_TABLE}
    merged_tables.update(kind[1] for kind in DETAIL_KINDS)
    # Price entries and buys are compared by `compare_stock_details`.
    merged_tables.update(("TE_STOCKENTRY", "TE_STOCKBUY"))
    # The filter sets of budgets, charts and reports are compared with their objects.
    merged_tables.update(join for join, _, _ in ANALYSER_FILTERS.values())
    # Roots of the modelled trees are left to this comparison.
    roots_by_table = {}
    for kind in KINDS:
        if kind[6]:
            roots_by_table.setdefault(kind[1], set()).add(user_a[kind[6]])
    tables = sorted(r[0] for r in a.execute("SELECT name FROM sqlite_master WHERE type='table'"))
    compared = 0
    for table in tables:
        if table in SKIPPED_TABLES or table in merged_tables:
            continue
        columns, rows_a = rows(a, table)
        _, rows_result = rows(result, table)
        if table.startswith("R_"):
            # Join rows: compared as sets, without those naming a deleted object.
            gone_columns = []
            for entity, number in entity_numbers.items():
                marker = "R_%d" % number
                gone_columns += [(i, gone_by_entity[entity]) for i, c in enumerate(columns)
                                 if c.startswith(marker) and not c.startswith("R_ORDER")
                                 and c[len(marker):len(marker) + 1].isalpha()]
            want = {tuple(r) for r in a.execute('SELECT * FROM "%s"' % table)
                    if not any(r[i] in pks for i, pks in gone_columns)}
            # The other member of a row that named a deleted object lost it: its row is written
            # again.
            gone_indexes = {i for i, _ in gone_columns}
            for r in a.execute('SELECT * FROM "%s"' % table):
                if not any(r[i] in pks for i, pks in gone_columns):
                    continue
                for i, c in enumerate(columns):
                    number = c[2:len(c) - len(c[2:].lstrip("0123456789"))]
                    if i not in gone_indexes and not c.startswith("R_ORDER") and number:
                        member_owners.setdefault(table_of_entity(a, int(number)), set()).add(r[i])
            got = {tuple(r) for r in result.execute('SELECT * FROM "%s"' % table)}
            if want != got:
                return "%s: join rows differ: missing %s, unexpected %s" % (
                    table, sorted(want - got)[:3], sorted(got - want)[:3])
            continue
        cleared = references.get(table, {})
        # Kinds modelled above: their modelled cells were compared there; objects they removed
        # are gone and those they created are extra.
        kind_columns = {i for i, c in enumerate(columns) if c in modelled.get(table, ())}
        sync_index = columns.index("ZSYNC_UNIQUE_ID") if "ZSYNC_UNIQUE_ID" in columns else None
        if table in gone_by_table:
            for key_value in [k for k, r in rows_a.items()
                              if r[sync_index] in gone_by_table[table]]:
                del rows_a[key_value]
        created = created_by_table.get(table, ())
        extra_rows = {k for k, r in rows_result.items()
                      if sync_index is not None and r[sync_index] in created}
        # Rows written again: their version counts up.
        rewritten = set(resorted.get(table, ())) | member_owners.get(table, set())
        if table in ROOT_CURRENCY_TABLES:
            # The root folder's currency follows the merged main currency.
            root_key = user_a[ROOT_CURRENCY_TABLES[table]]
            root = rows_a.get(root_key)
            main_currency = user_result["ZMAIN_CURRENCY"]
            currency = columns.index("ZCURRENCY")
            if root is not None and main_currency and root[currency] != main_currency:
                root = list(root)
                root[currency] = main_currency
                rows_a[root_key] = root
                rewritten.add(root_key)
        for key_value, row_a in list(rows_a.items()):
            row_a = list(row_a)
            for index, column in enumerate(columns):
                if column in cleared and row_a[index] in cleared[column]:
                    # Cleared, or (in a store saved before the object graph cleared references
                    # of objects it had not read) left as it was. Either way the category
                    # itself must be gone.
                    row_result = rows_result.get(key_value)
                    if row_result is None or row_result[index] is not None:
                        continue
                    row_a[index] = None
                    rewritten.add(key_value)
            rows_a[key_value] = row_a
        sync_column = columns.index("ZSYNC_UNIQUE_ID") if "ZSYNC_UNIQUE_ID" in columns else None
        recomputed = [i for i, c in enumerate(columns) if (table, c) in RECOMPUTED]
        if today and table == "TE_DAYBALANCE":
            # Day balances left without entries are removed.
            used = {r[0] for r in result.execute("SELECT DISTINCT RDAY_BALANCE FROM TE_BASISENTRY")}
            for key_value in [k for k in rows_a if k not in rows_result and k not in used]:
                del rows_a[key_value]
        renumbered = set()
        if table == "TE_BASISENTRY":
            day = columns.index("RDAY_BALANCE")
            shrunk = {rows_a[k][day] for k in gone_entries if k in rows_a}
            for key_value in gone_entries:
                rows_a.pop(key_value, None)
            renumbered = {k for k, r in rows_a.items() if r[day] in shrunk}
        if table == "TE_MEDIAOBJECT":
            owner = columns.index("RENTRY")
            for key_value in [k for k, r in rows_a.items() if r[owner] in gone_entries]:
                del rows_a[key_value]
        for key_value, row_a in rows_a.items():
            row_result = rows_result.get(key_value)
            name = row_a[sync_column] if sync_column is not None else key_value
            if row_result is None:
                return "%s: object %s is missing" % (table, name)
            if today and any(row_a[i] != row_result[i] for i in recomputed):
                rewritten.add(key_value)
            for index, column in enumerate(columns):
                if index in kind_columns and key_value not in roots_by_table.get(table, ()):
                    continue
                # A moved object leaves one folder's list for another (a recurring split its
                # rule's): positions and the owners' row versions follow.
                if table in modelled and (column == "Z_VERSION" or column.startswith("R_ORDER")):
                    continue
                if column == "Z_VERSION" and key_value in rewritten:
                    continue
                if column in ("Z_VERSION", "R_ORDER_DAY_BALANCE") and key_value in renumbered:
                    continue
                if (table, column) in MODEL_ALLOWED:
                    continue
                if (table, column) in SORTED_LISTS or (today and index in recomputed):
                    continue
                if row_a[index] != row_result[index]:
                    return "%s object %s column %s: %r != %r" % (
                        table, name, column, row_a[index], row_result[index])
            compared += 1
        if len(rows_result) - len(extra_rows) != len(rows_a):
            return "%s: %d objects more than in A" % (
                table, len(rows_result) - len(extra_rows) - len(rows_a))
    print("model rows: %d, delete logs: %d, transactions: %d, kinds: %d, structure changes: %d"
          % (compared, len(got_logs), transactions_compared, kinds_compared,
             len(rule_sets["A"]) + len(rule_sets["B"])))
    return None


def gone_transactions(a, result):
    """Primary keys of A's entries and splits the merge removes: deleted on either side (the
    union of the delete logs is the result's), and the splits of a removed entry."""
    entry_ids = deleted_ids(result, "Entry")
    split_ids = deleted_ids(result, "SplitEntry")
    entry_number = a.execute("SELECT Z_ENT FROM T_PRIMARYKEY WHERE Z_NAME = 'Entry'").fetchone()[0]
    gone = set()
    rows_of = a.execute("SELECT Z_PK, Z_ENT, ZSYNC_UNIQUE_ID, RENTRY FROM TE_BASISENTRY").fetchall()
    for pk, ent, sync_id, _ in rows_of:
        if sync_id in (entry_ids if ent == entry_number else split_ids):
            gone.add(pk)
    for pk, ent, _, owner in rows_of:
        if ent != entry_number and owner in gone:
            gone.add(pk)
    return gone


ENTRY_TABLE = "TE_BASISENTRY"
# Values of a transaction the conflict solving takes as one (title to import identifier), and
# those of a split (without the transaction's own ones).
ENTRY_VALUES = ("ZTITLE", "ZAMOUNT", "ZIS_ACTIVE", "ZFLAG", "ZCHECK_NUMBER", "ZKIND",
                "ZRECONCILE_STATE", "ZIMPORT_DATA_IDENTIFIER", "ZTRANSFER_TEXT")
SPLIT_VALUES = ("ZTITLE", "ZAMOUNT", "ZCHECK_NUMBER", "ZKIND", "ZRECONCILE_STATE",
                "ZIMPORT_DATA_IDENTIFIER", "ZTRANSFER_TEXT")


def transaction_view(database):
    """Entries and splits by sync ID: their row as a dictionary, with the sync IDs of their day
    balance's account, the day (as stored), category, main transaction and transfer partner."""
    number = {name: ent for ent, name in database.execute("SELECT Z_ENT, Z_NAME FROM T_PRIMARYKEY")}
    cursor = database.execute("SELECT * FROM TE_BASISENTRY")
    columns = [c[0] for c in cursor.description]
    by_pk = {row[0]: dict(zip(columns, row)) for row in cursor.fetchall()}
    days = {pk: (account, date) for pk, account, date in
            database.execute("SELECT d.Z_PK, a.ZSYNC_UNIQUE_ID, d.ZDATE FROM TE_DAYBALANCE d "
                             "LEFT JOIN TE_ACCOUNTLISTOBJECT a ON a.Z_PK = d.RACCOUNT")}
    categories = {pk: sync for pk, sync in
                  database.execute("SELECT Z_PK, ZSYNC_UNIQUE_ID FROM TE_CATEGORY")}
    rules = dict(database.execute("SELECT Z_PK, ZSYNC_UNIQUE_ID FROM TE_RECURRINGRULE"))
    entries, splits = {}, {}
    for row in by_pk.values():
        view = dict(row)
        view["day"] = days.get(row["RDAY_BALANCE"])
        view["category"] = categories.get(row["RCATEGORY"])
        partner = by_pk.get(row["RTRANSFER_ENTRY"])
        view["partner"] = partner["ZSYNC_UNIQUE_ID"] if partner else None
        main = by_pk.get(row["RENTRY"])
        view["main"] = main["ZSYNC_UNIQUE_ID"] if main else None
        view["rule"] = rules.get(row.get("RRECURRING_RULE"))
        target = entries if row["Z_ENT"] == number["Entry"] else splits
        target[row["ZSYNC_UNIQUE_ID"]] = view
    return entries, splits


def tag_set(text):
    return set((text or "").split())


def expected_values(mine, theirs, fields, policy, last_sync, clock):
    """The values a recognised pair keeps: A's on equal dates or when A wins, B's when B wins;
    without winner each question is answered by the policy (asked only when something differs;
    tags in another order are no difference)."""
    want = {field: mine[field] for field in fields + ("ZCOMMENT", "ZTAGS", "category")}
    date_a, date_b = mine["ZSYNC_LAST_CHANGE_DATE"], theirs["ZSYNC_LAST_CHANGE_DATE"]
    if date_a is not None and date_a == date_b:
        return want, "equal"
    side = winner(date_a, date_b, last_sync, clock, False) or policy
    if side == "B":
        for field in fields + ("ZCOMMENT", "category"):
            want[field] = theirs[field]
        if tag_set(mine["ZTAGS"]) != tag_set(theirs["ZTAGS"]) or not (mine["ZTAGS"] or ""):
            want["ZTAGS"] = theirs["ZTAGS"]
    return want, side


def compare_transactions(a, b, result, policy, last_sync, clock, effects):
    """(problem or None, count compared). Entries and splits by sync ID: deleted on either side
    gone; B's new ones created with B's values; recognised pairs by the winner rule or the
    policy, their day balance too; the change date the later of the two, never after the clock.
    Transfer partners: symmetric, and each pair one that A or B had (the order in which the
    checks relink partners is not modelled). `effects` are those of the rules' structure
    changes (`structure_effects`): a pair found by its generated prefix keeps A's sync ID."""
    gone_categories = deleted_ids(result, "Category")
    entries_a, splits_a = transaction_view(a)
    entries_b, splits_b = transaction_view(b)
    entries_r, splits_r = transaction_view(result)
    revived, removed, _, dropped, prefix_pairs = effects
    gone_entries = (deleted_ids(a, "Entry") | deleted_ids(b, "Entry")) - revived
    gone_entries |= removed | dropped | set(prefix_pairs)
    for b_id, a_id in prefix_pairs.items():
        entries_b[a_id] = entries_b.pop(b_id)
    gone_splits = deleted_ids(result, "SplitEntry")
    compared = 0
    want_entries = (set(entries_a) | set(entries_b)) - gone_entries
    if set(entries_r) != want_entries:
        return ("transactions: missing %s, unexpected %s" % (
            sorted(want_entries - set(entries_r))[:3], sorted(set(entries_r) - want_entries)[:3]),
            0)
    for sync_id, got in entries_r.items():
        mine, theirs = entries_a.get(sync_id), entries_b.get(sync_id)
        if mine and theirs:
            want, side = expected_values(mine, theirs, ENTRY_VALUES, policy, last_sync, clock)
            if side == "B" and theirs["category"] in gone_categories:
                # B's category has no counterpart: A's stays.
                want["category"] = mine["category"]
            want["day"] = theirs["day"] if side == "B" else mine["day"]
            dates = [d for d in (mine["ZSYNC_LAST_CHANGE_DATE"], theirs["ZSYNC_LAST_CHANGE_DATE"])
                     if d is not None]
            later = max(dates) if dates else None
            found = got["ZSYNC_LAST_CHANGE_DATE"]
            # A later date than the merge's clock becomes that clock (read just after ours).
            if later is not None and later > clock and found is not None and \
                    clock <= found <= min(later, clock + STAMP_SLACK):
                later = found
            want["ZSYNC_LAST_CHANGE_DATE"] = later
        else:
            source = mine or theirs
            want = {field: source[field] for field in ENTRY_VALUES + (
                "ZCOMMENT", "ZTAGS", "category", "day", "ZSYNC_LAST_CHANGE_DATE")}
        if want["category"] in gone_categories:
            want["category"] = None
        for field, value in want.items():
            if field == "ZSYNC_LAST_CHANGE_DATE" and value is not None and got[field] is not None \
                    and abs(got[field] - value) < 0.001:
                continue
            if got[field] != value:
                return "transaction %s %s: expected %r, found %r" % (
                    sync_id, field, value, got[field]), compared
        compared += 1
    for sync_id, got in entries_r.items():
        partner = got["partner"]
        if partner is None:
            continue
        if entries_r.get(partner, splits_r.get(partner, {})).get("partner") != sync_id:
            return "transfer of %s to %s is one-sided" % (sync_id, partner), compared
        known = [(entries_a.get(sync_id) or {}).get("partner"),
                 (entries_b.get(sync_id) or {}).get("partner")]
        known += [prefix_pairs.get(k) for k in known if k in prefix_pairs]
        if partner not in known:
            return "transfer of %s to %s was in neither database" % (sync_id, partner), compared
    want_splits = {sync_id for sync_id, split in list(splits_a.items()) + list(splits_b.items())
                   if sync_id not in gone_splits and split["main"] in entries_r}
    if set(splits_r) != want_splits:
        return ("splits: missing %s, unexpected %s" % (
            sorted(want_splits - set(splits_r))[:3], sorted(set(splits_r) - want_splits)[:3]),
            compared)
    for sync_id, got in splits_r.items():
        mine, theirs = splits_a.get(sync_id), splits_b.get(sync_id)
        if mine and theirs:
            want, side = expected_values(mine, theirs, SPLIT_VALUES, policy, last_sync, clock)
            if side == "B" and theirs["category"] in gone_categories:
                want["category"] = mine["category"]
        else:
            source = mine or theirs
            want = {field: source[field] for field in SPLIT_VALUES + ("ZCOMMENT", "ZTAGS",
                                                                       "category", "main")}
        if want["category"] in gone_categories:
            want["category"] = None
        for field, value in want.items():
            if got[field] != value:
                return "split %s %s: expected %r, found %r" % (sync_id, field, value,
                                                               got[field]), compared
        compared += 1
    return None, compared


CATEGORY_TABLE = "TE_CATEGORY"
MODEL_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                          "resources", "model", "Kavaro4_DataModel_3.json")
# Seconds a stamped change may lie before the merge clock given to the script (the clock is read
# just before the merge starts).
STAMP_SLACK = 2.0


def category_rows(database):
    columns, table_rows = rows(database, CATEGORY_TABLE)
    by_pk = {row[0]: dict(zip(columns, row)) for row in table_rows.values()}
    by_id = {row["ZSYNC_UNIQUE_ID"]: row for row in by_pk.values()}
    return by_pk, by_id


def deleted_ids(database, kind):
    return {log["ZID_OF_DELETED_OBJECT"] for log in log_rows(database)
            if log["ZOBJECT_KIND"] == kind and log["ZID_OF_DELETED_OBJECT"]}


def expected_categories(a, b, result, policy, last_sync=None, clock=None):
    """The result's categories of one family, by sync ID: (fields, stamped) per category, where
    fields hold name, key words, colour, image name and the parent's sync ID. Each pair takes B's
    differing values when B wins by the change dates, or without winner when the policy says B."""
    pk_a, cats_a = category_rows(a)
    pk_b, cats_b = category_rows(b)
    deleted = deleted_ids(result, "Category")

    def parent_id(row, by_pk):
        parent = row["RSUPER_CATEGORY"]
        return by_pk[parent]["ZSYNC_UNIQUE_ID"] if parent in by_pk else None

    state = {}
    for sync_id, row in cats_a.items():
        if sync_id in deleted:
            continue
        state[sync_id] = {"name": row["ZNAME"], "words": row["ZKEY_WORDS"] or "",
                          "color": row["ZCOLOR"], "image": row["ZIMAGE_NAME"],
                          "parent": parent_id(row, pk_a), "stamped": False, "added": False,
                          "date": row["ZSYNC_LAST_CHANGE_DATE"]}
    order = sorted(cats_b)  # the merge walks B's categories by sync ID
    mapped = {}
    for sync_id in order:
        if sync_id in state:
            mapped[sync_id] = sync_id
        elif sync_id not in deleted:
            row = cats_b[sync_id]
            state[sync_id] = {"name": row["ZNAME"], "words": row["ZKEY_WORDS"] or "",
                              "color": row["ZCOLOR"], "image": row["ZIMAGE_NAME"],
                              "parent": None, "stamped": False, "added": True,
                              "date": row["ZSYNC_LAST_CHANGE_DATE"]}
            mapped[sync_id] = sync_id
    # Attributes (no winner without a last synchronisation: every difference follows the policy).
    for sync_id in order:
        if sync_id not in mapped:
            continue
        mine, theirs = state[sync_id], cats_b[sync_id]
        take_b = takes_b(mine["date"], theirs["ZSYNC_LAST_CHANGE_DATE"], last_sync, clock, policy)
        def change(key, value):
            mine[key] = value
            mine["stamped"] = True
        name_b = theirs["ZNAME"]
        if not mine["name"] and name_b:
            change("name", name_b)
        elif mine["name"] and name_b and mine["name"] != name_b and take_b:
            change("name", name_b)
        words_b = theirs["ZKEY_WORDS"] or ""
        if mine["words"] != words_b and take_b:
            change("words", words_b)
        color_b = theirs["ZCOLOR"]
        if mine["color"] is None and color_b is not None:
            change("color", color_b)
        elif mine["color"] is not None and color_b is not None and mine["color"] != color_b \
                and take_b:
            change("color", color_b)
        image_a, image_b = mine["image"] or "", theirs["ZIMAGE_NAME"] or ""
        if (image_a or image_b) and image_a != image_b and take_b:
            change("image", theirs["ZIMAGE_NAME"])
    # Parents, one after another, under the cycle guard.
    for sync_id in order:
        if sync_id not in mapped:
            continue
        mine = state[sync_id]
        proposed = parent_id(cats_b[sync_id], pk_b)
        if proposed not in mapped:
            proposed = None
        if proposed == mine["parent"]:
            continue
        if proposed is not None:
            if proposed == sync_id:
                continue
            up, steps, refused = state[proposed]["parent"], 0, False
            while up is not None:
                steps += 1
                if up == sync_id or steps > 1000:
                    refused = True
                    break
                # A category about to be deleted is still in A, below its parent there.
                up = state[up]["parent"] if up in state else \
                    parent_id(cats_a[up], pk_a) if up in cats_a else None
            if refused:
                continue
        # The parent's decision reads A's date after the attributes: a value just taken stamped it
        # after the merge's clock, which names no winner.
        date_a = clock + 1 if mine["stamped"] and clock is not None else mine["date"]
        take_b = takes_b(date_a, cats_b[sync_id]["ZSYNC_LAST_CHANGE_DATE"], last_sync, clock,
                         policy)
        if (mine["added"] and proposed is not None) or (not mine["added"] and take_b):
            mine["parent"] = proposed
            mine["stamped"] = True
    # A category whose parent was deleted (on B's word) is left at the top level.
    for mine in state.values():
        if mine["parent"] is not None and mine["parent"] not in state:
            mine["parent"] = None
    return state


def merged_date_problem(kind, sync_id, date, own, theirs, stamped, clock):
    """A merged object is never older than B's (no later than the merge clock), and a value it
    took from B stamps it with the merge's time."""
    if stamped:
        if date is None or date < clock - STAMP_SLACK:
            return "%s %s: a taken value was not stamped (%r)" % (kind, sync_id, date)
        return None
    if theirs is not None and (own is None or own < theirs):
        # The merge's own clock starts at or after `clock` (whole seconds) and caps the date.
        if theirs <= clock:
            if date != theirs:
                return "%s %s: date %r not raised to B's %r" % (kind, sync_id, date, theirs)
        elif date is None or not (min(theirs, clock) <= date <= theirs):
            return "%s %s: date %r not raised towards B's %r" % (kind, sync_id, date, theirs)
        return None
    if date != own:
        return "%s %s: date %r changed to %r" % (kind, sync_id, own, date)
    return None


def compare_categories(a, b, result, policy, clock, last_sync=None):
    want = expected_categories(a, b, result, policy, last_sync, clock)
    pk_result, got = category_rows(result)
    _, cats_b = category_rows(b)
    for sync_id in sorted(set(want) | set(got)):
        if sync_id not in got:
            return "category %s is missing" % sync_id
        if sync_id not in want:
            return "category %s should not be there" % sync_id
        w, g = want[sync_id], got[sync_id]
        parent = g["RSUPER_CATEGORY"]
        found = {"name": g["ZNAME"], "words": g["ZKEY_WORDS"] or "", "color": g["ZCOLOR"],
                 "image": g["ZIMAGE_NAME"],
                 "parent": pk_result[parent]["ZSYNC_UNIQUE_ID"] if parent in pk_result else None}
        for key, value in found.items():
            if w[key] != value:
                return "category %s %s: expected %r, found %r" % (sync_id, key, w[key], value)
        theirs = cats_b[sync_id]["ZSYNC_LAST_CHANGE_DATE"] if sync_id in cats_b else None
        problem = merged_date_problem("category", sync_id, g["ZSYNC_LAST_CHANGE_DATE"], w["date"],
                                      theirs, w["stamped"], clock)
        if problem:
            return problem
    return None


CONTACT_TABLE = "TE_CONTACT"
ACCOUNT_TREE_TABLE = "TE_ACCOUNTLISTOBJECT"
# Trees whose root folder takes the main currency of the user record: table -> the user's column.
ROOT_CURRENCY_TABLES = {ACCOUNT_TREE_TABLE: "RMAINACCOUNTLIST",
                        "TE_STOCKLISTOBJECT": "RMAINSTOCKLIST"}
# (entity, table, merged fields with their cleaned companions, content-match columns, lower-case)
DETAIL_KINDS = (
    ("Email", "TE_EMAIL", (("ZEMAIL", None), ("ZEMAIL_TYPE", None)),
     ("ZEMAIL", "ZEMAIL_TYPE"), False),
    ("PhoneNumber", "TE_PHONENUMBER", (("ZNUMBER", None), ("ZNUMBER_TYPE", None)),
     ("ZNUMBER", "ZNUMBER_TYPE"), False),
    ("ContactOtherName", "TE_CONTACTOTHERNAME", (("ZNAME", None), ("ZNAME_TYPE", None)),
     ("ZNAME", "ZNAME_TYPE"), False),
    ("Address", "TE_ADDRESS",
     tuple((c, None) for c in ("ZCOUNTRY", "ZSTATE", "ZCITY", "ZSTREET", "ZZIP", "ZADDRESS_TYPE")),
     ("ZSTREET", "ZCITY", "ZZIP", "ZSTATE", "ZCOUNTRY", "ZADDRESS_TYPE"), False),
    ("AccountRelationship", "TE_ACCOUNTRELATIONSHIP",
     (("ZIBAN", "ZIBAN_CLEAN"), ("ZBIC", "ZBIC_CLEAN"), ("ZACCOUNT_ID", "ZACCOUNT_ID_CLEAN"),
      ("ZBANK_ID", "ZBANK_ID_CLEAN"), ("ZBANK_NAME", None), ("ZCOUNTRY", None),
      ("ZACCOUNT_RELATIONSHIP_TYPE", None)), None, True),
)
CONTACT_TEXTS = ("ZFIRST_NAME", "ZLAST_NAME", "ZNAME_PREFIX", "ZNAME_SUFFIX", "ZCOMPANY_NAME")
CONTACT_COPIED = ("ZSYNC_UNIQUE_ID", "ZADDRESSBOOK_SYNC", "ZCOLOR", "ZCOMMENT", "ZCOMPANY_NAME",
                  "ZFIRST_NAME", "ZIMAGE_NAME", "ZIS_PERSON", "ZKEYWORDS", "ZLAST_NAME",
                  "ZNAME_PREFIX", "ZNAME_SUFFIX", "ZNICK_NAME", "ZUNIQUE_ID",
                  "ZSYNC_LAST_CHANGE_DATE")


def table_rows_by_id(database, table):
    columns, table_rows = rows(database, table)
    by_pk = {row[0]: dict(zip(columns, row)) for row in table_rows.values()}
    return by_pk, {row["ZSYNC_UNIQUE_ID"]: row for row in by_pk.values()}


def texts_differ(x, y):
    """A missing text and an empty one are alike."""
    return (x or "") != (y or "")


def expected_contacts(a, b, result, policy, last_sync=None, clock=None):
    """The result's contacts of one family by sync ID: (fields, stamped). The conflict policy
    answers every difference; same-contact questions are answered "not the same", so every
    B-only contact is copied."""
    _, contacts_a = table_rows_by_id(a, CONTACT_TABLE)
    _, contacts_b = table_rows_by_id(b, CONTACT_TABLE)
    deleted = deleted_ids(result, "Contact")
    state = {}
    for sync_id, row in contacts_a.items():
        if sync_id not in deleted:
            state[sync_id] = ({c: row[c] for c in CONTACT_COPIED}, False)
    for sync_id in sorted(contacts_b):
        theirs = contacts_b[sync_id]
        if sync_id in deleted:
            continue
        if sync_id not in state:
            state[sync_id] = ({c: theirs[c] for c in CONTACT_COPIED}, False)
            continue
        mine, stamped = state[sync_id]
        take_b = takes_b(mine["ZSYNC_LAST_CHANGE_DATE"], theirs["ZSYNC_LAST_CHANGE_DATE"],
                         last_sync, clock, policy)

        def take(column, value=None, from_b=True):
            nonlocal stamped
            mine[column] = theirs[column] if from_b else value
            stamped = True
        for column in CONTACT_TEXTS:
            if texts_differ(mine[column], theirs[column]) and take_b:
                take(column)
        if bool(mine["ZIS_PERSON"]) != bool(theirs["ZIS_PERSON"]) and take_b:
            take("ZIS_PERSON")
        if texts_differ(mine["ZNICK_NAME"], theirs["ZNICK_NAME"]) and take_b:
            take("ZNICK_NAME")
        if mine["ZCOLOR"] is None and theirs["ZCOLOR"] is not None:
            take("ZCOLOR")
        elif mine["ZCOLOR"] is not None and theirs["ZCOLOR"] is not None \
                and mine["ZCOLOR"] != theirs["ZCOLOR"] and take_b:
            take("ZCOLOR")
        for column in ("ZCOMMENT", "ZKEYWORDS", "ZIMAGE_NAME"):
            if texts_differ(mine[column], theirs[column]) and take_b:
                take(column)
        sync_a, sync_b = mine["ZADDRESSBOOK_SYNC"], theirs["ZADDRESSBOOK_SYNC"]
        if sync_a is None and sync_b is not None:
            take("ZADDRESSBOOK_SYNC")
        elif sync_a is not None and sync_b is not None and bool(sync_a) != bool(sync_b):
            take("ZADDRESSBOOK_SYNC", 1, False)
        if theirs["ZUNIQUE_ID"] and (not mine["ZUNIQUE_ID"] or (
                winner(mine["ZSYNC_LAST_CHANGE_DATE"], theirs["ZSYNC_LAST_CHANGE_DATE"], last_sync,
                       clock, False) == "B" and mine["ZUNIQUE_ID"] != theirs["ZUNIQUE_ID"])):
            take("ZUNIQUE_ID")
        state[sync_id] = (mine, stamped)
    return state


def expected_details(a, b, result, policy, kind, contacts_result, last_sync=None, clock=None):
    """The result's details of one kind by sync ID: (fields, contact sync ID)."""
    entity, table, fields, content, is_bank = kind
    pk_contacts_a, _ = table_rows_by_id(a, CONTACT_TABLE)
    pk_contacts_b, _ = table_rows_by_id(b, CONTACT_TABLE)
    _, details_a = table_rows_by_id(a, table)
    _, details_b = table_rows_by_id(b, table)
    deleted = deleted_ids(result, entity)
    columns = [c for pair in fields for c in pair if c] + ["ZSYNC_LAST_CHANGE_DATE"]

    def owner(row, by_pk):
        contact = by_pk.get(row["RCONTACT"])
        return contact["ZSYNC_UNIQUE_ID"] if contact else None

    state = {}
    for sync_id, row in details_a.items():
        contact = owner(row, pk_contacts_a)
        # A detail goes with its contact when B's delete log removes the contact.
        if sync_id not in deleted and (contact is None or contact in contacts_result):
            state[sync_id] = ({c: row[c] for c in columns}, contact)
    # B's contacts map to A's by identity; copies keep B's identity: a B detail's contact in the
    # result has the B contact's sync ID.
    open_ids = set(state) - set(details_b)
    pairs = []
    for sync_id in sorted(details_b):
        theirs = details_b[sync_id]
        if sync_id in state:
            pairs.append((sync_id, theirs))
            continue
        contact = owner(theirs, pk_contacts_b)
        if not sync_id or sync_id in deleted or contact not in contacts_result:
            continue
        match = None
        for candidate in sorted(open_ids):
            mine, mine_contact = state[candidate]
            if mine_contact != contact:
                continue
            if same_detail_content(mine, theirs, content, is_bank):
                match = candidate
                break
        if match:
            open_ids.discard(match)
            pairs.append((match, theirs))
        else:
            state[sync_id] = ({c: theirs[c] for c in columns}, contact)
    for sync_id, theirs in pairs:
        mine, _ = state[sync_id]
        take_b = takes_b(mine["ZSYNC_LAST_CHANGE_DATE"], theirs["ZSYNC_LAST_CHANGE_DATE"],
                         last_sync, clock, policy)
        for column, clean in fields:
            if column == "ZCOUNTRY" and is_bank:
                differ = (mine[column] or 0) != (theirs[column] or 0)
            else:
                differ = texts_differ(mine[column], theirs[column])
            if differ and take_b:
                mine[column] = theirs[column]
                if clean:
                    mine[clean] = theirs[clean]
        date_a, date_b = mine["ZSYNC_LAST_CHANGE_DATE"], theirs["ZSYNC_LAST_CHANGE_DATE"]
        if date_b is not None and (date_a is None or date_a < date_b):
            mine["ZSYNC_LAST_CHANGE_DATE"] = date_b
    return state


def same_detail_content(mine, theirs, content, is_bank):
    def same(column, lower=False):
        x, y = mine[column], theirs[column]
        if not x or not y:
            return False
        return (x.lower() == y.lower()) if lower else x == y
    if not is_bank:
        return all(same(column) for column in content)
    if same("ZIBAN_CLEAN", True):
        return True
    if not same("ZACCOUNT_ID_CLEAN", True) or not same("ZBANK_ID_CLEAN", True):
        return False
    return mine["ZCOUNTRY"] is None or theirs["ZCOUNTRY"] is None \
        or mine["ZCOUNTRY"] == theirs["ZCOUNTRY"]


def compare_contacts(a, b, result, policy, clock, last_sync=None):
    want = expected_contacts(a, b, result, policy, last_sync, clock)
    pk_result, got = table_rows_by_id(result, CONTACT_TABLE)
    _, contacts_b = table_rows_by_id(b, CONTACT_TABLE)
    for sync_id in sorted(set(want) | set(got)):
        if sync_id not in got:
            return "contact %s is missing" % sync_id
        if sync_id not in want:
            return "contact %s should not be there" % sync_id
        fields, stamped = want[sync_id]
        for column, value in fields.items():
            if column == "ZSYNC_LAST_CHANGE_DATE":
                continue
            if got[sync_id][column] != value and not (
                    column in ("ZIS_PERSON", "ZADDRESSBOOK_SYNC")
                    and bool(got[sync_id][column]) == bool(value) and value is not None):
                return "contact %s %s: expected %r, found %r" % (
                    sync_id, column, value, got[sync_id][column])
        theirs = contacts_b[sync_id]["ZSYNC_LAST_CHANGE_DATE"] if sync_id in contacts_b else None
        problem = merged_date_problem("contact", sync_id, got[sync_id]["ZSYNC_LAST_CHANGE_DATE"],
                                      fields["ZSYNC_LAST_CHANGE_DATE"], theirs, stamped, clock)
        if problem:
            return problem
    for kind in DETAIL_KINDS:
        want_details = expected_details(a, b, result, policy, kind, set(want), last_sync, clock)
        _, got_details = table_rows_by_id(result, kind[1])
        for sync_id in sorted(set(want_details) | set(got_details)):
            if sync_id not in got_details:
                return "%s %s is missing" % (kind[0], sync_id)
            if sync_id not in want_details:
                return "%s %s should not be there" % (kind[0], sync_id)
            fields, contact = want_details[sync_id]
            row = got_details[sync_id]
            owner = pk_result.get(row["RCONTACT"])
            if (owner["ZSYNC_UNIQUE_ID"] if owner else None) != contact:
                return "%s %s: on contact %r, expected %r" % (
                    kind[0], sync_id, owner and owner["ZSYNC_UNIQUE_ID"], contact)
            for column, value in fields.items():
                if row[column] != value:
                    return "%s %s %s: expected %r, found %r" % (
                        kind[0], sync_id, column, value, row[column])
    return None


def entity_references(model_file, destination):
    """Columns of entity tables that hold a primary key of `destination`, by table."""
    with open(model_file) as handle:
        entities = {e["name"]: e for e in json.load(handle)["entities"]}

    def root(name):
        while entities[name].get("parent"):
            name = entities[name]["parent"]
        return name

    columns = {}
    for name, entity in entities.items():
        for relation in entity.get("relationships", []):
            if relation.get("destination") == destination and not relation.get("toMany"):
                table = "TE_" + root(name).upper()
                columns.setdefault(table, set()).add("R" + relation["name"].upper())
    return columns


def table_of_entity(database, number):
    """The table that holds the rows of entity `number` (that of its root entity)."""
    name = database.execute("SELECT Z_NAME FROM T_PRIMARYKEY WHERE Z_ENT = ?",
                            (number,)).fetchone()[0]
    with open(MODEL_FILE) as handle:
        entities = {e["name"]: e for e in json.load(handle)["entities"]}
    while entities[name].get("parent"):
        name = entities[name]["parent"]
    return "TE_" + name.upper()


def store_decimal(value):
    """A decimal column as python's decimal: the store keeps whole numbers and reals; a missing
    number reads as zero."""
    if value is None:
        return decimal.Decimal(0)
    return decimal.Decimal(repr(value)) if isinstance(value, float) else decimal.Decimal(value)


def balances(store, password, today):
    """The day balances and account balances of a merge result recomputed from the start amounts
    and the active entries, sums rounded to the cent half away from zero; TODAY (YYYY-MM-DD, the
    program's today) ends at 23:59:59 GMT."""
    database = dump(store, password)
    limit = (datetime.datetime.strptime(today, "%Y-%m-%d").replace(
        tzinfo=datetime.timezone.utc) + datetime.timedelta(days=1, seconds=-1)).timestamp()
    entity = dict(database.execute("SELECT Z_NAME, Z_ENT FROM T_PRIMARYKEY").fetchall())
    cent = decimal.Decimal("0.01")
    checked = 0
    accounts = database.execute("SELECT Z_PK, ZSYNC_UNIQUE_ID, ZSTART_AMOUNT, ZBALANCE FROM "
                                "TE_ACCOUNTLISTOBJECT WHERE Z_ENT = ?", (entity["Account"],))
    for pk, name, start, balance in accounts.fetchall():
        total = store_decimal(start)
        want_balance = None
        days = database.execute("SELECT Z_PK, ZDATE, ZSTART_BALANCE, ZEND_BALANCE FROM "
                                "TE_DAYBALANCE WHERE RACCOUNT = ? ORDER BY ZDATE", (pk,))
        for day, date, start_balance, end_balance in days.fetchall():
            entries = database.execute("SELECT ZAMOUNT, ZIS_ACTIVE FROM TE_BASISENTRY WHERE "
                                       "Z_ENT = ? AND RDAY_BALANCE = ?",
                                       (entity["Entry"], day)).fetchall()
            if not entries:
                return "account %s: day balance %s without entries" % (name, day)
            if want_balance is None and date > limit:
                want_balance = total
            if store_decimal(start_balance) != total:
                return "account %s day %s: start %r, expected %s" % (name, day, start_balance,
                                                                       total)
            for amount, active in entries:
                if active and amount is not None:
                    total = (total + store_decimal(amount)).quantize(
                        cent, rounding=decimal.ROUND_HALF_UP)
            if store_decimal(end_balance) != total:
                return "account %s day %s: end %r, expected %s" % (name, day, end_balance, total)
            checked += 1
        if want_balance is None:
            want_balance = total
        if store_decimal(balance) != want_balance:
            return "account %s: balance %r, expected %s" % (name, balance, want_balance)
    print("balanced days: %d" % checked)
    return None

# --- Kinds merged by the entity pattern: the account tree, recurring rules, attachments, stocks,
# budgets, charts and reports. Each kind's columns say how a pair treats them:
#   transfer: "always" (B's value, also when B has none), "present" (only when B has one),
#             None (not transferred);
#   compare:  how a difference asks a question without winner ("text", "number", "data", "bool",
#             "loose_text", "decimal", "day"), None when not compared.
# Reference columns hold the sync ID of their target in the model (compared likewise).
DATE = "ZSYNC_LAST_CHANGE_DATE"
FOLDER_FIELDS = {"ZAMOUNT": ("present", None), "ZCURRENCY": ("present", "text"),
                 "ZTITLE": ("always", "text"), "ZENABLED": ("always", "bool"),
                 "ZCOLOR": ("present", "data"), "ZCOLOR_MARKED": ("always", "bool")}
ACCOUNT_FIELDS = {
    "ZACCOUNT_ID": ("always", "text"), "ZACCOUNT_KIND": ("always", None),
    "ZSTART_AMOUNT": ("present", "number"), "ZCITY": ("always", "text"),
    "ZCOUNTRY_ID": ("always", "number"), "ZCOLOR": ("present", "data"),
    "ZCOLOR_MARKED": ("always", "number"), "ZBANK_ID": ("always", "text"),
    "ZBANK_NAME": ("always", "text"), "ZBIC": ("always", "text"),
    "ZCURRENCY": ("present", "text"), "ZINCLUDED_IN_FUNDS": ("always", "number"),
    "ZINFO_DICT": ("always", None), "ZOLD_ACCOUNT": ("always", "number"),
    "ZHOLDER_NAME": (None, None), "ZHOMEPAGE": ("always", "text"), "ZIBAN": ("always", "text"),
    "ZTITLE": ("always", "text"), "ZCOMMENT": ("always", "text"),
    "ZIMAGE_NAME": ("always", "text")}
RULE_TEXTS = ("ZCOMMENT", "ZTITLE", "ZTRANSFER_TEXT", "ZTAGS")
RULE_STRUCTURE_DATES = ("ZSTART_DATE", "ZEND_DATE")
RULE_STRUCTURE_NUMBERS = ("ZEND_MODUS", "ZEND_NUMBER", "ZREPEAT_FACTOR", "ZREPEAT_MODUS",
                          "ZSTART_DAY")
RULE_FIELDS = dict(
    [(c, ("always", "loose_text")) for c in RULE_TEXTS] +
    [(c, ("always", "day")) for c in RULE_STRUCTURE_DATES] +
    [(c, ("always", "number")) for c in RULE_STRUCTURE_NUMBERS] +
    [("ZAMOUNT", ("always", "decimal")), ("ZCALENDAR_EVENT_SETTINGS", ("always", "data")),
     ("ZLAST_AUTO_UPDATE_DATE", ("always", None)), ("ZTRANSFER_AMOUNT", ("always", None)),
     ("ZFINISHED", ("always", None)), ("ZLAST_CREATION_DATE", ("always", None))])
RULE_REFERENCES = {"RCATEGORY": "TE_CATEGORY", "RTRANSFER_ACCOUNT": "TE_ACCOUNTLISTOBJECT",
                   "RTRANSFER_CONTACT": "TE_CONTACT",
                   "RTRANSFER_ACCOUNT_RELATION": "TE_ACCOUNTRELATIONSHIP"}
# Recurring splits: as their rules' texts and amount, without schedule.
RECURRING_SPLIT_FIELDS = dict(
    [(c, ("always", "loose_text")) for c in RULE_TEXTS] +
    [("ZAMOUNT", ("always", "decimal")), ("ZTRANSFER_AMOUNT", ("always", None))])
MEDIA_FIELDS = {"ZFILE_NAME": ("present", "text"), "ZLAST_MODIFICATION_DATE": ("present", None),
                "ZLAST_HASH": ("present", "text"), "ZMEDIA_TYPE": ("present", None),
                "ZTITLE": ("always", "text")}
STOCK_FOLDER_FIELDS = {"ZAMOUNT": ("present", None), "ZCURRENCY": ("present", "text"),
                       "ZNAME": ("always", "text"), "ZINCLUDED_IN_FUNDS": ("always", "bool"),
                       "ZCOLOR": ("present", "data"), "ZCOLOR_MARKED": ("always", "bool")}
STOCK_FIELDS = dict(
    [("ZCURRENCY", ("present", "text")), ("ZCOLOR", ("present", "data")),
     ("ZCOLOR_MARKED", ("always", "bool")), ("ZNAME", ("always", "text")),
     ("ZSYMBOL", ("always", "text")), ("ZDATASOURCE", ("always", "number")),
     ("ZINCLUDED_IN_FUNDS", ("always", "bool"))] +
    [(c, ("always", None)) for c in (
        "ZLAST_UPDATE", "ZLAST_STOCK_RATE", "ZLAST_STOCK_RATE_DATE_TIME", "ZLAST_RATE_CHANGE",
        "ZLAST_OPENING_RATE", "ZLAST_DAY_HIGH_RATE", "ZLAST_DAY_LOW_RATE", "ZLAST_STOCK_VOLUME",
        "ZVALUE_OF_SHARES", "ZWIN_OR_LOSS_VALUE")] +
    # The data range follows rules of its own (`stock_data_range`).
    [("ZDATA_START_DATE", (None, None)), ("ZDATA_END_DATE", (None, None))])
ANALYSER_TABLE = "TE_ANALYSERLISTOBJECT"
# Budget and analyses folders: the open state is transferred with B's values and also follows
# the later change.
ANALYSER_FOLDER_FIELDS = {"ZNAME": ("always", "text"), "ZIS_OPEN": ("always", None),
                          "ZCOLOR": ("present", "data"), "ZCOLOR_MARKED": ("always", "bool")}
# The shared settings of budgets, charts and reports: copied as they are, absent values too; the
# same-settings test (`same_analyser_settings`) compares them.
ANALYSER_SETTINGS = (
    "ZCOLOR", "ZCOLOR_MARKED", "ZNAME", "ZCURRENCY", "ZIS_USING_NO_CATEGORY_OBJECTS",
    "ZIS_USING_NO_CONTACT_OBJECTS", "ZTAGS", "ZTAGS_NEGATIVE", "ZSTART_DATE", "ZEND_DATE",
    "ZAUTO_TIME_PERIOD", "ZTIME_PERIOD_MODUS", "ZIS_AUTO_ACTIVE_ACCOUNTS",
    "ZIS_AUTO_INACTIVE_ACCOUNTS", "ZIS_AUTO_OLD_ACCOUNTS", "ZIS_ALL_CATEGORIES",
    "ZIS_MERGE_SUBCATEGORIES", "ZUSE_AND_TAGS", "ZUSE_CATEGORIES", "ZUSE_CONTACTS", "ZUSE_TAGS",
    "ZIS_ALL_CONTACTS", "ZTRANSFER_ENTRY_OPTION", "ZGUI_SETTINGS")
# Each kind's own attributes, all transferred: compared as a number (a value on one side only is
# a difference; a decimal by its value, the warning factor exactly), None when not compared.
# The chart's amounts are not compared when A scales automatically (`analyser_differ`).
BUDGET_OWN = {"ZBUDGET_TYPE": "number", "ZBUDGET_AMOUNT": "number",
              "ZBUDGET_REMAINING_AMOUNT": None, "ZBUDGET_IS_CIRCA_REMAINING_AMOUNT": None,
              "ZBUDGET_STATUS": None, "ZBUDGET_WARNING_FACTOR": "number"}
CHART_OWN = {"ZCHART_TYPE": "number", "ZCHART_AUTO_SCALE": "number", "ZCHART_MAX_AMOUNT": "number",
             "ZCHART_MIN_AMOUNT": "number", "ZCHART_MERGE_VALUES": "number",
             "ZCHART_PACK_DATA_MODUS": "number", "ZCHART_DATA_SOURCE_TYPE": "number",
             "ZCHART_RESULT_MODE": "number"}
REPORT_OWN = {"ZREPORT_TYPE": "number"}
ANALYSER_OWN = {"budget": BUDGET_OWN, "chart": CHART_OWN, "report": REPORT_OWN}


def analyser_fields(own):
    # The comparison is the kind's own (`analyser_differ`): no column asks by itself.
    return dict([(c, ("always", None)) for c in ANALYSER_SETTINGS] +
                [(c, ("always", None)) for c in own])


# The filter sets of budgets, charts and reports: pseudo-column -> (join table, member table,
# member entity). Held as sets of member sync IDs.
ANALYSER_FILTERS = {"accounts": ("R_24ANALYSER_OBJECTS", "TE_ACCOUNTLISTOBJECT", "Account"),
                    "categories": ("R_12ANALYSER_OBJECTS", "TE_CATEGORY", "Category"),
                    "contacts": ("R_3ANALYSER_OBJECTS", "TE_CONTACT", "Contact")}
PROVIDER_TABLE = "TE_ONLINEPROVIDER"
RELATION_TABLE = "TE_ONLINEPROVIDERRELATION"
# Providers compare texts with absent equal to empty ("loose_text" also for the conflict).
HBCI_FIELDS = {"ZTITLE": ("always", "loose_text"), "ZINDEX": ("present", None),
               "ZSTD_IMPORT_SETTINGS": ("present", "data"), "ZBANK_ID": ("always", "loose_text"),
               "ZCOUNTRY_ID": ("present", "number"), "ZVERSION": ("present", "number"),
               "ZSERVER_URL": ("always", "loose_text"), "ZUSER_ID": ("always", "loose_text"),
               "ZCUSTOMER_ID": ("always", "loose_text"), "ZHBCI_MEDIUM": ("present", "number")}
OFX_FIELDS = {"ZTITLE": ("always", "loose_text"), "ZINDEX": ("present", None),
              "ZSTD_IMPORT_SETTINGS": ("present", "data"), "ZUSER_ID": ("always", "loose_text"),
              "ZCOUNTRY_ID": ("present", "number"), "ZVERSION": ("present", "number"),
              "ZSERVER_URL": ("always", "loose_text"), "ZFID": ("always", "loose_text"),
              "ZORG": ("always", "loose_text"), "ZAPP_ID": ("always", "loose_text")}
# Matching by access data: (identifying texts, agreeing texts, agreeing integers).
PROVIDER_LOGIN = {"HBCI provider": (("ZUSER_ID", "ZBANK_ID"), ("ZCUSTOMER_ID", "ZSERVER_URL"),
                                    ("ZVERSION", "ZHBCI_MEDIUM")),
                  "OFX provider": (("ZUSER_ID", "ZFID", "ZORG"), ("ZSERVER_URL", "ZAPP_ID"),
                                   ("ZVERSION",))}
# Relations follow rules of their own (`merge_relation`): nothing goes by the table.
RELATION_FIELDS = {c: (None, None) for c in (
    "ZAUTO_LOAD_TIME_INTERVAL", "ZSHOW_ONLINE_AMOUNT", "ZIMPORT_SETTINGS", "ZONLINE_AMOUNT",
    "ZLAST_IMPORT_DATE", "ZLAST_IMPORT_TRY_DATE")}
# Reconcile periods: every value only when B has one; dates compared by day.
RECONCILE_FIELDS = {"ZSTART_BALANCE": ("present", "number"), "ZEND_BALANCE": ("present", "number"),
                    "ZPERIOD_MODUS": ("present", "number"), "ZSTART_DATE": ("present", "day"),
                    "ZEND_DATE": ("present", "day")}
# Kinds whose objects never move to another owner in a merge: the owner is set at creation only.
FIXED_OWNER = {"online relation", "reconcile period"}
# B sync ID -> A sync ID of objects paired by content rather than identity, by table (providers
# by their access data, relations by account and provider); filled while the model runs.
ALIASES = {}
# (kind, table, entities, delete-log kind, fields, parent column or None, user column of the root,
#  later-change columns besides the parent, references by column)
KINDS = (
    ("account folder", "TE_ACCOUNTLISTOBJECT", ("AccountList",), "AccountList", FOLDER_FIELDS,
     "RLIST", "RMAINACCOUNTLIST", ("ZIS_OPEN",), {}),
    ("account", "TE_ACCOUNTLISTOBJECT", ("Account",), "Account", ACCOUNT_FIELDS, "RLIST",
     "RMAINACCOUNTLIST", (), {}),
    ("recurring rule", "TE_RECURRINGRULE", ("RecurringRule",), "RecurringRule", RULE_FIELDS, None,
     None, (), dict(RULE_REFERENCES, RACCOUNT="TE_ACCOUNTLISTOBJECT")),
    ("recurring split", "TE_RECURRINGSPLIT", ("RecurringSplit",), "RecurringSplit",
     RECURRING_SPLIT_FIELDS, None, None, (),
     dict(RULE_REFERENCES, RRECURRING_RULE="TE_RECURRINGRULE")),
    ("attachment", "TE_MEDIAOBJECT", ("MediaObject",), "MediaObject", MEDIA_FIELDS, None, None, (),
     {"RENTRY": "TE_BASISENTRY"}),
    ("stock folder", "TE_STOCKLISTOBJECT", ("StockList",), "StockList", STOCK_FOLDER_FIELDS,
     "RLIST", "RMAINSTOCKLIST", ("ZIS_OPEN",), {}),
    ("stock", "TE_STOCKLISTOBJECT", ("Stock",), "Stock", STOCK_FIELDS, "RLIST", "RMAINSTOCKLIST",
     (), {}),
    ("HBCI provider", PROVIDER_TABLE, ("HBCIProvider",), "HBCIProvider", HBCI_FIELDS, None, None,
     (), {}),
    ("OFX provider", PROVIDER_TABLE, ("OFXProvider",), "OFXProvider", OFX_FIELDS, None, None, (),
     {}),
    ("online relation", RELATION_TABLE, ("OnlineProviderRelation",), "OnlineProviderRelation",
     RELATION_FIELDS, None, None, (), {"RACCOUNT": "TE_ACCOUNTLISTOBJECT",
                                       "RONLINE_PROVIDER": PROVIDER_TABLE}),
    ("reconcile period", "TE_RECONCILE", ("Reconcile",), "Reconcile", RECONCILE_FIELDS, None, None,
     (), {"RACCOUNT": "TE_ACCOUNTLISTOBJECT"}),
    ("budget folder", ANALYSER_TABLE, ("BudgetList",), "BudgetList", ANALYSER_FOLDER_FIELDS,
     "RLIST", "RMAINBUDGETLIST", ("ZIS_OPEN",), {}),
    ("budget", ANALYSER_TABLE, ("Budget",), "Budget", analyser_fields(BUDGET_OWN), "RLIST",
     "RMAINBUDGETLIST", (), {}),
    ("analyses folder", ANALYSER_TABLE, ("AnalysesList",), "AnalysesList", ANALYSER_FOLDER_FIELDS,
     "RLIST", "RMAINANALYSESLIST", ("ZIS_OPEN",), {}),
    ("chart", ANALYSER_TABLE, ("Chart",), "Chart", analyser_fields(CHART_OWN), "RLIST",
     "RMAINANALYSESLIST", (), {}),
    ("report", ANALYSER_TABLE, ("Report",), "Report", analyser_fields(REPORT_OWN), "RLIST",
     "RMAINANALYSESLIST", (), {}),
)


def provider_pairs(name, state, rows_b, deleted):
    """B providers without partner by sync ID paired with A's by their access data: the same
    login, and the same access settings (otherwise the question whether they are the same is
    answered "not the same"). B's from the last to the first, A's in sync-ID order."""
    identifying, texts, integers = PROVIDER_LOGIN[name]
    index = sorted(k for k in state if k not in rows_b)
    unmatched = [k for k in sorted(rows_b) if k not in state and k not in deleted]
    pairs = {}
    for b_id in reversed(unmatched):
        theirs = rows_b[b_id]
        if not index:
            break
        if any(not theirs[c] for c in identifying) or theirs["ZCOUNTRY_ID"] is None:
            continue
        for a_id in index:
            mine = state[a_id]
            if any((mine[c] or "") != (theirs[c] or "") for c in identifying) or \
                    mine["ZCOUNTRY_ID"] is None or int(mine["ZCOUNTRY_ID"]) != \
                    int(theirs["ZCOUNTRY_ID"]):
                continue
            if any((mine[c] or "") != (theirs[c] or "") for c in texts) or \
                    any(int(mine[c] or 0) != int(theirs[c] or 0) for c in integers):
                continue  # asked, and not the same
            pairs[b_id] = a_id
            index.remove(a_id)
            break
    return pairs


def relation_pairs(state, rows_b, deleted, counterpart):
    """B relations without partner by sync ID paired with A's left over by the same account and
    provider."""
    index = sorted(k for k in state if k not in rows_b)
    unmatched = [k for k in sorted(rows_b) if k not in state and k not in deleted]
    pairs = {}
    for b_id in reversed(unmatched):
        if not index:
            break
        theirs = rows_b[b_id]
        account = counterpart("RACCOUNT", theirs["RACCOUNT"])
        provider = counterpart("RONLINE_PROVIDER", theirs["RONLINE_PROVIDER"])
        if account is None or provider is None:
            continue
        for a_id in index:
            if state[a_id]["RACCOUNT"] == account and state[a_id]["RONLINE_PROVIDER"] == provider:
                pairs[b_id] = a_id
                index.remove(a_id)
                break
    return pairs


def merge_relation(mine, theirs, last_sync, clock, policy):
    """A relation pair: the settings by the winner rule, else the interval and the display of
    the online amount asked (an interval only B has taken), B's import settings with B's later
    date; the last import, its try and the online amount always follow the later import, never
    after the merge's time."""
    date_a, date_b = mine[DATE], theirs[DATE]
    if not (date_a is not None and date_a == date_b):
        side = winner(date_a, date_b, last_sync, clock, False)
        if side == "B":
            for column in ("ZIMPORT_SETTINGS", "ZAUTO_LOAD_TIME_INTERVAL", "ZSHOW_ONLINE_AMOUNT"):
                mine[column] = theirs[column]
            mine[DATE] = date_b
        elif side is None:
            x, y = mine["ZAUTO_LOAD_TIME_INTERVAL"], theirs["ZAUTO_LOAD_TIME_INTERVAL"]
            if x is not None and y is not None:
                if int(x) != int(y) and policy == "B":
                    mine["ZAUTO_LOAD_TIME_INTERVAL"] = y
            elif y is not None:
                mine["ZAUTO_LOAD_TIME_INTERVAL"] = y
            if bool(mine["ZSHOW_ONLINE_AMOUNT"]) != bool(theirs["ZSHOW_ONLINE_AMOUNT"]) and \
                    policy == "B":
                mine["ZSHOW_ONLINE_AMOUNT"] = theirs["ZSHOW_ONLINE_AMOUNT"]
            if date_a is not None and date_b is not None and date_a < date_b:
                if theirs["ZIMPORT_SETTINGS"] is not None:
                    mine["ZIMPORT_SETTINGS"] = theirs["ZIMPORT_SETTINGS"]
                mine[DATE] = date_b
            if mine[DATE] is not None and mine[DATE] > clock:
                mine[DATE] = ("capped", clock)
    import_a, import_b = mine["ZLAST_IMPORT_DATE"], theirs["ZLAST_IMPORT_DATE"]
    if import_b is not None and (import_a is None or import_a < import_b):
        mine["ZLAST_IMPORT_DATE"] = import_b if import_b <= clock else ("capped", clock)
        try_b = theirs["ZLAST_IMPORT_TRY_DATE"]
        mine["ZLAST_IMPORT_TRY_DATE"] = try_b if try_b is None or try_b <= clock \
            else ("capped", clock)
        mine["ZONLINE_AMOUNT"] = theirs["ZONLINE_AMOUNT"]


PRICE_VALUES = ("ZCLOSE_AMOUNT", "ZHIGH_AMOUNT", "ZLOW_AMOUNT", "ZOPEN_AMOUNT", "ZVOLUME")
PRICE_FIELDS = ("ZDATE", "ZADJ_CLOSE_AMOUNT") + PRICE_VALUES
BUY_FIELDS = ("ZDATE", "ZIS_SALE", "ZPRICE", "ZQUANTITY")


def numbers_equal(x, y):
    if x is None or y is None:
        return x is None and y is None
    return store_decimal(x) == store_decimal(y)


def same_day(x, y):
    if x is None or y is None:
        return x is None and y is None
    return int(x // 86400) == int(y // 86400)


def stock_details(database, table):
    """{stock sync ID: {sync ID: row}} of the price entries or buys."""
    stocks = sync_ids_by_pk(database, "TE_STOCKLISTOBJECT")
    cursor = database.execute('SELECT * FROM "%s"' % table)
    columns = [c[0] for c in cursor.description]
    result = {}
    for row in cursor.fetchall():
        record = dict(zip(columns, row))
        result.setdefault(stocks.get(record["RSTOCK"]), {})[record["ZSYNC_UNIQUE_ID"]] = record
    return result


def expected_stock_details(a, b, result, table, log_kind, by_day, last_sync, clock, policy):
    """The price entries (`by_day`) or buys of every stock of the result, by stock and sync ID,
    and the pairs found by day (B ID -> A ID). Those deleted on either side are gone; B's are
    merged into the stock they map to: by sync ID (price entries only on the same day), price
    entries also by day, the rest created. A pair takes B's values when B wins, else by the
    policy when something differs; prices of a stock that downloads them are never asked
    about."""
    deleted = deleted_ids(result, log_kind)
    details_a, details_b = stock_details(a, table), stock_details(b, table)
    stocks_result = kind_rows(result, KINDS[[k[0] for k in KINDS].index("stock")])
    stocks_b = set(kind_rows(b, KINDS[[k[0] for k in KINDS].index("stock")]))
    fields = PRICE_FIELDS if by_day else BUY_FIELDS
    want, pairs = {}, {}
    for stock in stocks_result:
        mine_all = {k: dict(v) for k, v in details_a.get(stock, {}).items() if k not in deleted}
        state = dict(mine_all)
        if stock in stocks_b:
            theirs_all = details_b.get(stock, {})
            index = dict(mine_all)
            unmatched, matched = [], []
            for sync_id in sorted(theirs_all):
                theirs = theirs_all[sync_id]
                if sync_id in index and (not by_day or same_day(index[sync_id]["ZDATE"],
                                                               theirs["ZDATE"])):
                    matched.append((sync_id, sync_id))
                    del index[sync_id]
                elif sync_id not in deleted:
                    unmatched.append(sync_id)
            if by_day:
                for sync_id in reversed(list(unmatched)):
                    date = theirs_all[sync_id]["ZDATE"]
                    if date is None:
                        continue
                    for a_id in sorted(index):
                        if same_day(index[a_id]["ZDATE"], date):
                            matched.append((a_id, sync_id))
                            pairs[sync_id] = a_id
                            unmatched.remove(sync_id)
                            del index[a_id]
                            break
            for sync_id in unmatched:
                state[sync_id] = dict(theirs_all[sync_id])
            downloads = (stocks_result[stock]["ZDATASOURCE"] or 0) != 0
            for a_id, b_id in matched:
                mine, theirs = state[a_id], theirs_all[b_id]
                date_a, date_b = mine[DATE], theirs[DATE]
                if date_a is not None and date_a == date_b:
                    continue
                side = winner(date_a, date_b, last_sync, clock, False)
                if side is None:
                    if by_day:
                        differ = not downloads and not all(
                            numbers_equal(mine[c], theirs[c]) for c in PRICE_VALUES)
                    else:
                        differ = not (all(numbers_equal(mine[c], theirs[c]) for c in (
                            "ZPRICE", "ZIS_SALE", "ZQUANTITY")) and same_day(
                            mine["ZDATE"], theirs["ZDATE"]))
                    side = policy if differ else "A"
                if side == "B":
                    for column in fields + (DATE,):
                        mine[column] = theirs[column]
                elif winner(date_a, date_b, last_sync, clock, False) is None and \
                        date_b is not None and (date_a is None or date_a < date_b):
                    # Kept against a later B: no older than B, never after the merge's clock.
                    mine[DATE] = min(date_b, clock)
        for sync_id, record in state.items():
            want[(stock, sync_id)] = record
    return want, pairs


def compare_stock_details(a, b, result, last_sync, clock, policy):
    """(problem or None, count compared)."""
    compared = 0
    for table, log_kind, by_day, fields in (("TE_STOCKENTRY", "StockEntry", True, PRICE_FIELDS),
                                            ("TE_STOCKBUY", "StockBuy", False, BUY_FIELDS)):
        want, _ = expected_stock_details(a, b, result, table, log_kind, by_day, last_sync, clock,
                                         policy)
        got = {(stock, sync_id): row for stock, rows_of in stock_details(result, table).items()
               for sync_id, row in rows_of.items()}
        if set(got) != set(want):
            return "%s: missing %s, unexpected %s" % (table, sorted(set(want) - set(got))[:3],
                                                      sorted(set(got) - set(want))[:3]), compared
        for key, record in want.items():
            for column in fields + (DATE,):
                if column == DATE and record[column] is not None and got[key][column] is not \
                        None and abs(record[column] - got[key][column]) < 0.001:
                    continue
                if record[column] != got[key][column]:
                    return "%s %s %s: expected %r, found %r" % (
                        table, key, column, record[column], got[key][column]), compared
            compared += 1
    return None, compared


def stock_data_range(mine, theirs, chosen_b, clock):
    """The data range of a stock pair: the later end (not after the merge) and the earlier
    start when both have one; B's, possibly none, when only one has one and B's values were
    chosen."""
    end_a, end_b = mine["ZDATA_END_DATE"], theirs["ZDATA_END_DATE"]
    if end_a is not None and end_b is not None:
        if end_a < end_b < clock:
            mine["ZDATA_END_DATE"] = end_b
    elif (end_a is None) != (end_b is None) and chosen_b:
        mine["ZDATA_END_DATE"] = end_b
    start_a, start_b = mine["ZDATA_START_DATE"], theirs["ZDATA_START_DATE"]
    if start_a is not None and start_b is not None:
        if start_a > start_b:
            mine["ZDATA_START_DATE"] = start_b
    elif (start_a is None) != (start_b is None) and chosen_b:
        mine["ZDATA_START_DATE"] = start_b
# Cells of the modelled kinds the model leaves to other checks, with the reason.
KIND_UNMODELLED = {
    ("TE_ACCOUNTLISTOBJECT", "ZBALANCE"): "recomputed (checked by `balances`)",
}


def entity_numbers(database):
    return {name: ent for ent, name in database.execute("SELECT Z_ENT, Z_NAME FROM T_PRIMARYKEY")}


def sync_ids_by_pk(database, table):
    columns = [c[0] for c in database.execute('SELECT * FROM "%s" LIMIT 0' % table).description]
    if "ZSYNC_UNIQUE_ID" not in columns:
        return {}
    return dict(database.execute('SELECT Z_PK, ZSYNC_UNIQUE_ID FROM "%s"' % table).fetchall())


def kind_rows(database, kind):
    """The kind's rows by sync ID as dictionaries, references turned into sync IDs."""
    _, table, entities, _, fields, parent, _, later, references = kind
    numbers = entity_numbers(database)
    wanted = {numbers[e] for e in entities if e in numbers}
    cursor = database.execute('SELECT * FROM "%s"' % table)
    columns = [c[0] for c in cursor.description]
    by_id = {}
    targets = dict(references)
    if parent:
        targets[parent] = table
    ids = {t: sync_ids_by_pk(database, t) for t in set(targets.values())}
    for row in cursor.fetchall():
        record = dict(zip(columns, row))
        if "Z_ENT" in record and record["Z_ENT"] not in wanted:
            continue
        for column, target in targets.items():
            record[column] = ids[target].get(record[column])
        by_id[record["ZSYNC_UNIQUE_ID"]] = record
    if kind[0] in ANALYSER_OWN:
        for column, members in analyser_filter_rows(database).items():
            for record in by_id.values():
                record[column] = members.get(record["Z_PK"], set())
    return by_id


def analyser_filter_rows(database):
    """pseudo-column -> {analyser object's primary key: member sync IDs}."""
    result = {}
    for column, (join, member_table, _) in ANALYSER_FILTERS.items():
        names = [c[0] for c in database.execute('SELECT * FROM "%s" LIMIT 0' % join).description]
        owner = [n for n in names if n.startswith("R_36")][0]
        member = [n for n in names if n != owner][0]
        ids = sync_ids_by_pk(database, member_table)
        members = {}
        for owner_pk, member_pk in database.execute('SELECT "%s", "%s" FROM "%s"' % (
                owner, member, join)):
            members.setdefault(owner_pk, set()).add(ids.get(member_pk))
        result[column] = members
    return result


def analyser_candidates(result):
    """What the filter sets are made of: the result's accounts (sync ID -> group: "active",
    "inactive" or "old"), categories and contacts. The merge reads them in A after the earlier
    phases, without those about to be deleted: the result's objects."""
    numbers = entity_numbers(result)
    accounts = {}
    for sync_id, funds, old in result.execute(
            "SELECT ZSYNC_UNIQUE_ID, ZINCLUDED_IN_FUNDS, ZOLD_ACCOUNT FROM TE_ACCOUNTLISTOBJECT "
            "WHERE Z_ENT = ?", (numbers["Account"],)):
        accounts[sync_id] = "old" if old else ("active" if funds else "inactive")
    return {"accounts": accounts,
            "categories": set(sync_ids_by_pk(result, "TE_CATEGORY").values()),
            "contacts": set(sync_ids_by_pk(result, "TE_CONTACT").values())}


def analyser_filter_set(record, column, group, candidates, from_b):
    """A filter set of an object of A or of B as objects of A (sync IDs): every candidate when the
    take-all flag is on, else the members (of B: those with a counterpart in A). Empty when the
    precondition is off."""
    precondition, take_all = {
        "categories": ("ZUSE_CATEGORIES", "ZIS_ALL_CATEGORIES"),
        "contacts": ("ZUSE_CONTACTS", "ZIS_ALL_CONTACTS"),
        ("accounts", "active"): (None, "ZIS_AUTO_ACTIVE_ACCOUNTS"),
        ("accounts", "inactive"): (None, "ZIS_AUTO_INACTIVE_ACCOUNTS"),
        ("accounts", "old"): (None, "ZIS_AUTO_OLD_ACCOUNTS")}[(column, group) if group else column]
    if precondition and not record[precondition]:
        return set()
    pool = candidates[column]
    if group:
        pool = {k for k, v in pool.items() if v == group}
    if record[take_all]:
        return set(pool)
    return set(record[column]) & set(pool)


def loose_equal(x, y):
    """Texts and data: absent equals empty."""
    return (x or type(y or "")()) == (y or type(x or "")())


def tag_list_equal(x, y):
    if x == y:
        return True
    if x is None or y is None:
        return loose_equal(x, y)
    tags_x, tags_y = x.split(), y.split()
    return len(tags_x) == len(tags_y) and set(tags_x) == set(tags_y)


def same_analyser_settings(mine, theirs, candidates):
    """The same-settings test of two budgets, charts or reports; filter sets compared as objects
    of A."""
    def flag(column):
        return bool(mine[column]) == bool(theirs[column])

    def integer(column):
        return int(mine[column] or 0) == int(theirs[column] or 0)

    def day(column):
        x, y = mine[column], theirs[column]
        if x is None or y is None:
            return x is None and y is None
        return int(x // 86400) == int(y // 86400)

    def sets(column, group=None):
        return analyser_filter_set(mine, column, group, candidates, False) == \
            analyser_filter_set(theirs, column, group, candidates, True)

    if not (loose_equal(mine["ZNAME"], theirs["ZNAME"]) and flag("ZCOLOR_MARKED") and
            loose_equal(mine["ZCOLOR"], theirs["ZCOLOR"]) and integer("ZTRANSFER_ENTRY_OPTION")
            and loose_equal(mine["ZCURRENCY"], theirs["ZCURRENCY"]) and
            integer("ZTIME_PERIOD_MODUS") and flag("ZAUTO_TIME_PERIOD")):
        return False
    if not mine["ZAUTO_TIME_PERIOD"] and not (day("ZSTART_DATE") and day("ZEND_DATE")):
        return False
    if not flag("ZUSE_TAGS"):
        return False
    if mine["ZUSE_TAGS"] and not (flag("ZUSE_AND_TAGS") and
                                  tag_list_equal(mine["ZTAGS"], theirs["ZTAGS"]) and
                                  tag_list_equal(mine["ZTAGS_NEGATIVE"], theirs["ZTAGS_NEGATIVE"])):
        return False
    if not loose_equal(mine["ZGUI_SETTINGS"], theirs["ZGUI_SETTINGS"]) or \
            not flag("ZUSE_CATEGORIES"):
        return False
    if mine["ZUSE_CATEGORIES"] and not (
            flag("ZIS_USING_NO_CATEGORY_OBJECTS") and flag("ZIS_MERGE_SUBCATEGORIES") and
            flag("ZIS_ALL_CATEGORIES") and (mine["ZIS_ALL_CATEGORIES"] or sets("categories"))):
        return False
    if not flag("ZUSE_CONTACTS"):
        return False
    if mine["ZUSE_CONTACTS"] and not (
            flag("ZIS_USING_NO_CONTACT_OBJECTS") and flag("ZIS_ALL_CONTACTS") and
            (mine["ZIS_ALL_CONTACTS"] or sets("contacts"))):
        return False
    for group, take_all in (("active", "ZIS_AUTO_ACTIVE_ACCOUNTS"),
                            ("inactive", "ZIS_AUTO_INACTIVE_ACCOUNTS"),
                            ("old", "ZIS_AUTO_OLD_ACCOUNTS")):
        if not flag(take_all) or (not mine[take_all] and not sets("accounts", group)):
            return False
    return True


def analyser_differ(name, mine, theirs, candidates):
    """Whether a budget, chart or report pair without winner asks a question."""
    if not same_analyser_settings(mine, theirs, candidates):
        return True
    for column, compared in ANALYSER_OWN[name].items():
        if compared is None:
            continue
        if column in ("ZCHART_MAX_AMOUNT", "ZCHART_MIN_AMOUNT") and mine["ZCHART_AUTO_SCALE"]:
            continue
        x, y = mine[column], theirs[column]
        if x is None and y is None:
            continue
        if x is None or y is None or store_decimal(x) != store_decimal(y):
            return True
    return False


def analyser_carry_over(mine, theirs, candidates):
    """B's filter members replace A's through the maps (B's members without counterpart drop
    out); an empty set of B leaves A's as it was."""
    for column in ANALYSER_FILTERS:
        if theirs[column]:
            mine[column] = {m for m in theirs[column] if m in candidates[column]}


def values_differ(kind_of, x, y):
    if kind_of == "loose_text":
        # Both present and different, or one missing and the other not empty.
        if x is None or y is None:
            return bool(x or y)
        return x != y
    if x is None and y is None:
        return False
    if x is None or y is None:
        return kind_of != "bool" or bool(x) != bool(y)
    if kind_of == "bool":
        return bool(x) != bool(y)
    if kind_of in ("number", "decimal"):
        return store_decimal(x) != store_decimal(y)
    if kind_of == "day":
        return int(x // 86400) != int(y // 86400)
    return x != y


def rule_structure_differs(mine, theirs):
    for column in RULE_STRUCTURE_DATES + RULE_STRUCTURE_NUMBERS:
        x, y = mine[column], theirs[column]
        if (x is None) != (y is None) or (x is not None and float(x) != float(y)):
            return True
    return theirs["RACCOUNT"] is not None and theirs["RACCOUNT"] != mine["RACCOUNT"]


def rules_differ(mine, theirs, fields):
    for column, (_, compared) in fields.items():
        if compared == "decimal":
            if mine[column] is not None and theirs[column] is not None and \
                    store_decimal(mine[column]) != store_decimal(theirs[column]):
                return True
        elif compared and values_differ(compared, mine[column], theirs[column]):
            return True
    return any(mine[c] != theirs[c] for c in RULE_REFERENCES)


def expected_kind(kind, a, b, result, last_sync, clock, policy, surviving, rule_sets, user_a,
                  user_b, tree):
    """The kind's objects in the result by sync ID, each a dictionary of the modelled columns
    (references as sync IDs). `surviving` maps a table to the sync IDs its objects keep in the
    result, for references; `rule_sets` collects the rules whose structure B or A kept; `tree`
    holds the parents of the kinds of the same table merged before (the folders of accounts)."""
    name, table, _, log_kind, fields, parent, root_column, later, references = kind
    rows_a, rows_b = kind_rows(a, kind), kind_rows(b, kind)
    deleted = deleted_ids(result, log_kind)
    root_a = root_b = None
    if root_column:
        root_a = sync_ids_by_pk(a, table).get(user_a[root_column])
        root_b = sync_ids_by_pk(b, table).get(user_b[root_column])
    state = {}
    for sync_id, row in rows_a.items():
        if sync_id == root_a or sync_id in deleted:
            continue
        state[sync_id] = dict(row)
    candidates = analyser_candidates(result) if name in ANALYSER_OWN else None

    def counterpart(column, value):
        target = table if column == parent else references[column]
        if column == parent and value == root_b:
            return root_a
        if value is None:
            return None
        value = ALIASES.get(target, {}).get(value, value)
        return value if value in surviving.get(target, ()) or value in state else None

    # Objects of B paired by content with an A object of another sync ID.
    alias = ALIASES.setdefault(table, {})
    if name in PROVIDER_LOGIN:
        alias.update(provider_pairs(name, state, rows_b, deleted))
    elif name == "online relation":
        alias.update(relation_pairs(state, rows_b, deleted, counterpart))

    created = {}
    for sync_id in sorted(rows_b):
        theirs = rows_b[sync_id]
        if sync_id == root_b or sync_id in deleted or sync_id in state or sync_id in alias:
            continue
        if name == "reconcile period" and counterpart("RACCOUNT", theirs["RACCOUNT"]) is None:
            continue  # only for an account that A has and keeps
        if name == "online relation":
            # Only for an account and a provider that A has.
            if counterpart("RACCOUNT", theirs["RACCOUNT"]) is None or \
                    counterpart("RONLINE_PROVIDER", theirs["RONLINE_PROVIDER"]) is None:
                continue
        if name == "recurring rule":
            # Only under a surviving account.
            if theirs["RACCOUNT"] not in surviving.get("TE_ACCOUNTLISTOBJECT", ()):
                continue
        if name == "attachment":
            if theirs["RENTRY"] not in surviving.get("TE_BASISENTRY", ()):
                continue
        if name == "recurring split" and counterpart("RRECURRING_RULE",
                                                     theirs["RRECURRING_RULE"]) is None:
            continue  # only for a rule that A has and keeps
        record = dict(theirs)
        for column in references:
            record[column] = counterpart(column, theirs[column])
        if name == "recurring rule" and record["RTRANSFER_ACCOUNT"] == record["RACCOUNT"]:
            record["RTRANSFER_ACCOUNT"] = None
        if candidates:
            for column in ANALYSER_FILTERS:
                record[column] = set()
            analyser_carry_over(record, theirs, candidates)
        created[sync_id] = record
    # Parents once every new object exists: a new folder may lie below another new one.
    state.update(created)
    for sync_id, record in created.items():
        if parent:
            record[parent] = counterpart(parent, rows_b[sync_id][parent]) or root_a

    for b_id in sorted(rows_b):
        sync_id = alias.get(b_id, b_id)
        if sync_id not in state or sync_id in created:
            continue
        mine, theirs = state[sync_id], rows_b[b_id]
        if name == "online relation":
            merge_relation(mine, theirs, last_sync, clock, policy)
            continue
        date_a, date_b = mine[DATE], theirs[DATE]
        if date_a is not None and date_a == date_b:
            taken = kept = False
            if name == "recurring rule":
                pass  # equal dates: no comparison and no structure tracking
        else:
            side = winner(date_a, date_b, last_sync, clock, False)
            if side is None:
                if name in ("recurring rule", "recurring split"):
                    differ = rules_differ(mine, theirs, fields)
                elif candidates:
                    differ = analyser_differ(name, mine, theirs, candidates)
                else:
                    differ = any(compared and values_differ(compared, mine[c], theirs[c])
                                 for c, (_, compared) in fields.items())
                side = policy if differ else "A"
            taken, kept = side == "B", side == "A"
        if name == "recurring rule" and (taken or kept) and \
                rule_structure_differs(mine, dict(theirs, RACCOUNT=counterpart(
                    "RACCOUNT", theirs["RACCOUNT"]))):
            rule_sets["B" if taken else "A"].add(sync_id)
        if taken:
            for column, (transfer, _) in fields.items():
                if transfer == "always" or (transfer == "present" and theirs[column] is not None):
                    mine[column] = theirs[column]
            for column in references:
                value = counterpart(column, theirs[column])
                if column == "RACCOUNT" and (value is None or name in FIXED_OWNER):
                    continue
                if column == "RRECURRING_RULE" and value is None:
                    continue
                if column != "RENTRY":
                    mine[column] = value
            if candidates:
                analyser_carry_over(mine, theirs, candidates)
            if name in ("recurring rule", "recurring split"):
                later_date = date_b if date_a is None or (date_b is not None and date_a < date_b) \
                    else date_a
                mine[DATE] = min(later_date, clock) if later_date is not None else None
            else:
                mine[DATE] = date_b
        if name == "stock" and (taken or kept):
            stock_data_range(mine, theirs, taken, clock)
        if kept and name in ("recurring rule", "recurring split", "attachment", "budget folder",
                             "reconcile period", "budget",
                             "analyses folder", "chart", "report", "HBCI provider",
                             "OFX provider") and date_b is not None and (
                date_a is None or date_a < date_b):
            # Kept against a later B: no older than B (never after the merge's clock), so that
            # the next synchronisation keeps the decision.
            mine[DATE] = min(date_b, clock)
        if parent or later:
            # An undated A was never changed: B's dated change is the later one.
            if date_b is not None and (date_a is None or date_a < date_b) and date_b < clock:
                for column in later:
                    mine[column] = theirs[column]
                if parent:
                    moved = counterpart(parent, theirs[parent])
                    if moved is not None:
                        mine[parent] = moved
                mine[DATE] = date_b
    if parent:
        # Cycle guard: every chain of folders ends at the root.
        chain = dict(tree)
        chain.update((k, v[parent]) for k, v in state.items())
        for sync_id, mine in state.items():
            up, steps = mine[parent], 0
            while up is not None and up != root_a and steps <= 1000:
                if up == sync_id or up not in chain:
                    up = None
                    break
                up, steps = chain[up], steps + 1
            if up != root_a:
                mine[parent] = root_a
                chain[sync_id] = root_a
    if candidates:
        # Members deleted on either side are gone from the sets.
        for mine in state.values():
            for column in ANALYSER_FILTERS:
                mine[column] = set(mine[column]) & set(candidates[column])
    return state, set(created)


def compare_kinds(a, b, result, last_sync, clock, policy, user_a, user_b, entries_result,
                  rule_sets):
    """(problem or None, {table: modelled columns}, {table: created sync IDs}, {table: sync IDs
    gone}, count compared)."""
    modelled, created_by_table, gone_by_table = {}, {}, {}
    ALIASES.clear()
    surviving = {"TE_BASISENTRY": set(entries_result), "TE_CATEGORY": set(
        sync_ids_by_pk(result, "TE_CATEGORY").values()), "TE_CONTACT": set(
        sync_ids_by_pk(result, "TE_CONTACT").values()), "TE_ACCOUNTRELATIONSHIP": set(
        sync_ids_by_pk(result, "TE_ACCOUNTRELATIONSHIP").values())}
    compared = 0
    trees = {}
    newest = dict(result.execute(
        "SELECT r.ZSYNC_UNIQUE_ID, MAX(e.ZORIGINAL_DATE) FROM TE_BASISENTRY e JOIN "
        "TE_RECURRINGRULE r ON r.Z_PK = e.RRECURRING_RULE GROUP BY r.ZSYNC_UNIQUE_ID").fetchall())
    for kind in KINDS:
        name, table, _, _, fields, parent, _, later, references = kind
        want, created = expected_kind(kind, a, b, result, last_sync, clock, policy, surviving,
                                      rule_sets, user_a, user_b, trees.setdefault(table, {}))
        if parent:
            trees[table].update((k, v[parent]) for k, v in want.items())
        if name == "attachment":
            # Attachments of a transaction that is gone go with it.
            want = {k: v for k, v in want.items() if v["RENTRY"] in surviving["TE_BASISENTRY"]}
        surviving.setdefault(table, set()).update(want)
        columns = set(fields) | set(references) | set(later) | {DATE, "Z_VERSION"}
        if name in ANALYSER_OWN:
            columns |= set(ANALYSER_FILTERS)
        if parent:
            columns.add(parent)
        modelled.setdefault(table, set()).update(columns)
        created_by_table.setdefault(table, set()).update(created)
        got = kind_rows(result, kind)
        root = None
        if kind[6]:
            root = sync_ids_by_pk(result, table).get(one_row(result, USER_TABLE)[kind[6]])
        gone_by_table.setdefault(table, set()).update(set(kind_rows(a, kind)) - set(want) -
                                                      {root})
        got.pop(root, None)
        # A reference to an object deleted on either side is cleared with it.
        for expected in want.values():
            for column, target in references.items():
                if expected[column] is not None and expected[column] not in surviving.get(
                        target, ()):
                    expected[column] = None
        if name == "online relation":
            # Each account names the relation that names it.
            named = {pk: relation for pk, relation in result.execute(
                "SELECT Z_PK, RONLINE_RELATION FROM TE_ACCOUNTLISTOBJECT")}
            for pk, account in result.execute("SELECT Z_PK, RACCOUNT FROM %s" % RELATION_TABLE):
                if account is not None and named.get(account) != pk:
                    return ("relation %s: its account names relation %r" % (pk, named.get(
                        account)), modelled, created_by_table, gone_by_table, compared)
            owners = dict(result.execute("SELECT Z_PK, RACCOUNT FROM %s" % RELATION_TABLE))
            for account, relation in named.items():
                if relation is not None and owners.get(relation) != account:
                    return ("account %s names relation %s of another account" % (
                        account, relation), modelled, created_by_table, gone_by_table, compared)
        if set(got) != set(want):
            return ("%s: missing %s, unexpected %s" % (
                name, sorted(set(want) - set(got))[:3], sorted(set(got) - set(want))[:3]),
                    modelled, created_by_table, gone_by_table, compared)
        for sync_id, expected in want.items():
            row = got[sync_id]
            for column in sorted(columns - {"Z_VERSION"}):
                if (table, column) in KIND_UNMODELLED:
                    continue
                value, found = expected[column], row[column]
                if column == "ZLAST_CREATION_DATE" and newest.get(sync_id) is not None and (
                        value is None or value < newest[sync_id]):
                    value = newest[sync_id]
                if isinstance(value, tuple) and value[0] == "capped":
                    # Capped at the merge's time: read at or just after the model's clock.
                    if found is not None and value[1] <= found <= value[1] + STAMP_SLACK * 30:
                        continue
                    value = value[1]
                if column == DATE and value is not None and found is not None and \
                        abs(value - found) < 0.001:
                    continue
                if value != found:
                    return ("%s %s column %s: expected %r, found %r" % (
                        name, sync_id, column, value, found), modelled, created_by_table,
                        gone_by_table, compared)
            compared += 1
    return None, modelled, created_by_table, gone_by_table, compared


def generated_prefix(sync_id):
    """The part of a generated transaction's sync ID before "#id#" (rule, split and day), or
    None for an ID that is not generated."""
    if not sync_id or not sync_id.startswith("#r#"):
        return None
    parts = sync_id.split("#id#")
    return parts[0] if len(parts) == 2 and parts[0] else None


def structure_effects(a, b, rule_sets, base_deleted):
    """What the rules' structure changes do to their transactions (sync IDs):
    revived: deleted in the logs, yet kept (A kept the rule's structure) or created again (B's
    structure won); their delete logs are removed. removed: A's transactions of a rule whose B
    structure won, absent from B: deleted, with a delete log when their day balance has a
    counterpart in B (`logged`). dropped: B's transactions of a rule whose A structure was kept,
    absent from A: not created, a delete log written. pairs: B ID -> A ID, transactions found by
    their generated prefix."""
    entries_a, _ = transaction_view(a)
    entries_b, _ = transaction_view(b)
    revived, removed, logged, dropped, pairs = set(), set(), set(), set(), {}
    days_b = {(view["day"][0], int(view["day"][1] // 86400)) for view in entries_b.values()
              if view["day"] and view["day"][1] is not None}
    days_b |= {(account, int(date // 86400)) for account, date in b.execute(
        "SELECT a.ZSYNC_UNIQUE_ID, d.ZDATE FROM TE_DAYBALANCE d JOIN TE_ACCOUNTLISTOBJECT a "
        "ON a.Z_PK = d.RACCOUNT") if date is not None}

    def candidates(prefix, entries, drop_deleted):
        return [x for x in sorted(entries) if generated_prefix(x) == prefix and
                not (drop_deleted and x in base_deleted)]

    for sync_id, view in sorted(entries_a.items()):
        rule = view["rule"]
        if rule in rule_sets["A"] and sync_id in base_deleted:
            revived.add(sync_id)
        elif rule in rule_sets["B"] and sync_id not in base_deleted and sync_id not in entries_b \
                and base_deleted:
            found = candidates(generated_prefix(sync_id), entries_b, True) \
                if generated_prefix(sync_id) else []
            if len(found) == 1:
                if found[0] not in entries_a:
                    pairs[found[0]] = sync_id
                continue
            removed.add(sync_id)
            day = view["day"]
            if day and day[1] is not None and (day[0], int(day[1] // 86400)) in days_b:
                logged.add(sync_id)
    for sync_id, view in sorted(entries_b.items()):
        rule = view["rule"]
        if sync_id in entries_a or sync_id in pairs:
            continue
        if rule in rule_sets["B"] and sync_id in base_deleted:
            revived.add(sync_id)
        elif rule in rule_sets["A"] and sync_id not in base_deleted:
            found = candidates(generated_prefix(sync_id), entries_a, True) \
                if generated_prefix(sync_id) else []
            found = [x for x in found if x not in entries_b]
            if len(found) == 1:
                pairs[sync_id] = found[0]
            else:
                dropped.add(sync_id)
    # Transactions new on both sides with the same generated prefix are one.
    only_a = [x for x in entries_a if x not in entries_b and x not in base_deleted and
              x not in removed and x not in pairs.values() and generated_prefix(x)]
    for sync_id in sorted(only_a):
        found = candidates(generated_prefix(sync_id), entries_b, False)
        found = [x for x in found if x not in base_deleted]
        if len(found) == 1 and found[0] not in entries_a and found[0] not in pairs and \
                found[0] not in dropped:
            pairs[found[0]] = sync_id
    return revived, removed, logged, dropped, pairs


def split_structure_effects(a, b, rule_sets, base_deleted, entry_pairs):
    """The same for the splits of transactions both sides hold: (revived, written), the split
    IDs whose delete logs are removed and those a delete log is written for (A's splits of a
    rule whose B structure won, absent from B, when some split deletion is logged at all; B's
    splits of a rule whose A structure was kept, absent from A)."""
    entries_a, splits_a = transaction_view(a)
    entries_b, splits_b = transaction_view(b)
    pairs = {a_id: b_id for b_id, a_id in entry_pairs.items()}
    revived, written = set(), set()

    def found(sync_id, splits):
        if sync_id in splits:
            return True
        prefix = generated_prefix(sync_id)
        return bool(prefix) and len([x for x in splits if generated_prefix(x) == prefix]) == 1

    for sync_id, view in sorted(splits_a.items()):
        main = view["main"]
        if main not in entries_b and main not in pairs or not base_deleted:
            continue
        rule = entries_a[main]["rule"] if main in entries_a else None
        if sync_id in base_deleted:
            if rule in rule_sets["A"]:
                revived.add(sync_id)
        elif rule in rule_sets["B"] and not found(sync_id, splits_b):
            written.add(sync_id)
    for sync_id, view in sorted(splits_b.items()):
        main = view["main"]
        if main not in entries_a and main not in entry_pairs or sync_id in splits_a:
            continue
        rule = entries_b[main]["rule"] if main in entries_b else None
        if sync_id in base_deleted:
            if rule in rule_sets["B"]:
                revived.add(sync_id)
        elif rule in rule_sets["A"] and not found(
                sync_id, {k for k in splits_a if k not in base_deleted}):
            written.add(sync_id)
    return revived, written


def main():
    if len(sys.argv) in (9, 10) and sys.argv[1] == "model":
        password = "" if sys.argv[5] == "-" else sys.argv[5]
        last_sync = None if sys.argv[6] == "-" else float(sys.argv[6])
        difference = model(sys.argv[2], sys.argv[3], sys.argv[4], password, last_sync,
                           float(sys.argv[7]), sys.argv[8],
                           sys.argv[9] if len(sys.argv) == 10 else None)
    elif len(sys.argv) == 5 and sys.argv[1] == "balances":
        difference = balances(sys.argv[2], "" if sys.argv[3] == "-" else sys.argv[3], sys.argv[4])
    elif len(sys.argv) >= 4 and sys.argv[1] in ("symmetry", "identity"):
        values_only = "--again" in sys.argv
        only = None
        revoked_in = None
        arguments = []
        for argument in sys.argv:
            if argument.startswith("--tables="):
                only = set(argument[len("--tables="):].split(","))
            elif argument.startswith("--revoked-in="):
                revoked_in = argument[len("--revoked-in="):]
            elif argument != "--again":
                arguments.append(argument)
        password = arguments[4] if len(arguments) > 4 else ""
        if sys.argv[1] == "symmetry":
            difference = symmetry(arguments[2], arguments[3], password, only)
        else:
            difference = identity(arguments[2], arguments[3], password, values_only, only,
                                  revoked_in)
    else:
        print(__doc__)
        return 2
    if difference:
        print("first difference: " + difference)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
