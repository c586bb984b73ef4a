#!/usr/bin/env python3
"""Every external command that the project's scripts, tests and benchmarks call comes from a package
that the scripts install, so a new machine has it.

The shell files are read with shfmt's parser (its syntax tree as JSON): the commands are the first
words of simple commands, the commands that wrappers such as timeout, setsid and env start, and the
commands in literal strings given to bash -c, sh -c, script -c and tmux. The JavaScript and Python
tests are read for the programs they start (spawn, execFile, execSync, subprocess), and the C++ code
for the programs it starts by name (posix_spawnp, execvp). Each command must
be a shell builtin, a function or program of the project's own, or listed in
scripts/command_packages.tsv with its package; that package must be in one of the lists in
scripts/deps.sh, or be one that every Debian system has (Priority: required). Where a listed command is
installed here, dpkg must agree which package it comes from.

  tests/scripts/commands_test.py [SOURCE_DIR]
"""
import fnmatch
import json
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))

# Commands that start the command given in their arguments, and how many leading arguments that are
# not options each takes before it (timeout's duration).
WRAPPERS = {"timeout": 1, "setsid": 0, "env": 0, "exec": 0, "nice": 0, "nohup": 0, "command": 0,
            "stdbuf": 0, "xvfb-run": 0, "runuser": 0, "su": 0, "unshare": 0, "ionice": 0,
            "taskset": 1, "dbus-run-session": 0, "chroot": 1, "xargs": 0, "wait_until": 1}
# Options of those wrappers that take a value.
WRAPPER_VALUE_OPTIONS = {"-s", "-k", "--signal", "--kill-after", "-u", "-n", "-c", "-o", "-e", "-i", "-l",
                         "--user", "-g", "--group", "-w"}
SHELLS_WITH_C = {"bash", "sh", "script", "su", "runuser"}
# The end-to-end helpers whose first argument is a command line: typed into the terminal under test
# (run_line, type_line), or run in a fresh tmux session (start_line). (type_line types answers too:
# only a line with a space in it is taken for a command line.)
LINE_FUNCTIONS = {"run_line", "type_line", "start_line"}


def git_files(*patterns):
    """The project's files that match the patterns: git's list, or the tree's outside a checkout."""
    run = subprocess.run(["git", "-C", ROOT, "ls-files", "--", *patterns], capture_output=True, text=True)
    if run.returncode == 0:
        return [os.path.join(ROOT, f) for f in run.stdout.split()]
    found = []
    for folder, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith((".git", "build", "node_modules"))]
        for name in files:
            relative = os.path.relpath(os.path.join(folder, name), ROOT)
            if any(fnmatch.fnmatch(relative, p) or fnmatch.fnmatch(name, p) for p in patterns):
                found.append(os.path.join(ROOT, relative))
    return found


def shell_files():
    files = git_files("*.sh", "*.bash", ".ci/run")
    return sorted(set(files))


def unquote(text):
    """A double-quoted literal's text as the shell reads it."""
    return re.sub(r'\\([$`"\\\n])', r"\1", text)


def word_text(word, placeholder=None, quoted=False):
    """The word's text as the shell reads it (plain, single- and double-quoted parts). An expansion
    in it makes it None, or, given a placeholder, stands as that: for a command line that names its
    programs by variables, where the placeholder is never taken for a command."""
    text = ""
    for part in word.get("Parts", []):
        kind = part.get("Type")
        if kind == "Lit":
            text += unquote(part.get("Value", "")) if quoted else part.get("Value", "")
        elif kind == "SglQuoted":
            text += part.get("Value", "")
        elif kind == "DblQuoted":
            inner = word_text(part, placeholder, True)
            if inner is None:
                return None
            text += inner
        elif placeholder is None:
            return None
        else:
            text += placeholder
    return text


def literal(word):
    """The word's text when it is all literal, or None."""
    return word_text(word)


def template(word):
    """The word's text with each expansion as a placeholder."""
    return word_text(word, "$PLACEHOLDER")


def parse(source, name):
    run = subprocess.run(["shfmt", "--to-json", "-ln", "bash"], input=source, capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"{name}: shfmt cannot read it: {run.stderr.strip()}")
    return json.loads(run.stdout)


def walk(node, calls, functions):
    if isinstance(node, dict):
        kind = node.get("Type")
        if kind == "FuncDecl":
            functions.add(node["Name"]["Value"])
        if kind == "CallExpr" and node.get("Args"):
            args = node["Args"]
            calls.append([literal(a) for a in args])
            # The project's helpers that type a command line into a terminal.
            if literal(args[0]) in LINE_FUNCTIONS and len(args) > 1 and " " in template(args[1]):
                calls.append(["bash", "-c", template(args[1])])
        if kind == "CallExpr":
            # A command kept in an array to be run as "${NAME[@]}": TMUX_CMD=(tmux -L socket).
            for assign in node.get("Assigns") or []:
                array = assign.get("Array")
                if array and assign["Name"]["Value"].endswith("CMD") and array.get("Elems"):
                    calls.append([literal(e["Value"]) for e in array["Elems"]])
        for value in node.values():
            walk(value, calls, functions)
    elif isinstance(node, list):
        for value in node:
            walk(value, calls, functions)


def commands_of(args, found, nested):
    """Adds to found the commands that the call args (literal words, or None) starts."""
    while args:
        name = args[0]
        if name is None:
            return
        found.add(name)
        rest = args[1:]
        if name in SHELLS_WITH_C and "-c" in rest:
            i = rest.index("-c")
            if i + 1 < len(rest) and rest[i + 1] is not None:
                nested.append(rest[i + 1])
        if name == "tmux":
            # tmux new-session/new-window/split-window/respawn-pane [options] [shell-command]
            if len(rest) > 1 and rest[-1] is not None and not rest[-1].startswith("-"):
                verbs = {"new-session", "new", "new-window", "neww", "split-window", "splitw", "respawn-pane"}
                if any(v in verbs for v in rest if v):
                    nested.append(rest[-1])
        if name not in WRAPPERS:
            return
        skip = WRAPPERS[name]
        i = 0
        while i < len(rest):
            word = rest[i]
            if word is None:
                return
            if word == "--":
                i += 1
                break
            if word.startswith("-"):
                i += 2 if word in WRAPPER_VALUE_OPTIONS and name not in ("exec",) else 1
                continue
            if name == "env" and "=" in word:
                i += 1
                continue
            if skip:
                skip -= 1
                i += 1
                continue
            break
        if name == "command" and args[1:2] in (["-v"], ["-V"]):
            args = args[2:]
            continue
        args = rest[i:]


def shell_commands():
    found, functions, per_file = set(), set(), {}
    for path in shell_files():
        with open(path, encoding="utf-8") as f:
            source = f.read()
        pending = [source]
        mine = set()
        while pending:
            text = pending.pop()
            try:
                tree = parse(text, path)
            except SystemExit:
                if text is source:
                    raise
                continue  # a string that is not a whole command (a tmux key name, say)
            calls = []
            walk(tree, calls, functions)
            for call in calls:
                commands_of(call, mine, pending)
        per_file[path] = mine
        found |= mine
    return found, functions, per_file


START_PATTERNS = [
    re.compile(r"\b(?:spawn|spawnSync|execFile|execFileSync)\(\s*['\"]([^'\"]+)['\"]"),
    re.compile(r"\b(?:exec|execSync)\(\s*['\"`]([^\s'\"`]+)"),
    re.compile(r"\bsubprocess\.\w+\(\s*\[\s*['\"]([^'\"]+)['\"]"),
    re.compile(r"\bos\.exec\w*\(\s*['\"]([^'\"]+)['\"]"),
    re.compile(r"\bfindOnPath\(\s*['\"]([^'\"]+)['\"]"),
]


def started_commands():
    found, per_file = set(), {}
    for path in git_files("tests/*.js", "bench/*.js", "tests/*.py", "bench/*.py", "tools/*.py", "scripts/*.py"):
        if "/node_modules/" in path:
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        mine = set()
        for pattern in START_PATTERNS:
            mine.update(pattern.findall(text))
        per_file[path] = mine
        found |= mine
    return found, per_file


def program_commands():
    """The programs that the project's C++ code starts by name (posix_spawnp, execlp, execvp): a
    literal name, or the name of a character array or pointer set to one in the same file."""
    found, per_file = set(), {}
    for path in git_files("*.cpp", "*.h"):
        if "/fuzz/" in path:
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        mine = set()
        for call in re.finditer(r"\b(?:posix_spawnp|execlp|execvp|execvpe)\s*\(([^;]*)", text):
            arguments = call.group(1)
            if call.group(0).startswith(("execlp", "execvp")):
                first = re.match(r"\s*\"([^\"]+)\"|\s*(\w+)", arguments)
            else:  # posix_spawnp(&pid, file, ...)
                first = re.match(r"\s*[^,]+,\s*(?:\"([^\"]+)\"|(\w+))", arguments)
            if not first:
                continue
            if first.group(1):
                mine.add(first.group(1))
            else:
                name = re.escape(first.group(2))
                mine.update(re.findall(r"\b" + name + r"(?:\[\])?\s*=\s*\"([^\"]+)\"", text))
        per_file[path] = mine
        found |= mine
    return found, per_file


def deps_lists():
    script = f'. "{ROOT}/scripts/deps.sh"; for v in $(compgen -A variable | grep "_PACKAGES$"); do ' \
             'eval "printf \'%s\\n\' \\"$v\\" \\"\\${$v[@]}\\""; echo; done'
    out = subprocess.run(["bash", "-c", script], check=True, capture_output=True, text=True).stdout
    lists = {}
    for block in out.strip().split("\n\n"):
        lines = block.split("\n")
        lists[lines[0]] = lines[1:]
    return lists


def command_table():
    table = {}
    with open(os.path.join(ROOT, "scripts", "command_packages.tsv"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 2:
                raise SystemExit(f"command_packages.tsv:{number}: want COMMAND<TAB>PACKAGE, got {line!r}")
            table[fields[0]] = fields[1]
    return table


def bash_words():
    out = subprocess.run(["bash", "-c", "compgen -b; compgen -k"], check=True, capture_output=True, text=True)
    return set(out.stdout.split())


def own_programs():
    """The project's own programs and scripts: CMake targets and the files in the tree."""
    names = set()
    for path in git_files("*CMakeLists.txt", "*.cmake"):
        with open(path, encoding="utf-8") as f:
            names.update(re.findall(r"add_executable\(\s*([\w.+-]+)", f.read()))
    return names


def priority(package):
    run = subprocess.run(["dpkg-query", "-W", "-f=${Priority}", package], capture_output=True, text=True)
    return run.stdout.strip() if run.returncode == 0 else None


def owner_packages(command):
    """The packages that the command on PATH comes from, by dpkg; None where dpkg does not know it."""
    path = shutil.which(command)
    if not path:
        return None
    candidates = {path, os.path.realpath(path)}
    # A merged /usr: dpkg may know the program by its old place in /bin or /sbin.
    for candidate in list(candidates):
        for new, old in (("/usr/bin/", "/bin/"), ("/usr/sbin/", "/sbin/")):
            if candidate.startswith(new):
                candidates.add(old + candidate[len(new):])
    owners = set()
    for candidate in candidates:
        run = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if run.returncode == 0:
            for line in run.stdout.splitlines():
                owners.update(p.strip().split(":")[0] for p in line.split(":", 1)[0].split(","))
    return owners


def depends(package):
    """The names of the packages that package depends on, where it is installed here."""
    run = subprocess.run(["dpkg-query", "-W", "-f=${Depends},${Pre-Depends}", package], capture_output=True, text=True)
    if run.returncode != 0:
        return set()
    return {re.split(r"[\s:(]", alt.strip())[0] for dep in run.stdout.split(",") for alt in dep.split("|") if alt.strip()}


def main():
    problems = []
    shell, functions, shell_per_file = shell_commands()
    started, started_per_file = started_commands()
    programs, programs_per_file = program_commands()
    started |= programs
    started_per_file.update(programs_per_file)
    table = command_table()
    lists = deps_lists()
    listed = {p for packages in lists.values() for p in packages}
    ignore = bash_words() | functions | own_programs()

    where = {}
    for per_file in (shell_per_file, started_per_file):
        for path, names in per_file.items():
            for name in names:
                where.setdefault(name, os.path.relpath(path, ROOT))
    for name in sorted(shell | started):
        if name in ignore or not name or any(c in name for c in "/$=\"'"):
            continue
        if name not in table:
            problems.append(f"{where[name]} calls {name!r}, which scripts/command_packages.tsv does not list")

    for command, package in sorted(table.items()):
        if package not in listed:
            level = priority(package)
            if level != "required":
                problems.append(f"{command}: its package {package} is in no list of scripts/deps.sh "
                                f"and is not on every Debian system (priority {level or 'unknown here'})")
        # Node.js counts wherever it came from (scripts/deps.sh); a package may bring its command
        # through one it depends on (clang-format through clang-format-14).
        owners = None if package in lists.get("NODE_PACKAGES", []) else owner_packages(command)
        if owners and package not in owners and not owners & depends(package):
            problems.append(f"{command}: listed as from {package}, but here it comes from {', '.join(sorted(owners))}")
        if command not in shell | started:
            problems.append(f"{command}: listed in scripts/command_packages.tsv, but nothing calls it")

    for problem in problems:
        print("commands: " + problem, file=sys.stderr)
    print(f"commands: {len(shell | started)} commands read from the scripts and tests, "
          f"{len(table)} listed with their packages, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
