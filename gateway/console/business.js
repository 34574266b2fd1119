// The console's business board: zones with their tags, doors with their last passes (GET
// /api/v1/business, once a second), and the business events as they come (the event stream
// with only their types). Shown only when the gateway has zones or doors. Stands on
// console.js (api, authHeaders, el).
"use strict";

const BUSINESS_TYPES = ["zone_entered", "zone_left", "zone_moved", "door_passed", "door_returned"];
const BUSINESS_EVENTS_KEPT = 50;
const business = { events: [], shown: false };

function businessTime(iso) {
  return iso ? new Date(iso).toLocaleTimeString([], { hour12: false }) : "";
}

function passArrow(direction) {
  return el("span", { class: `pass ${direction}`, text: direction === "in" ? "\u2192 in" : "\u2190 out",
                      title: direction === "in" ? "passed inward" : "passed outward" });
}

function renderBoard(board) {
  const zones = board.zones.map((zone) => el("article", { class: "zone", "data-zone": zone.name },
    el("h3", {}, el("span", { text: zone.name }), el("span", { class: "count", text: String(zone.count) })),
    zone.tags.length === 0 ? el("p", { class: "muted small", text: "no tag" })
      : el("ul", { class: "zone-tags" }, ...zone.tags.map((tag) =>
          el("li", { class: "mono small", title: `${tag.uri} since ${businessTime(tag.since)}`, text: tag.epc })))));
  const doors = board.doors.map((door) => el("article", { class: "door", "data-door": door.name },
    el("h3", {}, el("span", { text: door.name }),
       el("span", { class: "count", text: String(door.passes.length) })),
    door.passes.length === 0 ? el("p", { class: "muted small", text: "no pass yet" })
      : el("ul", { class: "door-passes" }, ...door.passes.slice(0, 12).map((pass) =>
          el("li", { class: "small", "data-direction": pass.direction },
             passArrow(pass.direction), el("span", { class: "mono", text: pass.epc }),
             el("span", { class: "muted", text: businessTime(pass.time) }))))));
  $("business-zones").replaceChildren(...zones);
  $("business-doors").replaceChildren(...doors);
}

function describe(event) {
  switch (event.type) {
    case "zone_entered": return `entered ${event.zone}`;
    case "zone_left": return `left ${event.zone}`;
    case "zone_moved": return `moved ${event.from} \u2192 ${event.zone}`;
    case "door_passed": return `passed ${event.door} ${event.direction === "in" ? "inward" : "outward"}`;
    case "door_returned": return `came to ${event.door} and went back`;
    default: return event.type;
  }
}

function renderBusinessEvents() {
  $("business-events").replaceChildren(...business.events.map((event) =>
    el("li", { class: "small", "data-type": event.type },
       el("span", { class: "muted", text: businessTime(event.time) }),
       el("span", { class: "mono", text: event.epc }),
       el("span", { text: describe(event) }))));
}

async function pollBoard() {
  // Where the gateway wants a token, the board waits until console.js has one.
  const page = await fetch("/console.json", { cache: "no-store" }).then((r) => r.json()).catch(() => ({}));
  while (page.token_required && !sessionStorage.getItem(TOKEN_KEY)) {
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  for (;;) {
    try {
      const board = await api("GET", "/api/v1/business");
      if (board.zones.length === 0 && board.doors.length === 0) return;  // no board
      if (!business.shown) {
        business.shown = true;
        $("business").hidden = false;
        followBusiness();
      }
      renderBoard(board);
    } catch (_) { /* tried again below */ }
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

async function followBusiness() {
  for (;;) {
    try {
      const response = await fetch(`/api/v1/events?types=${BUSINESS_TYPES.join(",")}`,
                                   { headers: authHeaders(), cache: "no-store" });
      if (!response.ok || !response.body) throw new Error(`HTTP ${response.status}`);
      await readEventStream(response, (_type, event) => {  // console.js
        if (!BUSINESS_TYPES.includes(event.type)) return;
        business.events.unshift(event);
        business.events.length = Math.min(business.events.length, BUSINESS_EVENTS_KEPT);
        renderBusinessEvents();
      });
    } catch (_) { /* reconnect below */ }
    await new Promise((resolve) => setTimeout(resolve, 2000));
  }
}

pollBoard();
