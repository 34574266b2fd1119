// What a tag's EPC means, in the console: the identity column, the identity filters, and the
// tag panel's decoded fields, TID maker and model, and Digital Link. The gateway decodes the
// EPCs (the tags and events carry pure_uri and the scheme's fields); this file only shows them.
// console.js calls identityFields, identityCell, identityMatches, showIdentity and showTid.
"use strict";

// The fields a tag or event carries for its identity (docs/identities.md).
const IDENTITY_KEYS = [
  "scheme", "filter", "pure_uri", "tag_uri", "element_string", "digital_link",
  "company_prefix", "item_reference", "serial", "gtin", "serial_reference", "sscc",
  "location_reference", "extension", "gln", "asset_type", "grai", "individual_asset_reference",
  "giai", "service_reference", "gsrn", "gsrnp", "document_type", "gdti",
  "component_part_reference", "cpi", "coupon_reference", "gcn", "piece", "total", "itip",
  "general_manager_number", "object_class", "cage_or_dodaac", "part_number",
];
// The fields that are the URIs and links rather than the scheme's own.
const IDENTITY_FORMS = new Set(["scheme", "filter", "pure_uri", "tag_uri", "element_string", "digital_link"]);

function identityFields(source) {
  const fields = {};
  for (const key of IDENTITY_KEYS) if (source[key] !== undefined) fields[key] = source[key];
  return fields;
}

// The identity column: for an SGTIN its GTIN and serial, else the pure identity URI's body.
function identityText(row) {
  if (!row.pure_uri) return "";
  if (row.gtin !== undefined && row.serial !== undefined) return `GTIN ${row.gtin} · ${row.serial}`;
  if (row.sscc !== undefined) return `SSCC ${row.sscc}`;
  return row.pure_uri.replace(/^urn:epc:id:/, "");
}

function identityCell(row) {
  const text = identityText(row);
  return el("td", { class: "identity opt", title: row.pure_uri || "not a GS1 EPC", text });
}

// The filter box takes, besides text, the identity filters of the API:
//   gtin:80614141123458  prefix:0614141  scheme:sgtin (or sgtin-96)  urn:epc:id:sgtin:0614141.
// Plain text also matches the identity column and the pure identity URI.
function identityMatches(row, filter) {
  const [kind, ...rest] = filter.split(":");
  const value = rest.join(":");
  if (filter.startsWith("urn:epc:id:")) return (row.pure_uri || "").toLowerCase().startsWith(filter);
  switch (kind) {
    case "gtin": return row.gtin === value;
    case "prefix": return row.company_prefix === value;
    case "scheme": return !!row.scheme && (row.scheme === value || row.scheme.startsWith(`${value}-`));
    default:
      return identityText(row).toLowerCase().includes(filter) || (row.pure_uri || "").toLowerCase().includes(filter);
  }
}
// Whether a filter is one of the identity forms above (then it is not matched against EPC and reader).
function identityFilterOnly(filter) {
  return /^(gtin|prefix|scheme):/.test(filter) || filter.startsWith("urn:epc:id:");
}

// The GS1 keys are written in capitals (GTIN, SSCC, ...), the other names as words.
const KEY_NAMES = new Set(["gtin", "sscc", "gln", "grai", "giai", "gsrn", "gsrnp", "gdti", "cpi", "gcn", "itip"]);
function definitionRow(name, value, link) {
  name = KEY_NAMES.has(name) ? name.toUpperCase() : name;
  const cell = link ? el("a", { href: value, target: "_blank", rel: "noopener noreferrer", text: value }) : el("span", { text: value });
  return el("div", { class: "def" }, el("dt", { text: name.replace(/_/g, " ") }), el("dd", { class: "mono" }, cell));
}

// The tag panel's identity: every decoded field, the URIs and the Digital Link.
function showIdentity(record) {
  const box = document.getElementById("tag-identity");
  if (!box) return;
  if (!record || !record.pure_uri) {
    box.replaceChildren(el("p", { class: "muted small", text: "Not a GS1 EPC: no identity." }));
    return;
  }
  const list = el("dl", { class: "defs" });
  list.append(definitionRow("scheme", `${record.scheme}${record.filter !== undefined ? ` · filter ${record.filter}` : ""}`));
  for (const key of IDENTITY_KEYS) {
    if (IDENTITY_FORMS.has(key) || record[key] === undefined) continue;
    list.append(definitionRow(key, String(record[key])));
  }
  list.append(definitionRow("pure identity", record.pure_uri));
  list.append(definitionRow("tag URI", record.tag_uri));
  if (record.element_string) list.append(definitionRow("element string", record.element_string));
  if (record.digital_link) list.append(definitionRow("Digital Link", record.digital_link, true));
  box.replaceChildren(list);
}

// The chip makers by mask designer id, from the gateway (the EPC codec's list).
let maskDesigners = null;
async function makers() {
  if (maskDesigners === null) {
    try {
      maskDesigners = await (await fetch("/mask-designers.json", { cache: "force-cache" })).json();
    } catch (_) {
      maskDesigners = { designers: {} };
    }
  }
  return maskDesigners;
}

// A TID read in the panel: its class, and for a GS1 TID (E2) the maker, model and serial.
async function showTid(hex) {
  const box = document.getElementById("tid-identity");
  if (!box) return;
  const bytes = (hex.match(/../g) || []).map((pair) => parseInt(pair, 16));
  if (bytes.length < 4) {
    box.textContent = "";
    return;
  }
  if (bytes[0] !== 0xE2) {
    box.textContent = `Allocation class 0x${bytes[0].toString(16).toUpperCase().padStart(2, "0")}`;
    return;
  }
  const word = (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
  const xtid = (word >> 23) & 1;
  const designer = (word >> 12) & 0x1FF;
  const model = word & 0xFFF;
  const list = await makers();
  const maker = list.designers[designer.toString(16).toUpperCase().padStart(3, "0")] || "a maker not on GS1's list";
  let text = `${maker} (mask designer 0x${designer.toString(16).toUpperCase().padStart(3, "0")}), model 0x${model.toString(16).toUpperCase().padStart(3, "0")}`;
  if (xtid && bytes.length >= 6) {
    const serialization = bytes[4] >> 5;
    const serialBytes = serialization > 0 ? (48 + 16 * (serialization - 1)) / 8 : 0;
    if (serialBytes > 0 && bytes.length >= 6 + serialBytes) {
      text += `, serial ${bytes.slice(6, 6 + serialBytes).map((b) => b.toString(16).toUpperCase().padStart(2, "0")).join("")}`;
    }
  }
  box.textContent = text;
}
