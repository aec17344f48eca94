"""The service's page in a real browser (Debian's chromium, headless, through chromedriver):
it lists the screens with their pictures, a text edited there and sent shows its progress
and result, and the card then holds what glintctl sends for the same text.
Run by ctest: browser_test.py BIN_DIR MAKE_SETTINGS SCREENSHOT_DIR. Exit 77: no browser."""
import os
import shutil
import sys
import tempfile
import time

from harness import Harness, program

bin_dir, helper, shots = sys.argv[1:4]
chromium = shutil.which("chromium") or shutil.which("chromium-browser")
driver_path = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None
if not (chromium and driver_path and webdriver):
    print("SKIP: chromium, chromedriver or python3-selenium is not installed (scripts/deps.sh installs them)")
    sys.exit(77)

os.makedirs(shots, exist_ok=True)
h = Harness(bin_dir, helper)
browser = None
profile = tempfile.mkdtemp(prefix="chromium-profile-")
failures = []


def expect(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


try:
    h.table("0:128x16:COM1", "2:64x32:COM1")
    pty, states = h.sim("1:0:128x16", "2:2:64x32")
    pty_ctl, states_ctl = h.sim("1:0:128x16", "2:2:64x32")
    h.ctl("project", "new", h.project)
    h.ctl("strip", "add-set", h.project, "--screen", "1")
    h.ctl("strip", "add-text", h.project, "--screen", "1", "--set", "1", "--text", "欢迎", "--mode", "graphics")
    h.ctl("area", "add-text", h.project, "--screen", "2", "--text", "图文区", "--color", "2")
    ctl_project = os.path.join(h.dir, "ctl.kvl")
    shutil.copy(h.project, ctl_project)
    base = h.serve(["COM1=" + pty])

    opts = webdriver.ChromeOptions()
    opts.binary_location = chromium
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--window-size=1000,900"):
        opts.add_argument(flag)
    # Chromium will not start as root without it; it turns its protection off, so only then.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        opts.add_argument("--no-sandbox")
    browser = webdriver.Chrome(service=Service(executable_path=driver_path), options=opts)
    wait = WebDriverWait(browser, 30)
    browser.get(base + "/")
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, "section.screen")) == 2)
    # Every picture loaded (the strip page and the area page).
    wait.until(lambda b: b.execute_script(
        "const i = [...document.querySelectorAll('.previews img')];"
        "return i.length >= 2 && i.every(x => x.complete && x.naturalWidth > 0);"))
    cards = browser.find_elements(By.CSS_SELECTOR, "section.screen")
    expect("1号显示屏" in cards[0].find_element(By.CSS_SELECTOR, ".title").text, "the first card names screen 1")
    expect(cards[0].find_element(By.CSS_SELECTOR, ".line").text == pty, "the card shows its line")
    widths = browser.execute_script("return [...document.querySelectorAll('.previews img')].map(x => x.naturalWidth)")
    expect(widths[:2] == [128, 64], "pictures at the screens' widths, not %s" % widths)
    browser.save_screenshot(os.path.join(shots, "service-page.png"))

    # Edit the strip text and press send.
    before = h.revision(states, 1)
    editor = cards[0].find_element(By.CSS_SELECTOR, ".editor[data-set='1']")
    area = editor.find_element(By.TAG_NAME, "textarea")
    expect(area.get_attribute("value") == "欢迎", "the editor shows the page set's text, not %r" % area.get_attribute("value"))
    area.clear()
    area.send_keys("今日特价 A1")
    editor.find_element(By.CSS_SELECTOR, "button.send").click()
    job = cards[0].find_element(By.CSS_SELECTOR, ".job")
    wait.until(lambda b: job.is_displayed())
    deadline = time.time() + 60
    while time.time() < deadline and job.get_attribute("data-state") not in ("done", "failed"):
        time.sleep(0.02)
    expect(job.get_attribute("data-state") == "done", "the send is done, not %s" % job.get_attribute("data-state"))
    expect(job.find_element(By.TAG_NAME, "progress").get_attribute("value") == "100", "the bar ends full")
    expect("完成" in job.find_element(By.CSS_SELECTOR, ".job-status").text, "the status says it is done")
    wait.until(lambda b: "发送成功" in cards[0].find_element(By.CSS_SELECTOR, ".result").text)
    expect("ok" in cards[0].find_element(By.CSS_SELECTOR, ".result").get_attribute("class"), "the result is marked ok")
    browser.save_screenshot(os.path.join(shots, "service-page-sent.png"))

    # The card holds exactly what glintctl sends for the same change.
    served = h.card(states, 1, before)
    h.ctl("strip", "add-text", ctl_project, "--screen", "1", "--set", "1", "--text", "今日特价 A1", "--mode", "graphics")
    h.ctl("send", ctl_project, "--screen", "1", ports=["COM1=" + pty_ctl])
    theirs = h.card(states_ctl, 1)
    expect(program(served) == program(theirs), "the card holds glintctl's program for the same text")
    expect(served["pages"] and served["pages"][0].get("bitmapSha1"), "the page arrived as a picture")

    # Readable on a phone: one column, nothing wider than the screen.
    browser.set_window_size(390, 844)
    browser.get(base + "/")
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, "section.screen")) == 2)
    wait.until(lambda b: b.execute_script(
        "return [...document.querySelectorAll('.previews img')].every(x => x.complete && x.naturalWidth > 0)"))
    overflow = browser.execute_script("return document.documentElement.scrollWidth - window.innerWidth")
    expect(overflow <= 0, "the page fits a phone's width (%d px too wide)" % overflow)
    browser.save_screenshot(os.path.join(shots, "service-page-phone.png"))

    # Off loopback: the browser asks for the token once (Basic), the page reads with it and
    # changes with the bearer header it then holds.
    for p in h.procs[:]:
        if "glintboard-service" in p.args[0]:
            p.terminate()
            p.wait(15)
            h.procs.remove(p)
    base = h.serve(["COM1=" + pty], listen="0.0.0.0")
    token = h.token()
    browser.set_window_size(1000, 900)
    browser.get(base.replace("http://", "http://operator:%s@" % token) + "/")
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, "section.screen")) == 2)
    wait.until(lambda b: b.execute_script(
        "return [...document.querySelectorAll('.previews img')].every(x => x.complete && x.naturalWidth > 0)"))
    before = h.revision(states, 2)
    cards = browser.find_elements(By.CSS_SELECTOR, "section.screen")
    editor = cards[1].find_element(By.CSS_SELECTOR, ".editor[data-area='1']")
    area = editor.find_element(By.TAG_NAME, "textarea")
    area.clear()
    area.send_keys("远程修改")
    editor.find_element(By.CSS_SELECTOR, "button.send").click()
    job = cards[1].find_element(By.CSS_SELECTOR, ".job")
    wait.until(lambda b: job.get_attribute("data-state") in ("done", "failed"))
    expect(job.get_attribute("data-state") == "done", "the send through a token is done, not %s (%s)" % (
        job.get_attribute("data-state"), browser.find_element(By.ID, "notice").text))
    expect(h.card(states, 2, before)["graphicText"]["area"]["pages"] >= 1, "the card holds the new area")
    browser.save_screenshot(os.path.join(shots, "service-page-token.png"))
finally:
    if browser:
        browser.quit()
    shutil.rmtree(profile, ignore_errors=True)
    h.close()

print("screenshots in", shots)
print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
sys.exit(1 if failures else 0)
