// Bundles viewer.js with three.js into one minified script for report.html:
//   node bundle.mjs OUTPUT.js
import * as esbuild from 'esbuild';
import { fileURLToPath } from 'node:url';

await esbuild.build({
  entryPoints: [fileURLToPath(new URL('viewer.js', import.meta.url))],
  outfile: process.argv[2],
  bundle: true,
  format: 'iife',
  globalName: 'ZembrinViewer',
  minify: true,
  target: 'es2020',
  logLevel: 'warning',
});
