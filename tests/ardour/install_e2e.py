#!/usr/bin/env python3
"""`cmake --install` as a user runs it, then the installed modules in Ardour 7, headless.

    install_e2e.py --cmake CMAKE --build-dir BUILD --uninstall UninstallModules.cmake
                   --vst3 .../VST3/Velmora.vst3 --vst2 .../VST/Velmora.so

In a private home folder:
  1. bad arguments to the install and the uninstall step are refused, nothing written,
  2. install; the user's presets, art and other plug-ins are put beside the modules, and a
     stale file inside the bundle; install again: the modules are the built ones, the stale
     file is gone, the user's files are untouched,
  3. a system-wide install (--prefix, under DESTDIR) and its uninstall,
  4. Ardour with its default VST3 search path (no VST3_PATH) finds the bundle in ~/.vst3,
     loads and renders it; the VST2 in ~/.vst is found with LXVST_PATH naming that folder,
     as a user sets it in Ardour's preferences, and not without it,
  5. uninstall removes the modules and nothing else.

Exit codes: 0 passed, 1 failed, 77 skipped (Ardour is not installed; steps 1-3 and 5 still
run and a failure among them fails the test).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import ardour_e2e as e2e
from ardour_e2e import Failure, log

# What a user keeps beside the modules, relative to ~/.vst3 or ~/.vst.
USER_FILES = {
    "velmo_presets/Warm Pad.velmo": b"VC2!\x00\x01preset bytes as the plug-in saved them\xff",
    "velmo_art_resources/backgroundTab.svg": b'<svg xmlns="http://www.w3.org/2000/svg"/>\n',
}
OTHER_VST3 = "Other.vst3/Contents/x86_64-linux/Other.so"
OTHER_VST2 = "Other.so"


def tree(path):
    """{relative path: bytes} of every file under path (path itself when it is a file)."""
    if os.path.isfile(path):
        return {"": open(path, "rb").read()}
    files = {}
    for root, _, names in os.walk(path):
        for n in names:
            full = os.path.join(root, n)
            files[os.path.relpath(full, path)] = open(full, "rb").read()
    return files


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Installer:
    def __init__(self, cmake, build, uninstall, work):
        self.cmake, self.build, self.uninstall_script, self.work = cmake, build, uninstall, work

    def _run(self, label, cmd, env, expect_ok, says=None):
        res = subprocess.run(cmd, env=env, cwd=self.work, capture_output=True, text=True,
                             errors="replace", timeout=120)
        text = res.stdout + res.stderr
        log(f"[{label}] exit {res.returncode}")
        if expect_ok and res.returncode != 0:
            raise Failure(f"{label}: exit code {res.returncode}\n{e2e.tail(text)}")
        if not expect_ok and res.returncode == 0:
            raise Failure(f"{label}: succeeded, it should have been refused\n{e2e.tail(text)}")
        if says and says not in " ".join(text.split()):
            raise Failure(f"{label}: the output does not say '{says}'\n{e2e.tail(text)}")
        return text

    def install(self, label, home, *args, expect_ok=True, says=None, env_extra=None, drop_home=False):
        env = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
        env.update(HOME=home, **(env_extra or {}))
        if drop_home:
            del env["HOME"]
        return self._run(label, [self.cmake, "--install", self.build, *args], env, expect_ok, says)

    def uninstall(self, label, home, *args, expect_ok=True, says=None):
        env = dict(os.environ, HOME=home)
        return self._run(label, [self.cmake, "-P", self.uninstall_script, *args], env, expect_ok, says)


def expect_modules(label, vst3_dir, vst2_dir, built3, built2):
    """The installed modules hold exactly the built files."""
    for installed, built in ((os.path.join(vst3_dir, "Velmora.vst3"), built3),
                             (os.path.join(vst2_dir, "Velmora.so"), built2)):
        if not os.path.exists(installed):
            raise Failure(f"{label}: {installed} not installed")
        got = tree(installed)
        if got != built:
            extra = sorted(set(got) - set(built))
            missing = sorted(set(built) - set(got))
            changed = sorted(k for k in set(got) & set(built) if got[k] != built[k])
            raise Failure(f"{label}: {installed} differs from the build: extra {extra},"
                          f" missing {missing}, changed {changed}")
    log(f"[{label}] modules in {vst3_dir} and {vst2_dir} are the built ones")


def expect_user_files(label, home):
    for folder in (".vst3", ".vst"):
        for rel, data in USER_FILES.items():
            path = os.path.join(home, folder, rel)
            if not os.path.isfile(path) or open(path, "rb").read() != data:
                raise Failure(f"{label}: the user's {path} was removed or changed")
    for rel in (os.path.join(".vst3", OTHER_VST3), os.path.join(".vst", OTHER_VST2)):
        if not os.path.isfile(os.path.join(home, rel)):
            raise Failure(f"{label}: another plug-in, ~/{rel}, was removed")
    log(f"[{label}] presets, art folders and other plug-ins beside the modules untouched")


def file_checks(inst, home, work, built3, built2):
    vst3_dir, vst2_dir = os.path.join(home, ".vst3"), os.path.join(home, ".vst")

    # Refused arguments write nothing.
    inst.install("relative prefix", home, "--prefix", "relative", expect_ok=False,
                 says="not an absolute folder")
    inst.install("no HOME", home, expect_ok=False, drop_home=True, says="HOME is not set")
    inst.uninstall("unknown argument", home, "--bogus", expect_ok=False, says="unknown argument '--bogus'")
    inst.uninstall("prefix without folder", home, "--prefix", expect_ok=False, says="--prefix needs a folder")
    left = sorted(os.listdir(work))
    if left != ["home"] or os.listdir(home):
        raise Failure(f"refused steps wrote into the test folder: {left}, home {os.listdir(home)}")

    inst.install("install 1", home)
    expect_modules("install 1", vst3_dir, vst2_dir, built3, built2)

    for folder in (vst3_dir, vst2_dir):
        for rel, data in USER_FILES.items():
            write(os.path.join(folder, rel), data)
    write(os.path.join(vst3_dir, OTHER_VST3), b"another plug-in")
    write(os.path.join(vst2_dir, OTHER_VST2), b"another plug-in")
    # What an older build left in its bundle must not outlive the new install.
    stale = os.path.join(vst3_dir, "Velmora.vst3", "Contents", "Resources", "moduleinfo.json")
    write(stale, b"{}")

    inst.install("install 2", home)
    if os.path.exists(stale):
        raise Failure(f"install 2: the stale {stale} of the older install is still in the bundle")
    expect_modules("install 2", vst3_dir, vst2_dir, built3, built2)
    expect_user_files("install 2", home)

    # System-wide, staged under DESTDIR as a package build does it.
    stage = os.path.join(work, "stage")
    inst.install("system install", home, "--prefix", "/usr", env_extra={"DESTDIR": stage})
    sys3, sys2 = os.path.join(stage, "usr", "lib", "vst3"), os.path.join(stage, "usr", "lib", "lxvst")
    expect_modules("system install", sys3, sys2, built3, built2)
    staged = sorted(os.path.relpath(os.path.join(r, n), stage)
                    for r, _, names in os.walk(stage) for n in names)
    if any(not p.startswith(("usr/lib/vst3/Velmora.vst3/", "usr/lib/lxvst/Velmora.so")) for p in staged):
        raise Failure(f"system install wrote more than the modules: {staged}")
    inst.uninstall("system uninstall", home, "--prefix", os.path.join(stage, "usr"))
    for p in (os.path.join(sys3, "Velmora.vst3"), os.path.join(sys2, "Velmora.so")):
        if os.path.exists(p):
            raise Failure(f"system uninstall left {p}")
    expect_modules("after system uninstall", vst3_dir, vst2_dir, built3, built2)


def ardour_checks(home, work):
    """Returns None when passed, else the reason for skipping."""
    try:
        lua, libdir = e2e.find_ardour()
    except Failure as e:
        return str(e)
    ardour_work = os.path.join(work, "ardour")
    os.makedirs(ardour_work)
    env, preset_id = e2e.private_ardour(ardour_work, libdir, home)
    runner = e2e.Runner(env, ardour_work)
    try:
        # Ardour's own search path: VST3_PATH and LXVST_PATH are not set.
        bundle = os.path.join(home, ".vst3", "Velmora.vst3")
        found = e2e.session_test("vst3", bundle, lua, libdir, ardour_work, env, preset_id, runner,
                                 reload=False)
        if not found.startswith(bundle + os.sep):
            raise Failure(f"vst3: Ardour found Velmora at {found}, not in {bundle}")
        log("[vst3] found in ~/.vst3 through Ardour's default search path, rendered")

        vst2_dir = os.path.join(home, ".vst")
        module = os.path.join(vst2_dir, "Velmora.so")
        e2e.scan(module, "vst2", libdir, env)
        # A scanned module is listed only when found on a search path: under another HOME the
        # bundle is not, so it came through ~/.vst3 above (Ardour searches ~/.vst3 whatever
        # VST3_PATH says); and Ardour's default VST2 path holds no ~/.vst.
        probe = os.path.join(ardour_work, "find_plugin.lua")
        with open(probe, "w") as f:
            f.write(open(os.path.join(e2e.HERE, "common.lua")).read()
                    + open(os.path.join(e2e.HERE, "find_plugin.lua")).read())
        other_home = os.path.join(ardour_work, "other-home")
        os.makedirs(other_home)
        for label, ptype, paths in (("vst3 under another HOME", "VST3", {"HOME": other_home}),
                                    ("vst2 default path", "LXVST", {})):
            session = os.path.join(ardour_work, "session-probe")
            runner.env = dict(env, **paths)
            out = runner.run(label, [lua, probe, session, e2e.PLUGIN_NAME, ptype],
                             prepare=lambda: shutil.rmtree(session, ignore_errors=True),
                             check=e2e.require_done)
            if not e2e.records(out, "ABSENT"):
                raise Failure(f"{label}: Ardour listed {e2e.single(out, 'LISTED')}")
            log(f"[{label}] not listed")

        env2 = dict(env, LXVST_PATH=vst2_dir)
        runner.env = env2
        found = e2e.session_test("vst2", module, lua, libdir, ardour_work, env2, preset_id, runner,
                                 reload=False)
        if found != module:
            raise Failure(f"vst2: Ardour found Velmora at {found}, not {module}")
        log("[vst2] found in ~/.vst with LXVST_PATH set to it, rendered")
    finally:
        if runner.crashes:
            log("Ardour crashes during this run: " + "; ".join(runner.crashes))
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--uninstall", required=True, help="cmake/UninstallModules.cmake")
    ap.add_argument("--vst3", required=True, help="the built Velmora.vst3")
    ap.add_argument("--vst2", required=True, help="the built Velmora.so")
    ap.add_argument("--keep", action="store_true", help="keep the private folder")
    args = ap.parse_args()

    built3, built2 = tree(args.vst3), tree(args.vst2)
    if "Contents/x86_64-linux/Velmora.so" not in built3 or not built2[""]:
        log(f"FAILED: modules not built ({args.vst3}, {args.vst2})")
        return 1

    work = tempfile.mkdtemp(prefix="velmora-install-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    log(f"[setup] private folder {work}, HOME={home}")
    inst = Installer(args.cmake, os.path.abspath(args.build_dir), os.path.abspath(args.uninstall), work)
    keep = args.keep
    try:
        file_checks(inst, home, work, built3, built2)
        skipped = ardour_checks(home, work)

        inst.uninstall("uninstall", home)
        for p in (os.path.join(home, ".vst3", "Velmora.vst3"), os.path.join(home, ".vst", "Velmora.so")):
            if os.path.lexists(p):
                raise Failure(f"uninstall left {p}")
        expect_user_files("uninstall", home)
        inst.uninstall("uninstall again", home, says="Not installed")
    except Failure as e:
        keep = True
        log(f"FAILED: {e}")
        log(f"[setup] private folder kept: {work}")
        return 1
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)

    if skipped:
        log(f"install, reinstall and uninstall passed; SKIPPED the Ardour part: {skipped}")
        return e2e.SKIP
    log("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
