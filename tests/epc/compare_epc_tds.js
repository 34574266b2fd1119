// Decodes random valid EPCs of every scheme that epc-tds also knows with epc-tds and compares
// each field with this codec's decoding, and encodes this codec's tag URIs with epc-tds and
// compares the hex.
//   node compare_epc_tds.js path/to/velmora_epc_corpus COUNT
'use strict';
const { execFileSync } = require('node:child_process');
let tds;
try {
  tds = require('epc-tds');
} catch (error) {
  console.error('epc-tds is not installed here: run scripts/install-deps.sh build (npm ci in tests/epc)');
  process.exit(1);
}

const [corpus, countText] = process.argv.slice(2);
const count = Number(countText || 100000);
// Every scheme both codecs know. epc-tds has no gsrnp-96, gdti-113, cpi-var, itip, usdod-96 or
// adi-var.
const schemes = ['sgtin-96', 'sgtin-198', 'sscc-96', 'sgln-96', 'sgln-195', 'grai-96', 'grai-170',
  'giai-96', 'giai-202', 'gsrn-96', 'gdti-96', 'gdti-174', 'cpi-96', 'sgcn-96', 'gid-96'];

// The field beside the company prefix, the serial-like field and the GS1 key of each family,
// by this codec's names and epc-tds's getters.
const families = {
  sgtin: { other: ['item_reference', 'getItemReference'], serial: ['serial', 'getSerial'], key: ['gtin', 'getGtin'] },
  sscc: { other: ['serial_reference', 'getSerialReference'], key: ['sscc', 'getSscc'] },
  sgln: { prefix: 'getCompany', other: ['location_reference', 'getLocation'], serial: ['extension', 'getExtension'], key: ['gln', 'getGln'] },
  grai: { other: ['asset_type', 'getAssetType'], serial: ['serial', 'getSerial'], key: ['grai', 'getGrai'] },
  giai: { serial: ['individual_asset_reference', 'getAssetReference'], key: ['giai', 'getGiai'] },
  gsrn: { other: ['service_reference', 'getServiceReference'], key: ['gsrn', 'getGsrn'] },
  gdti: { other: ['document_type', 'getDocumentReference'], serial: ['serial', 'getSerial'], key: ['gdti', 'getGdti'] },
  cpi: { other: ['component_part_reference', 'getPartReference'], serial: ['serial', 'getSerial'], key: ['cpi', 'getCpi'] },
  sgcn: { other: ['coupon_reference', 'getCouponReference'], serial: ['serial', 'getSerial'], key: ['gcn', 'getSgcn'] },
};

const unescape = (uri) => uri.replace(/%([0-9A-F]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
const number = (text) => BigInt(text === '' ? 0 : text);

const output = execFileSync(corpus, [String(count), '20270102', ...schemes],
  { maxBuffer: 1 << 30, encoding: 'utf8' });
const lines = output.trim().split('\n');
if (lines.length !== count) throw new Error(`expected ${count} EPCs, got ${lines.length}`);

const failures = [];
let fields = 0;
let encoded = 0;
const perScheme = {};
function expect(hex, what, ours, theirs) {
  fields += 1;
  if (String(ours) !== String(theirs)) failures.push(`${hex}: ${what}: velmora ${ours}, epc-tds ${theirs}`);
}

for (const line of lines) {
  const [hex, json] = line.split('\t');
  const ours = JSON.parse(json);
  perScheme[ours.scheme] = (perScheme[ours.scheme] || 0) + 1;
  let epc;
  try {
    epc = tds.valueOf(hex);
  } catch (error) {
    failures.push(`${hex}: epc-tds refused it (${error.message}); velmora: ${ours.tag_uri}`);
    continue;
  }
  expect(hex, 'scheme', ours.scheme, epc.getType().toLowerCase());
  const family = ours.pure_uri.split(':')[3];
  if (family === 'gid') {
    expect(hex, 'general manager', number(ours.general_manager_number), BigInt(epc.getManager()));
    expect(hex, 'object class', number(ours.object_class), BigInt(epc.getClass()));
    expect(hex, 'serial', number(ours.serial), BigInt(epc.getSerial()));
    expect(hex, 'tag URI', ours.tag_uri, epc.toTagURI());
    expect(hex, 'pure URI', ours.pure_uri, epc.toIdURI());
    continue;
  }
  const names = families[family];
  expect(hex, 'filter', ours.filter, epc.getFilter());
  expect(hex, 'partition', ours.partition, epc.getPartition());
  expect(hex, 'company prefix', number(ours.company_prefix), BigInt(epc[names.prefix || 'getCompanyPrefix']()));
  if (names.other) expect(hex, names.other[0], number(ours[names.other[0]]), BigInt(epc[names.other[1]]()));
  if (names.serial) expect(hex, names.serial[0], ours[names.serial[0]], String(epc[names.serial[1]]()));
  // epc-tds writes a field of no digits (a 12-digit company prefix's location reference,
  // asset type, document type or coupon reference) as "0", where the URI has nothing, and
  // counts that digit into the key; and its GRAI leaves out the key's leading zero. The
  // comparisons below skip those. It also writes a GSRN's service reference without its
  // leading zeros, which the GSRN's 18 digits keep.
  const emptyField = names.other && ours[names.other[0]] === '';
  const unpadded = family === 'gsrn' && ours.service_reference.startsWith('0');
  if (!emptyField && !unpadded) {
    expect(hex, 'tag URI', unescape(ours.tag_uri), epc.toTagURI());
    expect(hex, 'pure URI', unescape(ours.pure_uri), epc.toIdURI());
    const theirKey = String(epc[names.key[1]]());
    expect(hex, names.key[0], ours[names.key[0]], family === 'grai' ? `0${theirKey}` : theirKey);
    // epc-tds's URI parser cuts a serial at a '.' or a ':', and its SGCN encoder drops the serial's
    // leading zeros (which the serial keeps): those are not encoded by it.
    const serial = names.serial ? ours[names.serial[0]] : '';
    if (!ours.tag_uri.includes('%') && !/[.:]/.test(serial) &&
        !(family === 'sgcn' && serial.startsWith('0'))) {
      // The other way: epc-tds encodes this codec's tag URI to the same bits.
      encoded += 1;
      let theirs;
      try {
        theirs = tds.fromTagURI(ours.tag_uri).toHexString().toUpperCase();
      } catch (error) {
        theirs = `a refusal (${error.message})`;
      }
      const bits = Number(ours.scheme.split('-')[1]);
      const digits = Math.ceil(bits / 4);
      expect(hex, 'encoding of the tag URI', hex.slice(0, digits), String(theirs).slice(0, digits));
    }
  }
}

console.log(`${lines.length} EPCs (${Object.entries(perScheme).map(([s, n]) => `${s} ${n}`).join(', ')}): ` +
            `${fields} fields compared, ${encoded} tag URIs encoded by both`);
if (failures.length > 0) {
  console.error(`${failures.length} disagreements, the first:\n${failures.slice(0, 20).join('\n')}`);
  process.exit(1);
}
