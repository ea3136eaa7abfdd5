#!/usr/bin/env python3
"""Runs one command-line case written as data (a TOML file): its steps in a
work directory of its own, each checked as the case says.

Usage: run_case.py CASE.toml WORK_DIR [NAME=VALUE ...]

The NAME=VALUE pairs are the variables a case can use as {NAME} in its
commands, file names and expected lines (the tools' paths, the sample
records). The case runs in WORK_DIR/<the case file's name>, made empty
first; {dir} is that directory. Exit status: 0 passed, 1 failed, 77 skipped.

A case file holds:
  about = "what the case holds the tool to"
  fixtures = { "records.bin" = "{sample}" }    files copied in before the steps
  requires = ["rsvg-convert"]                   commands it needs (else skipped)
  requires_root = true                          skipped unless run as root
  umask = "022"
  [[step]] ...                                  one or more, in order

A step does, in this order: its set-up (mkdir, copy, write, symlink,
hardlink, chmod, sh), its command (run, or python), then its checks. With
for_each = [...] it runs once for each item, {item} standing for it; a step
of [[step.then]] parts runs them in order, for each item.
  why = "what a failure means"                  said with the failure
  mkdir = ["d"]  copy = { "to" = "from" }  write = { "name" = "its text" }
  symlink = { "link" = "target" }  hardlink = { "link" = "target" }  chmod = { "f" = "600" }
  run = ["{decode}", "--csv", "records.bin"]   the command, no shell
  sh = "head -c 4000 records.bin >torn.bin"    a shell line (bash), to make fixtures
  python = "..."  args = [...]                  a check in Python (python3 -c), status 0 expected
  env = { NAME = "value" }  unset_env = [...]   the command's environment
  stdin = "file"  stdin_pipe = "file"           standard input a file, or a pipe fed the file's bytes
  stdout_to = ">file" | ">>file" | "&2"         standard output into a file, or onto standard error
  stderr_to = ">file" | ">>file" | "&1"
  limits = { fsize_kb = 8, as_kb = 300000, stack_kb = 8192 }   as ulimit -f, -v and -s set them
  timeout = 60
Checks (each optional):
  status = 2   status = [0, 2]   status_not = 0
  stdout_has / stderr_has = [...]               lines holding these words (as grep -F)
  stdout_lacks / stderr_lacks = [...]
  stdout_re / stderr_re / stdout_lacks_re / stderr_lacks_re = [...]   (Python re, multiline)
  stdout_all_re = [...]                         every line matches
  stdout_count = { "regex" = N }                as grep -c counts the lines matching
  stdout_lines / stderr_lines = N               as wc -l counts them
  stdout_empty / stderr_empty = true
  stdout_is = "text"                            the whole stream, trailing newlines aside
  stdout_golden = "{testdata}/sample.csv"       byte for byte
  unchanged = ["records.bin"]                   the bytes these had before the step's command
  same = [["a", "b"]]  differ = [["a", "b"]]    two files' bytes equal, or not
  exists / absent / nonempty / empty / symlink_is = [...]   (empty: no bytes or no file, as ! -s)
  absent_glob = [".flp-decode-*"]               no file of the directory matches
  only_files = [...]                            the directory holds these and no other
  mode = { "new.gpx" = "644" }
  file_has / file_lacks / file_re = { "t.svg" = [...] }
  file_lines = { "out.csv" = 126 }
  size = { "r.bin" = 1780 }                     bytes
Strings may hold {x:HH} for a byte that is not UTF-8 (in a file name).
"""
import fnmatch
import os
import re
import resource
import shlex
import shutil
import stat
import subprocess
import sys
import tomllib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "schemas"))
import contracts  # noqa: E402  the schemas of what the tools write


class Failed(Exception):
    pass


class Skipped(Exception):
    pass


STEP_KEYS = {
    "for_each", "mkdir", "copy", "write", "symlink", "hardlink", "chmod", "sh", "run", "python", "args",
    "env", "unset_env", "stdin", "stdin_pipe", "stdout_to", "stderr_to", "limits", "timeout",
    "status", "status_not", "stdout_has", "stderr_has", "stdout_lacks", "stderr_lacks",
    "stdout_re", "stderr_re", "stdout_lacks_re", "stderr_lacks_re", "stdout_lines",
    "stderr_lines", "stdout_empty", "stderr_empty", "stdout_is", "stdout_golden", "unchanged",
    "same", "differ", "exists", "absent", "nonempty", "empty", "symlink_is", "absent_glob",
    "only_files", "mode", "file_has", "file_lacks", "file_re", "file_lines", "why",
    "stdout_all_re", "stderr_all_re", "stdout_count", "stderr_count", "size", "then",
}
CASE_KEYS = {"about", "fixtures", "requires", "requires_root", "umask", "step"}


def expand(text, names):
    """{name} and {x:HH} in text, for the variables in names."""
    def one(m):
        if m.group(1) == "x":
            return bytes([int(m.group(2), 16)]).decode("utf-8", "surrogateescape")
        if m.group(1) in names:
            return names[m.group(1)]
        return m.group(0)
    return re.sub(r"\{([a-z_]+)(?::([0-9a-fA-F]{2}))?\}", one, text)


def expand_all(value, names):
    if isinstance(value, str):
        return expand(value, names)
    if isinstance(value, list):
        return [expand_all(v, names) for v in value]
    if isinstance(value, dict):
        return {expand(k, names): expand_all(v, names) for k, v in value.items()}
    return value


def read(path):
    with open(path, "rb") as f:
        return f.read()


def text(data):
    return data.decode("utf-8", "surrogateescape")


def lines_of(data):
    return data.count(b"\n")


def show(name):
    return ascii(name) if any("\udc80" <= c <= "\udcff" for c in name) else name


def open_target(where):
    """'>file' or '>>file': the file opened for the stream."""
    if where.startswith(">>"):
        return os.open(where[2:], os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o666)
    if where.startswith(">"):
        return os.open(where[1:], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
    raise Failed("a stream goes to '>file', '>>file', '&1' or '&2', not " + where)


def run_command(argv, step, umask):
    """Runs argv as the step says; returns (status, stdout bytes, stderr bytes)."""
    env = dict(os.environ)
    for k in step.get("unset_env", []):
        env.pop(k, None)
    env.update(step.get("env", {}))
    limits = step.get("limits", {})

    def preexec():
        os.umask(umask)
        if "fsize_kb" in limits:
            n = limits["fsize_kb"] * 1024
            resource.setrlimit(resource.RLIMIT_FSIZE, (n, n))
        if "as_kb" in limits:
            n = limits["as_kb"] * 1024
            resource.setrlimit(resource.RLIMIT_AS, (n, n))
        if "stack_kb" in limits:
            n = limits["stack_kb"] * 1024
            resource.setrlimit(resource.RLIMIT_STACK, (n, n))
        # As bash runs a command: SIGPIPE and SIGXFSZ at their defaults.
        import signal
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

    print("$ " + " ".join(shlex.quote(show(a)) for a in argv), flush=True)
    opened = []
    stdin = subprocess.DEVNULL
    feed = None
    if "stdin" in step:
        stdin = os.open(step["stdin"], os.O_RDONLY)
        opened.append(stdin)
    elif "stdin_pipe" in step:
        stdin = subprocess.PIPE
        feed = read(step["stdin_pipe"])
    out_where, err_where = step.get("stdout_to"), step.get("stderr_to")
    stdout = subprocess.PIPE
    stderr = subprocess.PIPE
    if err_where and err_where != "&1":
        stderr = open_target(err_where)
        opened.append(stderr)
    if out_where == "&2":
        stdout = stderr
    elif out_where:
        stdout = open_target(out_where)
        opened.append(stdout)
    if err_where == "&1":
        stderr = subprocess.STDOUT if stdout == subprocess.PIPE else stdout
    try:
        p = subprocess.Popen(argv, stdin=stdin, stdout=stdout, stderr=stderr, env=env,
                             preexec_fn=preexec)
    except OSError as e:
        raise Failed(f"cannot run {show(argv[0])}: {e.strerror}")
    finally:
        for fd in opened:
            os.close(fd)
    try:
        out, err = p.communicate(feed, timeout=step.get("timeout", 600))
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        raise Failed(f"{show(argv[0])} did not end in {step.get('timeout', 600)} s")
    status = p.returncode if p.returncode >= 0 else 128 - p.returncode
    return status, out or b"", err or b""


def setup(step, umask):
    for d in step.get("mkdir", []):
        os.makedirs(d, exist_ok=True)
    for dest, src in step.get("copy", {}).items():
        shutil.copyfile(src, dest)
    for dest, content in step.get("write", {}).items():
        with open(dest, "wb") as f:
            f.write(content.encode("utf-8", "surrogateescape"))
    for link, target in step.get("symlink", {}).items():
        os.symlink(target, link)
    for link, target in step.get("hardlink", {}).items():
        os.link(target, link)
    for name, mode in step.get("chmod", {}).items():
        os.chmod(name, int(mode, 8))


def check_stream(label, data, step):
    words = text(data)
    for w in step.get(f"{label}_has", []):
        if w not in words:
            raise Failed(f"{label} has no: {show(w)}")
    for w in step.get(f"{label}_lacks", []):
        if w in words:
            raise Failed(f"{label} has: {show(w)}")
    for r in step.get(f"{label}_re", []):
        if not re.search(r, words, re.M):
            raise Failed(f"{label} has no line matching: {r}")
    for r in step.get(f"{label}_lacks_re", []):
        m = re.search(r, words, re.M)
        if m:
            raise Failed(f"{label} has a line matching {r}: {show(m.group(0))}")
    for r in step.get(f"{label}_all_re", []):
        for line in words.splitlines():
            if not re.search(r, line):
                raise Failed(f"{label} has a line not matching {r}: {show(line[:200])}")
    for r, n in step.get(f"{label}_count", {}).items():
        got = sum(1 for line in words.splitlines() if re.search(r, line))
        if got != n:
            raise Failed(f"{label} has {got} lines matching {r}, expected {n}")
    if f"{label}_lines" in step and lines_of(data) != step[f"{label}_lines"]:
        raise Failed(f"{label} has {lines_of(data)} lines, expected {step[label + '_lines']}")
    if step.get(f"{label}_empty") and data:
        raise Failed(f"something was written to {label}: {show(words[:200])}")
    if f"{label}_is" in step and words.rstrip("\n") != step[f"{label}_is"].rstrip("\n"):
        raise Failed(f"{label} is '{show(words.rstrip())}', expected '{step[label + '_is']}'")
    if f"{label}_golden" in step and data != read(step[f"{label}_golden"]):
        raise Failed(f"{label} differs from {step[label + '_golden']}")


def check_files(step, before):
    for name, old in before.items():
        if not os.path.exists(name) or read(name) != old:
            raise Failed(f"{show(name)} was changed")
    for a, b in step.get("same", []):
        if read(a) != read(b):
            raise Failed(f"{show(a)} and {show(b)} differ")
    for a, b in step.get("differ", []):
        if read(a) == read(b):
            raise Failed(f"{show(a)} is the same as {show(b)}")
    for name in step.get("exists", []):
        if not os.path.exists(name):
            raise Failed(f"{show(name)} does not exist")
    for name in step.get("absent", []):
        if os.path.lexists(name):
            raise Failed(f"{show(name)} exists")
    for name in step.get("nonempty", []):
        if not os.path.exists(name) or os.path.getsize(name) == 0:
            raise Failed(f"{show(name)} is empty or missing")
    for name in step.get("empty", []):
        if os.path.exists(name) and os.path.getsize(name) > 0:
            raise Failed(f"{show(name)} was written ({os.path.getsize(name)} bytes)")
    for name in step.get("symlink_is", []):
        if not os.path.islink(name):
            raise Failed(f"{show(name)} is not a symlink")
    for pattern in step.get("absent_glob", []):
        left = [n for n in os.listdir(".") if fnmatch.fnmatchcase(n, pattern)]
        if left:
            raise Failed(f"left: {left}")
    if "only_files" in step:
        extra = sorted(set(os.listdir(".")) - set(step["only_files"]))
        if extra:
            raise Failed(f"left: {[show(n) for n in extra]}")
    for name, mode in step.get("mode", {}).items():
        got = stat.S_IMODE(os.stat(name).st_mode)
        if got != int(mode, 8):
            raise Failed(f"{show(name)} is {got:o}, not {mode}")
    for name, words in step.get("file_has", {}).items():
        content = text(read(name))
        for w in words:
            if w not in content:
                raise Failed(f"{show(name)} has no: {show(w)}")
    for name, words in step.get("file_lacks", {}).items():
        content = text(read(name))
        for w in words:
            if w in content:
                raise Failed(f"{show(name)} has: {show(w)}")
    for name, patterns in step.get("file_re", {}).items():
        content = text(read(name))
        for r in patterns:
            if not re.search(r, content, re.M):
                raise Failed(f"{show(name)} has no line matching: {r}")
    for name, n in step.get("size", {}).items():
        got = os.path.getsize(name) if os.path.exists(name) else "missing"
        if got != n:
            raise Failed(f"{show(name)} holds {got} bytes, expected {n}")
    for name, n in step.get("file_lines", {}).items():
        got = lines_of(read(name))
        if got != n:
            raise Failed(f"{show(name)} has {got} lines, expected {n}")


def check_contracts(step, status, out, err):
    """What the tool wrote, held to the schema of its contract (if it has
    one): a stream written whole into a file (">file") is read back; one
    appended to a file or onto the other stream is not checked."""
    streams = []
    for where, caught in ((step.get("stdout_to"), out), (step.get("stderr_to"), err)):
        if not where:
            streams.append(caught)
        elif where.startswith(">") and not where.startswith(">>") and os.path.isfile(where[1:]):
            streams.append(read(where[1:]))
        else:
            return
    problems = contracts.check_output(step["run"], status, *streams)
    if problems:
        raise Failed("a contract is broken: " + "; ".join(problems))


def run_step(step, names, umask):
    unknown = set(step) - STEP_KEYS
    if unknown:
        raise Failed(f"unknown keys {sorted(unknown)}")
    raw = step
    step = expand_all({k: v for k, v in step.items() if k not in ("python", "sh")}, names)
    if "sh" in raw:
        step["sh"] = expand(raw["sh"], {k: shlex.quote(v) for k, v in names.items()})
    if "python" in raw:
        step["python"] = raw["python"]
    setup(step, umask)
    before = {n: read(n) for n in step.get("unchanged", [])}
    status = None
    out = err = b""
    if "sh" in step:
        status, out, err = run_command(["bash", "-c", step["sh"]], step, umask)
    if "run" in step:
        status, out, err = run_command(step["run"], step, umask)
        check_contracts(step, status, out, err)
    if "python" in step:
        status, out, err = run_command([sys.executable, "-c", step["python"]] + step.get("args", []),
                                       step, umask)
        step.setdefault("status", 0)
    if status is not None:
        shown = text(out[:3000]) + text(err)
        sys.stdout.write(shown + ("" if shown.endswith("\n") or not shown else "\n"))
    allowed = step.get("status")
    if isinstance(allowed, list) and status not in allowed:
        raise Failed(f"exit status {status}, expected one of {allowed}")
    if "status" in step and not isinstance(allowed, list) and status != allowed:
        raise Failed(f"exit status {status}, expected {step['status']}")
    if "status_not" in step and status == step["status_not"]:
        raise Failed(f"exit status {status}")
    check_stream("stdout", out, step)
    check_stream("stderr", err, step)
    check_files(step, before)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.split("\n\n")[1])
    case_file, work = sys.argv[1], sys.argv[2]
    name = os.path.splitext(os.path.basename(case_file))[0]
    names = {"case": name}
    for pair in sys.argv[3:]:
        k, _, v = pair.partition("=")
        names[k] = v
    with open(case_file, "rb") as f:
        case = tomllib.load(f)
    directory = os.path.join(work, name)
    names["dir"] = directory
    try:
        unknown = set(case) - CASE_KEYS
        if unknown:
            raise Failed(f"unknown keys {sorted(unknown)}")
        if case.get("requires_root") and os.getuid() != 0:
            raise Skipped("needs root")
        for command in case.get("requires", []):
            if shutil.which(command) is None:
                raise Skipped(f"needs {command}")
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        os.chdir(directory)
        umask = os.umask(0)
        os.umask(umask)
        if "umask" in case:
            umask = int(case["umask"], 8)
        for dest, src in expand_all(case.get("fixtures", {}), names).items():
            shutil.copyfile(src, dest)
        for n, step in enumerate(case.get("step", []), 1):
            for item in step.get("for_each", [None]):
                here = dict(names)
                if item is not None:
                    here["item"] = expand(item, names)
                try:
                    if "then" in step:
                        for m, sub in enumerate(step["then"], 1):
                            try:
                                run_step(sub, here, umask)
                            except Failed as e:
                                why = f" [{sub['why']}]" if "why" in sub else ""
                                raise Failed(f"part {m}{why}: {e}")
                    else:
                        run_step(step, here, umask)
                except Failed as e:
                    where = f"step {n}" + (f" ({show(expand(item, names))})" if item is not None else "")
                    why = f" [{step['why']}]" if "why" in step else ""
                    raise Failed(f"{where}{why}: {e}")
    except Skipped as e:
        print(f"SKIPPED: {name}: {e}")
        sys.exit(77)
    except Failed as e:
        print(f"FAILED: {name}: {e}")
        sys.exit(1)
    print(f"{name}: passed")


if __name__ == "__main__":
    main()
