#!/usr/bin/env node
// Drives the WebAssembly RetroArch with Snes9x linked in (the npm package
// @emulatorjs/core-snes9x, unpacked by fetch_core.sh) under node, with no
// browser, for the real-emulator round trip. Same command line as every driver:
//   snes9x_driver.cjs [options] make ROM OUT_STATE
//       runs the ROM until its pattern is in WRAM and writes the core's state:
//       the Snes9x snapshot ("#!s9xsnp:0012\n" and its blocks) as Snes9x writes it
//   snes9x_driver.cjs [options] wram ROM STATE OUT_WRAM
//       loads STATE (a snapshot, or a RetroArch file holding one) the way
//       RetroArch loads a state file, then saves a fresh state and writes the
//       131,072 bytes of its "RAM" block
// Options:
//   --core DIR        where snes9x_libretro.js and .wasm are (default: $SNES9X_CORE_DIR)
//   --rastate         make: write the whole file RetroArch makes of the state
//                     ("RASTATE", the snapshot in its "MEM " block); wram: no effect
//   --pattern FILE    the bytes the ROM writes at $7E0E84 (default: pattern.bin
//                     beside the ROM)
//   --timeout SECONDS the longest a run may take (default 120)
// It reads the state with its own few lines below, not with the editor's library.
'use strict';

const fs = require('fs');
const path = require('path');
const v8 = require('v8');
const vm = require('vm');

// A run is a few frames: V8's optimizing tier would spend seconds compiling the
// 6 MB module for nothing (about 9 s a run with it, 1 s without).
v8.setFlagsFromString('--liftoff-only');

const kWramSize = 131072;
const kPatternWramOffset = 0x0e84;
const kMaxFrames = 600;

let retroarchLog = [];

function fail(message) {
    process.stderr.write(`snes9x_driver: ${message}\n`);
    if (retroarchLog.length)
        process.stderr.write(`last lines RetroArch printed:\n${retroarchLog.slice(-25).join('\n')}\n`);
    process.exit(1);
}

function usage() {
    process.stderr.write('usage: snes9x_driver.cjs [--core DIR] [--rastate] [--pattern FILE] [--timeout S] make ROM OUT_STATE\n'
                         + '       snes9x_driver.cjs [--core DIR] [--rastate] [--pattern FILE] [--timeout S] wram ROM STATE OUT_WRAM\n');
    process.exit(2);
}

function parseArguments(argv) {
    const options = { core: process.env.SNES9X_CORE_DIR || '', rastate: false, pattern: '', timeout: 120 };
    let i = 0;
    for (; i < argv.length && argv[i].startsWith('--'); ++i) {
        const option = argv[i];
        if (option === '--rastate') {
            options.rastate = true;
            continue;
        }
        if (i + 1 >= argv.length)
            usage();
        const value = argv[++i];
        if (option === '--core')
            options.core = value;
        else if (option === '--pattern')
            options.pattern = value;
        else if (option === '--timeout' && Number(value) > 0)
            options.timeout = Number(value);
        else
            usage();
    }
    const rest = argv.slice(i);
    if (!(rest[0] === 'make' && rest.length === 3) && !(rest[0] === 'wram' && rest.length === 4))
        usage();
    if (!options.core)
        fail('no core: give --core DIR or set SNES9X_CORE_DIR');
    options.command = rest[0];
    options.rom = rest[1];
    options.files = rest.slice(2);
    options.pattern = options.pattern || path.join(path.dirname(options.rom), 'pattern.bin');
    return options;
}

// RetroArch's state file: "RASTATE" + version 1, then blocks of a 4-byte name,
// a 32-bit length and the data padded to 8; "MEM " holds the core's state.
function coreStateOf(file) {
    if (!file.subarray(0, 8).equals(Buffer.from('RASTATE\x01', 'latin1')))
        return file;
    for (let at = 8; at + 8 <= file.length;) {
        const name = file.toString('latin1', at, at + 4);
        const length = file.readUInt32LE(at + 4);
        if (at + 8 + length > file.length)
            fail(`RetroArch block "${name}" at ${at} runs past the end of the file`);
        if (name === 'MEM ')
            return file.subarray(at + 8, at + 8 + length);
        if (name === 'END ')
            break;
        at += 8 + Math.ceil(length / 8) * 8;
    }
    fail('the RetroArch state holds no "MEM " block');
}

// The Snes9x snapshot: "#!s9xsnp:0012\n", then blocks of a 3-letter name, ":",
// six ASCII digits of length, ":" and the data. Returns the "RAM" block.
function wramOf(snapshot) {
    const magic = '#!s9xsnp:';
    if (snapshot.toString('latin1', 0, magic.length) !== magic || snapshot[13] !== 0x0a)
        fail(`not a Snes9x snapshot: it starts ${JSON.stringify(snapshot.toString('latin1', 0, 14))}`);
    for (let at = 14; at < snapshot.length;) {
        const header = snapshot.toString('latin1', at, at + 11);
        if (!/^[A-Z0-9]{3}:\d{6}:$/.test(header))
            fail(`no snapshot block header at ${at}: ${JSON.stringify(header)}`);
        const length = Number(header.slice(4, 10));
        if (at + 11 + length > snapshot.length)
            fail(`snapshot block ${header.slice(0, 3)} at ${at} runs past the end`);
        if (header.slice(0, 3) === 'RAM') {
            if (length !== kWramSize)
                fail(`the RAM block holds ${length} bytes`);
            return { at: at + 11, wram: snapshot.subarray(at + 11, at + 11 + length) };
        }
        at += 11 + length;
    }
    fail('the snapshot has no RAM block');
}

// What the Emscripten module touches of a browser, with RetroArch's null
// video, audio and input drivers. Frames run only when step() runs them.
function installBrowserShims() {
    const noop = () => {};
    const events = { addEventListener: noop, removeEventListener: noop };
    globalThis.window = globalThis;
    Object.assign(globalThis, events);
    globalThis.document = { ...events, visibilityState: 'visible', fullscreenElement: null,
                            querySelector: () => null, getElementById: () => null };
    if (!globalThis.navigator)
        globalThis.navigator = { userAgent: 'node' };
    globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} };
    const frames = { pending: null, wake: null };
    globalThis.requestAnimationFrame = (callback) => {
        frames.pending = callback;
        if (frames.wake)
            frames.wake();
        return 1;
    };
    return frames;
}

async function startRetroArch(options, deadline) {
    const frames = installBrowserShims();
    const js = path.join(options.core, 'snes9x_libretro.js');
    const wasm = path.join(options.core, 'snes9x_libretro.wasm');
    if (!fs.existsSync(js) || !fs.existsSync(wasm))
        fail(`no snes9x_libretro.js and .wasm in ${options.core} (run fetch_core.sh)`);
    const factory = vm.runInThisContext(`${fs.readFileSync(js, 'utf8')}\n;EJS_Runtime`, { filename: js });
    const canvas = { ...globalThis.document, style: { setProperty: () => {}, removeProperty: () => {} },
                     width: 256, height: 224, getContext: () => null };
    const log = (line) => retroarchLog.push(line);
    const module = await factory({ wasmBinary: fs.readFileSync(wasm), canvas, noInitialRun: true, callbacks: {},
                                   print: log, printErr: log });

    const home = '/home/web_user/.config/retroarch';
    module.FS.mkdirTree(home);
    module.FS.writeFile(`${home}/retroarch.cfg`, [
        'video_driver = "null"', 'audio_driver = "null"', 'audio_enable = "false"', 'input_driver = "null"',
        'input_joypad_driver = "null"', 'menu_driver = "null"', 'video_vsync = "false"', 'pause_nonactive = "false"',
        'savestate_auto_load = "false"', 'savestate_auto_save = "false"', 'log_verbosity = "true"', ''].join('\n'));
    module.FS.writeFile('/rom.sfc', fs.readFileSync(options.rom));
    try {
        module.callMain(['/rom.sfc']);
    } catch (error) {
        fail(`RetroArch did not start: ${error}`);
    }

    // One frame of RetroArch's main loop; a frame that sleeps finishes later,
    // so wait for the loop to ask for the next one.
    const step = async () => {
        while (!frames.pending) {
            if (Date.now() > deadline)
                fail('RetroArch stopped asking for frames');
            await new Promise((resolve) => {
                frames.wake = resolve;
                setTimeout(resolve, 50);
            });
            frames.wake = null;
        }
        const run = frames.pending;
        frames.pending = null;
        run(performance.now());
        await new Promise((resolve) => setImmediate(resolve));
        if (Date.now() > deadline)
            fail(`no result within ${options.timeout} s`);
    };
    const saveStateInfo = module.cwrap('save_state_info', 'string', []);
    const loadState = module.cwrap('load_state', 'number', ['string', 'number']);

    // RetroArch's own file of the current state, as save_state_info lays it out:
    // "SIZE|ADDRESS|1" on success, else a message.
    const saveState = () => {
        const [size, address, ok] = String(saveStateInfo()).split('|');
        if (ok !== '1')
            fail(`save_state_info failed: ${size}`);
        return Buffer.from(module.HEAPU8.slice(Number(address), Number(address) + Number(size)));
    };
    return { module, step, saveState, loadState };
}

function readPattern(file) {
    let pattern;
    try {
        pattern = fs.readFileSync(file);
    } catch (error) {
        fail(`no pattern file at ${file} (give --pattern)`);
    }
    if (pattern.length === 0 || kPatternWramOffset + pattern.length > kWramSize)
        fail(`${file} is no pattern for $7E0E84`);
    return pattern;
}

function patternIn(wram, pattern) {
    return wram.subarray(kPatternWramOffset, kPatternWramOffset + pattern.length).equals(pattern);
}

async function make(options, retroarch) {
    const pattern = readPattern(options.pattern);
    let frame = 0;
    let file;
    for (; frame < kMaxFrames; ++frame) {
        await retroarch.step();
        file = retroarch.saveState();
        if (patternIn(wramOf(coreStateOf(file)).wram, pattern))
            break;
    }
    if (frame === kMaxFrames)
        fail(`the pattern did not appear in WRAM within ${kMaxFrames} frames`);
    // A few frames more: the ROM must leave WRAM alone once the pattern is there.
    for (let i = 0; i < 5; ++i)
        await retroarch.step();
    file = retroarch.saveState();
    const snapshot = coreStateOf(file);
    const ram = wramOf(snapshot);
    if (!patternIn(ram.wram, pattern))
        fail('WRAM changed after the pattern was written');
    fs.writeFileSync(options.files[0], options.rastate ? file : snapshot);
    process.stdout.write(`${options.rastate ? 'RetroArch file' : 'snapshot'} ${
        (options.rastate ? file : snapshot).length} bytes, RAM block at ${ram.at} of the snapshot, after ${
        frame + 1} frames\n`);
}

async function showWram(options, retroarch, state) {
    const [stateFile, outFile] = options.files;
    retroarch.module.FS.writeFile('/load.state', state);
    // RetroArch loads the file in a task of its main loop and says so in its
    // log; a core that refuses the state makes it print a failure right after.
    const logged = retroarchLog.length;
    const rc = retroarch.loadState('/load.state', 0);
    if (rc !== 0)
        fail(`load_state returned ${rc}`);
    const since = () => retroarchLog.slice(logged).join('\n');
    let frame = 0;
    for (; frame < kMaxFrames && !/\[State\]: Loading state "\/load\.state"/.test(since()); ++frame)
        await retroarch.step();
    if (frame === kMaxFrames)
        fail(`RetroArch did not load the state within ${kMaxFrames} frames`);
    await retroarch.step();
    if (/Failed to load state|\[ERROR\] \[State\]/.test(since()))
        fail(`RetroArch refused ${stateFile}`);
    const wram = wramOf(coreStateOf(retroarch.saveState())).wram;
    fs.writeFileSync(outFile, wram);
    process.stdout.write(`loaded ${state.length} bytes after ${frame + 1} frames, wrote ${wram.length} bytes of WRAM\n`);
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const deadline = Date.now() + options.timeout * 1000;
    const watchdog = setTimeout(() => fail(`no result within ${options.timeout} s`), options.timeout * 1000);
    if (!fs.existsSync(options.rom))
        fail(`no ROM at ${options.rom}`);
    let state;
    if (options.command === 'wram') {
        try {
            state = fs.readFileSync(options.files[0]);
        } catch (error) {
            fail(`cannot read ${options.files[0]}: ${error.message}`);
        }
    }
    const retroarch = await startRetroArch(options, deadline);
    if (options.command === 'make')
        await make(options, retroarch);
    else
        await showWram(options, retroarch, state);
    clearTimeout(watchdog);
    // The module keeps timers of its own; nothing of it must outlive the answer.
    process.exit(0);
}

main().catch((error) => fail(error && error.stack ? error.stack : String(error)));
