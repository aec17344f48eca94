"""Starts what a test of the running service needs: virtual cards on a pty (glintsim), a
screen table, a project made with glintctl, and glintboard-service on a free loopback port.
Everything lives in a private temporary directory and ends with the harness."""
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.error
import urllib.request


class Harness:
    def __init__(self, bin_dir, helper):
        self.bin = bin_dir
        self.helper = helper
        self.dir = tempfile.mkdtemp(prefix="glint-service-web-")
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.dir, "config"), QT_QPA_PLATFORM="offscreen")
        self.procs = []
        self.settings = os.path.join(self.dir, "KV1300_LedSetup.ini")
        self.project = os.path.join(self.dir, "show.kvl")
        self.base = None

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(15)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def table(self, *screens):
        subprocess.run([self.helper, self.settings, *screens], check=True)

    def sim(self, *cards, extra=()):
        states = tempfile.mkdtemp(prefix="cards", dir=self.dir)
        args = [os.path.join(self.bin, "glintsim")]
        for c in cards:
            args += ["--card", c]
        args += ["--state-dir", states, *extra]
        p = subprocess.Popen(args, stdout=subprocess.PIPE, env=self.env, text=True)
        self.procs.append(p)
        pty = p.stdout.readline().strip()
        assert pty.startswith("/dev/"), pty
        return pty, states

    def ctl(self, *args, ports=()):
        pre = [os.path.join(self.bin, "glintctl"), "--settings", self.settings]
        for p in ports:
            pre += ["--port", p]
        r = subprocess.run(pre + list(args), env=self.env, capture_output=True, text=True, timeout=120)
        assert r.returncode == 0, (args, r.stdout, r.stderr)
        return r.stdout

    def serve(self, ports, listen="127.0.0.1"):
        args = [os.path.join(self.bin, "glintboard-service"), "--settings", self.settings, "--project", self.project,
                "--http-port", "0", "--listen", listen]
        for p in ports:
            args += ["--port", p]
        p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env, text=True)
        self.procs.append(p)
        first = p.stdout.readline().strip()
        assert first.startswith("listening on http://"), (first, p.stderr.read() if p.poll() is not None else "")
        self.base = first[len("listening on "):].rstrip("/").replace("0.0.0.0", "127.0.0.1")
        return self.base

    def token(self):
        """The token a first start off loopback made."""
        with open(os.path.join(self.dir, "config", "glintboard", "service-tokens"), encoding="ascii") as f:
            for line in f:
                if line.startswith("default "):
                    return line.split()[1]
        raise AssertionError("no token")

    def card(self, states, screen, revision_above=-1):
        path = os.path.join(states, "card-%d.json" % screen)
        for _ in range(200):
            try:
                with open(path, encoding="utf-8") as f:
                    o = json.load(f)
                if o.get("programs", 0) > 0 and o.get("revision", 0) > revision_above:
                    return o
            except (OSError, ValueError):
                pass
            time.sleep(0.05)
        raise AssertionError("card %d of %s holds no program" % (screen, states))

    @staticmethod
    def revision(states, screen):
        """What the card has received so far counts in its revision; -1 before anything."""
        try:
            with open(os.path.join(states, "card-%d.json" % screen), encoding="utf-8") as f:
                return json.load(f).get("revision", -1)
        except (OSError, ValueError):
            return -1

    def request(self, method, path, body=None, headers=None, raw=None):
        """(status, headers, bytes) of one request; errors are answers too."""
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        h = dict(headers or {})
        if data is not None and "Content-Type" not in h:
            h["Content-Type"] = "application/json"
        req = urllib.request.Request(self.base + path, data=data, method=method, headers=h)
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                return r.status, r.headers, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.headers, e.read()

    def wait_job(self, job_id):
        for _ in range(1200):
            status, _, b = self.request("GET", "/api/jobs/%d" % job_id)
            j = json.loads(b)
            if j["state"] in ("done", "failed"):
                return j
            time.sleep(0.05)
        raise AssertionError("job %d did not finish" % job_id)


def program(card):
    """What a card holds of its program, without what changes with time."""
    return {k: card.get(k) for k in ("pages", "programs", "programBytes", "programError", "partMask", "graphicText")}
