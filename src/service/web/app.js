// The page of glintboard-service: every screen as its card will show it, its line and last
// result; a text edited here is saved and sent, and the send's progress streams in.
'use strict';

const tokenKey = 'glintboard-service-token';
let token = sessionStorage.getItem(tokenKey) || '';
const cards = new Map(); // screen number → its section

// Absolute addresses: a page opened as http://name:token@host/ resolves relative ones with
// the credentials in them, which fetch refuses.
const at = (path) => location.origin + path;

const stateText = { queued: '排队中', running: '进行中', done: '完成', failed: '失败' };
const commandText = { send: '发送', on: '开屏', off: '关屏', clock: '校时', brightness: '亮度' };

function notice(text, isError) {
  const n = document.getElementById('notice');
  n.textContent = text;
  n.classList.toggle('error', !!isError);
}

async function api(method, path, body) {
  const headers = {};
  if (token) headers.Authorization = 'Bearer ' + token;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(at(path), { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  let data = null;
  try { data = await res.json(); } catch (e) { data = null; }
  if (!res.ok) throw new Error((data && data.error) || ('HTTP ' + res.status));
  return data;
}

function resultText(r) {
  if (!r) return '无';
  const what = commandText[r.kind] || r.kind;
  return `${what}${r.ok ? '成功' : '失败'}：${r.message || r.code || ''}`;
}

function fill(card, s) {
  card.dataset.revision = s.revision;
  card.querySelector('.title').textContent = `${s.screen}号显示屏 ${s.name}`;
  card.querySelector('.model').textContent = `${s.modelName} ${s.width}×${s.height}`;
  card.querySelector('.line').textContent = s.line;
  const result = card.querySelector('.result');
  result.textContent = resultText(s.lastResult);
  result.classList.toggle('ok', !!(s.lastResult && s.lastResult.ok));
  result.classList.toggle('failed', !!(s.lastResult && !s.lastResult.ok));

  const previews = card.querySelector('.previews');
  previews.replaceChildren();
  if (s.previews.length === 0) {
    const p = document.createElement('p');
    p.className = 'meta';
    p.textContent = '没有节目';
    previews.append(p);
  }
  for (const pv of s.previews) {
    const fig = document.createElement('figure');
    const img = document.createElement('img');
    img.alt = pv.label;
    img.width = s.width;
    loadImage(img, pv.url);
    const cap = document.createElement('figcaption');
    cap.textContent = pv.label;
    fig.append(img, cap);
    previews.append(fig);
  }
}

// Pictures come through fetch, so they carry the token like every other request.
async function loadImage(img, url) {
  const headers = token ? { Authorization: 'Bearer ' + token } : {};
  try {
    const res = await fetch(at(url), { headers });
    if (!res.ok) return;
    img.src = URL.createObjectURL(await res.blob());
    img.addEventListener('load', () => URL.revokeObjectURL(img.src), { once: true });
  } catch (e) { /* the caption still says what it would show */ }
}

function editor(card, label, text, save) {
  const e = document.getElementById('text-editor').content.firstElementChild.cloneNode(true);
  e.querySelector('.label').textContent = label;
  const area = e.querySelector('textarea');
  area.value = text;
  const button = e.querySelector('button');
  button.addEventListener('click', async () => {
    button.disabled = true;
    notice('');
    try {
      const out = await save(area.value);
      fill(card, out.screen);
      for (const job of out.jobs || []) watch(job);
    } catch (err) {
      notice(err.message, true);
    } finally {
      button.disabled = false;
    }
  });
  card.querySelector('.editors').append(e);
  return e;
}

function build(s) {
  const card = document.getElementById('screen-card').content.firstElementChild.cloneNode(true);
  card.dataset.screen = s.screen;
  cards.set(s.screen, card);
  fill(card, s);
  if (s.kind === 'strip') {
    for (const set of s.pageSets) {
      const e = editor(card, `页面${set.set} 文本`, set.text, (text) =>
        api('PUT', `/api/screens/${s.screen}/sets/${set.set}/text`, { text, send: true }));
      e.dataset.set = set.set;
    }
  } else {
    // The area's first text is edited in place; a screen without one gets it added.
    const first = s.area && s.area.texts.length ? s.area.texts[0] : null;
    const e = editor(card, first ? `图文区 ${first.name}` : '图文区 新文本', first ? first.text : '', (text) =>
      api('PUT', `/api/screens/${s.screen}/area/text`, first ? { text, item: first.item, send: true } : { text, send: true }));
    e.dataset.area = '1';
  }
  return card;
}

async function refresh(screen) {
  const card = cards.get(screen);
  if (!card) return;
  try { fill(card, await api('GET', `/api/screens/${screen}`)); } catch (err) { notice(err.message, true); }
}

function showJob(job) {
  for (const n of job.screens) {
    const card = cards.get(n);
    if (!card) continue;
    const box = card.querySelector('.job');
    box.hidden = false;
    box.dataset.job = job.id;
    box.dataset.state = job.state;
    box.querySelector('progress').value = job.percent;
    const what = commandText[job.kind] || job.kind;
    box.querySelector('.job-status').textContent = `${what}${stateText[job.state] || job.state}${job.status ? '：' + job.status : ''}`;
  }
}

// Server-sent events read through fetch: an EventSource could not carry the token.
async function watch(job) {
  showJob(job);
  const headers = token ? { Authorization: 'Bearer ' + token } : {};
  try {
    const res = await fetch(at(`/api/jobs/${job.id}/events`), { headers });
    if (!res.ok || !res.body) throw new Error('HTTP ' + res.status);
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    let buffer = '';
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      let end;
      while ((end = buffer.indexOf('\n\n')) >= 0) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        const data = block.split('\n').filter((l) => l.startsWith('data: ')).map((l) => l.slice(6)).join('\n');
        if (data) { job = JSON.parse(data); showJob(job); }
      }
    }
  } catch (err) {
    // The stream broke: the job is still read once at the end.
    try { job = await api('GET', `/api/jobs/${job.id}`); showJob(job); } catch (e) { notice(e.message, true); }
  }
  for (const n of job.screens) refresh(n);
}

async function all(path, body) {
  notice('');
  try {
    const out = await api('POST', path, body);
    for (const job of out.jobs) watch(job);
  } catch (err) {
    notice(err.message, true);
  }
}

async function start() {
  const main = document.getElementById('screens');
  try {
    const session = await api('GET', '/api/session');
    if (session.token) {
      token = session.token;
      sessionStorage.setItem(tokenKey, token);
    }
    const { screens } = await api('GET', '/api/screens');
    main.replaceChildren(...screens.map(build));
    if (screens.length === 0) main.textContent = '屏参表中没有显示屏';
    for (const s of screens)
      if (s.activeJob) api('GET', `/api/jobs/${s.activeJob}`).then(watch, () => {});
  } catch (err) {
    main.textContent = '';
    notice(err.message, true);
  }
  main.setAttribute('aria-busy', 'false');
  document.getElementById('send-all').addEventListener('click', () => all('/api/send', { all: true }));
  for (const b of document.querySelectorAll('[data-command]'))
    b.addEventListener('click', () => all('/api/commands', { command: b.dataset.command, all: true }));
}

start();
