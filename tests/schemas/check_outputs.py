#!/usr/bin/env python3
"""Every output another tool reads, of the test tracks and of edge inputs,
against its schema (contracts.py): flp-decode's --summary --json (one
input, several, none with a fix, NaN and infinite values, --gap, --dedupe,
--max-accuracy, a torn record), --log --json (an empty log, a log whose
every line differs, one with copies and an error line), --schema json,
the page's data (--html), its failures, and flp-doors' answers (safe,
refused as a line and as fields, a usage error).

Usage: check_outputs.py FLP_DECODE FLP_DOORS WORK_DIR
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import contracts  # noqa: E402

TESTDATA = os.path.join(contracts.ROOT, "tools", "flp-decode", "testdata")
HEADER = "batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags\n"
LOG_HEAD = "12-25 14:50:08.857 28444 28445 %s KELTRA_DIAG_JNI: populateFlpBatch:226] "

checked = []
problems = []


def run(argv, want_status, contract_expected=True, stdin=None):
    """Runs |argv| and holds its output to its contracts."""
    p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=stdin)
    label = " ".join(os.path.basename(a) if os.path.isabs(a) else a for a in argv)
    if p.returncode != want_status:
        problems.append("%s: exit %d, expected %d: %s" % (label, p.returncode, want_status,
                                                          p.stderr.decode(errors="replace")[:300]))
        return p
    found = contracts.check_output(argv, p.returncode, p.stdout, p.stderr)
    problems.extend("%s: %s" % (label, f) for f in found)
    checked.append(label)
    return p


def records(name, rows, work):
    csv_path, path = os.path.join(work, name + ".csv"), os.path.join(work, name + ".bin")
    with open(csv_path, "w") as f:
        f.write(HEADER + "".join(r + "\n" for r in rows))
    subprocess.run([sys.executable, os.path.join(TESTDATA, "make_records.py"), csv_path, path], check=True)
    return path


def main():
    decode, doors, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    tracks = subprocess.run([sys.executable, os.path.join(TESTDATA, "make_tracks.py"), "--list"],
                            stdout=subprocess.PIPE, check=True, text=True).stdout.split()
    paths = []
    for name in tracks:
        if name == "fixes_200000":
            continue  # the browser test "long" holds a page of 200,000 records
        path = os.path.join(work, name + ".bin")
        subprocess.run([sys.executable, os.path.join(TESTDATA, "make_tracks.py"), name, path], check=True)
        paths.append(path)
        for extra in ([], ["--gap", "30"], ["--dedupe"], ["--max-accuracy", "4"], ["-j", "2"]):
            run([decode, "--summary", "--json", *extra, path], 0)
        run([decode, "--html", os.path.join(work, name + ".html"), path], 0)
        run([decode, "--csv", path], 0)  # no contract: nothing to check, and none said
    edges = os.path.join(work, "edges.bin")
    subprocess.run([sys.executable, os.path.join(TESTDATA, "make_records.py"),
                    os.path.join(TESTDATA, "edge_fixes.csv"), edges], check=True)
    gaps = os.path.join(work, "gaps.bin")
    subprocess.run([sys.executable, os.path.join(TESTDATA, "make_records.py"),
                    os.path.join(TESTDATA, "gap_fixes.csv"), gaps], check=True)
    empty = os.path.join(work, "empty.bin")
    open(empty, "wb").close()
    empties = records("empties", ["0,empty,0,0,0,0,0,0,0", "1,empty,0,0,0,0,0,0,0"], work)
    absent = records("absent", ["0,0,0,0,0,0,0,0,0", "0,1766400000000,48.1,11.5,500,1,0,5,ff7",
                                "1,0,0,0,0,0,0,0,0"], work)
    nan = records("nan", ["0,1766400000000,NaN,inf,NaN,NaN,NaN,NaN,ff7",
                          "0,1766400001000,48.1,11.5,-inf,inf,0,inf,ff7"], work)
    # Fixes 1 ms apart at 1e16 ms (the year 318857): the implied speeds are
    # not finite, and written as null.
    far = records("far", ["0,10000000000000000,48.1,11.5,500,1,0,5,ff7",
                          "0,10000000000000001,48.1001,11.5,500,1,0,5,ff7",
                          "0,10000000000000002,48.1002,11.5,500,1,0,5,ff7"], work)
    torn = os.path.join(work, "torn.bin")
    with open(edges, "rb") as f, open(torn, "wb") as out:
        out.write(f.read() + b"\x00" * 100)
    for inputs in ([edges], [gaps], [empty], [empties], [absent], [nan], [far], [edges, gaps, empty],
                   paths[:3]):
        run([decode, "--summary", "--json", *inputs], 0)
        run([decode, "--summary", "--json", "--gap", "0.5", "--dedupe", *inputs], 0)
        run([decode, "--summary", "--json", "--since", "2030-01-01", *inputs], 0)  # nothing left
    run([decode, "--html", os.path.join(work, "edges.html"), edges, gaps], 0)
    run([decode, "--html", os.path.join(work, "empty.html"), empty], 0)
    with open(edges, "rb") as stdin:
        run([decode, "--summary", "--json", "-"], 0, stdin=stdin)
    run([decode, "--summary", "--json", torn], 1)  # a bad record: the summary, and why
    run([decode, "--log", os.path.join(work, "no.log"), "--json", torn], 2)  # no such log
    run([decode, "--summary", "--json", os.path.join(work, "none.bin")], 2)
    run([decode, "--summary", "--log", empty, edges], 2)  # a usage error
    run([decode, "--no-such-option"], 2)
    # The logs.
    logs = {
        "empty.log": "",
        "noise.log": "12-25 14:50:08.857 28444 28445 I Other: hello\n",
        "copies.log": "".join(
            LOG_HEAD % "V" + "FLP batch, count: 2 num: %d qualityType: 0 timestamp: %d lat: 48.100000 "
            "long: 11.500000 alt: 500.000000 speed: 1.000000 bearing: 0.000000 accu: 5.000000 "
            "conformityInd: 0.900000 techMask: 13 flags: ff7\n" % (n, t)
            for n, t in ((0, 1766400000000), (0, 1766400000000), (1, 1766400001000)))
        + LOG_HEAD % "E" + "Either batch is empty or diag buffer is unavailable, len: 0\n",
    }
    for name, text in logs.items():
        with open(name, "w") as f:
            f.write(text)
    differs = subprocess.run([decode, "--csv", edges], stdout=subprocess.PIPE, check=True).stdout
    with open("differs.log", "wb") as f:
        f.write(subprocess.run([sys.executable, os.path.join(TESTDATA, "browser", "make_log.py")],
                               input=differs, stdout=subprocess.PIPE, check=True).stdout)
    for name in list(logs) + ["differs.log"]:
        for inputs in ([edges], [empties], [absent, edges], [empty]):
            run([decode, "--log", name, "--json", *inputs], 0)
        run([decode, "--log", name, "--json", "--records", "0-0", edges], 0)
        run([decode, "--html", os.path.join(work, name + ".html"), "--log", name, edges], 0)
    # --schema json, of one input and of several, and of the CSV view's columns.
    for extra in ([], ["--csv"], [edges, gaps]):
        run([decode, "--schema", "json", *extra], 0)
    # flp-doors' answers.
    text = os.path.join(work, "t.csv")
    with open(text, "w") as f:
        f.write("a,b\n")
    run([doors, "check", "--input", "the track", text, "--append-output", "--log", "l.log", "text"], 0)
    run([doors, "check", "--input", "the track", text, "--append-output", "--log", text, "text"], 2)
    run([doors, "check", "--fields", "--input", "the track", text, "--append-output", "--log", text, "text"], 2)
    run([doors, "check", "--fields", "--output", "--gpx", work, "text"], 2)
    run([doors, "check", "--fields", "--output-folder", "", work], 2)
    run([doors, "check", "--fields", "--input", "r", edges, "--output", "o", edges, "records", "--force"], 2)
    run([doors, "check", "--input", "only-label"], 64)
    run([doors, "check"], 64)
    run([doors, "nonsense"], 64)
    for p in problems:
        print("FAILED: " + p)
    print("%d outputs checked against their schemas, %d problems" % (len(checked), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
