// The other side of scripts/measure-epc.sh: decodes a file of hex EPCs (one a line) with epc-tds
// and prints one JSON object a line, the fields `velmora epc decode --json` prints, so that
// both do the same work: node bench_epc_tds.js FILE > /dev/null. The time goes to stderr.
'use strict';
const fs = require('node:fs');
const tds = require('epc-tds');

const names = { getCompanyPrefix: 'company_prefix', getCompany: 'company_prefix',
  getItemReference: 'item_reference', getSerial: 'serial', getGtin: 'gtin', getSscc: 'sscc',
  getSerialReference: 'serial_reference', getGln: 'gln', getLocation: 'location_reference',
  getExtension: 'extension', getGrai: 'grai', getAssetType: 'asset_type', getGiai: 'giai',
  getAssetReference: 'individual_asset_reference', getGsrn: 'gsrn',
  getServiceReference: 'service_reference', getGdti: 'gdti', getDocumentReference: 'document_type',
  getCpi: 'cpi', getPartReference: 'component_part_reference', getSgcn: 'gcn',
  getCouponReference: 'coupon_reference', getManager: 'general_manager_number',
  getClass: 'object_class' };
const getters = Object.keys(names);

const started = process.hrtime.bigint();
const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n');
const out = [];
let count = 0;
for (const line of lines) {
  const hex = line.trim();
  if (hex === '') continue;
  count += 1;
  const object = { time: new Date().toISOString(), hex };
  try {
    const epc = tds.valueOf(hex);
    object.scheme = epc.getType().toLowerCase();
    try { object.filter = epc.getFilter(); } catch (_) { /* gid-96 has none */ }
    if (epc.getPartition) object.partition = epc.getPartition();
    object.pure_uri = epc.toIdURI();
    object.tag_uri = epc.toTagURI();
    if (epc.toBarcode) object.element_string = epc.toBarcode();
    for (const getter of getters) {
      if (typeof epc[getter] === 'function') object[names[getter]] = String(epc[getter]());
    }
  } catch (error) {
    object.error = error.message;
  }
  out.push(JSON.stringify(object));
  if (out.length === 10000) {
    fs.writeSync(1, out.join('\n') + '\n');
    out.length = 0;
  }
}
if (out.length > 0) fs.writeSync(1, out.join('\n') + '\n');
const seconds = Number(process.hrtime.bigint() - started) / 1e9;
process.stderr.write(`epc-tds: ${count} EPCs in ${seconds.toFixed(3)} s\n`);
