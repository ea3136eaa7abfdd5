#!/usr/bin/env python3
"""The contracts between the tools, and the one helper that holds every
output another tool or language reads to its JSON Schema.

Each contract is a row of CONTRACTS: its schema in the repository and what
it is. Most outputs are JSON already; flp-doors' answer and flp-decode's
failure are bytes and an exit status, which read_doors_answer and
read_failure turn into the object their schema describes. check_output
finds the contracts of a command line from its words, so that a test that
runs a tool has what it wrote checked without naming a contract.

As a module (tests import it): validate(contract, value), check_output(argv,
status, stdout, stderr) -> the problems found.
As a command:
  contracts.py check CONTRACT FILE
      FILE (the output's bytes) against CONTRACT's schema
  contracts.py output OUT ERR STATUS -- ARGV...
      what ARGV wrote (standard output in OUT, error in ERR, its exit
      status) against the contracts of ARGV, if any
Exit status 0: valid (or no contract); 1: not, each problem said on
stderr. Python 3 and Debian's python3-jsonschema only.
"""
import json
import os
import re
import sys

import jsonschema

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def doors_folder():
    """The door library's folder (the one place it is named here)."""
    return "common/doors"


def read_json(data):
    return json.loads(data.decode("utf-8"))


def read_page_script(script_id):
    """The JSON of the page's <script type="application/json" id=...>."""
    def read(data):
        page = data.decode("utf-8")
        m = re.search(r'<script type="application/json" id="%s">(.*?)</script>' % re.escape(script_id),
                      page, re.S)
        if m is None:
            raise ValueError("the page has no script %s" % script_id)
        return json.loads(m.group(1))
    return read


def read_doors_answer(status, stdout, stderr, fields):
    """flp-doors check's answer as answer.schema.json has it."""
    answer = {"status": status}
    text = stdout.decode("utf-8", "replace")
    if status == 2 and fields:
        parts = text.split("\0")
        if len(parts) == 6 and parts[5] == "":
            number = lambda s: int(s) if re.fullmatch(r"-?[0-9]+", s) else s
            answer["refusal"] = {"fault": parts[0], "door": number(parts[1]), "other": number(parts[2]),
                                 "reason": parts[3], "line": parts[4]}
        else:
            answer["refusal"] = parts  # not five NUL-ended fields: the schema says so
    elif status == 2:
        answer["line"] = text
    elif text:
        answer["stdout"] = text  # nothing is said on 0 or 64: the schema refuses it
    if status == 64:
        answer["usage"] = stderr.decode("utf-8", "replace").split("\n")[0]
    return answer


def read_failure(tool, status, stderr):
    """A tool's failure as its callers take it: the status, and the first
    line of its standard error (flp-parquet strips the text first)."""
    return {"tool": tool, "status": status,
            "error": stderr.decode("utf-8", "replace").strip().split("\n")[0]}


# name: (the schema, relative to the repository's root; what it is)
CONTRACTS = {
    "summary": ("tools/flp-decode/schemas/summary.schema.json", "flp-decode --summary --json"),
    "log": ("tools/flp-decode/schemas/log.schema.json", "flp-decode --log FILE --json"),
    "fix-schema": ("tools/flp-decode/schemas/fix-schema.schema.json", "flp-decode --schema json"),
    "html-fixes": ("tools/flp-decode/schemas/html-fixes.schema.json", "flp-decode --html: the fixes it holds"),
    "html-gaps": ("tools/flp-decode/schemas/html-gaps.schema.json", "flp-decode --html: the gaps listed"),
    "html-series": ("tools/flp-decode/schemas/html-series.schema.json", "flp-decode --html: the panel's series"),
    "failure": ("tools/flp-decode/schemas/failure.schema.json",
                "flp-decode's exit status and the first line of its standard error"),
    "doors-answer": (doors_folder() + "/schemas/answer.schema.json", "flp-doors check's answer"),
}

_validators = {}


def schema_path(contract):
    return os.path.join(ROOT, CONTRACTS[contract][0])


def validator(contract):
    if contract not in _validators:
        with open(schema_path(contract)) as f:
            schema = json.load(f)
        cls = jsonschema.validators.validator_for(schema)
        cls.check_schema(schema)
        _validators[contract] = cls(schema)
    return _validators[contract]


def validate(contract, value):
    """The problems of |value| against |contract|'s schema: [] when valid."""
    problems = ["%s: %s at %s" % (CONTRACTS[contract][1], e.message,
                                  "/".join(str(p) for p in e.absolute_path) or "the top")
                for e in sorted(validator(contract).iter_errors(value), key=lambda e: list(e.absolute_path))]
    if contract == "fix-schema" and not problems:
        # What flp-decode prints is itself a schema, that a fix is checked by.
        try:
            jsonschema.validators.validator_for(value).check_schema(value)
        except jsonschema.SchemaError as e:
            problems.append("flp-decode --schema json: not a valid JSON Schema: %s" % e.message)
    return problems


def option_words(args):
    """The options of a command line: the words before "--"."""
    return args[:args.index("--")] if "--" in args else args


def value_of(words, option):
    return words[words.index(option) + 1] if option in words[:-1] else None


def check_output(argv, status, stdout, stderr):
    """The problems of what |argv| wrote against its contracts ([]: none,
    or no contract). |status| is the exit status; stdout and stderr bytes."""
    tool = os.path.basename(argv[0])
    words = option_words(list(argv[1:]))
    problems = []
    if "--help" in words:
        return problems
    if tool == "flp-doors":
        if words[:1] == ["check"]:
            problems += validate("doors-answer", read_doors_answer(status, stdout, stderr, "--fields" in words))
        return problems
    if tool != "flp-decode" or status is None or status < 0:
        return problems
    if status not in (0, 1):
        return validate("failure", read_failure(tool, status, stderr))
    # Status 0, or 1 after a bad record (what came before it is written).
    json_view = "--json" in words
    stdout_contract = ("fix-schema" if value_of(words, "--schema") == "json"
                       else "summary" if json_view and "--summary" in words
                       else "log" if json_view and "--log" in words else None)
    if stdout_contract is not None and (stdout or status == 0):
        try:
            problems += validate(stdout_contract, read_json(stdout))
        except ValueError as e:
            problems.append("%s: not JSON: %s" % (CONTRACTS[stdout_contract][1], e))
    page = value_of(words, "--html")
    if page is not None and page != "-" and os.path.isfile(page) and status == 0:
        with open(page, "rb") as f:
            data = f.read()
        try:
            problems += validate("html-fixes", read_page_script("flp-fixes")(data))
            problems += validate("html-gaps", read_page_script("flp-gaps")(data))
            problems += validate("html-series", read_page_script("flp-series")(data))
            for script, contract in (("flp-summary", "summary"), ("flp-log", "log")):
                value = read_page_script(script)(data)
                if value is not None:
                    problems += ["the page's %s: %s" % (script, p) for p in validate(contract, value)]
        except ValueError as e:
            problems.append("flp-decode --html %s: %s" % (page, e))
    if status == 1:
        problems += validate("failure", read_failure(tool, status, stderr))
    return problems


def main(argv):
    if len(argv) == 3 and argv[0] == "check" and argv[1] in CONTRACTS:
        with open(argv[2], "rb") as f:
            data = f.read()
        if argv[1] in ("html-fixes", "html-gaps", "html-series"):
            value = read_page_script("flp-" + argv[1][5:])(data)
        else:
            value = read_json(data)
        problems = validate(argv[1], value)
    elif len(argv) >= 6 and argv[0] == "output" and argv[4] == "--":
        with open(argv[1], "rb") as out, open(argv[2], "rb") as err:
            problems = check_output(argv[5:], int(argv[3]), out.read(), err.read())
    else:
        sys.exit("usage: contracts.py check CONTRACT FILE | output OUT ERR STATUS -- ARGV...\n"
                 "CONTRACT: " + ", ".join(CONTRACTS))
    for p in problems:
        print("contract broken: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
