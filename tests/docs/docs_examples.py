#!/usr/bin/env python3
"""The examples of README.md and docs/guide.md, run against the built brindlemox-cli.

    docs_examples.py SOURCE_DIR BRINDLEMOX_CLI

So that the pages cannot drift from the program, this runs the command lines they show and
compares what each prints with what the page says it prints. The pages follow one convention:

* A fenced block whose info string is `console` is an example that is run. A line starting
  with "$ " is a command (a line ending in a backslash continues it on the next line); the
  lines after it, up to the next command or the end of the block, are what it prints, standard
  output and standard error together, as on a terminal. A command with nothing after it must
  print nothing.
* Every command runs in bash, in a terminal of its own (a pseudo-terminal), so the password
  prompts show as they do for a person; the test types the password at each of them. It starts
  in a fresh home folder, the same for every command of a block: its files are made anew for
  each block (see make_fixture below): ~/report.pdf, ~/notes.txt, the folder ~/Documents/old
  (files encoded long ago, and one that never was), and a CD at /media/cdrom whose files are
  encoded, and a backup at /media/backup whose files are encoded under two passwords, "Café€42"
  and "Sunflower1998", beside files that never were. The password is "Café€42", typed at every
  prompt and in the variable $PASSWORD; an HTML comment on the line before a block,
  <!-- test: password WORD -->, makes it WORD for that block (WORD is then typed and set in
  $PASSWORD; the fixture stays encoded with Café€42), and <!-- test: passwords WORD WORD... -->
  gives several: the first is typed at "Password:" (and again at "Repeat password:"), each next
  one where the tool asks for another password, and Enter once they are all given.
  $? in a command is the exit status of the command before it in the block.
* The pages' paths are those of a user "me": /home/me stands for the test's home folder and
  /media/cdrom for its CD, in the commands and in what they print.
* In what a command prints, trailing spaces do not count; "…" stands for any text within a
  line, and a line that is "…" alone for any number of lines, none included.
* Any other block (sh, cmd, powershell, text, ...) is shown, not run: the set-up commands, the
  Windows consoles, the window program, and the runs cut off by a crash. Every block must name
  its kind, and only a console block may hold "$ " command lines.

Beside the examples, every option that a page gives brindlemox-cli must be one that
`brindlemox-cli --help` names, every option it gives the window program one that its manual
page (packaging/brindlemox.1.scd.in) names, and every link between the pages (README.md and
docs/*.md) must lead to a file and a heading that are there.

Exit status 0 when everything holds, 1 otherwise, each failure told with its page and line; 77
(skipped) when all held but examples were left out because a program they run is not installed.
"""

import difflib
import os
import pathlib
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zlib

PASSWORD = "Café€42"
RUN_PAGES = ["README.md", "docs/guide.md"]
LINKED_PAGES = ["README.md", "docs/guide.md", "docs/developers.md", "docs/journal.md"]
COMMAND_SECONDS = 120
# Programs the examples run beside brindlemox-cli and the shell's own: where one is missing, the
# examples that run it are skipped, and so is the test (exit status 77) if nothing else failed.
OTHER_TOOLS = ("file",)
ANY = "…"


# ---- the pages ---------------------------------------------------------------------------------

class Block:
    def __init__(self, page, line, info, lines, passwords):
        self.page, self.line, self.info, self.lines, self.passwords = page, line, info, lines, passwords

    def where(self, offset=0):
        return f"{self.page}:{self.line + offset}"


def blocks_of(page, text):
    """The fenced blocks of a page, each with the line of its opening fence."""
    blocks = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        fence = re.match(r"^(`{3,}|~{3,})(.*)$", lines[i])
        if not fence:
            i += 1
            continue
        marker, info = fence.group(1), fence.group(2).strip()
        comment = re.match(r"^<!--\s*test:\s*passwords?\s+(.+?)\s*-->$", lines[i - 1].strip()) if i > 0 else None
        body = []
        j = i + 1
        while j < len(lines) and not lines[j].startswith(marker):
            body.append(lines[j])
            j += 1
        blocks.append(Block(page, i + 1, info, body, comment.group(1).split() if comment else None))
        i = j + 1
    return blocks


def commands_of(block):
    """The commands of a console block: (line offset, command, the lines it prints)."""
    commands = []
    pending = None
    for offset, line in enumerate(block.lines, start=1):
        if pending is not None and pending[1].endswith("\\"):
            pending[1] = pending[1][:-1] + "\n" + line
            continue
        if line.startswith("$ "):
            pending = [offset, line[2:], []]
            commands.append(pending)
        elif pending is None:
            if line.strip():
                raise ValueError(f"{block.where(offset)}: a console block starts with a command ('$ ')")
        else:
            pending[2].append(line)
    return [(offset, command, printed) for offset, command, printed in commands]


def matches(expected, actual):
    """Whether the lines printed match the lines shown, with their placeholders."""
    def line_matches(shown, printed):
        pattern = ".*".join(re.escape(part) for part in shown.split(ANY))
        return re.fullmatch(pattern, printed) is not None

    def from_(e, a):
        if e == len(expected):
            return a == len(actual)
        if expected[e] == ANY:
            return any(from_(e + 1, k) for k in range(a, len(actual) + 1))
        return a < len(actual) and line_matches(expected[e], actual[a]) and from_(e + 1, a + 1)

    return from_(0, 0)


# ---- the fixture -------------------------------------------------------------------------------

def pdf_bytes(text):
    """A small PDF document, whole: objects, cross-reference table, trailer."""
    stream = f"BT /F1 24 Tf 72 700 Td ({text}) Tj ET".encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
               b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream"]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def png_bytes(width, height):
    """A small PNG picture, with its chunks' checksums."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes((x * 7 + y * 3) % 256 for x in range(width * 3)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


LETTER = "Dear Ann,\nthe meeting is on Monday at ten, in the small room.\nBest wishes, Bob\n"


def make_fixture(root, cli, environment):
    """The files the examples work on, under root: the home folder of the user "me" and a CD."""
    home = root / "home" / "me"
    old = home / "Documents" / "old"
    cdrom = root / "media" / "cdrom"
    for folder in (old / "letters", cdrom / "photos"):
        folder.mkdir(parents=True)
    (home / "report.pdf").write_bytes(pdf_bytes("Quarterly report"))
    (home / "notes.txt").write_text("Call the plumber on Tuesday.\n")
    (old / "report.pdf").write_bytes(pdf_bytes("Old report"))
    (old / "photo.png").write_bytes(png_bytes(64, 48))
    (old / "letters" / "ann.txt").write_text(LETTER)
    (cdrom / "report.pdf").write_bytes(pdf_bytes("Report on the CD"))
    (cdrom / "photos" / "garden.png").write_bytes(png_bytes(80, 60))
    encoded = [old / "report.pdf", old / "photo.png", old / "letters" / "ann.txt",
               cdrom / "report.pdf", cdrom / "photos" / "garden.png"]
    subprocess.run([str(cli), "--password-stdin", "--quiet", *map(str, encoded)], input=(PASSWORD + "\n").encode(),
                   env=environment, cwd=home, check=True, capture_output=True)
    (old / "plain.txt").write_text("A note that was never encoded.\n")   # after: it stays plain
    make_backup(root / "media" / "backup", cli, environment)
    return home


SECOND_PASSWORD = "Sunflower1998"


def make_backup(backup, cli, environment):
    """A backup disc: photos encoded with the first password, letters with the second, and files
    that never were (one of them too short to judge)."""
    photos = backup / "Fotos" / "Rügen 2009"
    letters = backup / "Briefe"
    for folder in (photos, letters):
        folder.mkdir(parents=True)
    (photos / "strand.png").write_bytes(png_bytes(64, 48))
    (photos / "düne.png").write_bytes(png_bytes(48, 64))
    (letters / "an Anna.pdf").write_bytes(pdf_bytes("Liebe Anna"))
    (letters / "Steuer 2008.pdf").write_bytes(pdf_bytes("Steuer"))
    for files, password in (([photos / "strand.png", photos / "düne.png"], PASSWORD),
                            ([letters / "an Anna.pdf", letters / "Steuer 2008.pdf"], SECOND_PASSWORD)):
        subprocess.run([str(cli), "--password-stdin", "--quiet", *map(str, files)], input=(password + "\n").encode(),
                       env=environment, check=True, capture_output=True)
    (letters / "Liste.txt").write_text("Bücher, Briefe, Fotos\n")
    (photos / ".picasa.ini").write_text("[x]\nA=1")


# ---- running a command in a terminal -------------------------------------------------------------

def echo_is_off(fd):
    return not termios.tcgetattr(fd)[3] & termios.ECHO


def run_in_terminal(command, home, environment, passwords):
    """What a command prints on a terminal, and its exit status; the passwords typed at the prompts."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(home)
        os.execve("/bin/bash", ["bash", "--noprofile", "--norc", "-c", command], environment)
    received = b""
    typed_at = 0          # how much of the output had been read when the password was last typed
    given = 0             # how many of the passwords were typed
    deadline = time.monotonic() + COMMAND_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:   # the terminal's other end is closed: the command has ended
                break
            if not chunk:
                break
            received += chunk
            continue
        waiting = received[typed_at:].decode(errors="replace").rsplit("\n", 1)[-1]
        if re.search(r"([Pp]assword|Enter to go on\)): *$", waiting) and echo_is_off(fd):
            if waiting.rstrip().endswith("Repeat password:"):
                typed = passwords[max(given - 1, 0)]
            elif given < len(passwords):
                typed, given = passwords[given], given + 1
            else:
                typed = ""
            os.write(fd, (typed + "\n").encode())
            typed_at = len(received)
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
        return None, None
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return received.decode(errors="replace"), os.waitstatus_to_exitcode(status)


def as_shown(printed, root):
    """The lines a person sees: carriage returns rewrite their line, trailing spaces go, and the
    test's folder is taken out of the paths."""
    lines = []
    for raw in printed.replace("\r\n", "\n").split("\n"):
        line = ""
        for part in raw.split("\r"):
            line = part + line[len(part):]
        lines.append(line.replace(str(root), "").rstrip())
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def missing_tools(command):
    """The programs of OTHER_TOOLS that a command runs and that are not installed."""
    programs = {segment.split()[0] for segment in re.split(r"[|;&]+", command) if segment.split()}
    return sorted(tool for tool in OTHER_TOOLS if tool in programs and shutil.which(tool) is None)


def run_block(block, cli, failures, skipped):
    passwords = block.passwords or [PASSWORD]
    try:
        commands = commands_of(block)
    except ValueError as error:
        failures.append(str(error))
        return
    if not commands:
        failures.append(f"{block.where()}: a console block without a command")
        return
    missing = sorted({tool for _, command, _ in commands for tool in missing_tools(command)})
    if missing:
        skipped.append(f"{block.where()}: not run: {', '.join(missing)} is not installed")
        return
    root = pathlib.Path(tempfile.mkdtemp(prefix="brindlemox-docs-"))
    try:
        home = root / "home" / "me"
        environment = {
            "PATH": f"{cli.parent}:/usr/local/bin:/usr/bin:/bin",
            "HOME": str(home),
            "XDG_STATE_HOME": str(home / ".local" / "state"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TERM": "dumb",
            "PASSWORD": passwords[0],
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                environment[name] = os.environ[name]
        make_fixture(root, cli, environment)
        status = 0
        for offset, command, shown in commands:
            real = command.replace("/home/me", str(home)).replace("/media/", str(root / "media") + "/")
            printed, status = run_in_terminal(f"(exit {status})\n{real}", home, environment, passwords)
            if printed is None:
                failures.append(f"{block.where(offset)}: `{command}` did not end within {COMMAND_SECONDS} s")
                return
            lines = as_shown(printed, root)
            expected = [line.rstrip() for line in shown]
            if not matches(expected, lines):
                difference = difflib.unified_diff(expected, lines, "shown", "printed", n=2, lineterm="")
                failures.append(f"{block.where(offset)}: `{command}` prints other lines than the page shows"
                                f" (exit status {status}):\n" + "\n".join("    " + line for line in difference))
    finally:
        shutil.rmtree(root, ignore_errors=True)


# ---- what is not run -------------------------------------------------------------------------------

def code_of(text):
    """Every piece of code on a page that gives a command: the lines of its blocks (of a console
    block only the commands, not what they print) and its inline code spans."""
    pieces = []
    outside = []
    in_block = None
    console = False
    for number, line in enumerate(text.split("\n"), start=1):
        fence = re.match(r"^(`{3,}|~{3,})(.*)$", line)
        if in_block:
            if line.startswith(in_block):
                in_block = None
            elif not console or line.startswith("$ "):
                pieces.append((number, line))
            continue
        if fence:
            in_block, console = fence.group(1), fence.group(2).strip() == "console"
            continue
        outside.append((number, line))
    # Inline spans may run over a line break: join the paragraphs' lines, keeping the numbers.
    joined = ""
    starts = []
    for number, line in outside:
        starts.append((len(joined), number))
        joined += line + "\n"
    for span in re.finditer(r"(?<!`)`([^`]+)`(?!`)", joined):
        number = max(n for at, n in starts if at <= span.start())
        pieces.append((number, span.group(1).replace("\n", " ")))
    return pieces


def options_after(program, code):
    """The options given to `program` in a line of code (up to a pipe or the line's end)."""
    found = []
    for match in re.finditer(r"(?:^|[\s(|;&])" + re.escape(program) + r"(?:\.exe)?(?=\s|$)", code):
        rest = re.split(r"[|;&)]", code[match.end():], maxsplit=1)[0]
        for word in rest.split():
            if re.match(r"^--?[A-Za-z]", word):
                found.append(re.split(r"[=\[]", word, maxsplit=1)[0].rstrip(",."))
    return found


def check_options(page, text, cli_options, window_options, failures):
    for number, code in code_of(text):
        for option in options_after("brindlemox-cli", code):
            if option not in cli_options:
                failures.append(f"{page}:{number}: brindlemox-cli has no option {option} (`brindlemox-cli --help`)")
        for option in options_after("brindlemox", code):
            if option not in window_options:
                failures.append(f"{page}:{number}: the window program has no option {option} (brindlemox(1))")


def check_blocks_are_marked(blocks, failures):
    for block in blocks:
        if not block.info:
            failures.append(f"{block.where()}: a block that does not say its kind (console, sh, text, ...)")
        elif block.info != "console" and any(line.startswith("$ ") for line in block.lines):
            failures.append(f"{block.where()}: '$ ' command lines in a {block.info} block, which is not run;"
                            " make it a console block")


def anchor(heading):
    """The anchor a heading gets, as GitHub and most renderers make it."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def check_links(source, failures):
    anchors = {}
    for page in LINKED_PAGES:
        text = (source / page).read_text(encoding="utf-8")
        outside = re.sub(r"```.*?```", "", text, flags=re.S)
        anchors[page] = {anchor(h) for h in re.findall(r"^#{1,6}\s+(.*)$", outside, flags=re.M)}
    for page in LINKED_PAGES:
        text = (source / page).read_text(encoding="utf-8")
        for number, line in enumerate(text.split("\n"), start=1):
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                if re.match(r"^[a-z]+:", target):
                    continue   # an address on the web
                path, _, fragment = target.partition("#")
                linked = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                if not (source / linked).exists():
                    failures.append(f"{page}:{number}: the link {target} leads to no file")
                elif fragment and linked in anchors and fragment not in anchors[linked]:
                    failures.append(f"{page}:{number}: the link {target} leads to no heading of {linked}")


def main():
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    source = pathlib.Path(sys.argv[1]).resolve()
    cli = pathlib.Path(sys.argv[2]).resolve()
    failures = []
    skipped = []

    usage = subprocess.run([str(cli), "--help"], capture_output=True, text=True, check=True).stdout
    cli_options = set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", usage)) | {"/?"}
    manual = (source / "packaging" / "brindlemox.1.scd.in").read_text(encoding="utf-8")
    window_options = set(re.findall(r"\*(--?[A-Za-z][\w-]*)\*", manual))

    examples = 0
    for page in RUN_PAGES:
        text = (source / page).read_text(encoding="utf-8")
        blocks = blocks_of(page, text)
        check_blocks_are_marked(blocks, failures)
        check_options(page, text, cli_options, window_options, failures)
        for block in blocks:
            if block.info == "console":
                run_block(block, cli, failures, skipped)
                examples += 1
    check_links(source, failures)

    for line in failures + skipped:
        print(line)
    print(f"{examples - len(skipped)} examples run from {', '.join(RUN_PAGES)}, {len(skipped)} skipped; "
          f"{len(failures)} failures")
    if failures or examples == 0:
        return 1
    return 77 if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
