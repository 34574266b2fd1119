// The console's history: a tag's visits per reader on a time axis in the tag panel, and the
// history view (filters, pages, CSV download). It stands on console.js ($, el, api, ApiError,
// authHeaders, problemText, timeOf) and on the API's /api/v1/history routes.
"use strict";

const historyView = { next: null, off: false };

function historyQuery(extra) {
  const params = new URLSearchParams();
  const epc = $("history-epc").value.trim();
  if (epc) params.set("epc_prefix", epc);
  const identity = $("history-identity").value.trim();
  if (identity) params.set("pure_uri_prefix", identity);
  const reader = $("history-reader").value;
  if (reader) params.set("reader", reader);
  for (const [id, name] of [["history-since", "since"], ["history-until", "until"]]) {
    const value = $(id).value;
    if (value) params.set(name, new Date(value).toISOString());  // the browser's local time
  }
  const presence = $("history-presence").value;
  if (presence !== "any") params.set("presence", presence);
  for (const [key, value] of Object.entries(extra || {})) params.set(key, value);
  return params;
}

function dateTimeOf(iso) {
  if (!iso) return "";
  const date = new Date(iso);
  return `${date.toLocaleDateString()} ${timeOf(iso)}`;
}

function visitRow(visit) {
  const state = visit.present ? "present" : visit.ended;
  return el("tr", {},
    el("td", { text: dateTimeOf(visit.first_seen) }),
    el("td", { text: dateTimeOf(visit.last_seen) }),
    el("td", { text: visit.reader }),
    el("td", { class: "num", text: String(visit.antenna) }),
    el("td", { class: "mono", text: visit.epc, title: visit.pure_uri || "no GS1 identity" },
       visit.pure_uri ? el("div", { class: "muted small identity", text: visit.pure_uri }) : null),
    el("td", { class: "num", text: visit.reads.toLocaleString() }),
    el("td", { class: "num opt", text: String(visit.peak_rssi) }),
    el("td", { class: "num opt", text: visit.mean_rssi.toFixed(1) }),
    el("td", {}, el("span", { class: `state ${visit.present ? "present" : "gone"}`, text: state })));
}

function historyProblem(error) {
  const box = $("history-error");
  if (error instanceof ApiError && error.problem.type === "urn:velmora:problem:history-off") {
    historyView.off = true;
    box.textContent = "This gateway keeps no history (it runs with --no-history).";
  } else {
    const field = error instanceof ApiError && error.problem.field ? ` (${error.problem.field})` : "";
    box.textContent = problemText(error) + field;
  }
  box.hidden = false;
}

async function searchHistory(more) {
  $("history-error").hidden = true;
  const params = historyQuery(more && historyView.next ? { cursor: historyView.next } : {});
  try {
    const page = await api("GET", `/api/v1/history/visits?${params}`);
    const body = $("history-table").tBodies[0];
    if (!more) body.replaceChildren();
    body.append(...page.visits.map(visitRow));
    historyView.next = page.next;
    $("history-more").hidden = !page.next;
    $("history-empty").hidden = body.rows.length > 0;
    $("history-empty").textContent = "No visit matches.";
  } catch (error) {
    historyProblem(error);
  }
}

// The same question as CSV, fetched with the token in its header, saved by the browser.
async function downloadHistory() {
  $("history-error").hidden = true;
  const params = historyQuery({ limit: "1000" });
  try {
    const response = await fetch(`/api/v1/history/visits?${params}`,
                                 { headers: { ...authHeaders(), Accept: "text/csv" }, cache: "no-store" });
    if (!response.ok) {
      let problem = null;
      try { problem = await response.json(); } catch (_) { problem = null; }
      throw new ApiError(response.status, problem);
    }
    const url = URL.createObjectURL(await response.blob());
    const link = el("a", { href: url, download: "velmora-visits.csv" });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  } catch (error) {
    historyProblem(error);
  }
}

// The tag's visits, one lane per reader, on the span from its first visit to now.
async function showTimeline(epc) {
  const box = $("timeline");
  const note = $("timeline-note");
  box.replaceChildren();
  note.textContent = "";
  if (historyView.off) {
    note.textContent = "No history on this gateway.";
    return;
  }
  let answer;
  try {
    answer = await api("GET", `/api/v1/tags/${encodeURIComponent(epc)}/history?limit=200`);
  } catch (error) {
    if (error instanceof ApiError && error.problem.type === "urn:velmora:problem:history-off") historyView.off = true;
    note.textContent = historyView.off ? "No history on this gateway." : problemText(error);
    return;
  }
  if (state.selected !== epc) return;  // another tag was opened meanwhile
  const visits = answer.visits;
  if (visits.length === 0) {
    note.textContent = "No visit kept yet.";
    return;
  }
  const now = Date.now();
  const start = Math.min(...visits.map((v) => Date.parse(v.first_seen)));
  const end = Math.max(now, ...visits.map((v) => Date.parse(v.last_seen)));
  const span = Math.max(1, end - start);
  const readers = [...new Set(visits.map((v) => v.reader))].sort();
  for (const reader of readers) {
    const lane = el("div", { class: "timeline-lane" });
    for (const visit of visits.filter((v) => v.reader === reader)) {
      const from = Date.parse(visit.first_seen);
      const to = visit.present ? now : Date.parse(visit.last_seen);
      const bar = el("div", {
        class: `timeline-bar${visit.present ? " present" : ""}`,
        title: `${reader} antenna ${visit.antenna}: ${dateTimeOf(visit.first_seen)} to ` +
               `${visit.present ? "now" : dateTimeOf(visit.last_seen)}, ${visit.reads} reads`,
      });
      bar.dataset.visit = String(visit.id);
      bar.style.left = `${((from - start) / span) * 100}%`;
      bar.style.width = `${(Math.max(to - from, 0) / span) * 100}%`;
      lane.append(bar);
    }
    box.append(el("div", { class: "timeline-row" }, el("span", { class: "mono", text: reader }), lane));
  }
  box.append(el("div", { class: "timeline-axis muted" },
    el("span", { text: dateTimeOf(new Date(start).toISOString()) }),
    el("span", { text: "now" })));
  const seen = answer.last_seen ? `last seen ${dateTimeOf(answer.last_seen)} at ${answer.last_reader}` : "";
  note.textContent = `${visits.length} visit${visits.length === 1 ? "" : "s"}${seen ? `, ${seen}` : ""}`;
}

function historyReaders(names) {
  const select = $("history-reader");
  const chosen = select.value;
  select.replaceChildren(el("option", { value: "", text: "Every reader" }),
                         ...names.map((name) => el("option", { value: name, text: name })));
  select.value = chosen;
}

// Whether this gateway keeps a history at all: the page's own description says so, so that
// nothing asks a route that is not there.
fetch("/console.json", { cache: "no-store" }).then((answer) => answer.json()).then((page) => {
  if (page.history !== false) return;
  historyView.off = true;
  for (const id of ["history-search", "history-csv"]) $(id).disabled = true;
  $("history-empty").textContent = "This gateway keeps no history (it runs with --no-history).";
}).catch(() => { /* the searches say what is wrong */ });

$("history-form").addEventListener("submit", (event) => {
  event.preventDefault();
  searchHistory(false);
});
$("history-more").addEventListener("click", () => searchHistory(true));
$("history-csv").addEventListener("click", downloadHistory);
