// Parses a PowerShell file with the tree-sitter grammar; prints "ok" or the
// places the grammar could not parse, and exits 0 or 1 (2: no parser).
const fs = require('fs');
// The optimising WebAssembly compiler keeps a thread that holds up the exit
// of this node version; the baseline compiler is fast enough for a script.
require('v8').setFlagsFromString('--liftoff-only');
async function main() {
  let TreeSitter;
  try { TreeSitter = require('web-tree-sitter'); } catch (e) { finish('no parser', 2); }
  const { Parser, Language } = TreeSitter;
  await Parser.init();
  const wasm = require.resolve('tree-sitter-powershell/tree-sitter-powershell.wasm');
  const language = await Language.load(wasm);
  const parser = new Parser();
  parser.setLanguage(language);
  const tree = parser.parse(fs.readFileSync(process.argv[2], 'latin1'));
  const bad = [];
  (function walk(n) {
    if (n.type === 'ERROR' || n.isMissing)
      bad.push(`${n.startPosition.row + 1}:${n.startPosition.column + 1} ${n.isMissing ? 'missing ' + n.type : 'cannot parse'}`);
    for (const c of n.children) walk(c);
  })(tree.rootNode);
  finish(bad.length ? bad.join('\n') : 'ok', bad.length ? 1 : 0);
}
function finish(text, code) {
  fs.writeSync(1, text + '\n');
  process.exit(code);
}
main().catch((e) => finish('no parser: ' + e.message, 2));
