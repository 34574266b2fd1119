// `velmora llrp --sim` driven by llrpjs, an LLRP client written elsewhere: it connects, reads
// the capabilities, sets a keepalive, adds an AccessSpec that reads each tag's TID, adds,
// enables and starts a ROSpec, and checks the reports: the simulated EPCs, the fields the
// TagReportContentSelector asked for and no others, the TIDs, and keepalives at the period.
//   node llrpjs_test.js VELMORA_EXECUTABLE TAGS_JSON [EMULATOR]
// (EMULATOR: what runs the executable, e.g. Wine for the Windows build's velmora.exe).
//
// Two helpers of llrpjs 1.0.1 are replaced here, not its codec or its connection: its data
// handler takes one message per TCP chunk (a chunk holding two leaves the second waiting), and
// its transact() loops for ever when another message arrives before the answer. So every
// message of a chunk is taken, and answers are matched by type and message id.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const { LLRPClient, LLRPCore } = require('llrpjs');
const { LLRPProxyMessage } = require('llrpjs/dist/src/proxy/message');

const [executable, tagsFile, emulator] = process.argv.slice(2);
const KEEPALIVE_MS = 300;
const ANTENNAS = 2; // the bundled tags stand at antennas 1 and 2
const simulated = JSON.parse(fs.readFileSync(tagsFile, 'utf8')).gen2;

LLRPClient.prototype.onData = function (data) {
    this._scanner.addBuffer(data);
    for (let buffer; (buffer = this._scanner.getNext());) {
        const message = new LLRPProxyMessage(buffer).decode();
        this._ee.emit('message', message);
    }
};

const list = (value) => (value === undefined ? [] : Array.isArray(value) ? value : [value]);

function startEndpoint() {
    const args = ['llrp', '--sim', '--antennas', String(ANTENNAS), '--listen', '127.0.0.1:0'];
    const child = emulator ? spawn(emulator, [executable, ...args], { stdio: ['ignore', 'pipe', 'inherit'] })
        : spawn(executable, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    return new Promise((resolve, reject) => {
        let out = '';
        child.on('error', reject);
        child.on('exit', (code) => reject(new Error(`velmora llrp exited with ${code}`)));
        child.stdout.on('data', (chunk) => {
            out += chunk;
            const line = out.match(/^llrp 127\.0\.0\.1:(\d+)\r?\n/);
            if (line) resolve({ child, port: Number(line[1]) });
        });
    });
}

async function main() {
    const { child, port } = await startEndpoint();
    const reader = new LLRPClient({ host: '127.0.0.1', port });
    const received = [];
    const waiters = [];
    const keepalives = [];
    reader.on('message', (message) => {
        const json = message.toLLRPData();
        if (json.type === 'KEEPALIVE') {
            keepalives.push(Date.now());
            reader.send(new LLRPCore.KEEPALIVE_ACK({ id: json.id }));
        }
        received.push(json);
        for (const waiter of [...waiters]) {
            if (waiter.match(json)) {
                waiters.splice(waiters.indexOf(waiter), 1);
                waiter.resolve(json);
            }
        }
    });
    const waitFor = (match, what, timeout = 5000) => {
        const found = received.find(match);
        if (found) return Promise.resolve(found);
        return new Promise((resolve, reject) => {
            const waiter = { match, resolve };
            waiters.push(waiter);
            setTimeout(() => reject(new Error(`no ${what} within ${timeout} ms`)), timeout);
        });
    };
    let nextId = 1000;
    const transact = async (type, data = {}) => {
        const id = ++nextId;
        await reader.send(new LLRPCore[type]({ id, data }));
        const answer = await waitFor((m) => m.type === `${type}_RESPONSE` && m.id === id, `${type}_RESPONSE`);
        assert.equal(answer.data.LLRPStatus.StatusCode, 'M_Success', `${type}: ${answer.data.LLRPStatus.ErrorDescription}`);
        return answer.data;
    };

    try {
        await reader.connect();
        const event = await waitFor((m) => m.type === 'READER_EVENT_NOTIFICATION', 'connection event');
        assert.equal(event.data.ReaderEventNotificationData.ConnectionAttemptEvent.Status, 'Success');

        const capabilities = await transact('GET_READER_CAPABILITIES', { RequestedData: 'All' });
        const general = capabilities.GeneralDeviceCapabilities;
        assert.equal(general.MaxNumberOfAntennaSupported, ANTENNAS);
        assert.equal(list(general.PerAntennaAirProtocol).length, general.MaxNumberOfAntennaSupported);
        const powers = list(capabilities.RegulatoryCapabilities.UHFBandCapabilities.TransmitPowerLevelTableEntry);
        assert.ok(powers.length > 1, 'a transmit power table');
        assert.ok(capabilities.C1G2LLRPCapabilities, 'C1G2 capabilities');

        await transact('SET_READER_CONFIG', {
            ResetToFactoryDefault: true,
            KeepaliveSpec: { KeepaliveTriggerType: 'Periodic', PeriodicTriggerValue: KEEPALIVE_MS },
        });
        await transact('DELETE_ROSPEC', { ROSpecID: 0 });
        await transact('DELETE_ACCESSSPEC', { AccessSpecID: 0 });
        await transact('ADD_ACCESSSPEC', {
            AccessSpec: {
                AccessSpecID: 9, AntennaID: 0, ProtocolID: 'EPCGlobalClass1Gen2', CurrentState: 'Disabled', ROSpecID: 0,
                AccessSpecStopTrigger: { AccessSpecStopTrigger: 'Null', OperationCountValue: 0 },
                AccessCommand: {
                    C1G2TagSpec: { C1G2TargetTag: { MB: 1, Match: true, Pointer: 32, TagMask: '', TagData: '' } },
                    C1G2Read: { OpSpecID: 1, AccessPassword: 0, MB: 2, WordPointer: 0, WordCount: 4 },
                },
            },
        });
        await transact('ENABLE_ACCESSSPEC', { AccessSpecID: 9 });
        await transact('ADD_ROSPEC', {
            ROSpec: {
                ROSpecID: 1, Priority: 0, CurrentState: 'Disabled',
                ROBoundarySpec: {
                    ROSpecStartTrigger: { ROSpecStartTriggerType: 'Null' },
                    ROSpecStopTrigger: { ROSpecStopTriggerType: 'Duration', DurationTriggerValue: 1200 },
                },
                AISpec: {
                    AntennaIDs: [0],
                    AISpecStopTrigger: { AISpecStopTriggerType: 'Null', DurationTrigger: 0 },
                    InventoryParameterSpec: { InventoryParameterSpecID: 1, ProtocolID: 'EPCGlobalClass1Gen2' },
                },
                ROReportSpec: {
                    ROReportTrigger: 'Upon_N_Tags_Or_End_Of_ROSpec', N: 0,
                    TagReportContentSelector: {
                        EnableROSpecID: false, EnableSpecIndex: false, EnableInventoryParameterSpecID: false,
                        EnableAntennaID: true, EnableChannelIndex: false, EnablePeakRSSI: true,
                        EnableFirstSeenTimestamp: true, EnableLastSeenTimestamp: false, EnableTagSeenCount: true,
                        EnableAccessSpecID: true,
                    },
                },
            },
        });
        await transact('ENABLE_ROSPEC', { ROSpecID: 1 });
        const started = Date.now();
        await transact('START_ROSPEC', { ROSpecID: 1 });
        const report = await waitFor((m) => m.type === 'RO_ACCESS_REPORT', 'RO_ACCESS_REPORT', 8000);
        assert.ok(Date.now() - started >= 1000, 'the report comes at the end of the ROSpec');

        const inventoried = new Set();
        const tids = new Map();
        for (const data of list(report.data.TagReportData)) {
            const epc = (data.EPC_96 || data.EPCData).EPC.toUpperCase();
            assert.ok(data.AntennaID && data.PeakRSSI && data.FirstSeenTimestampUTC, `the fields asked for, for ${epc}`);
            assert.equal(data.LastSeenTimestampUTC, undefined, 'no field that was not asked for');
            assert.equal(data.ROSpecID, undefined, 'no field that was not asked for');
            if (data.C1G2ReadOpSpecResult) {
                assert.equal(data.C1G2ReadOpSpecResult.Result, 'Success', `reading the TID of ${epc}`);
                assert.equal(data.AccessSpecID.AccessSpecID, 9);
                tids.set(epc, data.C1G2ReadOpSpecResult.ReadData.toUpperCase());
            } else {
                assert.ok(data.TagSeenCount.TagCount >= 1);
                const where = simulated.find((tag) => tag.epc.toUpperCase() === epc);
                assert.equal(data.AntennaID.AntennaID, where ? where.antenna || 1 : -1, `the antenna of ${epc}`);
                inventoried.add(epc);
            }
        }
        const expected = simulated.map((tag) => tag.epc.toUpperCase()).sort();
        assert.deepEqual([...inventoried].sort(), expected, 'the simulated EPCs');
        for (const tag of simulated) {
            assert.equal(tids.get(tag.epc.toUpperCase()), tag.tid.toUpperCase().slice(0, 16), `the TID of ${tag.epc}`);
        }

        // Keepalives came while the ROSpec ran; once the client is idle (decoding the
        // report above takes it a while), they arrive at the period set.
        assert.ok(keepalives.length >= 2, `${keepalives.length} keepalives while the ROSpec ran`);
        await new Promise((resolve) => setTimeout(resolve, 2 * KEEPALIVE_MS)); // what queued meanwhile
        const idle = keepalives.length;
        await new Promise((resolve) => setTimeout(resolve, 5 * KEEPALIVE_MS + 100));
        const later = keepalives.slice(idle);
        assert.ok(later.length >= 4, `${later.length} keepalives in ${5 * KEEPALIVE_MS + 100} ms`);
        for (let i = 1; i < later.length; ++i) {
            const gap = later[i] - later[i - 1];
            assert.ok(gap >= KEEPALIVE_MS * 0.7 && gap <= KEEPALIVE_MS * 1.3, `a keepalive gap of ${gap} ms`);
        }

        const closeId = ++nextId;
        await reader.send(new LLRPCore.CLOSE_CONNECTION({ id: closeId }));
        const closed = await waitFor((m) => m.type === 'CLOSE_CONNECTION_RESPONSE' && m.id === closeId, 'CLOSE_CONNECTION_RESPONSE');
        assert.equal(closed.data.LLRPStatus.StatusCode, 'M_Success');
        console.log(`llrpjs: ${inventoried.size} tags, ${tids.size} TIDs, ${keepalives.length} keepalives`);
    } finally {
        child.removeAllListeners('exit');
        child.kill('SIGTERM');
        await reader.disconnect().catch(() => {});
    }
}

main().then(
    () => process.exit(0),
    (error) => {
        console.error(`llrpjs test failed: ${error.stack || error}`);
        process.exit(1);
    },
);
