// Runs the Khronos glTF validator on one file; passes only without errors and
// without warnings.
//   node validate.mjs FILE.glb
import fs from 'node:fs';
import validator from 'gltf-validator';

const file = process.argv[2];
if (!file || !fs.existsSync(file)) {
  console.error(`No such file: ${file}`);
  process.exit(1);
}
const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), { maxIssues: 100 });
const { numErrors, numWarnings, numInfos, messages } = report.issues;
for (const message of messages) {
  console.log(`${message.severity === 0 ? 'error' : message.severity === 1 ? 'warning' : 'note'} ` +
              `${message.code} at ${message.pointer ?? ''}: ${message.message}`);
}
console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos`);
process.exit(numErrors === 0 && numWarnings === 0 ? 0 : 1);
