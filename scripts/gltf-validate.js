#!/usr/bin/env node
// Runs the glTF validator over the files named on the command line (.gltf
// with their buffers and images beside them, or .glb) and prints, per file,
// the number of errors, warnings and infos, then the errors themselves.
// Exit code 1 when any file has an error or cannot be validated.
//
// Usage: node gltf-validate.js NODE_MODULES_DIR FILE...
const fs = require('fs');
const path = require('path');
const validator = require(path.join(process.argv[2], 'gltf-validator'));

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
      fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)),
                  (err, data) => err ? reject(err.toString()) : resolve(new Uint8Array(data)));
    }),
  });
  const issues = report.issues;
  console.log(`${file}: ${issues.numErrors} error(s), ${issues.numWarnings} warning(s), ` +
              `${issues.numInfos} info(s)`);
  for (const m of issues.messages)
    if (m.severity === 0) console.log(`  error ${m.code} at ${m.pointer || ''}: ${m.message}`);
  return issues.numErrors;
}

(async () => {
  let failed = 0;
  for (const file of process.argv.slice(3)) {
    try {
      if (await validate(file)) failed++;
    } catch (e) {
      console.log(`${file}: cannot be validated: ${e}`);
      failed++;
    }
  }
  process.exit(failed ? 1 : 0);
})();
