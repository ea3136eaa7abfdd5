#!/usr/bin/env python3
"""Each contract's schema is a valid JSON Schema, every schema in the
repository is a contract of contracts.py, and each schema rejects a broken
output: a real output of the tools (made here) with a field taken out, a
field of another type, or a field it does not know, each at every object of
the output (the first item of each list), is refused.

Usage: check_schemas.py FLP_DECODE FLP_DOORS WORK_DIR
"""
import copy
import glob
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contracts  # noqa: E402

TESTDATA = os.path.join(contracts.ROOT, "tools", "flp-decode", "testdata")
problems = []


def objects(value, path=()):
    """Every object of |value| with its path, the first item of each list."""
    if isinstance(value, dict):
        yield path, value
        for k, v in value.items():
            yield from objects(v, path + (k,))
    elif isinstance(value, list) and value:
        yield from objects(value[0], path + (0,))


def at(value, path):
    for p in path:
        value = value[p]
    return value


def other_type(v):
    """A value of another JSON type than |v|, that no field of ours takes there."""
    return {"not": ["a field"]} if not isinstance(v, dict) else "a string"


def breakages(value, keep_keys=lambda path: False):
    """(what, broken value) for each field taken out, retyped, and added."""
    for path, obj in list(objects(value)):
        for key in obj:
            if keep_keys(path):
                break
            broken = copy.deepcopy(value)
            del at(broken, path)[key]
            yield "%s taken out" % "/".join(map(str, path + (key,))), broken
            broken = copy.deepcopy(value)
            at(broken, path)[key] = other_type(obj[key])
            yield "%s of another type" % "/".join(map(str, path + (key,))), broken
        broken = copy.deepcopy(value)
        at(broken, path)["not_a_field"] = 1
        yield "a field added at %s" % ("/".join(map(str, path)) or "the top"), broken


def row_breakages(value):
    """For the rows of values (the page's fixes): each value retyped, one
    taken out, one added, in the first row."""
    row = value["rows"][0]
    for i, v in enumerate(row):
        broken = copy.deepcopy(value)
        broken["rows"][0][i] = other_type(v)
        yield "rows/0/%d of another type" % i, broken
    for how, change in (("a value taken out", lambda r: r.pop()), ("a value added", lambda r: r.append(0))):
        broken = copy.deepcopy(value)
        change(broken["rows"][0])
        yield "rows/0: " + how, broken
    broken = copy.deepcopy(value)
    broken["fields"][4], broken["fields"][5] = broken["fields"][5], broken["fields"][4]
    yield "fields out of the rows' order", broken


def held(contract, value, what):
    """|value| (a real output) is valid, and every breakage of it refused."""
    found = contracts.validate(contract, value)
    if found:
        problems.append("%s: the real output is refused: %s" % (what, found[0]))
        return
    # A count by value is keyed by value: none of its keys is required.
    by_value = lambda path: path[-1:] in (("quality_type",), ("tech_mask",))
    # --schema json's columns: each may come and go with the column table.
    columns = lambda path: path[-1:] == ("properties",) and contract == "fix-schema"
    n = 0
    rows = row_breakages(value) if contract == "html-fixes" else []
    for how, broken in list(breakages(value, lambda p: by_value(p) or columns(p))) + list(rows):
        n += 1
        if not contracts.validate(contract, broken):
            problems.append("%s: a broken output passes its schema: %s" % (what, how))
    print("%s: valid, and %d broken forms of it refused" % (what, n))


def output(argv, want_status=0, stdin=None):
    p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=stdin)
    if p.returncode != want_status:
        sys.exit("%s: exit %d: %s" % (" ".join(argv), p.returncode, p.stderr.decode()))
    return p


def main():
    decode, doors, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    # Every schema is valid against its own metaschema, and is a contract.
    listed = {contracts.schema_path(c) for c in contracts.CONTRACTS}
    for folder in ("tools/*/schemas", "common/*/schemas", "tools/*/*/schemas"):
        for path in glob.glob(os.path.join(contracts.ROOT, folder, "*.schema.json")):
            if os.path.normpath(path) not in listed:
                problems.append("%s is no contract of tests/schemas/contracts.py" % path)
    for c in contracts.CONTRACTS:
        with open(contracts.schema_path(c)) as f:
            schema = json.load(f)
        try:
            contracts.jsonschema.validators.validator_for(schema).check_schema(schema)
        except contracts.jsonschema.SchemaError as e:
            problems.append("%s: not a valid schema: %s" % (c, e.message))
        if not schema.get("$schema", "").startswith("https://json-schema.org/draft/2020-12/"):
            problems.append("%s: not of draft 2020-12" % c)
    # Real outputs, each broken every way.
    edges = os.path.join(work, "edges.bin")
    subprocess.run([sys.executable, os.path.join(TESTDATA, "make_records.py"),
                    os.path.join(TESTDATA, "edge_fixes.csv"), edges], check=True)
    track = os.path.join(work, "lone_fix.bin")
    subprocess.run([sys.executable, os.path.join(TESTDATA, "make_tracks.py"), "lone_fix", track], check=True)
    summary = json.loads(output([decode, "--summary", "--json", "--gap", "30", "--dedupe", edges, track]).stdout)
    held("summary", summary, "--summary --json")
    with open("differs.log", "wb") as f:
        csv = output([decode, "--csv", edges]).stdout
        f.write(subprocess.run([sys.executable, os.path.join(TESTDATA, "browser", "make_log.py")],
                               input=csv, stdout=subprocess.PIPE, check=True).stdout)
    held("log", json.loads(output([decode, "--log", "differs.log", "--json", edges]).stdout), "--log --json")
    held("fix-schema", json.loads(output([decode, "--schema", "json", edges, track]).stdout), "--schema json")
    output([decode, "--html", "page.html", edges, track])
    with open("page.html", "rb") as f:
        page = f.read()
    held("html-fixes", contracts.read_page_script("flp-fixes")(page), "the page's held fixes")
    held("html-series", contracts.read_page_script("flp-series")(page), "the page's series")
    output([decode, "--html", "gaps.html", "--gap", "30", track])
    with open("gaps.html", "rb") as f:
        held("html-gaps", contracts.read_page_script("flp-gaps")(f.read()), "the page's gaps")
    output([decode, "--html", "logged.html", "--log", "differs.log", edges])
    with open("logged.html", "rb") as f:
        held("log", contracts.read_page_script("flp-log")(f.read()), "the page's log findings")
    missing = output([decode, "--summary", "--json", os.path.join(work, "no-such.bin")], 2)
    held("failure", contracts.read_failure("flp-decode", missing.returncode, missing.stderr), "a failure")
    with open("t.csv", "w") as f:
        f.write("a,b\n")
    refused = ["check", "--input", "the track", "t.csv", "--append-output", "--log", "t.csv", "text"]
    p = output([doors, refused[0], "--fields", *refused[1:]], 2)
    held("doors-answer", contracts.read_doors_answer(2, p.stdout, p.stderr, True), "flp-doors --fields")
    p = output([doors, *refused], 2)
    held("doors-answer", contracts.read_doors_answer(2, p.stdout, p.stderr, False), "flp-doors' refusal")
    p = output([doors, "check"], 64)
    held("doors-answer", contracts.read_doors_answer(64, p.stdout, p.stderr, False), "flp-doors' usage")
    # The readers of the bytes refuse what is not of the contract's form.
    for what, status, out, fields in (("four fields", 2, b"is-input\x000\x00-1\x00why\x00", True),
                                      ("a door that is no number", 2, b"is-input\x00x\x00-1\x00w\x00l\x00", True),
                                      ("two lines", 2, b"a\nb\n", False),
                                      ("something said when safe", 0, b"a\n", False)):
        if not contracts.validate("doors-answer", contracts.read_doors_answer(status, out, b"", fields)):
            problems.append("flp-doors' answer with %s passes its schema" % what)
    if not contracts.validate("failure", {"tool": "flp-decode", "status": 2, "error": "cannot read"}):
        problems.append("a failure that does not name flp-decode passes its schema")
    for p in problems:
        print("FAILED: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
