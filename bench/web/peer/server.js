// The peer of teskweb in the benchmark: the common way to put a terminal program in a
// page. xterm.js in the page, a WebSocket (ws) to this server, a pseudo-terminal
// (node-pty) for each page running the program, bytes relayed both ways as they are.
//   node bench/web/peer/server.js PROGRAM [ARGUMENT]...
// Prints its address (a free port on 127.0.0.1) on its first line, and each program's
// pid as "started (pid N)" on standard error, as teskweb does.
'use strict';
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const { WebSocketServer } = require('ws');
const pty = require('node-pty');

const [program, ...argv] = process.argv.slice(2);
if (!program) {
  console.error('usage: node bench/web/peer/server.js PROGRAM [ARGUMENT]...');
  process.exit(2);
}
const xterm = path.join(__dirname, '../node_modules/@xterm/xterm');
const files = {
  '/': [path.join(__dirname, 'index.html'), 'text/html'],
  '/page.js': [path.join(__dirname, 'page.js'), 'text/javascript'],
  '/xterm.js': [path.join(xterm, 'lib/xterm.js'), 'text/javascript'],
  '/xterm.css': [path.join(xterm, 'css/xterm.css'), 'text/css'],
};

const server = http.createServer((req, res) => {
  const f = files[req.url];
  if (!f) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'content-type': f[1], 'cache-control': 'no-store' });
  fs.createReadStream(f[0]).pipe(res);
});
const wss = new WebSocketServer({ server, path: '/ws' });
wss.on('connection', (ws) => {
  const term = pty.spawn(program, argv, {
    name: 'xterm-256color', cols: 80, rows: 25, cwd: process.cwd(), env: { ...process.env, TERM: 'xterm-256color' },
  });
  console.error(`started (pid ${term.pid})`);
  term.onData((d) => ws.send(d));
  term.onExit(() => ws.close());
  ws.on('message', (m) => term.write(m.toString()));
  ws.on('close', () => term.kill('SIGHUP'));
});
server.listen(0, '127.0.0.1', () => console.log(`http://127.0.0.1:${server.address().port}/`));
// With --expose-gc, SIGUSR2 collects the garbage: the benchmark weighs the live heap.
if (global.gc) process.on('SIGUSR2', () => global.gc());
process.on('SIGTERM', () => {
  for (const ws of wss.clients) ws.terminate();
  process.exit(0);
});
