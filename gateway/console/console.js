// Velmora gateway console: plain JavaScript, no build step, nothing loaded from elsewhere.
// It reads the API under /api/v1 and follows the event stream (with fetch, so that the token
// travels in the Authorization header and never in a URL).
"use strict";

const TOKEN_KEY = "velmora-gateway-token";
const CHART_SECONDS = 120;
const COLORS = ["#2563eb", "#16a34a", "#d97706", "#db2777", "#7c3aed", "#0891b2", "#dc2626", "#65a30d"];
// A second cue beside the colour, so that readers whose lines lie on one another stay apart.
const DASHES = [[], [6, 3], [2, 3], [8, 3, 2, 3], [1, 5], [10, 4], [4, 2, 1, 2], [3, 6]];

const $ = (id) => document.getElementById(id);
const state = {
  readers: new Map(),      // name -> reader JSON
  tags: new Map(),         // "reader|epc" -> record
  rates: new Map(),        // name -> array of reads per second (oldest first)
  lastEventId: 0,
  sort: { key: "last_seen", dir: -1 },
  filter: "",
  showGone: true,
  selected: null,          // epc in the tag panel
  settingsReader: null,
  trace: { reader: null, on: false, after: 0, timer: 0 },
  renderQueued: false,
  gatewayGone: false,      // the event stream broke: what the page shows may be stale
  firstRender: false,
  stream: null,
};

// ---- API ---------------------------------------------------------------------------------

class ApiError extends Error {
  constructor(status, problem) {
    super(problem && problem.detail ? problem.detail : `HTTP ${status}`);
    this.status = status;
    this.problem = problem || {};
  }
}

function authHeaders() {
  const token = sessionStorage.getItem(TOKEN_KEY);
  return token ? { Authorization: `Bearer ${token}` } : {};
}

async function api(method, path, body) {
  const headers = authHeaders();
  const init = { method, headers, cache: "no-store" };
  if (body !== undefined) {
    headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  const text = await response.text();
  let json = null;
  try { json = text ? JSON.parse(text) : null; } catch (_) { json = null; }
  if (response.status === 401) {
    askToken(sessionStorage.getItem(TOKEN_KEY) !== null);
    throw new ApiError(401, json);
  }
  if (!response.ok) throw new ApiError(response.status, json);
  return json;
}

// ---- Token -------------------------------------------------------------------------------

let tokenWaiters = [];
// Off loopback the gateway is reachable from the network; on loopback it still asks when a
// token is set.
function isLoopback(host) {
  return host === "localhost" || host === "[::1]" || host === "::1" || /^127\./.test(host);
}
function askToken(rejected) {
  const dialog = $("token-dialog");
  $("token-why").textContent = isLoopback(location.hostname)
    ? "This gateway needs its access token. It is kept for this tab only."
    : "This gateway is reachable from the network and needs its access token. It is kept for this tab only.";
  $("token-error").hidden = !rejected;
  if (!dialog.open) dialog.showModal();
  $("token-input").focus();
}
function tokenReady() {
  return new Promise((resolve) => tokenWaiters.push(resolve));
}
$("token-form").addEventListener("submit", (event) => {
  event.preventDefault();
  const token = $("token-input").value.trim();
  if (!token) return;
  sessionStorage.setItem(TOKEN_KEY, token);
  $("token-dialog").close();
  $("token-input").value = "";
  const waiters = tokenWaiters;
  tokenWaiters = [];
  waiters.forEach((resolve) => resolve());
});

// ---- Formatting --------------------------------------------------------------------------

function timeOf(iso) {
  if (!iso) return "";
  const date = new Date(iso);
  return date.toLocaleTimeString([], { hour: "2-digit", minute: "2-digit", second: "2-digit", hour12: false });
}
function ago(iso) {
  const seconds = Math.max(0, (Date.now() - Date.parse(iso)) / 1000);
  if (seconds < 1.5) return "now";
  if (seconds < 60) return `${Math.round(seconds)} s ago`;
  if (seconds < 3600) return `${Math.round(seconds / 60)} min ago`;
  return timeOf(iso);
}
function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (key === "class") node.className = value;
    else if (key === "text") node.textContent = value;
    else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value);
  }
  for (const child of children) if (child != null) node.append(child);
  return node;
}
function readerIndex(name) {
  return Math.max(0, [...state.readers.keys()].indexOf(name));
}
function colorOf(name) {
  return COLORS[readerIndex(name) % COLORS.length];
}
function dashOf(name) {
  return DASHES[readerIndex(name) % DASHES.length];
}

let toastTimer = 0;
function toast(message, isError) {
  const node = $("toast");
  node.textContent = message;
  node.classList.toggle("error", Boolean(isError));
  node.classList.add("show");
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => node.classList.remove("show"), isError ? 6000 : 3000);
}
// The problem's detail as the user reads it: no command code or C function name in front.
function plainDetail(text) {
  return String(text).replace(/^command 0x[0-9a-f]{2}: /i, "").replace(/^velmora_[a-z0-9_]+: /, "");
}
function problemText(error) {
  if (!(error instanceof ApiError)) return String(error.message || error);
  const p = error.problem;
  let text = plainDetail(p.detail || error.message);
  if (p.kind) text += ` (${p.kind}${p.tag_error !== undefined ? `, tag error ${p.tag_error}` : ""})`;
  return text;
}

// ---- Readers -----------------------------------------------------------------------------

function renderReaders() {
  const list = $("readers");
  list.replaceChildren();
  let up = 0;
  const present = new Map();
  for (const record of state.tags.values()) {
    if (record.present) present.set(record.reader, (present.get(record.reader) || 0) + 1);
  }
  for (const reader of state.readers.values()) {
    if (reader.state === "connected") up++;
    const series = state.rates.get(reader.name) || [];
    const rate = state.gatewayGone ? "—" : series.length ? series[series.length - 1] : 0;
    const { stateClass, stateText } = readerStateView(reader);
    list.append(el("article", { class: "reader", "data-reader": reader.name },
      el("div", { class: "reader-name" }, el("span", { class: "swatch", "data-color": colorOf(reader.name) }), reader.name),
      el("span", { class: `pill ${stateClass}`, "data-testid": "reader-state" }, el("span", { class: "dot" }), stateText),
      el("div", { class: "reader-uri", title: reader.uri, text: reader.uri }),
      el("div", { class: "reader-figures" },
        el("span", {}, el("b", { text: String(rate) }), "reads/s"),
        el("span", {}, el("b", { text: state.gatewayGone ? "—" : String(present.get(reader.name) || 0) }), "tags"),
        el("span", {}, el("b", { text: String(reader.reconnects) }), "reconnects")),
      reader.error && reader.state !== "connected"
        ? el("div", { class: "reader-error", text: reader.error.message || reader.error.kind }) : null,
      el("div", { class: "reader-actions" },
        el("button", { class: "btn small", type: "button", text: reader.inventory ? "Stop" : "Start",
                       onclick: () => toggleInventory(reader.name, reader.inventory) }),
        el("button", { class: "btn small ghost", type: "button", text: "Settings",
                       onclick: () => openSettings(reader.name) }))));
  }
  for (const swatch of list.querySelectorAll(".swatch")) swatch.style.background = swatch.dataset.color;
  $("stat-readers").textContent = state.gatewayGone ? `?/${state.readers.size}` : `${up}/${state.readers.size}`;
  const select = $("trace-reader");
  if (select.options.length !== state.readers.size) {
    select.replaceChildren(...[...state.readers.keys()].map((name) => el("option", { value: name, text: name })));
  }
}

// What a reader card says of its state: the last state known is no news once the gateway is gone.
function readerStateView(reader) {
  if (state.gatewayGone) return { stateClass: "unknown", stateText: "unknown" };
  const idle = reader.state === "connected" && !reader.inventory;
  return { stateClass: idle ? "idle" : reader.state, stateText: idle ? "idle" : reader.state };
}

async function toggleInventory(name, running) {
  try {
    const reader = await api("POST", `/api/v1/readers/${encodeURIComponent(name)}/inventory/${running ? "stop" : "start"}`, {});
    state.readers.set(name, reader);
    renderReaders();
    if (state.settingsReader === name) fillSettings(reader);
    toast(`${name}: inventory ${running ? "stopped" : "started"}`);
  } catch (error) {
    toast(`${name}: ${problemText(error)}`, true);
  }
}

// ---- Tag table ---------------------------------------------------------------------------

function upsertTag(reader, fields) {
  const key = `${reader}|${fields.epc}`;
  const known = state.tags.get(key) || { reader, epc: fields.epc, count: 0, rssi: 0, antenna: 0, present: true };
  Object.assign(known, fields);
  known.reader = reader;
  state.tags.set(key, known);
  return known;
}

// One row per EPC: the reader that saw it last, counts over every reader.
function mergedRows() {
  const rows = new Map();
  for (const record of state.tags.values()) {
    const row = rows.get(record.epc);
    if (!row) {
      rows.set(record.epc, { ...record, readers: record.present ? [record.reader] : [], seenBy: [record.reader] });
      continue;
    }
    row.seenBy.push(record.reader);
    row.count += record.count;
    if (record.present) row.readers.push(record.reader);
    row.present = row.present || record.present;
    if (record.first_seen < row.first_seen) row.first_seen = record.first_seen;
    if (record.last_seen > row.last_seen) {
      Object.assign(row, { last_seen: record.last_seen, reader: record.reader, rssi: record.rssi, antenna: record.antenna });
    }
  }
  return [...rows.values()];
}

// The filter text matches the EPC, or the name of a reader that has a record of the tag (the one
// that saw it last, or one that has it now): what the API's reader= means on the merged table.
function rowMatches(row, filter) {
  if (row.epc.toLowerCase().includes(filter)) return true;
  return row.seenBy.some((name) => name.toLowerCase().includes(filter));
}

function queueRender() {
  if (state.renderQueued) return;
  state.renderQueued = true;
  requestAnimationFrame(() => {
    state.renderQueued = false;
    renderTags();
    renderReaders();  // their tag counts follow the table
  });
}

// present, gone, or (the gateway gone) unknown: the last state known is kept in the title.
function tagStateView(row) {
  if (state.gatewayGone) return { kind: "unknown", text: "unknown", title: `last known: ${row.present ? "present" : "gone"}` };
  return { kind: row.present ? "present" : "gone", text: row.present ? "present" : "gone", title: "" };
}
function tagStateBadge(row) {
  const view = tagStateView(row);
  return el("span", { class: `state ${view.kind}`, text: view.text, title: view.title || view.text, "aria-label": view.text });
}

function renderTags() {
  const filter = state.filter;
  let rows = mergedRows();
  const present = rows.filter((row) => row.present).length;
  if (!state.showGone) rows = rows.filter((row) => row.present);
  if (filter) {
    rows = rows.filter((row) => identityMatches(row, filter) ||
      (!identityFilterOnly(filter) && rowMatches(row, filter)));
  }
  const { key, dir } = state.sort;
  rows.sort((a, b) => {
    const x = a[key], y = b[key];
    const order = typeof x === "number" || typeof x === "boolean" ? Number(x) - Number(y) : String(x).localeCompare(String(y));
    return order * dir || a.epc.localeCompare(b.epc);
  });
  const now = Date.now();
  const body = document.querySelector("#tags tbody");
  body.replaceChildren(...rows.map((row) => {
    const fresh = now - Date.parse(row.first_seen) < 3000 && row.present;
    const rssiShare = Math.max(0, Math.min(1, (row.rssi - 120) / 135));
    const bar = el("span", { class: "bar" }, el("i", { "data-share": rssiShare.toFixed(2) }));
    const tr = el("tr", { class: `${row.present ? "present" : "gone"}${fresh ? " fresh" : ""}${state.selected === row.epc ? " selected" : ""}`,
                          "data-epc": row.epc, tabindex: "0",
                          onclick: () => openTag(row.epc),
                          onkeydown: (event) => { if (event.key === "Enter") openTag(row.epc); } },
      el("td", { class: "epc", text: row.epc }),
      identityCell(row),
      el("td", { text: row.readers.length > 1 ? `${row.reader} +${row.readers.length - 1}` : row.reader,
                 title: row.readers.length > 1 ? row.readers.join(", ") : row.reader }),
      el("td", { class: "num opt", text: row.antenna ? String(row.antenna) : "" }),
      el("td", { class: "num opt2" }, el("span", { class: "rssi" }, bar, String(row.rssi))),
      el("td", { class: "num", text: row.count.toLocaleString(), title: row.count.toLocaleString() }),
      el("td", { class: "opt", text: timeOf(row.first_seen) }),
      el("td", { class: "opt2", text: row.present ? ago(row.last_seen) : timeOf(row.last_seen) }),
      el("td", {}, tagStateBadge(row)));
    return tr;
  }));
  for (const fill of body.querySelectorAll(".bar i")) fill.style.width = `${Number(fill.dataset.share) * 100}%`;
  $("tag-count").textContent = String(rows.length);
  $("stat-present").textContent = state.gatewayGone ? "—" : String(present);
  $("empty").hidden = rows.length > 0;
  for (const th of document.querySelectorAll("#tags th")) {
    th.setAttribute("aria-sort", th.dataset.key === key ? (dir > 0 ? "ascending" : "descending") : "none");
  }
  if (!state.firstRender && rows.length > 0) {
    state.firstRender = true;
    performance.mark("velmora-first-render");
  }
}

for (const th of document.querySelectorAll("#tags th")) {
  th.addEventListener("click", () => {
    const key = th.dataset.key;
    state.sort = { key, dir: state.sort.key === key ? -state.sort.dir : (key === "epc" || key === "reader" ? 1 : -1) };
    renderTags();
  });
}
$("filter").addEventListener("input", (event) => {
  state.filter = event.target.value.trim().toLowerCase();
  renderTags();
});
$("show-gone").addEventListener("change", (event) => {
  state.showGone = event.target.checked;
  renderTags();
});

// ---- Chart -------------------------------------------------------------------------------

// One point of the chart per summary (the stream sends one a second).
function addRatePoints(reads, intervalMs) {
  for (const name of state.readers.keys()) {
    const series = state.rates.get(name) || [];
    series.push(Math.round(((reads[name] || 0) * 1000) / intervalMs));
    while (series.length > CHART_SECONDS) series.shift();
    state.rates.set(name, series);
  }
  let total = 0;
  for (const series of state.rates.values()) total += series[series.length - 1] || 0;
  $("stat-rate").textContent = total.toLocaleString();
  drawChart();
  renderReaders();
}

// A reader's line in the legend: its colour and its dash, as the chart draws it.
function legendEntry(name) {
  const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
  svg.setAttribute("width", "22");
  svg.setAttribute("height", "8");
  svg.setAttribute("class", "legend-line");
  svg.setAttribute("aria-hidden", "true");
  const line = document.createElementNS("http://www.w3.org/2000/svg", "line");
  for (const [key, value] of [["x1", "0"], ["y1", "4"], ["x2", "22"], ["y2", "4"], ["stroke", colorOf(name)],
                              ["stroke-width", "2"], ["stroke-dasharray", dashOf(name).join(" ") || "none"]]) {
    line.setAttribute(key, value);
  }
  svg.append(line);
  return el("span", { "data-reader": name, "data-dash": dashOf(name).join(" ") || "solid" }, svg, name);
}

function drawChart() {
  const canvas = $("chart");
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth, height = canvas.clientHeight;
  if (!width || !height) return;
  if (canvas.width !== Math.round(width * ratio)) canvas.width = Math.round(width * ratio);
  if (canvas.height !== Math.round(height * ratio)) canvas.height = Math.round(height * ratio);
  const g = canvas.getContext("2d");
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  const styles = getComputedStyle(document.documentElement);
  const line = styles.getPropertyValue("--line").trim();
  const muted = styles.getPropertyValue("--muted").trim();
  let max = 1;
  for (const series of state.rates.values()) for (const v of series) max = Math.max(max, v);
  const step = niceStep(max);
  max = Math.ceil(max / step) * step;
  const left = 36, right = 6, top = 8, bottom = 18;
  const w = width - left - right, h = height - top - bottom;
  g.font = `10px ${styles.getPropertyValue("--sans")}`;
  g.fillStyle = muted;
  g.strokeStyle = line;
  g.lineWidth = 1;
  g.textAlign = "right";
  g.textBaseline = "middle";
  for (let v = 0; v <= max; v += step) {
    const y = top + h - (v / max) * h;
    g.beginPath();
    g.moveTo(left, Math.round(y) + 0.5);
    g.lineTo(left + w, Math.round(y) + 0.5);
    g.stroke();
    g.fillText(v >= 1000 ? `${v / 1000}k` : String(v), left - 6, y);
  }
  g.textAlign = "center";
  g.textBaseline = "alphabetic";
  for (const s of [120, 90, 60, 30, 0]) {
    g.textAlign = s === 0 ? "right" : s === 120 ? "left" : "center";
    g.fillText(s ? `-${s}s` : "now", left + w - (s / (CHART_SECONDS - 1)) * w, height - 4);
  }
  for (const [name, series] of state.rates) {
    if (!series.length) continue;
    const color = colorOf(name);
    const x = (i) => left + w - ((series.length - 1 - i) / (CHART_SECONDS - 1)) * w;
    const y = (v) => top + h - (v / max) * h;
    g.beginPath();
    series.forEach((v, i) => (i ? g.lineTo(x(i), y(v)) : g.moveTo(x(i), y(v))));
    g.strokeStyle = color;
    g.lineWidth = 1.8;
    g.lineJoin = "round";
    g.setLineDash(dashOf(name));
    g.stroke();
    g.setLineDash([]);
    g.lineTo(x(series.length - 1), top + h);
    g.lineTo(x(0), top + h);
    g.closePath();
    g.globalAlpha = 0.08;
    g.fillStyle = color;
    g.fill();
    g.globalAlpha = 1;
  }
  const legend = $("legend");
  if (legend.childElementCount !== state.readers.size) {
    legend.replaceChildren(...[...state.readers.keys()].map((name) => legendEntry(name)));
  }
}
function niceStep(max) {
  const raw = max / 4;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const f of [1, 2, 2.5, 5, 10]) if (raw <= f * power) return Math.max(1, f * power);
  return power * 10;
}

// ---- Events ------------------------------------------------------------------------------

function applyEvent(type, event) {
  if (event.id) state.lastEventId = Math.max(state.lastEventId, event.id);
  switch (type) {
    case "appeared":
    case "seen":
    case "gone":
      upsertTag(event.reader, {
        epc: event.epc, rssi: event.rssi, antenna: event.antenna, count: event.count,
        first_seen: event.first_seen, last_seen: event.last_seen, present: type !== "gone",
        ...identityFields(event),
      });
      queueRender();
      break;
    case "summary":
      addRatePoints(event.reads, event.interval_ms);
      for (const tag of event.tags) {
        const known = state.tags.get(`${tag.reader}|${tag.epc}`);
        if (!known || !known.present) continue;  // "appeared" brings a tag (back) first
        known.count += tag.count;
        known.rssi = tag.rssi;
        known.antenna = tag.antenna;
        known.last_seen = event.time;
      }
      queueRender();
      break;
    case "state": {
      const reader = state.readers.get(event.reader);
      if (reader) {
        reader.state = event.state;
        reader.inventory = event.inventory;
        reader.error = event.error ? { kind: event.error, message: event.message || event.error } : null;
        renderReaders();
        refreshReader(event.reader);
      }
      break;
    }
    case "dropped":
      loadTags();  // fell behind the ring: take the table afresh
      break;
  }
}

async function refreshReader(name) {
  try {
    state.readers.set(name, await api("GET", `/api/v1/readers/${encodeURIComponent(name)}`));
    renderReaders();
  } catch (_) { /* the next state event tries again */ }
}

function setLink(kind, text) {
  $("link").dataset.state = kind;
  $("link-text").textContent = text;
}

// The event stream broke: readers and tags are shown as unknown and the rates cleared until the
// gateway answers again (then everything is read afresh).
function markGatewayGone() {
  if (state.gatewayGone) return;
  state.gatewayGone = true;
  for (const name of state.rates.keys()) state.rates.set(name, []);
  $("stat-rate").textContent = "—";
  document.body.classList.add("gateway-gone");
  drawChart();
  renderTags();
  renderReaders();
}
async function markGatewayBack() {
  if (!state.gatewayGone) return;
  state.gatewayGone = false;
  document.body.classList.remove("gateway-gone");
  try {
    const [list, rates] = await Promise.all([api("GET", "/api/v1/readers"), api("GET", `/api/v1/rates?seconds=${CHART_SECONDS}`)]);
    for (const reader of list.readers) state.readers.set(reader.name, reader);
    for (const [name, series] of Object.entries(rates.readers)) state.rates.set(name, series);
    state.tags.clear();
    await loadTags();
  } catch (_) { /* the stream's next events bring the state */ }
  drawChart();
  renderReaders();
}

// Reads an event stream's answer to its end: onEvent(type, event) for each event that has data
// (type "message" where the block names none).
async function readEventStream(response, onEvent) {
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let pending = "";
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    pending += decoder.decode(value, { stream: true });
    let end;
    while ((end = pending.indexOf("\n\n")) >= 0) {
      const block = pending.slice(0, end);
      pending = pending.slice(end + 2);
      let type = "message", data = "";
      for (const line of block.split("\n")) {
        if (line.startsWith("event: ")) type = line.slice(7);
        else if (line.startsWith("data: ")) data += line.slice(6);
      }
      if (data) onEvent(type, JSON.parse(data));
    }
  }
}

async function follow() {
  for (;;) {
    try {
      const headers = authHeaders();
      if (state.lastEventId) headers["Last-Event-ID"] = String(state.lastEventId);
      const response = await fetch("/api/v1/events?summary_ms=1000", { headers, cache: "no-store" });
      if (response.status === 401) {
        askToken(true);
        await tokenReady();
        continue;
      }
      if (!response.ok || !response.body) throw new Error(`event stream: HTTP ${response.status}`);
      setLink("live", "Live");
      await markGatewayBack();
      await readEventStream(response, applyEvent);
    } catch (_) { /* reconnect below */ }
    setLink("retrying", "Reconnecting");
    markGatewayGone();
    await new Promise((resolve) => setTimeout(resolve, 2000));
  }
}

// ---- Tag panel ---------------------------------------------------------------------------

function openDrawer(id) {
  for (const drawer of document.querySelectorAll(".drawer")) drawer.hidden = drawer.id !== id;
  $("scrim").hidden = false;
  document.body.classList.add("drawer-open");  // toasts move clear of it
}
function closeDrawers() {
  for (const drawer of document.querySelectorAll(".drawer")) drawer.hidden = true;
  $("scrim").hidden = true;
  document.body.classList.remove("drawer-open");
  state.selected = null;
  state.settingsReader = null;
  queueRender();
}
for (const button of document.querySelectorAll("[data-close]")) button.addEventListener("click", closeDrawers);
$("scrim").addEventListener("click", closeDrawers);
document.addEventListener("keydown", (event) => {
  if (event.key === "Escape" && !document.querySelector("dialog[open]")) closeDrawers();
});

function openTag(epc) {
  state.selected = epc;
  const records = [...state.tags.values()].filter((record) => record.epc === epc);
  records.sort((a, b) => (b.present - a.present) || b.last_seen.localeCompare(a.last_seen));
  $("tag-title").textContent = epc;
  const total = records.reduce((sum, record) => sum + record.count, 0);
  $("tag-meta").textContent = `${total.toLocaleString()} reads · first seen ${timeOf(records.map((r) => r.first_seen).sort()[0])}`;
  showPresence(records);
  const readers = records.map((record) => record.reader);
  for (const name of state.readers.keys()) if (!readers.includes(name)) readers.push(name);
  $("op-reader").replaceChildren(...readers.map((name) => el("option", { value: name, text: name })));
  $("read-result").textContent = "";
  $("write-epc").value = epc;
  showIdentity(records[0]);
  $("tid-identity").textContent = "";
  openDrawer("tag-panel");
  queueRender();
  if (typeof showTimeline === "function") showTimeline(epc);  // history.js
}

// Whether the tag is in the field now, and for which readers; when it went, if it did.
function showPresence(records) {
  const node = $("tag-presence");
  const present = records.filter((record) => record.present).map((record) => record.reader);
  let kind, text;
  if (state.gatewayGone) {
    kind = "unknown";
    text = "Presence unknown: the gateway is not reachable";
  } else if (present.length) {
    kind = "present";
    text = `Present now · ${present.join(", ")}`;
  } else {
    kind = "gone";
    const last = records.map((record) => record.last_seen).sort().pop();
    text = `Gone · last seen ${timeOf(last)}`;
  }
  node.className = `presence ${kind}`;
  node.textContent = text;
}

function operation(kind, body) {
  const reader = $("op-reader").value;
  return api("POST", `/api/v1/readers/${encodeURIComponent(reader)}/tags/${kind}`,
             { tag: { epc: state.selected }, ...body });
}
function password() { return $("op-password").value.trim() || "00000000"; }

async function readBank(bank) {
  const words = Number($("read-words").value) || 6;
  const output = $("read-result");
  output.textContent = "Reading…";
  try {
    const result = await operation("read", { bank, words, password: password() });
    output.textContent = `${bank.toUpperCase()}: ${result.data.replace(/(.{4})/g, "$1 ").trim()}`;
    if (bank === "tid") showTid(result.data);
  } catch (error) {
    output.textContent = "";
    toast(problemText(error), true);
  }
}
$("read-tid").addEventListener("click", () => readBank("tid"));
$("read-user").addEventListener("click", () => readBank("user"));

$("write-user").addEventListener("click", async () => {
  const data = $("write-data").value.replace(/\s+/g, "");
  try {
    await operation("write", { bank: "user", address: Number($("write-address").value) || 0, data, password: password() });
    toast("User memory written");
  } catch (error) {
    toast(problemText(error), true);
  }
});

$("write-epc-go").addEventListener("click", async () => {
  const epc = $("write-epc").value.replace(/\s+/g, "");
  try {
    await operation("write-epc", { epc, password: password() });
    toast(`EPC written: ${epc}`);
    closeDrawers();
  } catch (error) {
    toast(problemText(error), true);
  }
});

function confirmAction(title, text, label) {
  const dialog = $("confirm-dialog");
  $("confirm-title").textContent = title;
  $("confirm-text").textContent = text;
  $("confirm-ok").textContent = label;
  dialog.showModal();
  return new Promise((resolve) => {
    const done = (answer) => {
      $("confirm-form").removeEventListener("submit", onSubmit);
      $("confirm-cancel").removeEventListener("click", onCancel);
      dialog.removeEventListener("cancel", onCancel);
      if (dialog.open) dialog.close();
      resolve(answer);
    };
    const onSubmit = (event) => { event.preventDefault(); done(true); };
    const onCancel = (event) => { event.preventDefault(); done(false); };
    $("confirm-form").addEventListener("submit", onSubmit);
    $("confirm-cancel").addEventListener("click", onCancel);
    dialog.addEventListener("cancel", onCancel);
  });
}

// The confirming button says what it does: "Unlock permanently", not "Lock for good".
function lockConfirmLabel(action, actionText) {
  return action.startsWith("permanent") ? actionText : "Apply";
}

$("lock-go").addEventListener("click", async () => {
  const area = $("lock-area").value, action = $("lock-action").value;
  const permanent = action.startsWith("permanent");
  const words = `${$("lock-action").selectedOptions[0].text} the ${$("lock-area").selectedOptions[0].text} memory of ${state.selected}`;
  const ok = await confirmAction(permanent ? "This cannot be undone" : "Change the lock?",
                                 `${words}${permanent ? ". A permanent lock or unlock can never be changed again." : "."}`,
                                 lockConfirmLabel(action, $("lock-action").selectedOptions[0].text));
  if (!ok) return;
  try {
    await operation("lock", { area, action, password: password(), confirm: permanent });
    toast("Lock applied");
  } catch (error) {
    toast(problemText(error), true);
  }
});

$("kill-go").addEventListener("click", async () => {
  const kill = $("kill-password").value.trim();
  if (!/^[0-9a-fA-F]{8}$/.test(kill)) {
    toast("The kill password is 8 hex digits", true);
    return;
  }
  const ok = await confirmAction("Kill this tag?", `Tag ${state.selected} will never answer again. This cannot be undone.`, "Kill tag");
  if (!ok) return;
  try {
    await operation("kill", { password: kill, confirm: true });
    toast("Tag killed");
    closeDrawers();
  } catch (error) {
    toast(problemText(error), true);
  }
});

// ---- Settings ----------------------------------------------------------------------------

async function openSettings(name) {
  state.settingsReader = name;
  $("settings-title").textContent = name;
  try {
    const reader = await api("GET", `/api/v1/readers/${encodeURIComponent(name)}`);
    fillSettings(reader);
    openDrawer("settings-panel");
  } catch (error) {
    toast(problemText(error), true);
  }
}

function fillSettings(reader) {
  const info = reader.info || {};
  $("settings-meta").textContent = `${reader.uri} · ${reader.state}`;
  applyLimits(reader.limits);
  $("set-power").value = info.power_dbm ?? "";
  $("set-scan").value = info.scan_time_ms ?? "";
  $("set-region").value = info.region ?? "";
  $("set-low").value = info.lowest_channel ?? "";
  $("set-high").value = info.highest_channel ?? "";
  $("set-beep").checked = Boolean(info.beep);
  $("set-session").value = String(reader.settings.session);
  $("set-q").value = reader.settings.q;
  $("set-target").value = reader.settings.target;
  $("set-gone").value = reader.settings.gone_after_ms;
  const antennas = $("set-antennas");
  antennas.replaceChildren();
  for (let n = 1; n <= 4; n++) {
    const box = el("input", { type: "checkbox", value: String(n) });
    box.checked = (info.antennas || []).includes(n);
    antennas.append(el("label", { class: "toggle" }, box, el("span", { text: `#${n}` })));
  }
  $("inventory-toggle").textContent = reader.inventory ? "Stop inventory" : "Start inventory";
  const rows = [["Firmware", info.firmware], ["Address", info.address], ["Reader type", info.reader_type],
                ["Baud", info.baud], ["Reads", reader.reads?.toLocaleString()], ["Rounds", reader.rounds?.toLocaleString()],
                ["Reconnects", reader.reconnects], ["Since", timeOf(reader.state_since)]];
  $("reader-info").replaceChildren(...rows.flatMap(([k, v]) => [el("dt", { text: k }), el("dd", { text: v == null ? "—" : String(v) })]));
}

// The fields take the ranges the reader API states (GET /api/v1/readers/{name} "limits").
function applyLimits(limits) {
  if (!limits) return;
  for (const [id, key] of [["set-power", "power_dbm"], ["set-scan", "scan_time_ms"], ["set-region", "region"]]) {
    if (!limits[key]) continue;
    $(id).min = String(limits[key].min);
    $(id).max = String(limits[key].max);
  }
}

$("settings-save").addEventListener("click", async () => {
  const name = state.settingsReader;
  const number = (id) => Number($(id).value);
  const antennas = [...$("set-antennas").querySelectorAll("input:checked")].map((box) => Number(box.value));
  const body = {
    power_dbm: number("set-power"),
    scan_time_ms: number("set-scan"),
    region: { region: number("set-region"), lowest_channel: number("set-low"), highest_channel: number("set-high") },
    beep: $("set-beep").checked,
    inventory: { session: number("set-session"), q: number("set-q"), target: $("set-target").value, gone_after_ms: number("set-gone") },
  };
  if (antennas.length) body.antennas = antennas;
  try {
    const reader = await api("PATCH", `/api/v1/readers/${encodeURIComponent(name)}/settings`, body);
    state.readers.set(name, reader);
    fillSettings(reader);
    renderReaders();
    toast(`${name}: settings saved`);
  } catch (error) {
    toast(`${error.problem && error.problem.field ? `${error.problem.field}: ` : ""}${problemText(error)}`, true);
  }
});
$("inventory-toggle").addEventListener("click", () => {
  const reader = state.readers.get(state.settingsReader);
  if (reader) toggleInventory(reader.name, reader.inventory);
});

// ---- Trace -------------------------------------------------------------------------------

async function pollTrace() {
  const trace = state.trace;
  if (!trace.on) return;
  try {
    const result = await api("GET", `/api/v1/readers/${encodeURIComponent(trace.reader)}/trace?after=${trace.after}`);
    const view = $("trace");
    const atBottom = view.scrollTop + view.clientHeight >= view.scrollHeight - 8;
    for (const frame of result.frames.slice(-300)) {
      trace.after = frame.sequence;
      const bytes = frame.bytes.replace(/(..)/g, "$1 ").trim();
      view.append(el("div", { class: "frame" },
        el("span", { class: "t", text: `${frame.time.slice(11, 23)} ` }),
        el("span", { class: frame.direction, text: frame.direction === "sent" ? "→ " : "← " }),
        bytes, frame.masked ? el("span", { class: "masked", text: "  (masked)" }) : null));
    }
    while (view.childElementCount > 600) view.firstElementChild.remove();
    if (atBottom) view.scrollTop = view.scrollHeight;
  } catch (error) {
    toast(problemText(error), true);
  }
  trace.timer = setTimeout(pollTrace, 500);
}

$("trace-toggle").addEventListener("click", async () => {
  const trace = state.trace;
  const reader = $("trace-reader").value;
  if (!reader) return;
  try {
    if (trace.on) {
      await api("PUT", `/api/v1/readers/${encodeURIComponent(trace.reader)}/trace`, { enabled: false });
      trace.on = false;
      clearTimeout(trace.timer);
      $("trace-toggle").textContent = "Start";
      $("trace-reader").disabled = false;
    } else {
      await api("PUT", `/api/v1/readers/${encodeURIComponent(reader)}/trace`, { enabled: true });
      Object.assign(trace, { reader, on: true, after: 0 });
      $("trace").replaceChildren();
      $("trace-toggle").textContent = "Stop";
      $("trace-reader").disabled = true;
      pollTrace();
    }
  } catch (error) {
    toast(problemText(error), true);
  }
});
$("trace-clear").addEventListener("click", () => $("trace").replaceChildren());

// ---- Start -------------------------------------------------------------------------------

async function loadTags() {
  let first = null;
  for (const name of state.readers.keys()) {
    const table = await api("GET", `/api/v1/readers/${encodeURIComponent(name)}/tags`);
    if (first === null || table.last_event_id < first) first = table.last_event_id;
    for (const tag of table.tags) upsertTag(name, tag);
  }
  state.lastEventId = Math.max(state.lastEventId, first || 0);
  renderTags();
}

async function start() {
  try {
    const page = await (await fetch("/console.json", { cache: "no-store" })).json();
    if (page.token_required && !sessionStorage.getItem(TOKEN_KEY)) {
      askToken(false);
      await tokenReady();
    }
  } catch (_) { /* the API calls below say what is wrong */ }
  for (;;) {
    try {
      const [list, rates] = await Promise.all([api("GET", "/api/v1/readers"), api("GET", `/api/v1/rates?seconds=${CHART_SECONDS}`)]);
      for (const reader of list.readers) state.readers.set(reader.name, reader);
      for (const [name, series] of Object.entries(rates.readers)) state.rates.set(name, series);
      renderReaders();
      if (typeof historyReaders === "function") historyReaders([...state.readers.keys()]);  // history.js
      await loadTags();
      drawChart();
      break;
    } catch (error) {
      if (error instanceof ApiError && error.status === 401) {
        await tokenReady();
        continue;
      }
      setLink("error", "Gateway unreachable");
      await new Promise((resolve) => setTimeout(resolve, 2000));
    }
  }
  setInterval(queueRender, 1000);  // "last seen" texts age
  window.addEventListener("resize", drawChart);
  follow();
}

start();
