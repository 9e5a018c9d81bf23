#!/usr/bin/env python3
"""Runs every runnable example of the reference pages given on the command line.

A fenced block whose info string is `zor` runs headless (the dummy video and audio
drivers); one marked `zor window` runs in a window on a private X server (Xvfb) that this
script starts for the page. Each example runs as its own script, from a fresh copy of
docs/examples/, and must end by itself, with exit status 0 and nothing in the error log
(ZOR_ERROR_LOG), and `zorpack check` must find nothing in it. Every command page must
have at least one runnable example.

A block whose info string is `result`, directly after an example, says what the example
wrote: each of its lines is `FILE: TEXT`, and after the run FILE (in the example's
folder) must hold exactly TEXT.

usage: run_examples.py RUNZOR EXAMPLES_DIR PAGE.md [PAGE.md ...]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 60  # seconds per example; the sanitizer build is several times slower


def blocks(path):
    """Yields (line, info, text) for every fenced code block of a Markdown file."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        stripped = lines[i].strip()
        if stripped.startswith("```"):
            fence = stripped[: len(stripped) - len(stripped.lstrip("`"))]
            info = stripped[len(fence):].strip()
            start = i + 1
            body = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(fence):
                body.append(lines[i])
                i += 1
            if i >= len(lines):
                raise SystemExit("%s:%d: code block never closed" % (path, start))
            yield start, info, "\n".join(body) + "\n"
        i += 1


class Xserver:
    """A private X server, started on first use."""

    def __init__(self):
        self.proc = None
        self.display = None

    def get(self):
        if self.proc is None:
            r, w = os.pipe()
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(w,), stderr=subprocess.DEVNULL)
            os.close(w)
            with os.fdopen(r) as f:
                number = f.readline().strip()
            if not number:
                raise SystemExit("Xvfb did not start")
            self.display = ":" + number
        return self.display

    def stop(self):
        if self.proc is not None:
            self.proc.terminate()
            self.proc.wait()


def check_results(folder, expected):
    """Compares the files an example wrote with its `result` block; returns problems."""
    problems = []
    for line in expected.strip("\n").split("\n"):
        name, sep, want = line.partition(": ")
        if not sep:
            problems.append("result line without 'FILE: TEXT': %r" % line)
            continue
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            problems.append("%s was not written" % name)
            continue
        with open(path, "rb") as f:
            got = f.read().decode("latin-1")
        if got != want:
            problems.append("%s holds %r, not %r" % (name, got, want))
    return problems


def run_example(runzor, examples_dir, text, window, xserver, expected=None):
    """Runs one example; returns None when it passed, else what went wrong."""
    work = tempfile.mkdtemp(prefix="zor-doc-")
    try:
        folder = os.path.join(work, "examples")
        if os.path.isdir(examples_dir):
            shutil.copytree(examples_dir, folder)
        else:
            os.mkdir(folder)
        script = os.path.join(folder, "example.zor")
        with open(script, "w", encoding="utf-8") as f:
            f.write(text)
        log = os.path.join(work, "errors.txt")
        env = dict(os.environ)
        env["ZOR_ERROR_LOG"] = log
        env["SDL_AUDIODRIVER"] = "dummy"
        env.pop("ZOR_SCREENSHOT", None)
        if window:
            env.pop("SDL_VIDEODRIVER", None)
            env["DISPLAY"] = xserver.get()
            # SDL_Quit unloads the GL driver, so what it still holds at exit cannot be
            # attributed under the leak checker.
            asan = env.get("ASAN_OPTIONS")
            env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        else:
            env["SDL_VIDEODRIVER"] = "dummy"
        try:
            proc = subprocess.run([runzor, "example.zor"], cwd=folder, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return "did not end within %d s" % TIMEOUT
        problems = []
        if proc.returncode != 0:
            problems.append("exit status %d" % proc.returncode)
        # The script check must find nothing in an example that runs as it stands.
        zorpack = os.path.join(os.path.dirname(runzor), "zorpack")
        check = subprocess.run([zorpack, "check", "example.zor"], cwd=folder,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=TIMEOUT)
        if check.returncode != 0:
            problems.append("zorpack check: " + check.stdout.decode("utf-8", "replace").strip())
        if os.path.exists(log) and os.path.getsize(log) > 0:
            with open(log, encoding="utf-8", errors="replace") as f:
                problems.append("error log: " + f.read().strip())
        if expected is not None:
            problems += check_results(folder, expected)
        if problems:
            err = proc.stderr.decode("utf-8", "replace").strip()
            if err:
                problems.append("standard error:\n" + err[-3000:])
            return "; ".join(problems)
        return None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    runzor, examples_dir, pages = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:]
    xserver = Xserver()
    passed = failed = 0
    try:
        for page in pages:
            runnable = 0
            found = list(blocks(page))
            for n, (line, info, text) in enumerate(found):
                words = info.split()
                if words == ["result"] and (n == 0 or found[n - 1][1].split()[:1] != ["zor"]):
                    print("FAIL %s:%d: a result block that follows no example" % (page, line))
                    failed += 1
                    continue
                if not words or words[0] != "zor":
                    continue
                window = words[1:] == ["window"]
                if words[1:] and not window:
                    print("FAIL %s:%d: unknown example kind '%s'" % (page, line, info))
                    failed += 1
                    continue
                runnable += 1
                started = time.time()
                expected = None
                if n + 1 < len(found) and found[n + 1][1].split() == ["result"]:
                    expected = found[n + 1][2]
                problem = run_example(runzor, examples_dir, text, window, xserver, expected)
                took = time.time() - started
                if problem:
                    print("FAIL %s:%d: %s" % (page, line, problem))
                    failed += 1
                else:
                    print("ok   %s:%d (%.1f s)" % (page, line, took))
                    passed += 1
            name = os.path.basename(page)
            in_commands = os.path.basename(os.path.dirname(os.path.abspath(page))) == "commands"
            if in_commands and name != "README.md" and runnable == 0:
                print("FAIL %s: a command page without a runnable example" % page)
                failed += 1
    finally:
        xserver.stop()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
