// The simulated eSCL scanner for the end-to-end tests: one simulator per test
// on a free port of 127.0.0.1; it prints its base URL first.
'use strict';
const path = require('node:path');
const { spawn } = require('node:child_process');
const { realBinary } = require('./app.cjs');

const simBinary = process.env.ESCL_SIM || path.join(path.dirname(realBinary), 'escl-sim');
// The model name the simulator announces.
const MODEL = 'vellobar escl-sim';

function startSim(args = []) {
  const child = spawn(simBinary, ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`escl-sim ended early (${code})`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (!out.includes('\n')) return;
      const { port } = new URL(line.trim());
      child.removeAllListeners('exit');
      resolve({
        child,
        port,
        addr: `127.0.0.1:${port}`,
        id: `http://127.0.0.1:${port}/eSCL`,
        stop: () => new Promise((done) => {
          if (child.exitCode !== null || child.signalCode !== null) return done();
          child.once('exit', () => done());
          child.kill('SIGTERM');
        }),
      });
    });
  });
}

module.exports = { startSim, MODEL };
