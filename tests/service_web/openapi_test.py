"""Every endpoint of glintboard-service answers as its OpenAPI file says: each response's
status is documented for its path and method, and its JSON body is valid against the
documented schema. Run by ctest: openapi_test.py BIN_DIR MAKE_SETTINGS OPENAPI_JSON."""
import json
import re
import sys

import jsonschema

from harness import Harness

bin_dir, helper, spec_path = sys.argv[1:4]
with open(spec_path, encoding="utf-8") as f:
    spec = json.load(f)
resolver = jsonschema.RefResolver(base_uri="", referrer=spec)
checked = set()
failures = []


def template_of(path):
    """The documented path a request path stands for ("/api/jobs/3" → "/api/jobs/{job}")."""
    path = path.split("?")[0]
    for t in spec["paths"]:
        pattern = "^" + re.sub(r"\\{[^}]+\\}", "[^/]+", re.escape(t)) + "$"
        if re.match(pattern, path):
            return t
    return None


def check(h, method, path, body=None, expect=None, **kw):
    status, headers, data = h.request(method, path, body, **kw)
    where = "%s %s → %d" % (method, path, status)
    t = template_of(path)
    if t is None:
        failures.append(where + ": the path is not documented")
        return status, data
    op = spec["paths"][t].get(method.lower())
    if op is None:
        failures.append(where + ": the method is not documented")
        return status, data
    checked.add((t, method.lower(), str(status)))
    if expect is not None and status != expect:
        failures.append("%s: expected %d: %s" % (where, expect, data[:300]))
    response = op["responses"].get(str(status))
    if response is None:
        failures.append(where + ": the status is not documented")
        return status, data
    ctype = headers.get("Content-Type", "").split(";")[0].strip()
    content = response.get("content", {})
    if ctype not in content:
        failures.append("%s: content type %s not documented (%s)" % (where, ctype, list(content)))
        return status, data
    schema = content[ctype]["schema"]
    if ctype == "application/json":
        try:
            jsonschema.Draft202012Validator(schema, resolver=resolver).validate(json.loads(data))
        except jsonschema.ValidationError as e:
            failures.append("%s: %s at %s" % (where, e.message, list(e.absolute_path)))
    elif ctype == "text/event-stream":
        # Every event's data is a job as the schema describes it.
        event_schema = content[ctype]["x-event-data"]
        for block in data.decode().split("\n\n"):
            line = [l for l in block.split("\n") if l.startswith("data: ")]
            if line:
                try:
                    jsonschema.Draft202012Validator(event_schema, resolver=resolver).validate(json.loads(line[0][6:]))
                except jsonschema.ValidationError as e:
                    failures.append("%s: event: %s" % (where, e.message))
    elif ctype == "image/png" and not data.startswith(b"\x89PNG"):
        failures.append(where + ": not a PNG")
    return status, data


h = Harness(bin_dir, helper)
try:
    h.table("0:128x16:COM1", "3:64x16:COM1", "2:64x32:COM1")
    pty, _ = h.sim("1:0:128x16", "2:3:64x16", "3:2:64x32")
    h.ctl("project", "new", h.project)
    for s in ("1", "2"):
        h.ctl("strip", "add-set", h.project, "--screen", s)
    h.serve(["COM1=" + pty])

    for p in ("/", "/app.js", "/style.css", "/api/openapi.json", "/api/session", "/api/screens", "/api/screens/1", "/api/jobs"):
        check(h, "GET", p, expect=200)
    check(h, "GET", "/api/screens/9", expect=404)
    check(h, "GET", "/api/screens/1/previews/1.png", expect=404)
    check(h, "GET", "/api/jobs/99", expect=404)
    check(h, "GET", "/api/jobs/99/events", expect=404)

    _, b = check(h, "PUT", "/api/screens/1/sets/1/text", {"text": "早上好", "mode": "graphics"}, expect=200)
    _, b = check(h, "PUT", "/api/screens/2/sets/1/text", {"text": "特价", "send": True}, expect=202)
    job = json.loads(b)["jobs"][0]["id"]
    check(h, "GET", "/api/jobs/%d/events" % job, expect=200)
    check(h, "GET", "/api/jobs/%d" % job, expect=200)
    check(h, "PUT", "/api/screens/3/area/text", {"text": "图文", "color": 3, "effect": 2, "send": True}, expect=202)
    check(h, "PUT", "/api/screens/3/area/text", {"text": "图文二", "item": 1}, expect=200)
    check(h, "PUT", "/api/screens/3/area/text", {"text": "甲\n" * 600}, expect=422)
    check(h, "PUT", "/api/screens/3/area/text", {"text": "x", "item": 7}, expect=404)
    check(h, "PUT", "/api/screens/1/sets/1/text", {"text": 1}, expect=400)
    check(h, "PUT", "/api/screens/1/sets/1/text", raw=b"{}", headers={"Content-Type": "text/plain"}, expect=415)
    check(h, "PUT", "/api/screens/1/sets/1/text", raw=b"{" + b" " * (200 * 1024) + b"}", expect=413)
    check(h, "PUT", "/api/screens/1/sets/1/text", {"text": "x"}, headers={"Origin": "http://elsewhere.example"}, expect=403)
    _, b = check(h, "POST", "/api/send", {"all": True}, expect=202)
    for j in json.loads(b)["jobs"]:
        h.wait_job(j["id"])
    check(h, "POST", "/api/send", {}, expect=400)
    check(h, "POST", "/api/send", {"screen": 9}, expect=404)
    _, b = check(h, "POST", "/api/commands", {"command": "clock", "all": True}, expect=202)
    h.wait_job(json.loads(b)["jobs"][0]["id"])
    check(h, "POST", "/api/commands", {"command": "brightness", "screen": 2, "level": 3}, expect=422)
    check(h, "POST", "/api/commands", {"command": "dim", "screen": 1}, expect=400)
    for p in ("/api/screens", "/api/screens/1", "/api/screens/3", "/api/screens/1/previews/1.png", "/api/jobs"):
        check(h, "GET", p, expect=200)

    # Every documented operation was tried.
    tried = {(t, m) for t, m, _ in checked}
    for t, ops in spec["paths"].items():
        for m in ops:
            if (t, m) not in tried:
                failures.append("never tried: %s %s" % (m.upper(), t))
finally:
    h.close()

for f in failures:
    print("FAIL:", f)
print("%d responses checked against the OpenAPI file" % len(checked))
print("%d passed, %d failed" % (len(checked) - len(failures), len(failures)))
sys.exit(1 if failures else 0)
