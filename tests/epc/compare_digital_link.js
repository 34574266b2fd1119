// Checks this codec's GS1 element strings and Digital Link URIs with GS1's Digital Link toolkit
// (GS1DigitalLinkToolkit.js, as digital-link.js ships it), which checks each key's syntax and
// check digit:
//  - the worked examples of samples.cpp: the toolkit turns each element string into its
//    Digital Link and back, and epc-tds decodes each EPC of a scheme it knows to the same URIs;
//  - random valid EPCs of every scheme with a GS1 key: the toolkit reads this codec's Digital
//    Link to the keys the decoded fields name, and writes the element string and the Digital
//    Link of those keys as this codec does.
//   node compare_digital_link.js path/to/velmora_epc_corpus COUNT
'use strict';
const { execFileSync } = require('node:child_process');
let Toolkit;
let tds;
try {
  Toolkit = require('digital-link.js/lib/GS1DigitalLinkCompressionPrototype/GS1DigitalLinkToolkit.js');
  tds = require('epc-tds');
} catch (error) {
  console.error('digital-link.js or epc-tds is not installed here: run scripts/install-deps.sh build ' +
                '(npm ci in tests/epc)');
  process.exit(1);
}
const toolkit = new Toolkit();
const base = 'https://id.gs1.org';

const [corpus, countText] = process.argv.slice(2);
const count = Number(countText || 20000);
const failures = [];
let checks = 0;
function expect(what, ours, theirs) {
  checks += 1;
  if (JSON.stringify(ours) !== JSON.stringify(theirs)) {
    failures.push(`${what}: velmora ${JSON.stringify(ours)}, the other ${JSON.stringify(theirs)}`);
  }
}
function attempt(what, action) {
  try {
    return action();
  } catch (error) {
    failures.push(`${what}: ${error.message || error}`);
    return undefined;
  }
}
const run = (args) => execFileSync(corpus, args, { maxBuffer: 1 << 30, encoding: 'utf8' })
  .trim().split('\n').map((line) => {
    const [hex, json] = line.split('\t');
    return { hex, ...JSON.parse(json) };
  });

// The worked examples.
const samples = run(['samples']);
for (const sample of samples) {
  const { expected } = sample;
  const name = expected.tag_uri;
  for (const key of ['tag_uri', 'pure_uri', 'element_string', 'digital_link']) {
    expect(`${name}: ${key} as this codec decodes it`, sample[key], expected[key]);
  }
  expect(`${name}: the hex`, sample.hex, expected.hex);
  if (expected.element_string !== '') {
    expect(`${name}: the toolkit's Digital Link of the element string`, expected.digital_link,
      attempt(name, () => toolkit.gs1ElementStringsToGS1DigitalLink(expected.element_string, false, base)));
    expect(`${name}: the toolkit's element string of the Digital Link`, expected.element_string,
      attempt(name, () => toolkit.gs1digitalLinkToGS1elementStrings(expected.digital_link, true)));
  }
  let epc;
  try {
    epc = tds.valueOf(expected.hex);
  } catch (error) {
    continue;  // a scheme epc-tds does not know (gsrnp-96, usdod-96, adi-var, cpi-var, itip)
  }
  expect(`${name}: epc-tds's tag URI`, expected.tag_uri, epc.toTagURI());
  expect(`${name}: epc-tds's pure URI`, expected.pure_uri, epc.toIdURI());
}

// The keys (application identifier: value) that a decoded EPC's fields name.
function keysOf(epc) {
  switch (epc.pure_uri.split(':')[3]) {
    case 'sgtin': return { '01': epc.gtin, 21: epc.serial };
    case 'sscc': return { '00': epc.sscc };
    case 'sgln': return epc.extension === '0' ? { 414: epc.gln } : { 414: epc.gln, 254: epc.extension };
    case 'grai': return { 8003: epc.grai };
    case 'giai': return { 8004: epc.giai };
    case 'gsrn': return { 8018: epc.gsrn };
    case 'gsrnp': return { 8017: epc.gsrnp };
    case 'gdti': return { 253: epc.gdti };
    case 'cpi': return { 8010: epc.cpi, 8011: epc.serial };
    case 'sgcn': return { 255: epc.gcn };
    case 'itip': return { 8006: epc.itip, 21: epc.serial };
    default: throw new Error(`no GS1 key for ${epc.pure_uri}`);
  }
}
// The toolkit's syntax table leaves out ':', ';', '<', '=', '>' and '?' of the 82 characters
// that GS1 keys allow; values with them are not given to it.
const outsideToolkit = /[:;<=>?]/;
// The toolkit leaves '"' as it is in a URI, where RFC 3986 has it percent-encoded (as this
// codec writes it); the Digital Links are compared with their path segments decoded.
const decodedPath = (uri) => uri.slice(base.length).split('/').map(decodeURIComponent);
const uriCharacters = /^[A-Za-z0-9\-._~/:]*(%[0-9A-F]{2}[A-Za-z0-9\-._~/:]*)*$/;

const schemes = ['sgtin-96', 'sgtin-198', 'sscc-96', 'sgln-96', 'sgln-195', 'grai-96', 'grai-170',
  'giai-96', 'giai-202', 'gsrn-96', 'gsrnp-96', 'gdti-96', 'gdti-113', 'gdti-174', 'cpi-96',
  'cpi-var', 'sgcn-96', 'itip-110', 'itip-212'];
const epcs = run([String(count), '20270102', ...schemes]);
if (epcs.length !== count) throw new Error(`expected ${count} EPCs, got ${epcs.length}`);
let compared = 0;
for (const epc of epcs) {
  const keys = keysOf(epc);
  expect(`${epc.hex}: the Digital Link is a URI`, true, uriCharacters.test(epc.digital_link));
  if (Object.values(keys).some((value) => outsideToolkit.test(value))) continue;
  compared += 1;
  const read = attempt(`${epc.hex}: the toolkit reading ${epc.digital_link}`,
    () => toolkit.extractFromGS1digitalLink(epc.digital_link).GS1);
  expect(`${epc.hex}: the keys of the Digital Link`, keys, read);
  expect(`${epc.hex}: the element string`, epc.element_string,
    attempt(epc.hex, () => toolkit.buildGS1elementStrings(keys, true)));
  const link = attempt(epc.hex, () => toolkit.buildGS1digitalLink(keys, false, base, {}));
  if (link !== undefined) {
    expect(`${epc.hex}: the Digital Link`, decodedPath(epc.digital_link), decodedPath(link));
  }
}

console.log(`${samples.length} worked examples and ${compared} of ${epcs.length} random EPCs ` +
            `checked with the Digital Link toolkit: ${checks} comparisons`);
if (failures.length > 0) {
  console.error(`${failures.length} disagreements, the first:\n${failures.slice(0, 20).join('\n')}`);
  process.exit(1);
}
